#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>

// An independent WCAG 2 contrast meter, so the style's own arithmetic is not
// what checks itself.
namespace TestSupport {

// `front` drawn over the opaque `back`.
inline QColor opaqueOver(const QColor& front, const QColor& back)
{
    const double a = front.alphaF();
    return QColor::fromRgbF(front.redF() * a + back.redF() * (1 - a),
                            front.greenF() * a + back.greenF() * (1 - a),
                            front.blueF() * a + back.blueF() * (1 - a));
}

// WCAG 2 contrast of `front` drawn over the opaque `back`.
inline double contrast(const QColor& front, const QColor& back)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double l1 = luminance(opaqueOver(front, back));
    const double l2 = luminance(back);
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

// The contrast of the strongest pixel in `area` of a drawn `image` against the
// colour at its top left corner, where only the background shows: how well a
// symbol drawn there reads, whatever colour it was given.
inline double strongestContrast(const QImage& image, const QRect& area)
{
    const QColor background = image.pixelColor(area.topLeft() + QPoint(1, 1));
    double strongest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            strongest = std::max(strongest, contrast(image.pixelColor(x, y), background));
    return strongest;
}

// The strongest contrast between a pixel of `after` and the same pixel of
// `before` in `area`: how well a mark drawn there (a focus ring) stands out
// from what shows there without it.
inline double strongestChange(const QImage& before, const QImage& after, const QRect& area)
{
    double strongest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            strongest = std::max(strongest, contrast(after.pixelColor(x, y), before.pixelColor(x, y)));
    return strongest;
}

} // namespace TestSupport
