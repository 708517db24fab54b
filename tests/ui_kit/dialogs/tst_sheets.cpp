/*
 * Checks the alert and progress view models and their QML sheets, plus the focus handling of two
 * stacked TavroSheet popups. The alert tests check the order of announcements and that new texts
 * reach an open sheet without closing it. They also check that long messages stay whole, read-only
 * and selectable in a view of bounded height scrolled to the end. The progress tests check how
 * update clamps values and formats the status text, and that cancel closes before it calls the
 * latest stored callback. Sheets load into a QmlHarness with a small import header; screenshots
 * run only when a folder is named.
 */
#include "QmlHarness.h"
#include "dialogs/TavroAlertVM.h"
#include "dialogs/TavroProgressVM.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <cmath>

// Links the statically built Tavro.UIKit QML module so the snippets' import resolves.
Q_IMPORT_QML_PLUGIN(Tavro_UIKitPlugin)

class TestSheets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void alertAnnouncesInOrder();
    void alertSheetShowsAndCloses();
    void alertShowsTheWholeMessage_data();
    void alertShowsTheWholeMessage();
    void progressClamps_data();
    void progressClamps();
    void progressCancelClosesThenCallsBack();
    void progressSheetWiring();
    void stackedSheetsHoldTheFocus();
    void screenshots();
};

void TestSheets::alertAnnouncesInOrder()
{
    TavroAlertVM vm;
    QStringList order;
    connect(&vm, &TavroAlertVM::titleChanged, this, [&] { order << "title"; });
    connect(&vm, &TavroAlertVM::messageChanged, this, [&] { order << "message"; });
    connect(&vm, &TavroAlertVM::isPresentedChanged, this, [&] { order << "isPresented"; });
    vm.show(QStringLiteral("Import Failed"), QStringLiteral("boom"));
    // show sets the title, then the message, and announces isPresented last.
    QCOMPARE(order, (QStringList{"title", "message", "isPresented"}));
    order.clear();
    vm.setIsPresented(true); // an equal value is announced too
    QCOMPARE(order, QStringList{"isPresented"});
}

void TestSheets::alertSheetShowsAndCloses()
{
    TavroAlertVM vm;
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load("TavroAlertSheet { vm: alertVM }", {{"alertVM", QVariant::fromValue(&vm)}},
                    "import QtQuick\nimport Tavro.UIKit\n"));
    QObject* sheet = ui.find("tavro_alert_sheet");
    QVERIFY(sheet);
    QVERIFY(!sheet->property("opened").toBool());

    // Markup, an ampersand and an image tag must come through as literal text.
    vm.show(QStringLiteral("Import Failed"), QStringLiteral("<b>x</b> & <img src=y>"));
    QTRY_VERIFY(sheet->property("opened").toBool());
    QCOMPARE(ui.text("tavro_alert_title"), QStringLiteral("Import Failed"));
    QCOMPARE(ui.find("tavro_alert_message")->property("textFormat").toInt(), int(Qt::PlainText));
    QCOMPARE(ui.text("tavro_alert_message"), QStringLiteral("<b>x</b> & <img src=y>"));

    // New texts land in the open sheet without closing it. (Escape and Return
    // close it: the main view's test presses them.)
    QSignalSpy closed(sheet, SIGNAL(closed()));
    // An empty message is accepted; only the title is checked afterwards.
    vm.show(QStringLiteral("Second"), QString());
    QTest::qWait(50);
    QCOMPARE(ui.text("tavro_alert_title"), QStringLiteral("Second"));
    QCOMPARE(closed.count(), 0);
    QVERIFY(vm.isPresented());

    QVERIFY(ui.click("tavro_alert_ok_btn"));
    QTRY_VERIFY(!vm.isPresented());
    QTRY_VERIFY(!sheet->property("visible").toBool());
    // Closing keeps the last texts in the view model.
    QCOMPARE(vm.title(), QStringLiteral("Second"));
    // dismiss on a hidden sheet must not show it again.
    vm.dismiss(); // while hidden: nothing changes
    QVERIFY(!sheet->property("visible").toBool());
}

void TestSheets::alertShowsTheWholeMessage_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("scrolls");
    QStringList banner;
    for (int i = 1; i <= 80; ++i)
        banner << QStringLiteral("  configuration line %1 of the tool's banner").arg(i);
    banner << QStringLiteral("/music/a <b>b</b>.mp3: Invalid data found when processing input");
    QTest::newRow("a tool's diagnostic, reason last") << banner.join(QLatin1Char('\n')) << true;
    QTest::newRow("one long wrapped line")
        << QString(3000, QLatin1Char('x')) + QStringLiteral(" end") << true;
    QTest::newRow("short") << QStringLiteral("No audio stream found in file") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestSheets::alertShowsTheWholeMessage()
{
    QFETCH(QString, message);
    QFETCH(bool, scrolls);
    TavroAlertVM vm;
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load("TavroAlertSheet { vm: alertVM }", {{"alertVM", QVariant::fromValue(&vm)}},
                    "import QtQuick\nimport Tavro.UIKit\n"));
    // A short text first, so the long one arrives in an open sheet as well.
    vm.show(QStringLiteral("Export Failed"), QStringLiteral("first"));
    QTRY_VERIFY(ui.find("tavro_alert_sheet")->property("opened").toBool());
    vm.show(QStringLiteral("Export Failed"), message);

    QObject* text = ui.find("tavro_alert_message");
    QObject* view = ui.find("tavro_alert_message_view");
    QVERIFY(text && view);
    // The text must reach the view whole, however long it is.
    QCOMPARE(text->property("text").toString(), message); // nothing cut
    QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
    QVERIFY(text->property("readOnly").toBool());
    QVERIFY(text->property("selectByMouse").toBool());
    // Selecting everything must return the full message, which shows it is selectable and
    // complete.
    QVERIFY(QMetaObject::invokeMethod(text, "selectAll"));
    QCOMPARE(text->property("selectedText").toString(), message);

    // Bounded in height, and scrolled so that the last lines are in view.
    const auto height = [&] { return view->property("height").toDouble(); };
    const auto contentHeight = [&] { return view->property("contentHeight").toDouble(); };
    const auto contentY = [&] { return view->property("contentY").toDouble(); };
    // The view must scroll exactly when its content is more than one pixel taller than the view.
    QTRY_COMPARE(contentHeight() > height() + 1, scrolls);
    QVERIFY2(height() <= 240, qPrintable(QString::number(height())));
    // The bottom of the view must meet the end of the content: with content 1000 and height 240,
    // contentY is 760; with short content, max picks the height and contentY is 0.
    QTRY_VERIFY2(
        std::abs(contentY() + height() - std::max(contentHeight(), height())) < 1,
        qPrintable(QStringLiteral("%1 + %2 of %3").arg(contentY()).arg(height()).arg(contentHeight())));
    QVERIFY(ui.click("tavro_alert_ok_btn"));
    QTRY_VERIFY(!vm.isPresented());
}

void TestSheets::progressClamps_data()
{
    QTest::addColumn<float>("input");
    QTest::addColumn<float>("stored");
    QTest::addColumn<QString>("status");
    // A value below 0 is stored as 0, and the status then drops the percentage.
    QTest::newRow("below 0") << -0.5f << 0.0f << "please wait...";
    // 0.25 is shown with one decimal as 25.0%.
    QTest::newRow("quarter") << 0.25f << 0.25f << "25.0% completed, please wait...";
    QTest::newRow("one digit") << 0.425f << 0.425f << "42.5% completed, please wait...";
    // Ties go as printf's "%.1f" takes them (42.25 is exact in binary: to even).
    QTest::newRow("tie 42.25") << 0.4225f << 0.4225f << "42.2% completed, please wait...";
    // 1.25 ties downward to 1.2 as well.
    QTest::newRow("tie 1.25") << 0.0125f << 0.0125f << "1.2% completed, please wait...";
    // Values above 1 are stored as 1 and shown as 100.0%.
    QTest::newRow("above 1") << 1.7f << 1.0f << "100.0% completed, please wait...";
    // NaN is stored as NaN, and the status shows no percentage.
    QTest::newRow("nan") << std::nanf("") << std::nanf("") << "please wait...";
}

void TestSheets::progressClamps()
{
    QFETCH(float, input);
    QFETCH(float, stored);
    QFETCH(QString, status);
    TavroProgressVM vm;
    vm.update(input);
    // NaN never compares equal, so isnan is checked instead of QCOMPARE.
    if (std::isnan(stored))
        QVERIFY(std::isnan(vm.value()));
    else
        QCOMPARE(vm.value(), stored);
    QCOMPARE(vm.statusText(), status);
}

void TestSheets::progressCancelClosesThenCallsBack()
{
    TavroProgressVM vm;
    int first = 0, second = 0;
    bool presentedInCallback = true;
    vm.show([&] { ++first; });
    vm.update(0.5f);
    // A second show replaces the stored callback and resets the value from 0.5 back to 0.
    vm.show([&] {
        ++second;
        presentedInCallback = vm.isPresented();
    });
    QCOMPARE(vm.value(), 0.0f);
    // hide closes without calling the callback.
    vm.hide();
    QCOMPARE(second, 0);
    vm.setIsPresented(true);
    // cancel calls only the latest callback, after it has closed the sheet.
    vm.cancel();
    QCOMPARE(first, 0);
    QCOMPARE(second, 1);
    QVERIFY(!presentedInCallback);
    QVERIFY(vm.onCancel()); // stays stored
}

void TestSheets::progressSheetWiring()
{
    TavroProgressVM vm;
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load("TavroProgressSheet { vm: progressVM }", {{"progressVM", QVariant::fromValue(&vm)}},
                    "import QtQuick\nimport Tavro.UIKit\n"));
    int cancels = 0;
    vm.show([&] { ++cancels; });
    QObject* sheet = ui.find("tavro_progress_sheet");
    QTRY_VERIFY(sheet->property("opened").toBool());
    vm.update(0.25f);
    QCOMPARE(ui.text("tavro_progress_status"), QStringLiteral("25.0% completed, please wait..."));
    QCOMPARE(ui.find("tavro_progress_bar")->property("value").toDouble(), 0.25);
    // The bar shows a NaN value as 0.
    vm.update(std::nanf(""));
    QCOMPARE(ui.find("tavro_progress_bar")->property("value").toDouble(), 0.0);

    // Escape does not cancel a progress sheet.
    ui.pressKey(Qt::Key_Escape);
    QTest::qWait(50);
    QVERIFY(sheet->property("visible").toBool());
    QCOMPARE(cancels, 0);

    QVERIFY(ui.click("tavro_progress_cancel_btn"));
    QTRY_COMPARE(cancels, 1);
    QVERIFY(!vm.isPresented());
    QTRY_VERIFY(!sheet->property("visible").toBool());
}

// Two sheets, the second opened over the first, over a button that takes the
// focus for itself while they are open: the topmost sheet takes it back, then,
// once it closes, the one below.
void TestSheets::stackedSheetsHoldTheFocus()
{
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load(R"(
        Item {
            anchors.fill: parent
            Button { objectName: "behind"; text: "Behind"; focus: true }
            TavroSheet {
                objectName: "lower"
                Row { Button { objectName: "lowerA"; text: "A"; focus: true } Button { text: "B" } }
            }
            TavroSheet {
                objectName: "upper"
                Row { Button { objectName: "upperA"; text: "C"; focus: true } Button { text: "D" } }
            }
        })",
                    {}, "import QtQuick\nimport QtQuick.Controls\nimport Tavro.UIKit\n"));
    auto* behind = ui.find<QQuickItem>("behind");
    QObject* lower = ui.find("lower");
    QObject* upper = ui.find("upper");
    // The contentItem's parent stands for the popup's root item; focus on any descendant counts as
    // focus in that sheet.
    auto* lowerItem = lower->property("contentItem").value<QQuickItem*>()->parentItem();
    auto* upperItem = upper->property("contentItem").value<QQuickItem*>()->parentItem();
    QTRY_VERIFY(behind->hasActiveFocus());
    const auto focusIn = [&](QQuickItem* popupItem) {
        // activeFocusItem may be null, which counts as focus outside the sheet.
        QQuickItem* focus = ui.window()->activeFocusItem();
        return focus && popupItem->isAncestorOf(focus);
    };

    lower->setProperty("presented", true);
    QTRY_VERIFY(focusIn(lowerItem));
    upper->setProperty("presented", true);
    QTRY_VERIFY(focusIn(upperItem));
    // The button behind tries to steal the focus while both sheets are open, and the upper sheet
    // must take it back.
    behind->forceActiveFocus();
    QTRY_VERIFY(focusIn(upperItem));
    // Tabbing must cycle within the upper sheet and never leave it.
    for (int i = 0; i < 6; ++i) {
        ui.pressKey(Qt::Key_Tab);
        QVERIFY(focusIn(upperItem));
    }

    upper->setProperty("presented", false);
    QTRY_VERIFY(!upper->property("visible").toBool());
    // With the upper sheet closed, the lower one is now topmost and reclaims the focus.
    behind->forceActiveFocus();
    QTRY_VERIFY(focusIn(lowerItem));

    // Closed, the sheet hands the focus back, shown as reached by the keyboard.
    lower->setProperty("presented", false);
    QTRY_VERIFY(!lower->property("visible").toBool());
    QTRY_VERIFY(behind->hasActiveFocus());
    QVERIFY(behind->property("visualFocus").toBool());
}

void TestSheets::screenshots()
{
    if (TestSupport::QmlHarness::screenshotFolder().isEmpty())
        QSKIP("TAVRO_SCREENSHOTS names no folder");
    TavroAlertVM alert;
    TavroProgressVM progress;
    TestSupport::QmlHarness ui;
    QVERIFY(
        ui.load("TavroStyle.value: TavroStyleDefaults.application\n"
                "TavroAlertSheet { vm: alertVM }\nTavroProgressSheet { vm: progressVM }",
                {{"alertVM", QVariant::fromValue(&alert)}, {"progressVM", QVariant::fromValue(&progress)}},
                "import QtQuick\nimport Tavro.UIKit\n"));

    alert.show(QStringLiteral("Import Failed"),
               QStringLiteral("Tool not found: ffprobe\nThe file \u201cVery long file name of a live "
                              "recording, remastered (2024).flac\u201d could not be opened."));
    QObject* alertSheet = ui.find("tavro_alert_sheet");
    QTRY_VERIFY(alertSheet->property("opened").toBool());
    ui.pressKey(Qt::Key_Tab); // keyboard focus on OK
    QCOMPARE(ui.screenshots("alert", alertSheet).size(), 3);
    // dismiss closes the alert before the progress sheet is captured.
    alert.dismiss();
    QTRY_VERIFY(!alertSheet->property("visible").toBool());

    progress.show([] {});
    // 0.425 gives the status "42.5% completed, please wait..." in the picture.
    progress.update(0.425f);
    QObject* progressSheet = ui.find("tavro_progress_sheet");
    QTRY_VERIFY(progressSheet->property("opened").toBool());
    // Tab puts keyboard focus on the Cancel button so the focus ring appears in the capture.
    ui.pressKey(Qt::Key_Tab);
    QCOMPARE(ui.screenshots("progress", progressSheet).size(), 3);
}

QTEST_MAIN(TestSheets)
#include "tst_sheets.moc"
