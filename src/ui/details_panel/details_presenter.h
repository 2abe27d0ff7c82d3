// SPDX-License-Identifier: MIT
#pragma once

// What the details panel shows and does for the controller's selected entry:
// the texts of its fields, the chips of the other ports of its process, the
// enabled rules of the actions, and the copy and reveal operations. The panel
// itself stays a thin view over these properties.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "details_panel/file_revealer.h"
#include "models/port_entry.h"
#include "state/ports_controller.h"

namespace tavrel {

class DetailsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrel::PortsController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool hasEntry READ hasEntry NOTIFY changed)
    Q_PROPERTY(QString panelKey READ panelKey NOTIFY panelKeyChanged)
    Q_PROPERTY(QString processName READ processName NOTIFY changed)
    Q_PROPERTY(QString pidText READ pidText NOTIFY changed)
    Q_PROPERTY(QString protocolLabel READ protocolLabel NOTIFY changed)
    Q_PROPERTY(QString localEndpoint READ localEndpoint NOTIFY changed)
    Q_PROPERTY(QString remoteEndpoint READ remoteEndpoint NOTIFY changed)
    Q_PROPERTY(QString stateLabel READ stateLabel NOTIFY changed)
    Q_PROPERTY(QString familyText READ familyText NOTIFY changed)
    Q_PROPERTY(QString pathText READ pathText NOTIFY changed)
    Q_PROPERTY(bool hasServices READ hasServices NOTIFY changed)
    Q_PROPERTY(QString servicesLabel READ servicesLabel NOTIFY changed)
    Q_PROPERTY(QString servicesText READ servicesText NOTIFY changed)
    Q_PROPERTY(int portsCount READ portsCount NOTIFY changed)
    Q_PROPERTY(QStringList chips READ chips NOTIFY changed)
    Q_PROPERTY(bool showOtherPorts READ showOtherPorts NOTIFY changed)
    Q_PROPERTY(bool canReveal READ canReveal NOTIFY changed)
    Q_PROPERTY(bool canTerminate READ canTerminate NOTIFY changed)

public:
    explicit DetailsPresenter(QObject* parent = nullptr);
    ~DetailsPresenter() override;

    PortsController* controller() const { return m_controller; }
    void setController(PortsController* controller);
    // Tests hand in a revealer over a recording launcher.
    void setRevealer(std::unique_ptr<FileRevealer> revealer);

    // The entry shown: the controller's selection, or the last one while the
    // panel closes after the selection was cleared.
    const PortEntryPtr& entry() const { return m_entry; }

    bool hasEntry() const { return m_entry != nullptr; }
    QString panelKey() const { return m_texts.panelKey; }
    QString processName() const { return m_texts.processName; }
    QString pidText() const { return m_texts.pidText; }
    QString protocolLabel() const { return m_texts.protocolLabel; }
    QString localEndpoint() const { return m_texts.localEndpoint; }
    QString remoteEndpoint() const { return m_texts.remoteEndpoint; }
    QString stateLabel() const { return m_texts.stateLabel; }
    QString familyText() const { return m_texts.familyText; }
    QString pathText() const { return m_texts.pathText; }
    bool hasServices() const { return !m_texts.servicesText.isEmpty(); }
    QString servicesLabel() const { return m_texts.servicesLabel; }
    QString servicesText() const { return m_texts.servicesText; }
    int portsCount() const { return m_texts.portsCount; }
    QStringList chips() const { return m_texts.chips; }
    bool showOtherPorts() const { return m_texts.portsCount > 1; }
    bool canReveal() const { return m_texts.canReveal; }
    bool canTerminate() const { return m_texts.canTerminate; }

    // Puts the summary on the clipboard; summaryCopied follows only when the
    // clipboard took it.
    Q_INVOKABLE bool copySummary();
    // Shows the executable in the file manager; does nothing without a path.
    Q_INVOKABLE void revealInFileManager();

Q_SIGNALS:
    void controllerChanged();
    void changed();
    // After `changed`, when the entry shown is another socket.
    void panelKeyChanged();
    void summaryCopied();

private:
    struct Texts {
        QString panelKey;
        QString processName;
        QString pidText;
        QString protocolLabel;
        QString localEndpoint;
        QString remoteEndpoint;
        QString stateLabel;
        QString familyText;
        QString pathText;
        QString servicesLabel;
        QString servicesText;
        int portsCount = 0;
        QStringList chips;
        bool canReveal = false;
        bool canTerminate = false;
        bool operator==(const Texts&) const = default;
    };

    void sync();

    QPointer<PortsController> m_controller;
    QMetaObject::Connection m_changedConnection;
    std::unique_ptr<FileRevealer> m_revealer;
    PortEntryPtr m_entry;
    Texts m_texts;
};

}  // namespace tavrel
