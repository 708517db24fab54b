/*
 * Tests the kit's view helpers. TavroArrow::path is checked by point containment.
 * TavroScrollOffsetThrottle is checked for its rules on delay, the minimum move and bursts.
 * TavroScrollOffsetReader is checked for which Flickables' scrolling it reports and for going
 * quiet once out of its window. TavroRoundedButton is checked for taking its colours and radius
 * from a TavroStyleValue and following later changes to it. TavroArrowView is checked by sampling
 * pixels of a grabbed window.
 */
#include "QmlHarness.h"
#include "style/TavroStyleValue.h"
#include "views/TavroArrow.h"
#include "views/TavroScrollOffsetReader.h"
#include "views/TavroScrollOffsetThrottle.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Tavro_UIKitPlugin)

using TestSupport::kitImports;

namespace {

// Returns the first argument of the index-th recorded signal as a point.
QPointF offsetOf(const QSignalSpy& spy, int index)
{
    return spy.at(index).at(0).toPointF();
}

} // namespace

class TestViewUtilities : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arrowPath_data();
    void arrowPath();
    void throttle();
    void readerFollowsItsOwnFlickable();
    void readerFollowsEveryEnclosingFlickable();
    void roundedButton();
    void arrowViewPaintsTheGradient();
};

void TestViewUtilities::arrowPath_data()
{
    // Each row gives a rectangle, a point and whether the arrow path for that rectangle contains
    // the point.
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("inside");
    const QRectF box(0, 0, 100, 50);
    QTest::newRow("shaft middle") << box << QPointF(10, 25) << true;
    // In the 100 by 50 box, these rows pin the shaft's top edge between y 20.5 and 21.5 and its
    // bottom edge below 29.5.
    QTest::newRow("shaft near its top") << box << QPointF(10, 21.5) << true;
    QTest::newRow("above the shaft") << box << QPointF(10, 20.5) << false;
    QTest::newRow("below the shaft") << box << QPointF(10, 29.5) << false;
    QTest::newRow("far above the shaft") << box << QPointF(10, 15) << false;
    // This point is at the shaft's height, but so close to x = 0 that the rounded end leaves it
    // outside.
    QTest::newRow("rounded end") << box << QPointF(0.5, 21.5) << false;
    QTest::newRow("head") << box << QPointF(90, 25) << true;
    QTest::newRow("beside the tip") << box << QPointF(99, 5) << false;
    // The head base sits at 0.65 × 100 = 65: x = 66 near the top is inside the head, x = 64 is
    // not.
    QTest::newRow("head base corner") << box << QPointF(66, 2) << true;
    QTest::newRow("before the head base") << box << QPointF(64, 2) << false;
    // The head base is 0.65 W from zero, not from minX: the shaft reaches past it.
    QTest::newRow("offset box: shaft past the base") << QRectF(20, 0, 100, 50) << QPointF(80, 25) << true;
    QTest::newRow("offset box: head starts at 65") << QRectF(20, 0, 100, 50) << QPointF(66, 2) << true;
}

void TestViewUtilities::arrowPath()
{
    QFETCH(QRectF, rect);
    QFETCH(QPointF, point);
    QFETCH(bool, inside);
    const QPainterPath path = TavroArrow::path(rect);
    // Winding fill keeps the area where the shaft and the head overlap inside the path.
    QCOMPARE(path.fillRule(), Qt::WindingFill);
    QCOMPARE(path.contains(point), inside);
}

void TestViewUtilities::throttle()
{
    TavroScrollOffsetThrottle throttle;
    QSignalSpy delivered(&throttle, &TavroScrollOffsetThrottle::offsetChanged);

    // The first offset always delivers, on the next turn.
    throttle.feed(QPointF(10, 0));
    // After a feed the delivery is pending but not yet sent.
    QVERIFY(throttle.pending());
    QCOMPARE(delivered.count(), 0);
    QTRY_COMPARE(delivered.count(), 1);
    QCOMPARE(offsetOf(delivered, 0), QPointF(10, 0));
    QVERIFY(!throttle.pending());

    // Under 1 point: dropped, lastOffset stays; 1 point in all: delivers.
    throttle.feed(QPointF(10.5, 0));
    // A move of 0.5 is under the minimum, so nothing is queued.
    QVERIFY(!throttle.pending());
    QCOMPARE(*throttle.lastOffset(), QPointF(10, 0));
    // Running the queued events proves that no delivery was waiting.
    QCoreApplication::processEvents();
    QCOMPARE(delivered.count(), 1);
    // Measured from the delivered 10, not from the dropped 10.5, so a move of 1 is enough.
    throttle.feed(QPointF(11, 0));
    QTRY_COMPARE(delivered.count(), 2);
    QCOMPARE(offsetOf(delivered, 1), QPointF(11, 0));

    // A burst within one turn: one delivery, with its first offset.
    throttle.feed(QPointF(21, 0));
    throttle.feed(QPointF(31, 0));
    // lastOffset follows the latest feed even while the delivery still carries 21.
    QCOMPARE(*throttle.lastOffset(), QPointF(31, 0));
    QTRY_COMPARE(delivered.count(), 3);
    // A second pass of the event loop shows the burst produced only one delivery.
    QCoreApplication::processEvents();
    QCOMPARE(delivered.count(), 3);
    QCOMPARE(offsetOf(delivered, 2), QPointF(21, 0));
    QCOMPARE(*throttle.lastOffset(), QPointF(31, 0));

    // A move in y alone counts as well.
    throttle.feed(QPointF(31, -2));
    QTRY_COMPARE(delivered.count(), 4);
    QCOMPARE(offsetOf(delivered, 3), QPointF(31, -2));
}

void TestViewUtilities::readerFollowsItsOwnFlickable()
{
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load(
        "Flickable { objectName: 'mine'; width: 200; height: 200; contentWidth: 2000; contentHeight: 2000\n"
        "  TavroScrollOffsetReader { objectName: 'reader'; coordinateSpace: 'scroll' } }\n"
        "Flickable { objectName: 'other'; x: 300; width: 200; height: 200; contentHeight: 2000 }",
        {}, kitImports));
    auto* reader = ui.find<TavroScrollOffsetReader>("reader");
    QVERIFY(reader);
    QSignalSpy delivered(reader, &TavroScrollOffsetReader::offsetChanged);
    QCOMPARE(reader->coordinateSpace(), QStringLiteral("scroll"));

    // Scrolling a Flickable the reader is not inside must stay silent.
    ui.find("other")->setProperty("contentY", 150);
    QTest::qWait(20);
    QCOMPARE(delivered.count(), 0);

    QObject* mine = ui.find("mine");
    mine->setProperty("contentY", 40);
    QTRY_COMPARE(delivered.count(), 1);
    // Offsets are the negated content position: contentY 40 gives y −40.
    QCOMPARE(offsetOf(delivered, 0), QPointF(0, -40));
    mine->setProperty("contentX", 12);
    QTRY_COMPARE(delivered.count(), 2);
    // The x offset joins the y offset already held: (−12, −40).
    QCOMPARE(offsetOf(delivered, 1), QPointF(-12, -40));

    // Out of the window it stops listening.
    auto* item = qobject_cast<QQuickItem*>(reader);
    // Leaving the window makes the reader drop its connection, so later scrolling goes unreported.
    item->setParentItem(nullptr);
    mine->setProperty("contentY", 400);
    QTest::qWait(20);
    QCOMPARE(delivered.count(), 2);
}

void TestViewUtilities::readerFollowsEveryEnclosingFlickable()
{
    // A horizontal list inside a vertical page: the page's scrolling reports
    // as well as the list's, and a sibling list's does not.
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load(
        "Flickable { objectName: 'outer'; width: 200; height: 200; contentHeight: 2000\n"
        "  Flickable { objectName: 'inner'; width: 200; height: 100; contentWidth: 2000\n"
        "    TavroScrollOffsetReader { objectName: 'reader' } }\n"
        "  Flickable { objectName: 'sibling'; y: 100; width: 200; height: 100; contentWidth: 2000 } }",
        {}, kitImports));
    auto* reader = ui.find<TavroScrollOffsetReader>("reader");
    QVERIFY(reader);
    QSignalSpy delivered(reader, &TavroScrollOffsetReader::offsetChanged);

    ui.find("outer")->setProperty("contentY", 60);
    QTRY_COMPARE(delivered.count(), 1);
    QCOMPARE(offsetOf(delivered, 0), QPointF(0, -60));
    ui.find("inner")->setProperty("contentX", 30);
    QTRY_COMPARE(delivered.count(), 2);
    // The inner scroll reports (−30, 0), without the outer y of 60.
    QCOMPARE(offsetOf(delivered, 1), QPointF(-30, 0));

    ui.find("sibling")->setProperty("contentX", 500);
    QTest::qWait(20);
    // A sibling Flickable's scrolling is not reported.
    QCOMPARE(delivered.count(), 2);
}

void TestViewUtilities::roundedButton()
{
    // The assertions read the third colour as the button background, the fourth as the label
    // colour and 11 as the corner radius.
    TavroStyleValue style(Qt::red, Qt::green, QColor(0x12, 0x34, 0x56), QColor(0xfe, 0xdc, 0xba), Qt::yellow,
                          Qt::transparent, Qt::gray, 11);
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load("Item { objectName: 'host'; anchors.fill: parent; TavroStyle.value: ownStyle\n"
                    "  TavroRoundedButton { x: 20; y: 20; title: '<b>Go</b>'; onAction: pressed += 1 } }\n"
                    "property int pressed: 0",
                    {{"ownStyle", QVariant::fromValue(&style)}}, kitImports));
    auto* button = ui.find<QQuickItem>("tavro_rounded_btn");
    QVERIFY(button);
    QCOMPARE(button->size(), QSizeF(200, 37));
    QObject* background = ui.find("tavro_rounded_btn_background");
    QCOMPARE(background->property("color").value<QColor>(), QColor(0x12, 0x34, 0x56));
    QCOMPARE(background->property("radius").toReal(), 11.0);
    QObject* label = ui.find("tavro_rounded_btn_label");
    QCOMPARE(label->property("color").value<QColor>(), QColor(0xfe, 0xdc, 0xba));
    QCOMPARE(label->property("text").toString(), QStringLiteral("<b>Go</b>"));
    // The markup in the title is shown literally, because the label uses plain text.
    QCOMPARE(label->property("textFormat").toInt(), int(Qt::PlainText));

    QVERIFY(ui.click(button));
    // onAction increments the root's pressed property, so one click reads 1.
    QCOMPARE(ui.window()->property("pressed").toInt(), 1);

    // Changing the style after loading must reach the already bound background.
    style.setButtonBg(QColor(0x65, 0x43, 0x21));
    QCOMPARE(background->property("color").value<QColor>(), QColor(0x65, 0x43, 0x21));
    ui.screenshots("rounded-button", button);
}

void TestViewUtilities::arrowViewPaintsTheGradient()
{
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load("Rectangle { width: 220; height: 120; color: 'white'\n"
                    "  TavroArrowView { x: 10; y: 10; width: 200; height: 100; color: '#0000ff' } }",
                    {}, kitImports));
    auto* arrow = ui.find<QQuickItem>("tavro_arrow");
    QVERIFY(arrow);
    QCOMPARE(arrow->property("color").value<QColor>(), QColor(0, 0, 0xff));
    const QImage image = ui.window()->grabWindow();
    // The grabbed image is in device pixels, so logical positions are scaled by this ratio.
    const qreal ratio = image.devicePixelRatio();
    const auto at = [&](qreal x, qreal y) {
        return image.pixelColor(QPointF(x * ratio, y * ratio).toPoint());
    };
    // Half-opaque blue over white at the tail, full blue at the tip, white outside.
    const QColor tail = at(10 + 4, 10 + 50);
    const QColor head = at(10 + 190, 10 + 50);
    // Half-opaque blue over white lets red show through at the tail; near the tip the blue is
    // full, so red stays low.
    QVERIFY2(tail.red() > 100 && tail.blue() > 200, qPrintable(tail.name()));
    QVERIFY2(head.red() < 40 && head.blue() > 200, qPrintable(head.name()));
    // The point (20, 20) inside the arrow lies above the shaft and off the head, so the white
    // background shows.
    QCOMPARE(at(10 + 20, 10 + 20), QColor(Qt::white));
    ui.screenshots("arrow", arrow);
}

QTEST_MAIN(TestViewUtilities)
#include "tst_viewutilities.moc"
