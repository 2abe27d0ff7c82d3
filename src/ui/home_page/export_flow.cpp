// SPDX-License-Identifier: MIT
#include "home_page/export_flow.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include "home_page/home_texts.h"
#include "home_page/outcome_watch.h"

namespace tavrel {

namespace {

// The file types the dialog offers, in its order.
constexpr ExportFormat offered[] = {ExportFormat::csv, ExportFormat::json};

ExportFormat offeredFormat(int filterIndex)
{
    return filterIndex >= 0 && filterIndex < int(std::size(offered)) ? offered[filterIndex] : offered[0];
}

}  // namespace

void ExportFlow::setController(PortsController* controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    Q_EMIT controllerChanged();
}

QStringList ExportFlow::nameFilters() const
{
    return {QStringLiteral("CSV (*.csv)"), QStringLiteral("JSON (*.json)")};
}

QString ExportFlow::title() const
{
    return exportDialogTitle();
}

QUrl ExportFlow::suggestedFile(int filterIndex) const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString name = QStringLiteral("ports-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")) + u'.'
        + exportSuffix(offeredFormat(filterIndex));
    return QUrl::fromLocalFile(QDir(folder).filePath(name));
}

std::pair<QString, ExportFormat> ExportFlow::target(const QString& chosenPath, int filterIndex)
{
    const std::optional<ExportFormat> named = exportFormatOfFile(chosenPath);
    if (named == ExportFormat::csv || named == ExportFormat::json)
        return {chosenPath, *named};
    const ExportFormat format = offeredFormat(filterIndex);
    if (QFileInfo(chosenPath).suffix().isEmpty())
        return {chosenPath + u'.' + exportSuffix(format), format};
    return {chosenPath, format};
}

void ExportFlow::save(const QUrl& file, int filterIndex)
{
    if (!m_controller || !file.isLocalFile())
        return;
    const auto [path, format] = target(file.toLocalFile(), filterIndex);
    // The entries are immutable and shared: the worker reads the same rows
    // the table shows, whatever the controller does meanwhile.
    const PortEntryList rows = m_controller->visibleEntries();
    ++m_running;
    Q_EMIT busyChanged();
    reportOutcome(this, QtConcurrent::run([path, rows, format = format] { return saveExport(path, rows, format); }),
                  [this, path = path, count = rows.size()](const std::optional<QString>& failure) {
                      --m_running;
                      Q_EMIT busyChanged();
                      const QString name = QFileInfo(path).fileName();
                      Q_EMIT notificationRequested(failure ? exportFailedText(name, *failure)
                                                           : exportSavedText(name, int(count)));
                  });
}

}  // namespace tavrel
