/*
 * Checks the window under the qt6ct platform theme at two font sizes. The parent test writes a
 * qt6ct configuration into a temporary folder and starts this same executable with
 * TAVRO_THEMED_VIEW set. In that child, main() runs ThemedView instead. ThemedView checks palette
 * adoption, dark pixels, contrast ratios and clipped text. The parent passes only on a normal exit
 * with code 0 and the expected totals line.
 */
#include "Contrast.h"
#include "GainConfigEditor.h"
#include "GainItemVM.h"
#include "GainViewModel.h"
#include "GainViewTest.h"
#include "QmlHarness.h"
#include "TestSupport.h"
#include "style/TavroDesktopPalette.h"
#include "style/TavroStyleValue.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <cmath>

Q_IMPORT_QML_PLUGIN(GainPlugin)
Q_IMPORT_QML_PLUGIN(Tavro_UIKitPlugin)

// The window under a desktop platform theme (qt6ct) that gives a dark colour
// scheme and a larger font, as a user's desktop does: each case runs this
// program again under that theme, where ThemedView checks what it shows.

namespace {

// Set only in the child's environment; main() reads it to pick which test object runs.
const char* childVariable = "TAVRO_THEMED_VIEW";

QString themePlugin()
{
    return QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libqt6ct.so");
}

// Both this scheme file and the plugin must exist, or the parent case skips.
const QString darkerScheme = QStringLiteral("/usr/share/qt6ct/colors/darker.conf");

} // namespace

// Runs in the child, under the theme.
class ThemedView : public TestSupport::GainViewTest {
    Q_OBJECT
private Q_SLOTS:
    void init() { setUpView(); }
    void cleanup() { tearDownView(); }
    void controlsAndOwnColoursShareTheThemesPalette();
};

void ThemedView::controlsAndOwnColoursShareTheThemesPalette()
{
    // qEnvironmentVariableIntValue gives 0 when the variable is unset, so running ThemedView
    // outside the parent fails the font comparison.
    const int points = qEnvironmentVariableIntValue("TAVRO_THEMED_POINTS");
    // What the theme gave, before the application makes it its own.
    const QPalette themed = QGuiApplication::palette();
    // This exact Window colour is expected from the darker scheme, so a different scheme file
    // fails here first.
    QCOMPARE(themed.color(QPalette::Window), QColor(0x22, 0x20, 0x20));
    QCOMPARE(QGuiApplication::font().pointSize(), points);

    const QUuid a = listEntry("Morning Walk.flac", "Morning Walk");
    const QUuid b = listEntry("Evening Talk.wav", "Evening Talk");
    const QUuid c = listEntry("Interview.mp3", "Interview");
    const QUuid d = listEntry("Podcast.m4a", "Podcast");
    const QUuid e = listEntry("Broken.ogg", "Broken");
    // Five entries cover every state, one complete entry with an error message, so each kind of
    // row is drawn.
    setState(b, TavroTaskState::waiting);
    setState(c, TavroTaskState::processing, 0.4f);
    setState(d, TavroTaskState::complete);
    setState(e, TavroTaskState::complete, 0, QStringLiteral("Tool execution failed: ffmpeg"));
    // Selecting a mix of states puts selected and unselected rows of several kinds on screen
    // together.
    m_vm->mediaListObject()->setSelection({a, c, d, e});

    TestSupport::QmlHarness ui;
    QVERIFY(loadView(ui));
    // As the application does once its window exists.
    TavroDesktopPalette::adopt();
    // adopt() must keep the theme's own colours rather than replace them with the style's.
    QCOMPARE(QGuiApplication::palette().color(QPalette::Window), themed.color(QPalette::Window));
    QCOMPARE(QGuiApplication::palette().color(QPalette::Highlight), themed.color(QPalette::Highlight));
    auto* view = ui.find<QQuickItem>("gainView");
    // The width is at least 1000, or the view's implicit width rounded up; for example 1023.2
    // becomes 1024. This keeps the layout from being squeezed below what it asks for.
    const int width = std::max(1000, int(std::ceil(view->implicitWidth())));
    ui.window()->resize(width, 560);
    // Waits until the resize reaches the content item before anything is measured or grabbed.
    QTRY_COMPARE(ui.window()->contentItem()->width(), qreal(width));
    ui.settle();

    // The controls draw with the theme's palette, not their style's light one.
    QObject* remove = ui.find("gain_remove_btn");
    const QColor controlWindow = QQmlProperty(remove, "palette.window").read().value<QColor>();
    QCOMPARE(controlWindow, themed.color(QPalette::Window));
    QCOMPARE(QQmlProperty(remove, "palette.button").read().value<QColor>(), themed.color(QPalette::Button));
    // What the window shows is dark: its middle, between and below the rows.
    const QImage shot = ui.window()->grabWindow();
    // Sampled at the horizontal centre, 80 pixels above the bottom edge, which is below the five
    // rows.
    const QColor below = shot.pixelColor(shot.width() / 2, shot.height() - 80);
    QVERIFY2(below.lightness() < 80, qPrintable(below.name()));

    // The kit's texts read on it.
    TavroStyleValue* style = TavroStyleValue::application();
    // 4.5:1 is the WCAG minimum for text, and 3:1 the minimum for marks and other non-text.
    QVERIFY(TavroStyleValue::contrast(style->text(), themed.color(QPalette::Window)) >= 4.5);
    QVERIFY(TavroStyleValue::contrast(style->secondaryText(), style->rowBackground()) >= 4.5);
    QVERIFY(TavroStyleValue::contrast(style->markOnRow(false), style->rowBackground()) >= 3);
    QVERIFY(TavroStyleValue::contrast(style->markOnRow(true), style->selection()) >= 3);

    // Symbols read at 3:1 on what they are drawn on, measured on the pixels.
    const auto readsOn = [&](QQuickItem* item, const char* name) {
        // Maps the item's own rectangle into scene coordinates, so only the grabbed pixels under
        // that item are measured.
        const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect();
        const double ratio = TestSupport::strongestContrast(ui.window()->grabWindow(), area);
        // Logs the measured ratio, so a failing control reports its value as well as its name.
        if (ratio < 3)
            qWarning("%s: %.2f:1", name, ratio);
        return ratio >= 3;
    };
    const auto symbolReads = [&](const char* name) { return readsOn(ui.find<QQuickItem>(name), name); };
    // The enabled Start button and Remove's label too: below 3:1 they look disabled.
    QVERIFY(ui.find<QQuickItem>("gain_toolbar_action_btn")->isEnabled());
    QVERIFY(ui.find<QQuickItem>("gain_remove_btn")->isEnabled());
    for (const char* name : {"gain_import_menu_btn", "gain_config_gear_btn", "gain_output_folder_btn",
                             "gain_toolbar_action_btn"})
        QVERIFY2(symbolReads(name), name);
    // Remove is checked through its contentItem, which holds the button's label.
    QVERIFY(readsOn(remove->property("contentItem").value<QQuickItem*>(), "Remove"));

    // And nothing is cut off at the theme's font.
    QStringList cut = TestSupport::cutOffTexts(ui.window()->contentItem(), {"gainFolderPath"});
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    const QString folder = TestSupport::QmlHarness::screenshotFolder();
    const QString name = QStringLiteral("desktop-darker-%1pt").arg(points);
    // Screenshots are saved only when a screenshot folder is configured; otherwise the checks run
    // alone.
    if (!folder.isEmpty())
        QVERIFY(shot.save(folder + u'/' + name + QStringLiteral(".png")));

    QObject* sheet = ui.clickToOpen("gain_config_gear_btn", "gainConfigView");
    QVERIFY(sheet);
    ui.settle();
    cut = TestSupport::cutOffTexts(sheet->property("contentItem").value<QObject*>());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    QCOMPARE(QQmlProperty(ui.find("gain_config_ok_btn"), "palette.button").read().value<QColor>(),
             themed.color(QPalette::Button));
    ui.find<QQuickItem>("gainMethodSegment0")->forceActiveFocus(); // no focus frame on a symbol
    ui.settle();
    for (const char* name : {"gain_config_save_preset_btn", "gain_config_delete_preset_btn"})
        QVERIFY2(symbolReads(name), name);
    ui.screenshot(name + QStringLiteral("-settings"));
}

class TestDesktopTheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void darkSchemeAndFontFromTheTheme_data();
    void darkSchemeAndFontFromTheTheme();
};

void TestDesktopTheme::darkSchemeAndFontFromTheTheme_data()
{
    QTest::addColumn<int>("points");
    QTest::newRow("10 pt") << 10;
    QTest::newRow("12 pt") << 12;
}

void TestDesktopTheme::darkSchemeAndFontFromTheTheme()
{
    QFETCH(int, points);
    if (!QFile::exists(themePlugin()) || !QFile::exists(darkerScheme))
        TAVRO_SKIP_WITHOUT_TOOL("qt6ct's platform theme is not installed");
    QTemporaryDir config;
    QVERIFY(config.isValid());
    QVERIFY(QDir(config.path()).mkpath("qt6ct"));
    QFile file(config.filePath("qt6ct/qt6ct.conf"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The font is written in qt6ct's quoted font-string form, and only the point size differs
    // between rows.
    const QByteArray font =
        "\"Sans Serif," + QByteArray::number(points) + ",-1,5,400,0,0,0,0,0,0,0,0,0,0,1\"";
    // Writes the Appearance and Fonts sections under XDG_CONFIG_HOME/qt6ct; the same font is used
    // for both the fixed and the general font.
    file.write("[Appearance]\ncolor_scheme_path=" + darkerScheme.toUtf8() +
               "\ncustom_palette=true\nstandard_dialogs=default\nstyle=Fusion\n\n[Fonts]\nfixed=" + font +
               "\ngeneral=" + font + "\n");
    file.close();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childVariable, "1");
    environment.insert("TAVRO_THEMED_POINTS", QString::number(points));
    environment.insert("QT_QPA_PLATFORMTHEME", "qt6ct");
    // Points the child at the temporary folder, so it reads this configuration rather than the
    // user's.
    environment.insert("XDG_CONFIG_HOME", config.path());
    child.setProcessEnvironment(environment);
    // Merged channels put the child's error output into the failure message too.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    // waitForFinished returns false after two minutes, which fails the case.
    QVERIFY(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    // QtTest counts initTestCase and cleanupTestCase as passes too, so 3 means the single themed
    // case passed.
    QVERIFY2(output.contains("Totals: 3 passed, 0 failed"), qPrintable(output));
}

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    // Fixes the DPI at 96, so sizes in the child depend on the font setting alone.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH
    if (qEnvironmentVariableIsSet(childVariable)) {
        ThemedView themed;
        return QTest::qExec(&themed, argc, argv);
    }
    TestDesktopTheme test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktoptheme.moc"
