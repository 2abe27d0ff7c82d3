// SPDX-License-Identifier: MIT
#include "details_presenter.h"

#include <QClipboard>
#include <QGuiApplication>

#include "ports_table/port_row_logic.h"
#include "query/visible_text.h"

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

void DetailsPresenter::setHostSystem(HostSystem system)
{
    if (m_system == system)
        return;
    m_system = system;
    Q_EMIT hostSystemChanged();
    sync();
}

QString DetailsPresenter::ownerNote() const
{
    return ownerUnknownNote();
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
    const Presence presence =
        m_controller ? presenceOf(entry, processPorts, m_controller->processes(), m_system) : Presence::present;
    const bool processLeft = presence == Presence::processGone;

    Texts texts;
    texts.panelKey = tavrel::panelKey(entry);
    texts.processName = visibleText(entry.processName);
    texts.pidText = QStringLiteral("PID ") + QString::number(entry.pid);
    texts.presence = presence;
    texts.protocolLabel = entry.protocolLabel();
    texts.localEndpoint = visibleText(entry.localEndpoint());
    texts.localPortName = visibleText(entry.localPortName);
    texts.remoteEndpoint = visibleText(entry.remoteEndpoint());
    texts.remotePortName = visibleText(entry.remotePortName);
    texts.stateLabel = label(entry.state);
    texts.familyText = tavrel::familyText(entry);
    texts.ownerKnown = tavrel::ownerKnown(entry.pid, m_system);
    texts.pathText = tavrel::pathText(entry);
    texts.pathNote = tavrel::pathNote(entry);
    texts.commandLine = commandLineText(entry);
    texts.user = userText(entry);
    texts.startedText = tavrel::startedText(entry.processStartTime);
    texts.parentText = tavrel::parentText(entry, m_system);
    texts.servicesLabel = tavrel::servicesLabel(entry.services);
    QStringList services;
    for (const QString& service : entry.services)
        services.append(visibleText(service));
    texts.servicesText = services.join(u'\n');
    texts.portsCount = int(processPorts.size());
    texts.chips = portChips(processPorts);
    texts.canReveal = canRevealPath(entry) && !processLeft;
    texts.revealHint = revealBlockedHint(entry, presence);
    const CloseBlock closeRule = closeBlock(entry, presence == Presence::present,
                                            m_controller && m_controller->elevated(), m_system);
    texts.canCloseConnection = closeRule == CloseBlock::none;
    texts.closeConnectionHint = tavrel::closeConnectionHint(closeRule);
    texts.canTerminate = !isSystemPid(entry.pid) && !processLeft;
    texts.terminateHint = terminateBlockedHint(entry.pid, presence, m_system);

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
    if (!m_entry || !m_texts.canReveal || !m_revealer)
        return;
    const QString failedText = revealFailedText(m_system);
    // The answer may come after this panel is gone; then nobody is told.
    m_revealer->reveal(*m_entry->processPath, [self = QPointer<DetailsPresenter>(this), failedText](bool shown) {
        if (!shown && self && !failedText.isEmpty())
            Q_EMIT self->notificationRequested(failedText);
    });
}

}  // namespace tavrel
