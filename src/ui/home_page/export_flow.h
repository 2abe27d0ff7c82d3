// SPDX-License-Identifier: MIT
#pragma once

// The page's export: the rows the table shows, in its order, written to the
// file the user chose, on a worker; the outcome becomes a notification.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "export/export_writer.h"
#include "state/ports_controller.h"

namespace tavrel {

class ExportFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(tavrel::PortsController* controller READ controller WRITE setController NOTIFY
                   controllerChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString title READ title CONSTANT)

public:
    explicit ExportFlow(QObject* parent = nullptr) : QObject(parent) {}

    PortsController* controller() const { return m_controller; }
    void setController(PortsController* controller);
    bool busy() const { return m_running > 0; }
    QString title() const;

    // Saves the visible rows into `file`: a .csv or .json name decides the
    // format, any other name takes the format of the chosen file type (and
    // its suffix, when it has none). One notification follows, whatever
    // happens on the way, naming the full path.
    Q_INVOKABLE void save(const QUrl& file, int filterIndex);

    // The file types the dialog offers ("CSV (*.csv)", …), their formats
    // (the first one for an index out of range) and the index of a format
    // (-1 when it is not offered).
    static QStringList fileTypes();
    static ExportFormat offeredFormat(int filterIndex);
    static int offeredIndex(ExportFormat format);
    // The path written and its format, for the name chosen and file type `filterIndex`.
    static std::pair<QString, ExportFormat> target(const QString& chosenPath, int filterIndex);

Q_SIGNALS:
    void controllerChanged();
    void busyChanged();
    void notificationRequested(const QString& text);

private:
    QPointer<PortsController> m_controller;
    int m_running = 0;
};

}  // namespace tavrel
