// SPDX-License-Identifier: MIT
#include "details_presenter.h"

#include <QClipboard>
#include <QGuiApplication>

#include "details_panel/details_text.h"
#include "ports_table/port_row_logic.h"

namespace tavrel {

DetailsPresenter::DetailsPresenter(QObject* parent)
    : QObject(parent)
    , m_revealer(std::make_unique<FileRevealer>())
{
}

DetailsPresenter::~DetailsPresenter() = default;

void DetailsPresenter::setController(PortsController* controller)
{
    if (m_controller == controller)
        return;
    QObject::disconnect(m_changedConnection);
    m_controller = controller;
    if (controller)
        m_changedConnection = connect(controller, &PortsController::changed, this, &DetailsPresenter::sync);
    Q_EMIT controllerChanged();
    sync();
}

void DetailsPresenter::setRevealer(std::unique_ptr<FileRevealer> revealer)
{
    m_revealer = std::move(revealer);
}

void DetailsPresenter::sync()
{
    // A cleared selection keeps the last entry: the closing panel still shows
    // it while it fades out.
    if (m_controller && m_controller->selected())
        m_entry = m_controller->selected();
    if (!m_entry)
        return;
    const PortEntry& entry = *m_entry;
    const PortEntryList processPorts = m_controller ? m_controller->portsOfPid(entry.pid) : PortEntryList();

    Texts texts;
    texts.panelKey = tavrel::panelKey(entry);
    texts.processName = entry.processName;
    texts.pidText = QStringLiteral("PID ") + QString::number(entry.pid);
    texts.protocolLabel = entry.protocolLabel();
    texts.localEndpoint = entry.localEndpoint();
    texts.remoteEndpoint = entry.remoteEndpoint();
    texts.stateLabel = label(entry.state);
    texts.familyText = tavrel::familyText(entry);
    texts.pathText = tavrel::pathText(entry);
    texts.servicesLabel = tavrel::servicesLabel(entry.services);
    texts.servicesText = entry.services.join(u'\n');
    texts.portsCount = int(processPorts.size());
    texts.chips = portChips(processPorts);
    texts.canReveal = hasPath(entry);
    texts.canTerminate = !isSystemPid(entry.pid);

    // Unchanged texts notify nothing, so a refresh every few seconds leaves the
    // fields (and a selection the user made in them) alone.
    if (texts == m_texts)
        return;
    const bool keyChanged = texts.panelKey != m_texts.panelKey;
    m_texts = std::move(texts);
    Q_EMIT changed();
    if (keyChanged)
        Q_EMIT panelKeyChanged();
}

bool DetailsPresenter::copySummary()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!m_entry || !clipboard)
        return false;
    const QString text = summaryText(*m_entry);
    clipboard->setText(text);
    // QClipboard reports no failure; reading back is the one way to see one.
    if (clipboard->text() != text)
        return false;
    Q_EMIT summaryCopied();
    return true;
}

void DetailsPresenter::revealInFileManager()
{
    if (m_entry && hasPath(*m_entry) && m_revealer)
        m_revealer->reveal(*m_entry->processPath);
}

}  // namespace tavrel
