#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The kit's appearance value: seven colours and a corner radius, installed on a
// view with TavroStyle and read by every view below it. A value made by
// defaultStyle() or application() follows the application palette (the system
// accent and the dimmed foreground of light and dark palettes); any other
// value keeps the colours it was given.
//
// Every value also gives the colours views draw with, derived from the
// application palette and its own fields, so one palette colours everything:
// texts keep 4.5:1 against what they are drawn on, marks and icons 3:1.
class TavroStyleValue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY changed)
    // Border of selected elements.
    Q_PROPERTY(QColor selectedBorder READ selectedBorder WRITE setSelectedBorder NOTIFY changed)
    // Background and text of the kit's rounded button; buttonFg also colours the
    // state icons of a selected row.
    Q_PROPERTY(QColor buttonBg READ buttonBg WRITE setButtonBg NOTIFY changed)
    Q_PROPERTY(QColor buttonFg READ buttonFg WRITE setButtonFg NOTIFY changed)
    Q_PROPERTY(QColor warning READ warning WRITE setWarning NOTIFY changed)
    // Background of rows and cards.
    Q_PROPERTY(QColor surface READ surface WRITE setSurface NOTIFY changed)
    Q_PROPERTY(QColor separator READ separator WRITE setSeparator NOTIFY changed)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)

    // Derived colours (read only). Texts on the window and on rows.
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY changed)
    // Secondary text on a push button's face, which styles draw lighter than
    // the palette's button colour (Fusion up to half as light again).
    Q_PROPERTY(QColor secondaryTextOnButton READ secondaryTextOnButton NOTIFY changed)
    // A symbol or a focus ring in the accent colour on the window: the accent,
    // made readable there (and on a row) at 3:1.
    Q_PROPERTY(QColor accentOnWindow READ accentOnWindow NOTIFY changed)
    // A row's own opaque background: the surface over the window.
    Q_PROPERTY(QColor rowBackground READ rowBackground NOTIFY changed)
    // A selected row's background (the palette's highlight) and its texts (the
    // highlighted text, darkened or lightened where it would not read on it).
    Q_PROPERTY(QColor selection READ selection NOTIFY changed)
    Q_PROPERTY(QColor selectedText READ selectedText NOTIFY changed)
    Q_PROPERTY(QColor selectedSecondaryText READ selectedSecondaryText NOTIFY changed)
    // Outcome colours, before they are made readable on their background.
    Q_PROPERTY(QColor success READ success NOTIFY changed)
    Q_PROPERTY(QColor failure READ failure NOTIFY changed)
    // Error messages on the window.
    Q_PROPERTY(QColor errorText READ errorText NOTIFY changed)
    // Grey fills of boxes and tracks, and the frame of sheets and popups.
    Q_PROPERTY(QColor quietFill READ quietFill NOTIFY changed)
    Q_PROPERTY(QColor faintFill READ faintFill NOTIFY changed)
    Q_PROPERTY(QColor frame READ frame NOTIFY changed)

public:
    // The kit default's fields, taken from the palette as it is now.
    explicit TavroStyleValue(QObject* parent = nullptr);
    TavroStyleValue(const QColor& accent, const QColor& selectedBorder, const QColor& buttonBg,
                    const QColor& buttonFg, const QColor& warning, const QColor& surface,
                    const QColor& separator, qreal cornerRadius, QObject* parent = nullptr);

    // The kit default, made on first use and shared: accent for accent,
    // selectedBorder and buttonBg, white buttonFg, orange warning, a clear
    // surface, the dimmed foreground as separator, corner radius 8.
    static TavroStyleValue* defaultStyle();
    // The application's value: the kit default with the dimmed foreground at
    // opacity 0.08 as surface and at opacity 0.4 as separator. Shared.
    static TavroStyleValue* application();

    // The system colours these values are built from.
    static QColor systemAccent();
    static QColor systemSecondary();
    // The colour with its own alpha multiplied by `opacity`.
    Q_INVOKABLE static QColor withOpacity(const QColor& color, qreal opacity);
    // WCAG 2 contrast ratio of two opaque colours (1 to 21).
    Q_INVOKABLE static qreal contrast(const QColor& a, const QColor& b);
    // `top` drawn over the opaque `bottom`: an opaque colour.
    Q_INVOKABLE static QColor over(const QColor& top, const QColor& bottom);
    // `color` over `background`, moved towards white or black (whichever
    // contrasts more with the background) just far enough to reach `ratio`.
    Q_INVOKABLE static QColor readableOn(const QColor& color, const QColor& background, qreal ratio);
    // A state mark (start, waiting, progress, stop) on a row: the accent, or
    // buttonFg on a selected row, readable at 3:1 on the row's background.
    Q_INVOKABLE QColor markOnRow(bool selected) const;
    // An outcome colour (success or failure) readable at 3:1 on a row.
    Q_INVOKABLE QColor outcomeOnRow(const QColor& color, bool selected) const;

    QColor text() const;
    QColor secondaryText() const;
    QColor secondaryTextOnButton() const;
    QColor accentOnWindow() const;
    QColor rowBackground() const;
    QColor selection() const;
    QColor selectedText() const;
    QColor selectedSecondaryText() const;
    QColor success() const;
    QColor failure() const;
    QColor errorText() const;
    QColor quietFill() const;
    QColor faintFill() const;
    QColor frame() const;

    QColor accent() const { return m_accent; }
    void setAccent(const QColor& color) { assign(m_accent, color); }
    QColor selectedBorder() const { return m_selectedBorder; }
    void setSelectedBorder(const QColor& color) { assign(m_selectedBorder, color); }
    QColor buttonBg() const { return m_buttonBg; }
    void setButtonBg(const QColor& color) { assign(m_buttonBg, color); }
    QColor buttonFg() const { return m_buttonFg; }
    void setButtonFg(const QColor& color) { assign(m_buttonFg, color); }
    QColor warning() const { return m_warning; }
    void setWarning(const QColor& color) { assign(m_warning, color); }
    QColor surface() const { return m_surface; }
    void setSurface(const QColor& color) { assign(m_surface, color); }
    QColor separator() const { return m_separator; }
    void setSeparator(const QColor& color) { assign(m_separator, color); }
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

Q_SIGNALS:
    void changed();

private:
    enum class Recipe { Fixed, KitDefault, Application };
    // Sets the fields from the application palette as `recipe` says; Fixed keeps them.
    void derive(Recipe recipe);
    // From now on the fields follow the palette by `recipe`.
    void followPalette(Recipe recipe);
    void paletteChanged();
    QColor window() const;
    bool isDark() const;
    void assign(QColor& field, const QColor& color);

    QColor m_accent;
    QColor m_selectedBorder;
    QColor m_buttonBg;
    QColor m_buttonFg;
    QColor m_warning;
    QColor m_surface;
    QColor m_separator;
    qreal m_cornerRadius = 8;
    Recipe m_recipe = Recipe::Fixed;
};
