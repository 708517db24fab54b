/*
 * Tests how TavroStyle finds the TavroStyleValue for a QQuickItem and how that value derives
 * colours that stay readable. Some tests build item trees in C++ and others load QML through
 * QmlHarness; all of them install values with TavroStyle::install or the attached
 * TavroStyle.value, then compare what resolve or bound colour properties return. Resolution
 * follows each item's current parent chain and falls back to a shared default when no ancestor
 * holds a value. Several tests change the application palette or appearance, so the state they
 * leave behind can affect later tests.
 */
#include "Contrast.h"
#include "QmlHarness.h"
#include "style/TavroStyle.h"
#include "style/TavroStyleValue.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <cmath>
#include <tuple>

// Imports the statically linked kit plugin so the QML loaded below can use TavroSheet, TavroStyle
// and TavroStyleValue.
Q_IMPORT_QML_PLUGIN(Tavro_UIKitPlugin)

namespace {

using TestSupport::contrast;
using TestSupport::opaqueOver;

// A light palette whose highlight is too pale for its white text, and whose
// dimmed text is too faint: the style must not take them as they are.
QPalette paleLightPalette()
{
    // Starts from the harness's dark palette, so any role not set below keeps its dark value and
    // only the listed roles become light.
    QPalette palette = TestSupport::QmlHarness::darkPalette();
    palette.setColor(QPalette::Window, QColor(0xf6, 0xf5, 0xf4));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::WindowText, QColor(0x30, 0x30, 0x30));
    palette.setColor(QPalette::Text, QColor(0x30, 0x30, 0x30));
    palette.setColor(QPalette::ButtonText, QColor(0x30, 0x30, 0x30));
    palette.setColor(QPalette::Highlight, QColor(0x8c, 0xc8, 0xf0));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // Placeholder text serves as the dimmed system colour; an alpha of 70 makes it too faint to
    // read unless the style corrects it.
    palette.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 70));
    return palette;
}

// Returns an invalid QColor when no object has that name, so a comparison fails instead of
// dereferencing null.
QColor colorOf(TestSupport::QmlHarness& ui, const QString& name)
{
    QObject* object = ui.find(name);
    return object ? object->property("color").value<QColor>() : QColor();
}

} // namespace

// QTest runs each private slot as one test, in declaration order; the _data slot supplies rows to
// the slot of the same name.
class TestStyle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultWithoutAncestor();
    void applicationValueAtTheRoot();
    void innerValueOverridesForItsSubtreeOnly();
    void removedOrDestroyedValueFallsBack();
    void sheetReadsItsPresentersValue();
    void lateInstallAndPaletteChangeReachReaders();
    void derivedColoursKeepTheirContrast_data();
    void derivedColoursKeepTheirContrast();
    void readableOnMovesOnlyAsFarAsNeeded();
};

// With nothing installed on any ancestor, resolve returns the shared default: a transparent
// surface, the system accent for borders and buttons, and white button text.
void TestStyle::defaultWithoutAncestor()
{
    QQuickItem root;
    QQuickItem child(&root);
    child.setParentItem(&root);
    TavroStyleValue* value = TavroStyle::resolve(&child);
    QCOMPARE(value, TavroStyleValue::defaultStyle());
    QCOMPARE(value->surface().alpha(), 0);
    QCOMPARE(value->separator(), TavroStyleValue::systemSecondary());
    QCOMPARE(value->accent(), TavroStyleValue::systemAccent());
    QCOMPARE(value->selectedBorder(), value->accent());
    QCOMPARE(value->buttonBg(), value->accent());
    QCOMPARE(value->buttonFg(), QColor(Qt::white));
    QCOMPARE(value->warning(), QColor(u"orange"));
    QCOMPARE(value->cornerRadius(), 8.0);
}

// The value is installed two levels up, so resolving from the leaf has to pass through the middle
// item to reach it.
void TestStyle::applicationValueAtTheRoot()
{
    QQuickItem root;
    QQuickItem middle;
    middle.setParentItem(&root);
    QQuickItem leaf;
    leaf.setParentItem(&middle);
    TavroStyle::install(&root, TavroStyleValue::application());

    TavroStyleValue* value = TavroStyle::resolve(&leaf);
    QCOMPARE(value, TavroStyleValue::application());
    const QColor secondary = TavroStyleValue::systemSecondary();
    QCOMPARE(value->surface().rgb(), secondary.rgb());
    // The surface keeps the secondary colour's rgb at 8% of its alpha; for alpha 255 that is about
    // 20/255, or 0.078, which is well inside the 0.01 tolerance for 8-bit rounding.
    QVERIFY(qAbs(value->surface().alphaF() - secondary.alphaF() * 0.08) < 0.01);
    QVERIFY(qAbs(value->separator().alphaF() - secondary.alphaF() * 0.4) < 0.01);
    QCOMPARE(value->accent(), TavroStyleValue::systemAccent());
    QCOMPARE(value->cornerRadius(), 8.0);
}

void TestStyle::innerValueOverridesForItsSubtreeOnly()
{
    QQuickItem root;
    QQuickItem inner, sibling, innerLeaf;
    inner.setParentItem(&root);
    sibling.setParentItem(&root);
    innerLeaf.setParentItem(&inner);
    TavroStyleValue own(Qt::red, Qt::red, Qt::red, Qt::black, Qt::yellow, Qt::blue, Qt::green, 3);
    TavroStyle::install(&root, TavroStyleValue::application());
    // The inner value shadows the root's value for inner and its descendants only, so the sibling
    // and the root still resolve to the application value.
    TavroStyle::install(&inner, &own);

    QCOMPARE(TavroStyle::resolve(&inner), &own);
    QCOMPARE(TavroStyle::resolve(&innerLeaf), &own);
    QCOMPARE(TavroStyle::resolve(&sibling), TavroStyleValue::application());
    QCOMPARE(TavroStyle::resolve(&root), TavroStyleValue::application());

    // Moving the leaf out of the subtree makes it read the outer value.
    innerLeaf.setParentItem(&sibling);
    // The value is looked up along the parent chain as it is now, so reparenting changes the
    // result without reinstalling anything.
    QCOMPARE(TavroStyle::resolve(&innerLeaf), TavroStyleValue::application());
}

void TestStyle::removedOrDestroyedValueFallsBack()
{
    QQuickItem root;
    QQuickItem leaf;
    leaf.setParentItem(&root);
    auto* own = new TavroStyleValue;
    TavroStyle::install(&root, own);
    QCOMPARE(TavroStyle::resolve(&leaf), own);
    // Deleting an installed value must drop it from the root, so resolve falls back to the default
    // instead of returning a dangling pointer.
    delete own;
    QCOMPARE(TavroStyle::resolve(&leaf), TavroStyleValue::defaultStyle());

    TavroStyle::install(&root, TavroStyleValue::application());
    // Installing nullptr removes the root's value, which has the same effect as destroying it.
    TavroStyle::install(&root, nullptr);
    QCOMPARE(TavroStyle::resolve(&leaf), TavroStyleValue::defaultStyle());
}

void TestStyle::sheetReadsItsPresentersValue()
{
    // The sheet is drawn in the window's overlay, outside its presenter's
    // subtree, yet reads the presenter's value; the window's own value is
    // what the rest reads.
    TestSupport::QmlHarness ui;
    // The attached value at the top level is the window's; the Item carries its own value, whose
    // surface is set to a distinct colour that can be recognised later.
    QVERIFY(ui.load(R"(
        TavroStyle.value: TavroStyleDefaults.application
        Item {
            TavroStyle.value: TavroStyleValue { objectName: "own"; surface: "#123456" }
            TavroSheet {
                objectName: "sheet"
                presented: true
                Rectangle { objectName: "inSheet"; width: 20; height: 20; color: TavroStyle.value.surface }
            }
        }
        TavroSheet {
            objectName: "outerSheet"
            presented: true
            Rectangle { objectName: "inOuterSheet"; width: 20; height: 20; color: TavroStyle.value.surface }
        }
        Rectangle { objectName: "plain"; width: 20; height: 20; color: TavroStyle.value.surface }
    )",
                    {}, TestSupport::kitImports));
    // Opening happens asynchronously, so this polls until the sheet reports that it is open before
    // any colour is read.
    QTRY_VERIFY(ui.find("sheet")->property("opened").toBool());
    QCOMPARE(colorOf(ui, "inSheet"), QColor("#123456"));
    // The sheet exposes its presenter's value object through its style property.
    QCOMPARE(ui.find("sheet")->property("style").value<QObject*>(), ui.find("own"));
    // A sheet presented at window level, like the plain rectangle, reads the window's application
    // value.
    QCOMPARE(colorOf(ui, "inOuterSheet"), TavroStyleValue::application()->surface());
    QCOMPARE(colorOf(ui, "plain"), TavroStyleValue::application()->surface());
}

void TestStyle::lateInstallAndPaletteChangeReachReaders()
{
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load(R"(
        Item {
            objectName: "root"
            Rectangle { objectName: "reader"; width: 20; height: 20; color: TavroStyle.value.separator }
            TavroSheet {
                presented: true
                Rectangle { objectName: "inSheet"; width: 20; height: 20; color: TavroStyle.value.surface }
            }
        }
    )",
                    {}, TestSupport::kitImports));
    // Before anything is installed, both readers take the default value, whose surface has an
    // alpha of 0.
    QCOMPARE(colorOf(ui, "reader"), TavroStyleValue::defaultStyle()->separator());
    QCOMPARE(colorOf(ui, "inSheet").alpha(), 0);

    // Installing from C++ after the QML has loaded must re-evaluate the existing bindings,
    // including the one inside the overlay sheet.
    TavroStyle::install(ui.find("root"), TavroStyleValue::application());
    QCOMPARE(colorOf(ui, "reader"), TavroStyleValue::application()->separator());
    QCOMPARE(colorOf(ui, "inSheet"), TavroStyleValue::application()->surface());

    // The system colours follow a switch to a dark palette.
    QSignalSpy changed(TavroStyleValue::application(), &TavroStyleValue::changed);
    const QColor lightSurface = colorOf(ui, "inSheet");
    ui.setAppearance(TestSupport::QmlHarness::Appearance::Dark);
    // One switch of palette may change several roles, so the test only requires at least one
    // changed signal.
    QVERIFY(changed.count() >= 1);
    QColor darkSecondary = TestSupport::QmlHarness::darkPalette().color(QPalette::PlaceholderText);
    QCOMPARE(TavroStyleValue::application()->surface().rgb(), darkSecondary.rgb());
    QCOMPARE(colorOf(ui, "inSheet"), TavroStyleValue::application()->surface());
    QVERIFY(colorOf(ui, "inSheet") != lightSurface);
    QCOMPARE(TavroStyleValue::defaultStyle()->accent(), QColor(0x2a, 0x82, 0xda));
    ui.setAppearance(TestSupport::QmlHarness::Appearance::Light);
    // Switching back gives exactly the earlier colour, so the derived colours depend only on the
    // current palette.
    QCOMPARE(colorOf(ui, "inSheet"), lightSurface);
}

// Rows: the current application palette, the harness's dark palette, and the pale light palette
// defined above.
void TestStyle::derivedColoursKeepTheirContrast_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << QGuiApplication::palette();
    QTest::newRow("dark") << TestSupport::QmlHarness::darkPalette();
    QTest::newRow("pale highlight") << paleLightPalette();
}

void TestStyle::derivedColoursKeepTheirContrast()
{
    QFETCH(QPalette, palette);
    // Saves the application palette so it can be restored at the end, because the derived colours
    // are read from the global palette.
    const QPalette before = QGuiApplication::palette();
    QGuiApplication::setPalette(palette);
    const QColor window = palette.color(QPalette::Window);
    for (TavroStyleValue* style : {TavroStyleValue::application(), TavroStyleValue::defaultStyle()}) {
        // A row's background is the translucent surface drawn over the window; rowBackground must
        // equal that composite exactly.
        const QColor row = opaqueOver(style->surface(), window);
        QCOMPARE(style->rowBackground(), row);
        const QColor selection = style->selection();
        // The selection must be opaque so that contrast against it does not depend on what lies
        // underneath.
        QCOMPARE(selection.alpha(), 255);
        // Text must reach 4.5:1 and marks or outcome icons 3:1, matching the WCAG AA thresholds
        // for text and for non-text graphics.
        const QList<std::tuple<const char*, QColor, QColor, double>> pairs{
            {"text on window", style->text(), window, 4.5},
            {"text on row", style->text(), row, 4.5},
            {"secondary text on window", style->secondaryText(), window, 4.5},
            {"secondary text on row", style->secondaryText(), row, 4.5},
            {"selected text", style->selectedText(), selection, 4.5},
            {"selected secondary text", style->selectedSecondaryText(), selection, 4.5},
            {"error text", style->errorText(), window, 4.5},
            {"mark on row", style->markOnRow(false), row, 3},
            {"mark on selected row", style->markOnRow(true), selection, 3},
            {"success on row", style->outcomeOnRow(style->success(), false), row, 3},
            {"success on selected row", style->outcomeOnRow(style->success(), true), selection, 3},
            {"failure on row", style->outcomeOnRow(style->failure(), false), row, 3},
            {"failure on selected row", style->outcomeOnRow(style->failure(), true), selection, 3},
        };
        QStringList figures;
        for (const auto& [what, front, back, least] : pairs) {
            const double ratio = contrast(front, back);
            // Collects each ratio as a figure for the log line below; the check that follows fails
            // on the first pair under its threshold.
            figures << QStringLiteral("%1 %2:1").arg(QLatin1String(what), QString::number(ratio, 'f', 2));
            QVERIFY2(ratio >= least, qPrintable(QStringLiteral("%1: %2 on %3 is %4:1")
                                                    .arg(QLatin1String(what), front.name(QColor::HexArgb),
                                                         back.name(), QString::number(ratio, 'f', 2))));
            // The helper's ratio for a front that may be translucent must equal the style's own
            // ratio after the front is flattened over the back, so both measure the colour that is
            // actually drawn.
            QCOMPARE(TavroStyleValue::contrast(opaqueOver(front, back), back), ratio);
        }
        // Logs the figures only for the application value, once per palette row.
        if (style == TavroStyleValue::application())
            qInfo().noquote() << figures.join(QStringLiteral("; "));
    }
    QGuiApplication::setPalette(before);
}

void TestStyle::readableOnMovesOnlyAsFarAsNeeded()
{
    // Already readable: unchanged.
    QCOMPARE(TavroStyleValue::readableOn(Qt::black, Qt::white, 4.5), QColor(Qt::black));
    // A pale accent (as a desktop's light blue) on a faint row reads at 3:1
    // after a step towards black, and goes no further than a step past it.
    const QColor row(0xe8, 0xe8, 0xe8);
    const QColor accent(0x3d, 0xae, 0xe9);
    // Precondition: the accent fails 3:1 on this row, so readableOn has to move it.
    QVERIFY(contrast(accent, row) < 3);
    const QColor moved = TavroStyleValue::readableOn(accent, row, 3);
    QVERIFY(contrast(moved, row) >= 3);
    // The upper bound of 3.3 shows the colour moved only a small step past the threshold and not
    // all the way to black.
    QVERIFY(contrast(moved, row) < 3.3);
    QVERIFY(moved.blue() > moved.red()); // still the accent's hue
    // Green on the dark scheme's highlight goes towards white.
    const QColor highlight(0x12, 0x60, 0x8a);
    // On a dark highlight, readableOn has to lighten the green; the checks that follow confirm it
    // grew lighter and kept green as its largest channel.
    const QColor green = TavroStyleValue::readableOn(QColor(0x24, 0x8a, 0x3a), highlight, 3);
    QVERIFY(contrast(green, highlight) >= 3);
    QVERIFY(green.lightness() > QColor(0x24, 0x8a, 0x3a).lightness());
    QVERIFY(green.green() > green.red());
    // Half-transparent colours are taken over their background.
    QCOMPARE(TavroStyleValue::readableOn(QColor(0, 0, 0, 0), Qt::white, 1), QColor(Qt::white));
    // Black on white is the largest possible ratio: (1 + 0.05) / (0 + 0.05) = 21.
    QCOMPARE(TavroStyleValue::contrast(Qt::black, Qt::white), 21.0);
}

QTEST_MAIN(TestStyle)
#include "tst_style.moc"
