#include "QmlHarness.h"
#include "TavroStyle.h"
#include "TavroStyleValue.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Tavro_UIKitPlugin)

namespace {

QColor colorOf(TestSupport::QmlHarness& ui, const QString& name)
{
    QObject* object = ui.find(name);
    return object ? object->property("color").value<QColor>() : QColor();
}

} // namespace

class TestStyle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultWithoutAncestor();
    void applicationValueAtTheRoot();
    void innerValueOverridesForItsSubtreeOnly();
    void removedOrDestroyedValueFallsBack();
    void sheetReadsItsPresentersValue();
    void lateInstallAndPaletteChangeReachReaders();
};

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
    TavroStyle::install(&inner, &own);

    QCOMPARE(TavroStyle::resolve(&inner), &own);
    QCOMPARE(TavroStyle::resolve(&innerLeaf), &own);
    QCOMPARE(TavroStyle::resolve(&sibling), TavroStyleValue::application());
    QCOMPARE(TavroStyle::resolve(&root), TavroStyleValue::application());

    // Moving the leaf out of the subtree makes it read the outer value.
    innerLeaf.setParentItem(&sibling);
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
    delete own;
    QCOMPARE(TavroStyle::resolve(&leaf), TavroStyleValue::defaultStyle());

    TavroStyle::install(&root, TavroStyleValue::application());
    TavroStyle::install(&root, nullptr);
    QCOMPARE(TavroStyle::resolve(&leaf), TavroStyleValue::defaultStyle());
}

void TestStyle::sheetReadsItsPresentersValue()
{
    // The sheet is drawn in the window's overlay, outside its presenter's
    // subtree, yet reads the presenter's value; the window's own value is
    // what the rest reads.
    TestSupport::QmlHarness ui;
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
    QTRY_VERIFY(ui.find("sheet")->property("opened").toBool());
    QCOMPARE(colorOf(ui, "inSheet"), QColor("#123456"));
    QCOMPARE(ui.find("sheet")->property("style").value<QObject*>(), ui.find("own"));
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
    QCOMPARE(colorOf(ui, "reader"), TavroStyleValue::defaultStyle()->separator());
    QCOMPARE(colorOf(ui, "inSheet").alpha(), 0);

    TavroStyle::install(ui.find("root"), TavroStyleValue::application());
    QCOMPARE(colorOf(ui, "reader"), TavroStyleValue::application()->separator());
    QCOMPARE(colorOf(ui, "inSheet"), TavroStyleValue::application()->surface());

    // The system colours follow a switch to a dark palette.
    QSignalSpy changed(TavroStyleValue::application(), &TavroStyleValue::changed);
    const QColor lightSurface = colorOf(ui, "inSheet");
    ui.setAppearance(TestSupport::QmlHarness::Appearance::Dark);
    QVERIFY(changed.count() >= 1);
    QColor darkSecondary = TestSupport::QmlHarness::darkPalette().color(QPalette::PlaceholderText);
    QCOMPARE(TavroStyleValue::application()->surface().rgb(), darkSecondary.rgb());
    QCOMPARE(colorOf(ui, "inSheet"), TavroStyleValue::application()->surface());
    QVERIFY(colorOf(ui, "inSheet") != lightSurface);
    QCOMPARE(TavroStyleValue::defaultStyle()->accent(), QColor(0x2a, 0x82, 0xda));
    ui.setAppearance(TestSupport::QmlHarness::Appearance::Light);
    QCOMPARE(colorOf(ui, "inSheet"), lightSurface);
}

QTEST_MAIN(TestStyle)
#include "tst_style.moc"
