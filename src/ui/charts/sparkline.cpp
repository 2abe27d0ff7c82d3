// SPDX-License-Identifier: MIT
#include "sparkline.h"

#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>

#include <cmath>

#include "theme/palette.h"

namespace tavrel {

namespace {

// Equal value by value, a gap matching a gap (NaN equals nothing, so the
// list's own comparison would call every list with a gap new).
bool sameValues(const QList<double>& a, const QList<double>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const bool gapA = std::isnan(a[i]);
        if (gapA != std::isnan(b[i]) || (!gapA && a[i] != b[i]))
            return false;
    }
    return true;
}

// A strip of one colour. The caller makes nodes only of strips that have
// vertices and a colour that shows: the renderer is never handed an empty one.
QSGGeometryNode* stripNode(const std::vector<QPointF>& strip, const QColor& color)
{
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), int(strip.size()));
    geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
    QSGGeometry::Point2D* vertices = geometry->vertexDataAsPoint2D();
    for (size_t i = 0; i < strip.size(); ++i)
        vertices[i].set(float(strip[i].x()), float(strip[i].y()));
    auto* material = new QSGFlatColorMaterial;
    material->setColor(color);
    auto* node = new QSGGeometryNode;
    node->setGeometry(geometry);
    node->setMaterial(material);
    node->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial);
    return node;
}

}  // namespace

Sparkline::Sparkline(QQuickItem* parent)
    : QQuickItem(parent), m_color(QColor::fromRgba(palette::accentViolet))
{
    setFlag(ItemHasContents);
}

void Sparkline::setValues(const QList<double>& values)
{
    if (sameValues(m_values, values))
        return;
    m_values = values;
    reshape();
    Q_EMIT valuesChanged();
}

void Sparkline::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    m_dirty = true;
    update();
    Q_EMIT colorChanged();
}

void Sparkline::setFillColor(const QColor& color)
{
    if (m_fillColor == color)
        return;
    m_fillColor = color;
    m_dirty = true;
    update();
    Q_EMIT fillColorChanged();
}

void Sparkline::setLineWidth(qreal width)
{
    if (m_lineWidth == width)
        return;
    m_lineWidth = width;
    reshape();
    Q_EMIT lineWidthChanged();
}

void Sparkline::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        reshape();
}

void Sparkline::reshape()
{
    SparklineShape shape = sparklineShape(m_values, size(), m_lineWidth);
    if (shape == m_shape)
        return;
    m_shape = std::move(shape);
    m_dirty = true;
    update();
}

QSGNode* Sparkline::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    QSGNode* root = oldNode ? oldNode : new QSGNode;
    if (!oldNode || m_dirty) {
        // Made anew: this runs once per change of values, size or colour.
        while (QSGNode* child = root->firstChild()) {
            root->removeChildNode(child);
            delete child;
        }
        // The fill first, so that the line is drawn over it.
        if (m_fillColor.alpha() > 0 && !m_shape.fill.empty())
            root->appendChildNode(stripNode(m_shape.fill, m_fillColor));
        if (m_color.alpha() > 0 && !m_shape.line.empty())
            root->appendChildNode(stripNode(m_shape.line, m_color));
        m_dirty = false;
    }
    return root;
}

}  // namespace tavrel
