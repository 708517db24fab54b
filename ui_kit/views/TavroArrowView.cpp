/*
 * Paints TavroArrow as a QML item, filled with a left-to-right gradient of the colour; setColor
 * signals and repaints only when the colour differs.
 */
#include "TavroArrowView.h"

#include "views/TavroArrow.h"

#include <QLinearGradient>
#include <QPainter>

TavroArrowView::TavroArrowView(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setObjectName(QStringLiteral("tavro_arrow"));
}

void TavroArrowView::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void TavroArrowView::paint(QPainter* painter)
{
    // Bounds start at 0,0 so the head base meets the shaft.
    const QRectF bounds(0, 0, width(), height());
    QColor faint = m_color;
    // Example: alpha 0.8 starts at 0.4 at the left edge.
    faint.setAlphaF(m_color.alphaF() * 0.5f);
    QLinearGradient gradient(bounds.topLeft(), bounds.topRight());
    gradient.setColorAt(0, faint);
    gradient.setColorAt(1, m_color);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(TavroArrow::path(bounds), gradient);
}
