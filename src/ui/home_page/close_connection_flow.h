// SPDX-License-Identifier: MIT
#pragma once

// The page's close-connection flow: the connection the user chose is held
// while the confirmation is open, then closed through the controller, and the
// outcome becomes the notification text. Owned by the page, so an outcome that
// arrives after the page is gone is dropped with it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "state/ports_controller.h"

namespace tavrel {

class CloseConnectionFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(tavrel::PortsController* controller READ controller WRITE setController NOTIFY
                   controllerChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    // The confirmation text for the connection held by prepare().
    Q_PROPERTY(QString question READ question NOTIFY questionChanged)

public:
    explicit CloseConnectionFlow(QObject* parent = nullptr) : QObject(parent) {}

    PortsController* controller() const { return m_controller; }
    void setController(PortsController* controller);
    QString title() const;
    QString question() const { return m_question; }

    // Whether the selected entry is a connection the system can close now
    // (closeBlock's rule).
    Q_INVOKABLE bool canCloseSelected() const;
    // Holds the selected connection for confirm(); false, holding nothing,
    // when there is none that can be closed.
    Q_INVOKABLE bool prepare();
    // Closes the connection held; one notification follows unless closing
    // fails with an error or this object is gone by then.
    Q_INVOKABLE void confirm();
    // Lets go of the connection held, closing nothing.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void controllerChanged();
    void questionChanged();
    void notificationRequested(const QString& text);

private:
    void hold(PortEntryPtr entry);

    QPointer<PortsController> m_controller;
    PortEntryPtr m_pending;
    QString m_question;
};

}  // namespace tavrel
