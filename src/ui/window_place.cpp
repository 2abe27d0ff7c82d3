// SPDX-License-Identifier: MIT
#include "window_place.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <limits>

namespace tavrel {

namespace {

// Edges in 64 bits: a stored place near the coordinate limit must not wrap.
struct Span {
    qint64 begin;
    qint64 end;  // one past the last pixel
};

// x is widened before the width is added: x = 2147483647 with width 100 ends at 2147483747, which
// an int cannot hold.
Span horizontal(const QRect& r) { return {r.x(), qint64(r.x()) + r.width()}; }
Span vertical(const QRect& r) { return {r.y(), qint64(r.y()) + r.height()}; }

qint64 overlap(Span a, Span b)
{
    // Spans 0..100 and 80..200 share 20; spans that touch or lie apart give zero or less, cut to
    // 0.
    return std::max<qint64>(0, std::min(a.end, b.end) - std::max(a.begin, b.begin));
}

qint64 gap(Span a, Span b)
{
    // Spans 0..100 and 150..200 are 50 apart; overlapping ones make both differences negative,
    // hence the 0.
    return std::max<qint64>({0, b.begin - a.end, a.begin - b.end});
}

// The start of a span of `length` (no longer than the screen's) placed as
// near to `begin` as it can be while lying within the screen.
int fitted(qint64 begin, qint64 length, Span screen)
{
    // std::clamp needs a lower bound no greater than the upper one, so the length must be cut to
    // the screen first. Begin 1800 with length 400 on a screen 0..1920 gives 1520.
    return int(std::clamp(begin, screen.begin, screen.end - length));
}

}  // namespace

std::optional<QRect> fitToScreens(const QRect& stored, const QList<QRect>& screens)
{
    if (stored.width() <= 0 || stored.height() <= 0)
        return std::nullopt;
    const QRect* best = nullptr;
    qint64 bestArea = 0;
    qint64 bestGap = std::numeric_limits<qint64>::max();
    for (const QRect& screen : screens) {
        if (screen.width() <= 0 || screen.height() <= 0)
            continue;
        const qint64 area = overlap(horizontal(stored), horizontal(screen))
            * overlap(vertical(stored), vertical(screen));
        const qint64 dx = gap(horizontal(stored), horizontal(screen));
        const qint64 dy = gap(vertical(stored), vertical(screen));
        const qint64 distance = dx * dx + dy * dy;
        // An overlap beats a distance, which counts only while no screen has overlapped. Strict
        // comparisons keep the earlier screen on a tie, and the huge starting gap lets the first
        // usable screen in.
        if (area > bestArea || (bestArea == 0 && area == 0 && distance < bestGap)) {
            best = &screen;
            bestArea = area;
            bestGap = distance;
        }
    }
    if (!best)
        return std::nullopt;
    const int width = std::min(stored.width(), best->width());
    const int height = std::min(stored.height(), best->height());
    return QRect(fitted(stored.x(), width, horizontal(*best)), fitted(stored.y(), height, vertical(*best)),
                 width, height);
}

QList<QRect> availableScreenAreas()
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

std::optional<QRect> fitFramedToScreens(const QRect& inside, const QMargins& frame, const QList<QRect>& screens)
{
    if (inside.width() <= 0 || inside.height() <= 0)
        return std::nullopt;
    const std::optional<QRect> outside = fitToScreens(inside.marginsAdded(frame), screens);
    if (!outside)
        return std::nullopt;
    // The frame comes off again after fitting: an outer width cut to 1920 with 8-pixel side
    // borders leaves 1904. A frame wider than the screen leaves a negative width, which the next
    // check rejects.
    const QRect fitted = outside->marginsRemoved(frame);
    if (fitted.width() <= 0 || fitted.height() <= 0)
        return std::nullopt;
    return fitted;
}

}  // namespace tavrel
