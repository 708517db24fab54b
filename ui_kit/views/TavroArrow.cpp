/*
 * Builds the arrow outline as one path: a rounded rectangle for the shaft and a closed triangle
 * subpath for the head.
 */
#include "TavroArrow.h"

QPainterPath TavroArrow::path(const QRectF& rect)
{
    const qreal width = rect.width();
    const qreal shaft = 0.16 * rect.height();
    const qreal top = rect.center().y() - 0.5 * shaft;
    // Example: W = 100 puts the head base at x = 65.
    const qreal headBase = width - 0.35 * width;

    QPainterPath arrow;
    arrow.setFillRule(Qt::WindingFill);
    arrow.addRoundedRect(QRectF(rect.left(), top, headBase, shaft), shaft / 2, shaft / 2);
    arrow.moveTo(headBase, rect.top());
    arrow.lineTo(rect.right(), rect.center().y());
    arrow.lineTo(headBase, rect.bottom());
    arrow.closeSubpath();
    return arrow;
}
