// SPDX-License-Identifier: MIT
#include "activity_log.h"

#include "query/traffic_text.h"

#include <cmath>
#include <iterator>

namespace tavrel {

void ActivityRing::add(const ActivityPoint& point)
{
    if (m_size < capacity) {
        // Until the ring is full m_first stays 0, so this slot is simply m_size; a size of 3
        // writes index 3.
        m_points[(m_first + m_size) % capacity] = point;
        ++m_size;
        return;
    }
    m_points[m_first] = point;  // over the oldest
    // The next slot now holds the oldest point; from 599 it wraps to 0.
    m_first = (m_first + 1) % capacity;
}

int ActivityRing::windowSize() const
{
    if (m_size == 0)
        return 0;
    const qint64 newest = at(m_size - 1).atMs;
    int count = 1;
    // Walking back from the newest relies on points being added in time order. A point exactly
    // 600000 ms older is left out.
    while (count < m_size && newest - at(m_size - 1 - count).atMs < span.count())
        ++count;
    return count;
}

QString rateText(double bytesPerSecond)
{
    // Negating the comparison also catches NaN, which compares false with everything; infinity
    // would pass it.
    if (!(bytesPerSecond >= 0) || std::isinf(bytesPerSecond))
        return {};
    return byteRateText(bytesPerSecond);
}

qint64 ActivityLog::nowMs()
{
    using namespace std::chrono;
    // The steady clock's epoch is arbitrary, so only differences between these values mean
    // anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void ActivityLog::record(qint64 atMs, int sockets, int listeners, double bytesPerSecond)
{
    m_ring.add({atMs, sockets, listeners, bytesPerSecond});
    m_sockets = m_ring.series([](const ActivityPoint& p) { return p.sockets; });
    m_listeners = m_ring.series([](const ActivityPoint& p) { return p.listeners; });
    m_rates = m_ring.series([](const ActivityPoint& p) { return p.bytesPerSecond; });
    // Emitted last, so bindings that reread on the signal get the rebuilt series.
    Q_EMIT changed();
}

namespace {

QString tip(const QString& label, const QString& figure)
{
    // An empty figure means an empty ring or an unknown rate.
    return label + QStringLiteral(": ") + (figure.isEmpty() ? QStringLiteral("нет данных") : figure);
}

}  // namespace

QString ActivityLog::socketsTip() const
{
    const int n = m_ring.size();
    return tip(QStringLiteral("Сокеты"), n ? QString::number(m_ring.at(n - 1).sockets) : QString());
}

QString ActivityLog::listenersTip() const
{
    const int n = m_ring.size();
    return tip(QStringLiteral("Прослушивают"), n ? QString::number(m_ring.at(n - 1).listeners) : QString());
}

QString ActivityLog::rateTip() const
{
    const int n = m_ring.size();
    return tip(QStringLiteral("Скорость"), n ? rateText(m_ring.at(n - 1).bytesPerSecond) : QString());
}

}  // namespace tavrel
