// SPDX-License-Identifier: MIT
#pragma once

// What the details panel shows of the controller's selected entry: the texts
// of its fields, the chips of the other ports of its process, and whether the
// socket and its process are still there. What can be done to it (the action
// buttons) is the Selection's (src/ui/selection). The panel itself stays a
// thin view over these properties.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "details_panel/details_text.h"
#include "models/host_system.h"
#include "models/port_entry.h"
#include "state/ports_controller.h"

namespace tavrel {

// Turns the controller's selected entry into ready strings and flags for QML. A new controller, a
// new host system and the controller's `changed` signal all lead to sync(), which fills a fresh
// Texts and swaps it into m_texts only if something differs. Most getters just read m_texts, so
// they cost little and agree with each other between two signals. The entry is held apart from the
// selection, which is why the panel still has texts after the selection is cleared.
class DetailsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrel::PortsController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool hasEntry READ hasEntry NOTIFY changed)
    Q_PROPERTY(QString panelKey READ panelKey NOTIFY panelKeyChanged)
    Q_PROPERTY(QString processName READ processName NOTIFY changed)
    Q_PROPERTY(QString pidText READ pidText NOTIFY changed)
    Q_PROPERTY(QString presenceMark READ presenceMark NOTIFY changed)
    Q_PROPERTY(QString presenceHint READ presenceHint NOTIFY changed)
    Q_PROPERTY(bool processGone READ processGone NOTIFY changed)
    Q_PROPERTY(QString protocolLabel READ protocolLabel NOTIFY changed)
    Q_PROPERTY(QString localEndpoint READ localEndpoint NOTIFY changed)
    Q_PROPERTY(QString localPortName READ localPortName NOTIFY changed)
    Q_PROPERTY(QString remoteEndpoint READ remoteEndpoint NOTIFY changed)
    Q_PROPERTY(QString remotePortName READ remotePortName NOTIFY changed)
    Q_PROPERTY(QString stateLabel READ stateLabel NOTIFY changed)
    Q_PROPERTY(QString familyText READ familyText NOTIFY changed)
    Q_PROPERTY(bool ownerKnown READ ownerKnown NOTIFY changed)
    Q_PROPERTY(QString ownerNote READ ownerNote CONSTANT)
    Q_PROPERTY(QString pathText READ pathText NOTIFY changed)
    Q_PROPERTY(QString pathNote READ pathNote NOTIFY changed)
    Q_PROPERTY(QString commandLine READ commandLine NOTIFY changed)
    Q_PROPERTY(QString user READ user NOTIFY changed)
    Q_PROPERTY(QString startedText READ startedText NOTIFY changed)
    Q_PROPERTY(QString parentText READ parentText NOTIFY changed)
    Q_PROPERTY(bool hasServices READ hasServices NOTIFY changed)
    Q_PROPERTY(QString servicesLabel READ servicesLabel NOTIFY changed)
    Q_PROPERTY(QString servicesText READ servicesText NOTIFY changed)
    Q_PROPERTY(int portsCount READ portsCount NOTIFY changed)
    Q_PROPERTY(QStringList chips READ chips NOTIFY changed)
    Q_PROPERTY(bool showOtherPorts READ showOtherPorts NOTIFY changed)
    // The connection's traffic, shown while the scan asks for it and for a
    // socket the system could count at all (not UDP, not a listener).
    Q_PROPERTY(bool trafficShown READ trafficShown NOTIFY changed)
    Q_PROPERTY(QString receivedText READ receivedText NOTIFY changed)
    Q_PROPERTY(QString sentText READ sentText NOTIFY changed)
    Q_PROPERTY(QString rateText READ rateText NOTIFY changed)
    Q_PROPERTY(QList<qreal> rateTrail READ rateTrail NOTIFY changed)
    Q_PROPERTY(QString processTrafficText READ processTrafficText NOTIFY changed)

public:
    explicit DetailsPresenter(QObject* parent = nullptr) : QObject(parent) {}

    // Null until one is set, and again once the controller is destroyed, because m_controller is a
    // QPointer.
    PortsController* controller() const { return m_controller; }
    void setController(PortsController* controller);
    // The system whose texts and rules apply; the build's own by default.
    HostSystem hostSystem() const { return m_system; }
    // Emits hostSystemChanged before the texts are rebuilt; what follows from the new system is
    // announced by `changed`, if any text differs.
    void setHostSystem(HostSystem system);

    // The entry shown: the controller's selection, or the last one while the
    // panel closes after the selection was cleared.
    const PortEntryPtr& entry() const { return m_entry; }
    // Also `present` before the first entry, from the default in Texts.
    Presence presence() const { return m_texts.presence; }

    // Stays true from the first selection on, since sync() never resets m_entry. The first entry
    // is sure to emit `changed`: its pidText starts with "PID ", while the default one is empty.
    bool hasEntry() const { return m_entry != nullptr; }
    // Has its own signal, so a binding to it is not run again when only other texts of the same
    // socket change.
    QString panelKey() const { return m_texts.panelKey; }
    QString processName() const { return m_texts.processName; }
    QString pidText() const { return m_texts.pidText; }
    // Worked out on each read from the stored presence alone, so `changed` covers it as it does
    // the stored texts.
    QString presenceMark() const { return tavrel::presenceMark(m_texts.presence); }
    QString presenceHint() const { return tavrel::presenceHint(m_texts.presence); }
    bool processGone() const { return m_texts.presence == Presence::processGone; }
    QString protocolLabel() const { return m_texts.protocolLabel; }
    QString localEndpoint() const { return m_texts.localEndpoint; }
    QString localPortName() const { return m_texts.localPortName; }
    QString remoteEndpoint() const { return m_texts.remoteEndpoint; }
    QString remotePortName() const { return m_texts.remotePortName; }
    QString stateLabel() const { return m_texts.stateLabel; }
    QString familyText() const { return m_texts.familyText; }
    bool ownerKnown() const { return m_texts.ownerKnown; }
    QString ownerNote() const;
    QString pathText() const { return m_texts.pathText; }
    QString pathNote() const { return m_texts.pathNote; }
    QString commandLine() const { return m_texts.commandLine; }
    QString user() const { return m_texts.user; }
    QString startedText() const { return m_texts.startedText; }
    QString parentText() const { return m_texts.parentText; }
    // Follows from the joined text, so no separate flag has to be kept in step with it.
    bool hasServices() const { return !m_texts.servicesText.isEmpty(); }
    QString servicesLabel() const { return m_texts.servicesLabel; }
    QString servicesText() const { return m_texts.servicesText; }
    int portsCount() const { return m_texts.portsCount; }
    QStringList chips() const { return m_texts.chips; }
    // A count of 1 gives false and 2 gives true, but only with a known owner: without one, ports
    // under the same pid are not offered as those of one process.
    bool showOtherPorts() const { return m_texts.ownerKnown && m_texts.portsCount > 1; }
    bool trafficShown() const { return m_texts.trafficShown; }
    QString receivedText() const { return m_texts.receivedText; }
    QString sentText() const { return m_texts.sentText; }
    QString rateText() const { return m_texts.rateText; }
    QList<qreal> rateTrail() const { return m_texts.rateTrail; }
    QString processTrafficText() const { return m_texts.processTrafficText; }

Q_SIGNALS:
    // Emitted before sync(), so a handler still reads the texts made with the previous controller.
    void controllerChanged();
    void hostSystemChanged();
    // One signal for the whole set: a change of a single text makes QML read every property bound
    // to it again.
    void changed();
    // After `changed`, when the entry shown is another socket.
    void panelKeyChanged();

private:
    // Everything sync() works out, kept as one value so that it can be compared and replaced in
    // one step. A new field must be filled in sync(), or it stays at its default. The defaults are
    // what QML reads before the first entry.
    struct Texts {
        QString panelKey;
        QString processName;
        QString pidText;
        // Stored as the enum; the mark, the hint and processGone() are all derived from it.
        Presence presence = Presence::present;
        QString protocolLabel;
        QString localEndpoint;
        QString localPortName;
        QString remoteEndpoint;
        QString remotePortName;
        QString stateLabel;
        QString familyText;
        // True by default, so that no owner counts as unknown before there is an entry.
        bool ownerKnown = true;
        QString pathText;
        QString pathNote;
        QString commandLine;
        QString user;
        QString startedText;
        QString parentText;
        QString servicesLabel;
        QString servicesText;
        // The ports found under the entry's pid at the last sync(), the same list the chips are
        // made from.
        int portsCount = 0;
        QStringList chips;
        bool trafficShown = false;
        QString receivedText;
        QString sentText;
        QString rateText;
        QList<qreal> rateTrail;
        QString processTrafficText;
        // Defaulted, so a field added later takes part in the comparison without a change here.
        bool operator==(const Texts&) const = default;
    };

    // Safe to call at any time: it returns early without an entry and stays silent when nothing
    // differs.
    void sync();

    // Not owned; it turns null by itself when the controller is destroyed, and sync() checks for
    // that.
    QPointer<PortsController> m_controller;
    // Kept so that setController() can cut exactly this connection. Before the first controller it
    // is an empty handle, and disconnecting that does nothing.
    QMetaObject::Connection m_changedConnection;
    HostSystem m_system = buildHostSystem();
    // Replaced only by another selected entry, never by null. A newer entry with the same texts
    // takes its place without `changed`.
    PortEntryPtr m_entry;
    // Written only at the end of sync(), so it always holds a complete set.
    Texts m_texts;
};

}  // namespace tavrel
