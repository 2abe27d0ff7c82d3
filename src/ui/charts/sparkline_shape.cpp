// SPDX-License-Identifier: MIT
#include "sparkline_shape.h"

#include <algorithm>
#include <cmath>

namespace tavrel {

namespace {

using Run = std::vector<QPointF>;

QPointF unit(QPointF v)
{
    const qreal length = std::hypot(v.x(), v.y());
    return length > 0 ? v / length : QPointF(0, -1);
}

// Left-hand normal of a direction.
QPointF normal(QPointF direction)
{
    return {-direction.y(), direction.x()};
}

std::vector<Run> runsOf(const QList<double>& values, QSizeF size, qreal half)
{
    double top = 0;
    for (double v : values) {
        if (std::isfinite(v))
            top = std::max(top, v);
    }
    const qreal left = half;
    const qreal span = std::max<qreal>(size.width() - 2 * half, 0);
    const qreal bottom = size.height() - half;
    const qreal rise = std::max<qreal>(size.height() - 2 * half, 0);
    const qsizetype n = values.size();

    std::vector<Run> runs;
    bool inRun = false;
    for (qsizetype i = 0; i < n; ++i) {
        const double v = values[i];
        if (!std::isfinite(v)) {
            inRun = false;
            continue;
        }
        // One value alone stands at the right, where the newest one goes.
        const qreal x = n > 1 ? left + span * qreal(i) / qreal(n - 1) : left + span;
        const qreal y = top > 0 ? bottom - rise * std::max(v, 0.0) / top : bottom;
        if (!inRun)
            runs.emplace_back();
        Run& run = runs.back();
        // The middle of three points at one height adds nothing: a level
        // stretch is its two ends, however many scans it holds.
        if (run.size() >= 2 && run[run.size() - 2].y() == y && run.back().y() == y)
            run.back().setX(x);
        else
            run.emplace_back(x, y);
        inRun = true;
    }
    return runs;
}

// Appends `strip` to `out`, repeating the last vertex before and the first of
// `strip` so that the triangles between the two strips have no area.
void join(std::vector<QPointF>& out, const std::vector<QPointF>& strip)
{
    if (strip.empty())
        return;
    if (!out.empty()) {
        out.push_back(out.back());
        out.push_back(strip.front());
    }
    out.insert(out.end(), strip.begin(), strip.end());
}

std::vector<QPointF> lineStrip(const Run& run, qreal half)
{
    std::vector<QPointF> strip;
    if (run.size() == 1) {
        const QPointF p = run.front();
        return {p + QPointF(-half, -half), p + QPointF(-half, half), p + QPointF(half, -half),
                p + QPointF(half, half)};
    }
    strip.reserve(run.size() * 2);
    for (size_t i = 0; i < run.size(); ++i) {
        const QPointF p = run[i];
        QPointF offset;
        if (i == 0 || i + 1 == run.size()) {
            const QPointF d = i == 0 ? unit(run[1] - p) : unit(p - run[i - 1]);
            offset = normal(d) * half;
        } else {
            // The corner's mitre keeps the width across the bend; a sharp
            // peak would make it long, so it is held to four half-widths.
            const QPointF before = normal(unit(p - run[i - 1]));
            const QPointF after = normal(unit(run[i + 1] - p));
            const QPointF mitre = unit(before + after);
            const qreal along = std::max<qreal>(QPointF::dotProduct(mitre, before), 0.25);
            offset = mitre * (half / along);
        }
        strip.push_back(p + offset);
        strip.push_back(p - offset);
    }
    return strip;
}

std::vector<QPointF> fillStrip(const Run& run, qreal bottom)
{
    std::vector<QPointF> strip;
    if (run.size() < 2)
        return strip;
    strip.reserve(run.size() * 2);
    for (const QPointF& p : run) {
        strip.push_back(p);
        strip.emplace_back(p.x(), bottom);
    }
    return strip;
}

}  // namespace

SparklineShape sparklineShape(const QList<double>& values, QSizeF size, qreal lineWidth)
{
    SparklineShape shape;
    if (size.isEmpty() || lineWidth <= 0)
        return shape;
    const qreal half = lineWidth / 2;
    for (const Run& run : runsOf(values, size, half)) {
        join(shape.line, lineStrip(run, half));
        join(shape.fill, fillStrip(run, size.height()));
    }
    return shape;
}

}  // namespace tavrel
