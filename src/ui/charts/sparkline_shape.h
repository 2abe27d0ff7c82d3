// SPDX-License-Identifier: MIT
#pragma once

// Where a sparkline's line and fill lie, as triangle strips in the item's
// coordinates: the geometry alone, so the scene-graph item stays a copy loop.

#include <QList>
#include <QPointF>
#include <QSizeF>

#include <vector>

namespace tavrel {

struct SparklineShape {
    // The line, `lineWidth` thick, as one triangle strip; separate runs (parted
    // by gaps) are joined by degenerate triangles, which draw nothing.
    std::vector<QPointF> line;
    // The area between the line's centre and the item's bottom, likewise.
    std::vector<QPointF> fill;

    friend bool operator==(const SparklineShape&, const SparklineShape&) = default;
};

// The values spread evenly across the width, oldest at the left, scaled from 0
// at the bottom to the largest value at the top; the line stays inside the
// item. A NaN or infinite value is a gap; a negative one counts as 0; a point
// alone between gaps is a short dash. The values 0 only draw along the bottom.
// A level stretch is drawn from its two ends alone, so that more of the same
// value (another scan that found the same count) is the same shape.
SparklineShape sparklineShape(const QList<double>& values, QSizeF size, qreal lineWidth);

}  // namespace tavrel
