/*
 * Drives QML under test: load() wraps a body in a shown window, the walk helper enumerates
 * objects, child items and popup, menu-bar and loader contents, and find(), findAll(),
 * descendants(), cutOffTexts() and buttonWithText() all search that same tree. click() and
 * pressKey() send synthetic input to the loaded window, and settle() waits for a drawn frame
 * between inputs. The harness owns the root object and remembers the palette and font the process
 * had when it was built. setAppearance() and setFontSize() change the application-wide ones and
 * flag it, so the destructor puts them back once the tree is gone. Screenshots are written only
 * when screenshotFolder() names a folder.
 */
#include "QmlHarness.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace TestSupport {

// The application palette and font are captured before any test changes them: they are what
// Appearance::Light and setFontSize(0) go back to.
QmlHarness::QmlHarness() : m_lightPalette(QGuiApplication::palette()), m_font(QGuiApplication::font())
{
    // The application's QML modules are compiled in, under qrc:/<URI path>.
    m_engine.addImportPath(QStringLiteral("qrc:/"));
    // A packaged icon or picture that a view names but the build lacks is drawn as
    // nothing, and only this warning tells: it fails the test function.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Cannot open: qrc:")));
}

QmlHarness::~QmlHarness()
{
    // The loaded tree is destroyed before the palette and font are restored, so no loaded item is
    // still alive when those application-wide values change.
    m_root.reset();
    // Only what setAppearance() or setFontSize() touched is restored.
    if (m_paletteChanged)
        QGuiApplication::setPalette(m_lightPalette);
    if (m_fontChanged)
        QGuiApplication::setFont(m_font);
}

// Context properties are set before the component is created, so the body's bindings see them on
// first evaluation; a second load adds to the same root context and replaces m_root, destroying
// the previous tree.
bool QmlHarness::load(const QByteArray& body, const QVariantMap& context, const QByteArray& imports)
{
    for (auto it = context.begin(); it != context.end(); ++it)
        m_engine.rootContext()->setContextProperty(it.key(), it.value());
    // Example: with the default imports and body "Button { objectName: \"ok\" }", the document is
    // two import lines, the Window line, the button and a closing brace.
    const QByteArray source = imports +
                              "import QtQuick.Window\nWindow { width: 1200; height: 800; visible: true\n" +
                              body + "\n}\n";
    QQmlComponent component(&m_engine);
    // The qrc URL gives the document a base under qrc:/, so relative references in the body
    // resolve against qrc:/test/.
    component.setData(source, QUrl(QStringLiteral("qrc:/test/Harness.qml")));
    m_root.reset(component.create());
    // create() gives null on a syntax or type error; the errors are printed so the failing test
    // shows them.
    if (!m_root) {
        qWarning().noquote() << component.errorString();
        return false;
    }
    // m_window is borrowed from m_root and lives exactly as long as it.
    m_window = qobject_cast<QQuickWindow*>(m_root.get());
    if (!m_window)
        return false;
    // The window background follows the current application palette, as setAppearance() keeps
    // doing afterwards.
    m_window->setColor(QGuiApplication::palette().color(QPalette::Window));
    // True only once the window is exposed, so the first click lands on a drawn scene.
    return QTest::qWaitForWindowExposed(m_window);
}

namespace {

// Visits objects, items and popup contents depth first, each once, until
// `visit` answers true.
void walk(QObject* root, QQuickWindow* window, const std::function<bool(QObject*)>& visit)
{
    // An object can be reached more than once, for example as a QObject child and as a child item,
    // or through a popup's contentItem, so each is visited only on first sight; this also ends any
    // cycle.
    QSet<QObject*> seen;
    // Recursive lambda: true from visit ends the whole walk at once.
    std::function<bool(QObject*)> step = [&](QObject* object) -> bool {
        if (!object || seen.contains(object))
            return false;
        seen.insert(object);
        if (visit(object))
            return true;
        // QObject children come first, then visual children, then the property-linked objects,
        // which fixes the order in which find() and findAll() meet matches.
        for (QObject* child : object->children())
            if (step(child))
                return true;
        if (auto* item = qobject_cast<QQuickItem*>(object))
            for (QQuickItem* child : item->childItems())
                if (step(child))
                    return true;
        // A popup's content, a window's menu bar and a loader's item.
        for (const char* property : {"contentItem", "menuBar", "item"}) {
            // An object without the property gives an invalid QVariant that does not convert, and
            // a null object pointer is rejected by step, so plain objects are skipped.
            const QVariant value = object->property(property);
            if (value.canConvert<QObject*>() && step(value.value<QObject*>()))
                return true;
        }
        return false;
    };
    // The window's content item is walked only when the root walk did not stop; objects already
    // seen under the root are not visited again.
    if (!step(root) && window)
        step(window->contentItem());
}

} // namespace

QList<QObject*> descendants(QObject* root)
{
    QList<QObject*> out;
    // Returning false keeps the walk going, so every object is collected; a window root also has
    // its content item walked.
    walk(root, qobject_cast<QQuickWindow*>(root), [&](QObject* object) {
        out << object;
        return false;
    });
    return out;
}

bool isShown(QObject* object)
{
    auto* item = qobject_cast<QQuickItem*>(object);
    // isVisible() already reflects the ancestors' visibility; the window check excludes items that
    // are in no scene.
    return item && item->isVisible() && item->window();
}

QStringList cutOffTexts(QObject* root, const QStringList& except)
{
    QStringList cut;
    for (QObject* object : descendants(root)) {
        auto* item = qobject_cast<QQuickItem*>(object);
        // Only shown Text items of positive width are measured.
        if (!item || !object->inherits("QQuickText") || !isShown(item) || item->width() <= 0)
            continue;
        // A control's own label carries the control's name.
        const QString name = !object->objectName().isEmpty() || !item->parentItem()
                                 ? object->objectName()
                                 : item->parentItem()->objectName();
        // The name is the Text's own objectName or, when it has none and has a parent, the
        // parent's: a Button named "save" with an unnamed label reports as "save: …". Names in
        // except and empty texts are skipped.
        if (except.contains(name) || object->property("text").toString().isEmpty())
            continue;
        // An invisible ancestor hides the text even where the item itself is visible.
        bool hidden = false;
        // Walks up to the top item; any ancestor with opacity 0 makes the text count as hidden.
        for (QQuickItem* up = item; up && !hidden; up = up->parentItem())
            hidden = up->opacity() == 0;
        if (hidden)
            continue;
        // Elided texts report truncated; non-wrapping ones (wrapMode 0 is Text.NoWrap) are also
        // measured as content width plus both paddings.
        const bool elided = object->property("truncated").toBool();
        const bool wraps = object->property("wrapMode").toInt() != 0;
        const qreal needed = object->property("contentWidth").toReal() +
                             object->property("leftPadding").toReal() +
                             object->property("rightPadding").toReal();
        // The one-pixel slack absorbs rounding. Example: width 100, contentWidth 98 and paddings
        // of 2 each need 102, which exceeds 101, so the text is reported; a need of 101 would not
        // be.
        if (elided || (!wraps && needed > item->width() + 1))
            cut << name + QStringLiteral(": ") + object->property("text").toString();
    }
    return cut;
}

QQuickItem* buttonWithText(QQuickWindow* window, const QString& text)
{
    // The first shown button with exactly that text in walk order; null when none matches or every
    // match is hidden.
    for (QObject* object : descendants(window->contentItem()))
        if (object->inherits("QQuickAbstractButton") && object->property("text").toString() == text &&
            isShown(object))
            return qobject_cast<QQuickItem*>(object);
    return nullptr;
}

QObject* QmlHarness::find(const QString& objectName) const
{
    QObject* found = nullptr;
    // The walk stops at the first match; null when the name is absent or nothing is loaded.
    walk(m_root.get(), m_window, [&](QObject* object) {
        if (object->objectName() != objectName)
            return false;
        found = object;
        return true;
    });
    return found;
}

QList<QObject*> QmlHarness::findAll(const QString& objectName) const
{
    QList<QObject*> found;
    // Every match is collected in walk order, so the delegates of a list appear as several objects
    // sharing one name.
    walk(m_root.get(), m_window, [&](QObject* object) {
        if (object->objectName() == objectName)
            found.append(object);
        return false;
    });
    return found;
}

QString QmlHarness::text(const QString& objectName) const
{
    QObject* object = find(objectName);
    // An absent object gives a null string; an object without a text property gives an empty one.
    return object ? object->property("text").toString() : QString();
}

bool QmlHarness::click(const QString& objectName, Qt::KeyboardModifiers modifiers)
{
    return click(find(objectName), modifiers);
}

QObject* QmlHarness::clickToOpen(const QString& button, const QString& popup)
{
    // A missing or hidden button means no popup is looked for.
    if (!click(button))
        return nullptr;
    QObject* opened = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            // The popup is looked up again on each poll, so one that appears only after the click
            // is handled is still found; the result is what the last poll found.
            opened = find(popup);
            return opened && opened->property("opened").toBool();
        },
        3000);
    return opened;
}

bool QmlHarness::click(QObject* object, Qt::KeyboardModifiers modifiers)
{
    auto* item = qobject_cast<QQuickItem*>(object);
    // Same test as isShown(): a missing or hidden item is not clicked.
    if (!item || !item->isVisible() || !item->window())
        return false;
    // Pending changes are drawn before the press, so the click hits the current layout.
    settle();
    // Example: an item 80x30 whose top-left maps to scene (100,200) is clicked at (140,215).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseMove(item->window(), centre.toPoint()); // as a pointer does before it clicks
    QTest::mouseClick(item->window(), Qt::LeftButton, modifiers, centre.toPoint());
    return true;
}

void QmlHarness::settle()
{
    // What the last input changed is drawn, and the views have taken their
    // places, before the next input arrives (a list still settling would take
    // a click for itself).
    if (!m_window)
        return;
    // The spy is connected before update(), so a frame swapped right after the request is not
    // missed; wait() ends after one frame or 1000 ms, and a timeout is not reported.
    QSignalSpy drawn(m_window, &QQuickWindow::frameSwapped);
    m_window->update();
    drawn.wait(1000);
}

void QmlHarness::pressKey(int key, Qt::KeyboardModifiers modifiers)
{
    // The key goes to the window and so to the item with active focus; any Qt::Key value can be
    // passed as an int.
    QTest::keyClick(m_window, static_cast<Qt::Key>(key), modifiers);
}

void QmlHarness::setAppearance(Appearance appearance)
{
    // Light is the palette captured at construction, not a built one.
    QGuiApplication::setPalette(appearance == Appearance::Dark            ? darkPalette()
                                : appearance == Appearance::DimAccentDark ? dimAccentDarkPalette()
                                                                          : m_lightPalette);
    // Set even for Light, so the destructor restores after any change.
    m_paletteChanged = true;
    if (m_window)
        m_window->setColor(QGuiApplication::palette().color(QPalette::Window));
    // The palette-change events are delivered here, so bound colours update before the caller's
    // next step.
    QCoreApplication::processEvents();
}

QPalette QmlHarness::darkPalette()
{
    const QColor text(0xe6, 0xe6, 0xe6);
    const QColor dimmed(0x80, 0x80, 0x80);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    palette.setColor(QPalette::AlternateBase, QColor(0x32, 0x32, 0x32));
    palette.setColor(QPalette::ToolTipBase, QColor(0x2a, 0x2a, 0x2a));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x3c));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(0xff, 0x55, 0x55));
    palette.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    palette.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
    palette.setColor(QPalette::Mid, QColor(0x2b, 0x2b, 0x2b));
    palette.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::Shadow, QColor(0x14, 0x14, 0x14));
    palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x5a, 0xa9, 0xff));
    // The placeholder is the text colour at alpha 128 of 255, about half opacity.
    QColor placeholder = text;
    placeholder.setAlpha(128);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    // setColor(role, colour) sets every colour group, so only these three roles and Highlight have
    // a separate disabled colour.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
    return palette;
}

QPalette QmlHarness::dimAccentDarkPalette()
{
    QPalette palette;
    // Each role gets its active colour in every group, then a disabled one that overrides only the
    // Disabled group; values are ARGB, so 0x80ffffff is white at half alpha.
    const auto set = [&](QPalette::ColorRole role, QRgb active, QRgb disabled) {
        palette.setColor(role, QColor::fromRgba(active));
        palette.setColor(QPalette::Disabled, role, QColor::fromRgba(disabled));
    };
    set(QPalette::WindowText, 0xffffffff, 0xff808080);
    set(QPalette::Button, 0xff424245, 0xff424245);
    set(QPalette::Light, 0xff979797, 0xff979797);
    set(QPalette::Midlight, 0xff5e5c5b, 0xff5e5c5b);
    set(QPalette::Dark, 0xff302f2e, 0xff302f2e);
    set(QPalette::Mid, 0xff4a4947, 0xff4a4947);
    set(QPalette::Text, 0xffffffff, 0xff808080);
    set(QPalette::BrightText, 0xffffffff, 0xffffffff);
    set(QPalette::ButtonText, 0xffffffff, 0xff808080);
    set(QPalette::Base, 0xff3d3d3d, 0xff3d3d3d);
    set(QPalette::Window, 0xff222020, 0xff222020);
    set(QPalette::Shadow, 0xffe7e4e0, 0xffe7e4e0);
    set(QPalette::Highlight, 0xff12608a, 0xff12608a);
    set(QPalette::HighlightedText, 0xfff9f9f9, 0xff808080);
    set(QPalette::Link, 0xff0986d3, 0xff0986d3);
    set(QPalette::LinkVisited, 0xffa70b06, 0xffa70b06);
    set(QPalette::AlternateBase, 0xff5c5b5a, 0xff5c5b5a);
    set(QPalette::ToolTipBase, 0xff3f3f36, 0xff3f3f36);
    set(QPalette::ToolTipText, 0xffffffff, 0xffffffff);
    set(QPalette::PlaceholderText, 0x80ffffff, 0x80ffffff);
    return palette;
}

void QmlHarness::setFontSize(qreal points)
{
    // Starts from the captured font, so repeated calls don't compound; a size of 0 or less keeps
    // its size, which is how setFontSize(0) restores.
    QFont font = m_font;
    if (points > 0)
        font.setPointSizeF(points);
    // The ratio is against the current application font: 12 pt over a current 9 pt gives 1.333,
    // and going back from 12 to 9 gives 0.75.
    const qreal ratio = font.pointSizeF() / QGuiApplication::font().pointSizeF();
    // Qt 6.4's controls take the application font when they are made, not
    // when it changes: the texts already shown are scaled as a desktop's font
    // change would have made them. Those that follow the application font
    // through a binding have followed it by themselves.
    QList<std::pair<QPointer<QObject>, QFont>> before;
    // Each item's font is noted before the change; QPointer lets items destroyed while events are
    // processed be skipped.
    if (m_window)
        for (QObject* object : descendants(m_window->contentItem()))
            if (object->property("font").canConvert<QFont>() && object->inherits("QQuickItem"))
                before.append({object, object->property("font").value<QFont>()});
    QGuiApplication::setFont(font);
    m_fontChanged = true;
    QCoreApplication::processEvents();
    for (const auto& [object, old] : std::as_const(before)) {
        // A font that already changed followed the application font and is left alone; a
        // pointSizeF of 0 or less (a pixel-sized font) is not scaled.
        if (!object || object->property("font").value<QFont>() != old || old.pointSizeF() <= 0)
            continue;
        QFont scaled = old;
        // Example: a 10 pt label scaled by 1.333 becomes 13.33 pt.
        scaled.setPointSizeF(old.pointSizeF() * ratio);
        object->setProperty("font", scaled);
    }
    // The new fonts are laid out before the caller measures or grabs.
    QCoreApplication::processEvents();
}

QString QmlHarness::screenshotFolder()
{
    // An unset or empty variable turns all screenshot writing off; a relative value is resolved
    // against the working directory.
    const QString named = qEnvironmentVariable("TAVRO_SCREENSHOTS");
    if (named.isEmpty())
        return {};
    const QString folder = QDir(named).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        qWarning().noquote() << "Cannot make the screenshot folder" << folder;
        return {};
    }
    return folder;
}

QString QmlHarness::screenshot(const QString& name, QObject* area)
{
    const QString folder = screenshotFolder();
    // Nothing is grabbed when screenshots are off or nothing is loaded.
    if (folder.isEmpty() || !m_window)
        return {};
    // Pending events are delivered first, so the grab shows recent changes.
    QCoreApplication::processEvents();
    const QImage image = m_window->grabWindow();
    QRect part = image.rect();
    QQuickItem* item = qobject_cast<QQuickItem*>(area);
    // A non-item area, such as a popup, is cropped to its background item; without one the whole
    // window is written.
    if (!item && area) // a popup: its frame
        item = area->property("background").value<QQuickItem*>();
    if (item) {
        // Scene coordinates are logical and the image is in device pixels, so the rect is scaled,
        // widened by 12 pixels each side and clipped to the image. Example: at ratio 2, a 100x40
        // frame at (10,20) becomes (20,40,200,80), then (8,28,224,104).
        const qreal ratio = image.devicePixelRatio();
        const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const int margin = 12;
        part = QRectF(scene.x() * ratio, scene.y() * ratio, scene.width() * ratio, scene.height() * ratio)
                   .toAlignedRect()
                   .adjusted(-margin, -margin, margin, margin)
                   .intersected(image.rect());
    }
    // A file of the same name is overwritten.
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    if (!image.copy(part).save(path)) {
        qWarning().noquote() << "Cannot write" << path;
        return {};
    }
    return path;
}

QStringList QmlHarness::screenshots(const QString& name, QObject* area)
{
    // Palette and font are left untouched when screenshots are off.
    if (screenshotFolder().isEmpty())
        return {};
    QStringList written;
    setAppearance(Appearance::Light);
    written << screenshot(name + QStringLiteral("-light"), area);
    setAppearance(Appearance::Dark);
    written << screenshot(name + QStringLiteral("-dark"), area);
    // The large shot is taken in light only; settle() waits for the relayout the font change
    // caused.
    setAppearance(Appearance::Light);
    setFontSize(12);
    settle();
    written << screenshot(name + QStringLiteral("-large"), area);
    // Back to the starting font; failed captures are dropped, so fewer than three paths may be
    // returned.
    setFontSize(0);
    settle();
    written.removeAll(QString());
    return written;
}

} // namespace TestSupport
