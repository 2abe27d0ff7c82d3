// SPDX-License-Identifier: MIT
#pragma once

// The machine's pulse over the last ten minutes: one point per stored scan
// (its socket and listener counts and the total traffic rate), kept in a ring
// of fixed size, handed to the header's small lines as one series a figure.

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>

namespace tavrel {

// What one stored scan found.
struct ActivityPoint {
    qint64 atMs = 0;  // monotonic clock, milliseconds
    int sockets = 0;
    int listeners = 0;
    // All sockets' bytes per second together; NaN when the scan did not know it.
    double bytesPerSecond = std::numeric_limits<double>::quiet_NaN();
};

// The points of the last `span`, oldest first, in storage that never grows:
// at the shortest refresh (1 s) ten minutes are `capacity` points; a slower
// refresh fills less of it, and the oldest point makes room when it is full.
class ActivityRing {
public:
    static constexpr std::chrono::milliseconds span = std::chrono::minutes(10);
    static constexpr int capacity = 600;
    // Two points further apart than this had no scans between them (refresh
    // turned off, the program stopped): the lines break there instead of
    // joining across time they know nothing of. Four times the longest
    // automatic period, so a slow scan does not break a line.
    static constexpr std::chrono::milliseconds pause = std::chrono::seconds(60);

    void add(const ActivityPoint& point);
    // How many points are held, all of them, and the i-th (0 = oldest).
    int size() const { return m_size; }
    const ActivityPoint& at(int i) const { return m_points[(m_first + i) % capacity]; }
    // How many of the newest points lie within `span` of the newest one.
    int windowSize() const;

    // One figure of the points within `span` of the newest, oldest first; a
    // pause between two points puts a NaN (a gap) between their figures.
    template <typename Figure>
    QList<double> series(Figure figure) const
    {
        QList<double> values;
        const int count = windowSize();
        values.reserve(count);
        for (int i = m_size - count; i < m_size; ++i) {
            if (i > m_size - count && at(i).atMs - at(i - 1).atMs > pause.count())
                values.append(std::numeric_limits<double>::quiet_NaN());
            values.append(double(figure(at(i))));
        }
        return values;
    }

private:
    std::array<ActivityPoint, capacity> m_points{};
    int m_first = 0;  // the oldest point
    int m_size = 0;
};

// A traffic rate as the header shows it: "1,2 МБ/с", "512 Б/с"; binary
// multiples, one decimal below 100 of a unit. Empty for NaN or a negative rate.
QString rateText(double bytesPerSecond);

// The ring for QML: the three series and the latest figures as tooltips.
// Changes only when a scan is recorded.
class ActivityLog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The controller keeps the activity log")

    Q_PROPERTY(QList<double> sockets READ sockets NOTIFY changed)
    Q_PROPERTY(QList<double> listeners READ listeners NOTIFY changed)
    Q_PROPERTY(QList<double> rates READ rates NOTIFY changed)
    Q_PROPERTY(QString socketsTip READ socketsTip NOTIFY changed)
    Q_PROPERTY(QString listenersTip READ listenersTip NOTIFY changed)
    Q_PROPERTY(QString rateTip READ rateTip NOTIFY changed)

public:
    using QObject::QObject;

    // The monotonic clock that recorded points are timed by.
    static qint64 nowMs();

    // A stored scan's figures; `bytesPerSecond` NaN when they are not known.
    void record(qint64 atMs, int sockets, int listeners, double bytesPerSecond);
    const ActivityRing& ring() const { return m_ring; }

    const QList<double>& sockets() const { return m_sockets; }
    const QList<double>& listeners() const { return m_listeners; }
    const QList<double>& rates() const { return m_rates; }
    QString socketsTip() const;
    QString listenersTip() const;
    QString rateTip() const;

Q_SIGNALS:
    void changed();

private:
    ActivityRing m_ring;
    // Made once per recorded scan: a binding reads them on every redraw.
    QList<double> m_sockets;
    QList<double> m_listeners;
    QList<double> m_rates;
};

}  // namespace tavrel
