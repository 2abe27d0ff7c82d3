// SPDX-License-Identifier: MIT
#include "details_presenter.h"

#include "query/visible_text.h"
#include "traffic_details.h"

namespace tavrel {

// Moves the presenter to another controller, or to none when given null. The old connection is cut
// first, so a former controller that lives on cannot start sync() any more. With null the entry
// already shown stays: sync() then runs on it with an empty port list and counts it as present.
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

// The presence, the known-owner flag and the parent text all depend on the system, so a new one
// runs sync() again on the entry already shown.
void DetailsPresenter::setHostSystem(HostSystem system)
{
    if (m_system == system)
        return;
    m_system = system;
    Q_EMIT hostSystemChanged();
    sync();
}

// Depends on neither the entry nor m_system, which is what lets the property be CONSTANT.
QString DetailsPresenter::ownerNote() const
{
    return ownerUnknownNote();
}

// Builds a whole new set of texts from the entry and compares it with the one shown.
void DetailsPresenter::sync()
{
    // A cleared selection keeps the last entry: the closing panel still shows
    // it while it fades out.
    if (m_controller && m_controller->selected())
        m_entry = m_controller->selected();
    // Before the first selection there is nothing to describe: m_texts keeps its defaults and no
    // signal goes out.
    if (!m_entry)
        return;
    const PortEntry& entry = *m_entry;
    // Without a controller the list is empty, so portsCount becomes 0 and showOtherPorts() is
    // false.
    const PortEntryList processPorts = m_controller ? m_controller->portsOfPid(entry.pid) : PortEntryList();
    const Presence presence =
        m_controller ? presenceOf(entry, processPorts, m_controller->processes(), m_system) : Presence::present;

    Texts texts;
    // The `tavrel::` is needed wherever a getter has the same name as the free function: inside
    // the class the plain name finds the getter, which takes no argument.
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
    // The line breaks are added after each name has gone through visibleText(). Two services give
    // two lines; none gives an empty string, which hasServices() reads as false.
    texts.servicesText = services.join(u'\n');
    texts.portsCount = int(processPorts.size());
    texts.chips = portChips(processPorts);
    texts.trafficShown =
        entry.traffic.known != TrafficKnown::notAsked && entry.traffic.known != TrafficKnown::notApplicable;
    texts.receivedText = trafficFieldText(entry.traffic, TrafficFigure::received);
    texts.sentText = trafficFieldText(entry.traffic, TrafficFigure::sent);
    texts.rateText = trafficFieldText(entry.traffic, TrafficFigure::rate);
    texts.rateTrail = rateTrailPoints(entry.traffic);
    texts.processTrafficText = tavrel::processTrafficText(processPorts);

    // Unchanged texts notify nothing, so a refresh every few seconds leaves the
    // fields (and a selection the user made in them) alone.
    if (texts == m_texts)
        return;
    // Must be worked out before the move below overwrites the old key.
    const bool keyChanged = texts.panelKey != m_texts.panelKey;
    m_texts = std::move(texts);
    // m_texts is already replaced here, so a handler that reads any getter sees the new set
    // complete.
    Q_EMIT changed();
    if (keyChanged)
        Q_EMIT panelKeyChanged();
}

}  // namespace tavrel
