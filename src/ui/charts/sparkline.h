// SPDX-License-Identifier: MIT
#pragma once

// A small line of recent figures drawn by the scene graph: one geometry node
// for the line (a triangle strip, so it keeps its width on every backend that
// draws geometry) and one for an optional faint fill under it. It asks for a
// frame only when what it draws changes (new values that change the shape, a
// new size or colour): no timer, no animation, so a window at rest stays at rest.

#include <QColor>
#include <QList>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "sparkline_shape.h"

namespace tavrel {

class Sparkline : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    // Oldest first; NaN is a gap. Scaled from 0 to the largest value.
    Q_PROPERTY(QList<double> values READ values WRITE setValues NOTIFY valuesChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // Transparent (the default): no fill.
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY fillColorChanged)
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)

public:
    explicit Sparkline(QQuickItem* parent = nullptr);

    const QList<double>& values() const { return m_values; }
    void setValues(const QList<double>& values);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor& color);
    qreal lineWidth() const { return m_lineWidth; }
    void setLineWidth(qreal width);

Q_SIGNALS:
    void valuesChanged();
    void colorChanged();
    void fillColorChanged();
    void lineWidthChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    // Remakes the shape; asks for a frame only if it differs from the drawn one.
    void reshape();

    QList<double> m_values;
    SparklineShape m_shape;
    QColor m_color;
    QColor m_fillColor = Qt::transparent;
    qreal m_lineWidth = 1.5;
    // Whether the shape or colours changed since the nodes were made.
    bool m_dirty = true;
};

}  // namespace tavrel
