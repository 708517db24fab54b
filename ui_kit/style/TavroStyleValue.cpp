/*
 * Builds the kit's style values and the colours views draw with, computed on each read from the
 * application palette and a value's fields. A single palette follower filters the application
 * object; on a palette change it calls every live value's paletteChanged, which re-derives the
 * fields by the value's recipe and emits changed once. Values with the Fixed recipe keep their
 * fields but still emit changed, since their derived colours read the palette. readableOn pushes a
 * colour towards white or black until its WCAG 2 contrast reaches 4.5:1 for text or 3:1 for marks.
 */
#include "TavroStyleValue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>

#include <cmath>

namespace {

// Re-derives the palette-following values when the application palette
// changes (a switch between light and dark, or a test's own palette).
class PaletteFollower : public QObject {
public:
    // Created on first use. When an application exists at that moment, it becomes the follower's
    // parent and the object whose events it filters.
    static PaletteFollower& instance()
    {
        static PaletteFollower* follower = [] {
            auto* made = new PaletteFollower;
            if (QCoreApplication* app = QCoreApplication::instance()) {
                made->setParent(app);
                app->installEventFilter(made);
            }
            return made;
        }();
        return *follower;
    }

    void add(TavroStyleValue* value, std::function<void()> onChange)
    {
        m_followers.append({value, std::move(onChange)});
    }

protected:
    // Only the application's own palette change counts. Entries of destroyed values are dropped
    // first, because their callbacks capture the value. Returning false lets the event reach its
    // other receivers.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance()) {
            m_followers.removeIf([](const Follower& f) { return f.value.isNull(); });
            for (const Follower& f : std::as_const(m_followers))
                f.onChange();
        }
        return false;
    }

private:
    struct Follower {
        QPointer<TavroStyleValue> value;
        std::function<void()> onChange;
    };
    QList<Follower> m_followers;
};

constexpr qreal textContrast = 4.5;
constexpr qreal markContrast = 3.0;

// Converts an sRGB channel to linear light, as WCAG 2 luminance does. Here 0 stays 0 and 1 stays
// 1, so white has luminance 1 and black 0.
double channel(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

// A linear blend per channel: t = 0 gives `from` and t = 1 gives `to`. Alpha is dropped, so the
// result is opaque.
QColor mix(const QColor& from, const QColor& to, qreal t)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Readable on each of the backgrounds at once (they are close to each other:
// the window and a faint tint of it).
QColor readableOnAll(const QColor& color, std::initializer_list<QColor> backgrounds, qreal ratio)
{
    // Two passes are needed because moving the colour for one background can lower its contrast
    // with another.
    QColor result = color;
    for (int pass = 0; pass < 2; ++pass)
        for (const QColor& background : backgrounds)
            result = TavroStyleValue::readableOn(result, background, ratio);
    return result;
}

QPalette palette()
{
    return QGuiApplication::palette();
}

} // namespace

// Derives the kit default's fields once, but m_recipe stays Fixed, so later palette changes leave
// them alone. Only the shared values call followPalette.
TavroStyleValue::TavroStyleValue(QObject* parent) : QObject(parent)
{
    derive(Recipe::KitDefault);
    PaletteFollower::instance().add(this, [this] { paletteChanged(); });
}

TavroStyleValue::TavroStyleValue(const QColor& accent, const QColor& selectedBorder, const QColor& buttonBg,
                                 const QColor& buttonFg, const QColor& warning, const QColor& surface,
                                 const QColor& separator, qreal cornerRadius, QObject* parent)
    : QObject(parent), m_accent(accent), m_selectedBorder(selectedBorder), m_buttonBg(buttonBg),
      m_buttonFg(buttonFg), m_warning(warning), m_surface(surface), m_separator(separator),
      m_cornerRadius(cornerRadius)
{
    PaletteFollower::instance().add(this, [this] { paletteChanged(); });
}

TavroStyleValue* TavroStyleValue::defaultStyle()
{
    // Made once, owned by the application object; followPalette makes it re-derive on palette
    // changes.
    static TavroStyleValue* value = [] {
        auto* made = new TavroStyleValue(QCoreApplication::instance());
        made->followPalette(Recipe::KitDefault);
        return made;
    }();
    return value;
}

TavroStyleValue* TavroStyleValue::application()
{
    static TavroStyleValue* value = [] {
        auto* made = new TavroStyleValue(QCoreApplication::instance());
        made->followPalette(Recipe::Application);
        return made;
    }();
    return value;
}

QColor TavroStyleValue::systemAccent()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

QColor TavroStyleValue::systemSecondary()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::PlaceholderText);
}

QColor TavroStyleValue::withOpacity(const QColor& color, qreal opacity)
{
    QColor result = color;
    result.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return result;
}

qreal TavroStyleValue::contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 terms keep the ratio finite: white against black gives 1.05 / 0.05 = 21, and a
    // colour against itself gives 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor TavroStyleValue::over(const QColor& top, const QColor& bottom)
{
    const QColor t = top.toRgb();
    const QColor b = bottom.toRgb();
    const float a = t.alphaF();
    return QColor::fromRgbF(t.redF() * a + b.redF() * (1 - a), t.greenF() * a + b.greenF() * (1 - a),
                            t.blueF() * a + b.blueF() * (1 - a));
}

QColor TavroStyleValue::readableOn(const QColor& color, const QColor& background, qreal ratio)
{
    // The background is laid over white and the colour over that base, so the contrast is measured
    // between opaque colours.
    const QColor base = over(background, Qt::white);
    const QColor start = over(color, base);
    if (contrast(start, base) >= ratio)
        return start;
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    // Moves towards white on a dark base and black on a light one, in 40 steps of 2.5%, stopping
    // at the first step that reaches `ratio`. If no step does, it returns the full target.
    const QColor target = contrast(white, base) >= contrast(black, base) ? white : black;
    for (int step = 1; step <= 40; ++step) {
        const QColor moved = mix(start, target, step / 40.0);
        if (contrast(moved, base) >= ratio)
            return moved;
    }
    return target;
}

QColor TavroStyleValue::markOnRow(bool selected) const
{
    return selected ? readableOn(m_buttonFg, selection(), markContrast)
                    : readableOn(m_accent, rowBackground(), markContrast);
}

QColor TavroStyleValue::outcomeOnRow(const QColor& color, bool selected) const
{
    return readableOn(color, selected ? selection() : rowBackground(), markContrast);
}

QColor TavroStyleValue::window() const
{
    return over(palette().color(QPalette::Active, QPalette::Window), Qt::white);
}

bool TavroStyleValue::isDark() const
{
    return luminance(window()) < 0.2;
}

QColor TavroStyleValue::text() const
{
    return readableOnAll(palette().color(QPalette::Active, QPalette::WindowText), {window(), rowBackground()},
                         textContrast);
}

QColor TavroStyleValue::secondaryText() const
{
    const QColor dimmed = over(palette().color(QPalette::Active, QPalette::PlaceholderText), window());
    return readableOnAll(dimmed, {window(), rowBackground()}, textContrast);
}

QColor TavroStyleValue::secondaryTextOnButton() const
{
    // The face is the palette button over the window. The text must read both there and on that
    // face made 50% lighter.
    const QColor button = over(palette().color(QPalette::Active, QPalette::Button), window());
    const QColor dimmed = over(palette().color(QPalette::Active, QPalette::PlaceholderText), button);
    return readableOnAll(dimmed, {button, button.lighter(150)}, textContrast);
}

QColor TavroStyleValue::accentOnWindow() const
{
    return readableOnAll(m_accent, {window(), rowBackground()}, markContrast);
}

QColor TavroStyleValue::rowBackground() const
{
    // With the kit default's transparent surface, this equals the window.
    return over(m_surface, window());
}

QColor TavroStyleValue::selection() const
{
    return over(palette().color(QPalette::Active, QPalette::Highlight), window());
}

QColor TavroStyleValue::selectedText() const
{
    return readableOn(palette().color(QPalette::Active, QPalette::HighlightedText), selection(),
                      textContrast);
}

QColor TavroStyleValue::selectedSecondaryText() const
{
    const QColor back = selection();
    // The selected text at alpha 0.8 is blended over the selection, then pushed back to 4.5:1 if
    // the blend falls short.
    return readableOn(withOpacity(selectedText(), 0.8), back, textContrast);
}

QColor TavroStyleValue::success() const
{
    return isDark() ? QColor(0x5c, 0xc4, 0x6e) : QColor(0x24, 0x8a, 0x3a);
}

QColor TavroStyleValue::failure() const
{
    return isDark() ? QColor(0xff, 0x6b, 0x6b) : QColor(0xc6, 0x28, 0x28);
}

QColor TavroStyleValue::errorText() const
{
    return readableOnAll(failure(), {window(), rowBackground()}, textContrast);
}

QColor TavroStyleValue::quietFill() const
{
    return QColor(128, 128, 128, 51);
}

QColor TavroStyleValue::faintFill() const
{
    return QColor(128, 128, 128, 26);
}

QColor TavroStyleValue::frame() const
{
    // Not made opaque: this is the window text at a quarter of its alpha, blended by whatever
    // draws it.
    return withOpacity(palette().color(QPalette::Active, QPalette::WindowText), 0.25);
}

void TavroStyleValue::setCornerRadius(qreal radius)
{
    if (qFuzzyCompare(m_cornerRadius, radius))
        return;
    m_cornerRadius = radius;
    Q_EMIT changed();
}

void TavroStyleValue::assign(QColor& field, const QColor& color)
{
    if (field == color)
        return;
    field = color;
    Q_EMIT changed();
}

void TavroStyleValue::derive(Recipe recipe)
{
    // Fixed values keep their fields. The other recipes reset every field, including colours set
    // through the setters since. Nothing is emitted here; paletteChanged announces once.
    if (recipe == Recipe::Fixed)
        return;
    const QColor accent = systemAccent();
    const QColor secondary = systemSecondary();
    const bool app = recipe == Recipe::Application;
    m_accent = m_selectedBorder = m_buttonBg = accent;
    m_buttonFg = Qt::white;
    m_warning = QColor(u"orange");
    // With the Application recipe, an opaque secondary colour gives a surface at alpha 0.08 and a
    // separator at 0.4. The kit default keeps a clear surface and a full separator.
    m_surface = app ? withOpacity(secondary, 0.08) : QColor(Qt::transparent);
    m_separator = app ? withOpacity(secondary, 0.4) : secondary;
    m_cornerRadius = 8;
}

void TavroStyleValue::followPalette(Recipe recipe)
{
    m_recipe = recipe;
    derive(recipe);
}

void TavroStyleValue::paletteChanged()
{
    // The derived colours change with the palette even where the fields do not:
    // one announcement, once the fields have followed.
    derive(m_recipe);
    Q_EMIT changed();
}
