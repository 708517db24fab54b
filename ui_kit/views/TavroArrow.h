#pragma once

#include <QPainterPath>
#include <QRectF>

// A right-pointing arrow: a shaft with rounded ends and a triangular head.
struct TavroArrow {
    // For a rectangle W wide and H high: the shaft is 0.16 H high, centred on
    // the middle line, from minX to 0.65 W with corners of half its height; the
    // head runs from (0.65 W, minY) to (maxX, midY) to (0.65 W, maxY). The head
    // base is measured from zero, so shaft and head meet only when minX is 0.
    // Filled with the non-zero rule. Corners are circular, not continuous.
    static QPainterPath path(const QRectF& rect);
};
