#pragma once

#include <QByteArray>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace TestSupport {

// What QML built from the kit's own types imports.
inline const QByteArray kitImports = "import QtQuick\nimport QtQuick.Controls\nimport Tavro.UIKit\n";

// Every object under `root`: QObject children, child items, popup contents,
// menu bars and loaded items (and a window's content), each once, depth first.
QList<QObject*> descendants(QObject* root);
// An item that is visible and in a window.
bool isShown(QObject* object);
// The texts shown under `root` that are elided or run past their box, each as
// "objectName: text"; texts whose object is named in `except` are left out.
QStringList cutOffTexts(QObject* root, const QStringList& except = {});
// The shown button in the window whose text is `text` (for buttons without a name).
QQuickItem* buttonWithText(QQuickWindow* window, const QString& text);

// Loads QML offscreen inside a shown 1200x800 window, finds items by
// objectName and clicks them like a user, and renders what it shows to PNG
// files for people to look at.
class QmlHarness {
public:
    // DimAccentDark: a desktop's dark scheme whose accent is deep and dim and
    // whose buttons are lighter than the window (the hard case for contrast).
    enum class Appearance { Light, Dark, DimAccentDark };

    QmlHarness();
    ~QmlHarness();

    QQmlEngine& engine() { return m_engine; }

    // `body` is QML placed inside the window; `imports` precede it. Objects in
    // `context` are reachable by name. Returns false (with a warning) on errors.
    bool load(const QByteArray& body, const QVariantMap& context = {},
              const QByteArray& imports = "import QtQuick\nimport QtQuick.Controls\n");

    QQuickWindow* window() const { return m_window; }
    // Walks objects, items and popup contents.
    QObject* find(const QString& objectName) const;
    template <typename T> T* find(const QString& objectName) const
    {
        return qobject_cast<T*>(find(objectName));
    }
    // Every object of that name, in the order find() meets them (rows of a list).
    QList<QObject*> findAll(const QString& objectName) const;
    // The text property of a named object.
    QString text(const QString& objectName) const;
    // A left click in the middle of the item; false when it is not visible.
    bool click(const QString& objectName, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    bool click(QObject* item, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Clicks `button` and waits up to 3 s for the popup named `popup` to be
    // open; the popup, or none when it did not open.
    QObject* clickToOpen(const QString& button, const QString& popup);
    void pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Waits until the window has drawn a frame: what earlier input changed is
    // in place. click() does this first.
    void settle();

    // Switches the application palette (and the window's background) between
    // the light one the test started with and a dark one (or the dim-accent
    // dark one). The harness puts the
    // light one back when it goes.
    void setAppearance(Appearance appearance);
    static QPalette darkPalette();
    static QPalette dimAccentDarkPalette();
    // Sets the application font's point size; 0 puts back the one the test
    // started with (as the harness does when it goes).
    void setFontSize(qreal points);

    // The folder named by TAVRO_SCREENSHOTS (created when missing), or empty
    // when the variable is not set: then nothing is written.
    static QString screenshotFolder();
    // Renders the window and writes the part `area` covers (a popup: its
    // frame), with a margin, or the whole window, to <folder>/<name>.png.
    // Returns the file written, or empty when none was.
    QString screenshot(const QString& name, QObject* area = nullptr);
    // The same in the light and then the dark palette, as <name>-light.png
    // and <name>-dark.png, then light with a 12 pt application font as
    // <name>-large.png; the light palette and the font are in place afterwards.
    QStringList screenshots(const QString& name, QObject* area = nullptr);

private:
    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_root;
    QQuickWindow* m_window = nullptr;
    QPalette m_lightPalette;
    bool m_paletteChanged = false;
    QFont m_font;
    bool m_fontChanged = false;
};

} // namespace TestSupport
