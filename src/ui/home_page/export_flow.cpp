// SPDX-License-Identifier: MIT
#include "home_page/export_flow.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

#include "home_page/home_texts.h"
#include "home_page/outcome_watch.h"

namespace tavrel {

namespace {

// The file types the dialog offers, in its order.
constexpr ExportFormat offered[] = {ExportFormat::csv, ExportFormat::json};

}  // namespace

QStringList ExportFlow::fileTypes()
{
    return {QStringLiteral("CSV (*.csv)"), QStringLiteral("JSON (*.json)")};
}

ExportFormat ExportFlow::offeredFormat(int filterIndex)
{
    return filterIndex >= 0 && filterIndex < int(std::size(offered)) ? offered[filterIndex] : offered[0];
}

int ExportFlow::offeredIndex(ExportFormat format)
{
    const auto found = std::find(std::begin(offered), std::end(offered), format);
    return found == std::end(offered) ? -1 : int(found - std::begin(offered));
}

void ExportFlow::setController(PortsController* controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    Q_EMIT controllerChanged();
}

QString ExportFlow::title() const
{
    return exportDialogTitle();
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
    // Every way out of the worker is an outcome: a failure that escaped as an
    // error would leave the count up, and "Экспорт…" disabled, for good.
    const auto work = [path, rows, format = format]() -> std::optional<QString> {
        try {
            return saveExport(path, rows, format);
        } catch (const std::exception& e) {
            return QString::fromLocal8Bit(e.what());
        } catch (...) {
            return exportUnknownFailureText();
        }
    };
    reportOutcome(this, QtConcurrent::run(work),
                  [this, shown = QDir::toNativeSeparators(path), count = rows.size()](const std::optional<QString>& failure) {
                      --m_running;
                      Q_EMIT busyChanged();
                      Q_EMIT notificationRequested(failure ? exportFailedText(shown, *failure)
                                                           : exportSavedText(shown, int(count)));
                  });
}

}  // namespace tavrel
