#include "TavroStyleValue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>

namespace {

// Re-derives the palette-following values when the application palette
// changes (a switch between light and dark, or a test's own palette).
class PaletteFollower : public QObject {
public:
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

    void add(TavroStyleValue* value, std::function<void()> derive)
    {
        m_followers.append({value, std::move(derive)});
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance()) {
            m_followers.removeIf([](const Follower& f) { return f.value.isNull(); });
            for (const Follower& f : std::as_const(m_followers))
                f.derive();
        }
        return false;
    }

private:
    struct Follower {
        QPointer<TavroStyleValue> value;
        std::function<void()> derive;
    };
    QList<Follower> m_followers;
};

} // namespace

TavroStyleValue::TavroStyleValue(QObject* parent) : QObject(parent)
{
    derive(Recipe::KitDefault);
}

TavroStyleValue::TavroStyleValue(const QColor& accent, const QColor& selectedBorder, const QColor& buttonBg,
                                 const QColor& buttonFg, const QColor& warning, const QColor& surface,
                                 const QColor& separator, qreal cornerRadius, QObject* parent)
    : QObject(parent), m_accent(accent), m_selectedBorder(selectedBorder), m_buttonBg(buttonBg),
      m_buttonFg(buttonFg), m_warning(warning), m_surface(surface), m_separator(separator),
      m_cornerRadius(cornerRadius)
{
}

TavroStyleValue* TavroStyleValue::defaultStyle()
{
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
    if (recipe == Recipe::Fixed)
        return;
    const QColor accent = systemAccent();
    const QColor secondary = systemSecondary();
    const bool app = recipe == Recipe::Application;
    const QColor surface = app ? withOpacity(secondary, 0.08) : QColor(Qt::transparent);
    const QColor separator = app ? withOpacity(secondary, 0.4) : secondary;
    const bool differs = m_accent != accent || m_selectedBorder != accent || m_buttonBg != accent ||
                         m_buttonFg != QColor(Qt::white) || m_warning != QColor(u"orange") ||
                         m_surface != surface || m_separator != separator || m_cornerRadius != 8;
    m_accent = m_selectedBorder = m_buttonBg = accent;
    m_buttonFg = Qt::white;
    m_warning = QColor(u"orange");
    m_surface = surface;
    m_separator = separator;
    m_cornerRadius = 8;
    if (differs)
        Q_EMIT changed();
}

void TavroStyleValue::followPalette(Recipe recipe)
{
    derive(recipe);
    PaletteFollower::instance().add(this, [this, recipe] { derive(recipe); });
}
