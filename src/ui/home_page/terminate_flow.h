// SPDX-License-Identifier: MIT
#pragma once

// The asynchronous half of the page's terminate flow: once the user has
// confirmed, end the process through the controller and turn the outcome into
// the notification text. Owned by the page, so an outcome that arrives after
// the page is gone is dropped with it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "state/ports_controller.h"

namespace tavrel {

class TerminateFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(tavrel::PortsController* controller READ controller WRITE setController NOTIFY
                   controllerChanged)

public:
    explicit TerminateFlow(QObject* parent = nullptr) : QObject(parent) {}

    PortsController* controller() const { return m_controller; }
    void setController(PortsController* controller);

    // The selected entry's pid, name and start time, taken when the flow
    // starts so that the dialog and the notification name the process the user
    // chose, and only that process is ended. The start time is FILETIME ticks
    // in decimal, empty when unknown: a JavaScript number cannot hold it.
    Q_INVOKABLE qint64 selectedPid() const;
    Q_INVOKABLE QString selectedName() const;
    Q_INVOKABLE QString selectedStartTime() const;

    // Ends the process with that pid and start time (as selectedStartTime
    // gives it); one notification follows unless the termination itself fails
    // with an error or this object is gone by then. Flows may overlap, each
    // reports its own outcome.
    Q_INVOKABLE void run(qint64 pid, const QString& processName, const QString& startTime);

Q_SIGNALS:
    void controllerChanged();
    void notificationRequested(const QString& text);

private:
    QPointer<PortsController> m_controller;
};

}  // namespace tavrel
