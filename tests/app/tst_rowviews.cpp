/*
 * Qt Quick tests for the gain tool's per-file row view (GainItemView) and its configuration sheet
 * (GainConfigView), built on the GainViewTest fixture, whose setUpView and tearDownView run around
 * every test through init and cleanup. Each test adds entries with addEntry and moves their task
 * state with setState. It then loads QML into a fresh QmlHarness and finds items by objectName to
 * check visibility, enabled state, colour contrast, tooltips and keyboard focus. Some tests bind a
 * GainConfigEditor directly to a GainConfigView, so the sheet is tested without any row. Others go
 * through GainViewState::makeRowConfigEditor to check what OK and Apply to All write back to the
 * media list.
 */
#include "AudioFixtures.h"
#include "Contrast.h"
#include "GainConfigEditor.h"
#include "GainCovers.h"
#include "GainItemVM.h"
#include "GainPresetStore.h"
#include "GainViewModel.h"
#include "GainViewState.h"
#include "GainViewTest.h"
#include "KitFakes.h"
#include "MediaInfoSupport.h"
#include "QmlHarness.h"
#include "SettingsSandbox.h"
#include "TestSupport.h"
#include "engine/FFMpegService.h"
#include "panels/TavroPanelService.h"
#include "panels/TavroWorkspace.h"
#include "transfer/TavroResourceLimiter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlProperty>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QStyleHints>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <cmath>
#include <tuple>

#include <functional>
#include <future>

// Statically linked QML plugins must be imported by hand so that the QML loaded through
// TestSupport::viewImports can resolve GainItemView, GainConfigView and the UI kit types.
Q_IMPORT_QML_PLUGIN(GainPlugin)
Q_IMPORT_QML_PLUGIN(Tavro_UIKitPlugin)

using TestSupport::buttonWithText;
using TestSupport::descendants;
using TestSupport::isShown;

namespace {

using TestSupport::contrast;
using TestSupport::opaqueOver;

// Every objectName the sheet can show in one of its modes. sheetSwitchesRowsAndPresets gathers the
// names it sees shown and expects their sorted set to equal this list, so a control added to or
// dropped from the sheet has to be reflected here.
const QStringList sheetIdentifiers{"gain_config_method_picker",
                                   "gain_config_preset_picker",
                                   "gain_config_save_preset_btn",
                                   "gain_config_delete_preset_btn",
                                   "gain_config_cancel_btn",
                                   "gain_config_apply_all_btn",
                                   "gain_config_ok_btn",
                                   "gain_config_slider_volume",
                                   "gain_config_slider_integrated_loudness",
                                   "gain_config_slider_loudness_range",
                                   "gain_config_slider_true_peak"};

// QTest::keyClicks is for widgets only.
void typeText(QQuickWindow* window, const QString& text)
{
    // One key click per character, converted with QChar::toLatin1, so only Latin-1 text such as
    // digits, signs, spaces and plain letters is typed as given; any other character would arrive
    // as 0.
    for (QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// Clicks at the item's centre, mapped to scene coordinates because the window delivers the mouse
// event. This only reaches the item if nothing else covers that point.
void clickItem(QQuickItem* item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// The text of the tooltip shown after hovering over an item.
QString hoverTooltip(QQuickItem* item)
{
    QQuickWindow* window = item->window();
    // Parking the pointer at the corner first means the next move is a fresh entry into the item,
    // even when an earlier hover in the same test ended over it.
    QTest::mouseMove(window, QPoint(1, 1));
    // Recomputed on each poll, because the item can move while the wait runs.
    const auto centre = [item] {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    };
    QPoint pointer = centre();
    QTest::mouseMove(window, pointer);
    // Stays empty until a visible tooltip is found. qWaitFor polls for up to 3000 ms and its
    // result is ignored, so on a timeout the caller gets an empty string and its comparison prints
    // the expected text.
    QString text;
    (void)QTest::qWaitFor(
        [&] {
            // A sheet that changed size is still re-centring: follow the item.
            if (centre() != pointer) {
                pointer = centre();
                QTest::mouseMove(window, pointer);
            }
            // Tooltips are popups: their item sits in the window's overlay.
            for (QObject* object : descendants(window->contentItem())) {
                // For each object found, its parent is tested by class name and visibility; if
                // several tooltips are visible, the last one visited sets the text.
                QObject* popup = object->parent();
                if (popup && popup->inherits("QQuickToolTip") && popup->property("visible").toBool())
                    text = popup->property("text").toString();
            }
            return !text.isEmpty();
        },
        3000);
    // Moving away lets the tooltip close, so a later hover in the same test starts from outside
    // the item.
    QTest::mouseMove(window, QPoint(1, 1));
    return text;
}

// QQmlProperty follows dotted group paths such as "icon.color". A null object, or a property that
// does not exist, gives an invalid QColor, and the contrast check in marksAndTextsReadOnTheirRow
// reports that case by name.
QColor colourAt(QObject* object, const char* path)
{
    return object ? QQmlProperty(object, QString::fromLatin1(path)).read().value<QColor>() : QColor();
}

} // namespace

// Qt Test runs the private slots in declaration order, calling init before each one and cleanup
// after it. m_vm, m_slots, m_workspace, path, listEntry and loadView are used here but come from
// GainViewTest.
class TestRowViews : public TestSupport::GainViewTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void rowInEachState_data();
    void rowInEachState();
    void stateEnumFollowsTheEntry();
    void marksAndTextsReadOnTheirRow_data();
    void marksAndTextsReadOnTheirRow();
    void disabledButtonsLookDisabled();
    void narrowRowElidesWithTooltips();
    void sheetHangsFromItsTop();
    void rowDrivenByAFakeRunner();
    void rowTexts();
    void textsFromDataArePlain();
    void rowClicks();
    void coverLoadsWithoutTheMainThread();
    void coverFollowsTheEntry();
    void rowShowsAChangedCover();
    void rowSheetEditsItsEntry();
    void rowSheetSurvivesListChurn();
    void oneRowSheetAtATime();
    void sheetSwitchesRowsAndPresets();
    void sheetFromTheKeyboard();
    void typingInAField();
    void screenshotsOfRows();
    void screenshotsOfTheSheet();

private:
    // Adds the entry through the fixture's listEntry, passing title and cover on, and returns the
    // row view model that m_vm holds for that entry.
    GainItemVM* addEntry(const QString& fileName, const QString& title = {}, bool cover = false)
    {
        return m_vm->gainItemVM(listEntry(fileName, title, cover));
    }
    // Goes through the entry's ID, so the change reaches the row the same way a change in the
    // media list does. Progress defaults to 0 and the error to none.
    void setState(GainItemVM* row, TavroTaskState state, float progress = 0,
                  std::optional<QString> error = std::nullopt)
    {
        GainViewTest::setState(row->itemID(), state, progress, error);
    }
    bool loadRow(TestSupport::QmlHarness& ui, GainItemVM* row, bool selected = false);
    QObject* openRowSheet(TestSupport::QmlHarness& ui);
};

void TestRowViews::initTestCase()
{
    // Desktops show hover effects and tooltips; the offscreen platform does not by default.
    QGuiApplication::styleHints()->setUseHoverEffects(true);
}

void TestRowViews::init()
{
    setUpView();
}

void TestRowViews::cleanup()
{
    tearDownView();
}

bool TestRowViews::loadRow(TestSupport::QmlHarness& ui, GainItemVM* row, bool selected)
{
    // The selection flag is spliced into the QML source as the literal true or false. The row and
    // the window model are passed under the names testRow and testWindow, which the source refers
    // to.
    return ui.load(
        QByteArray("GainItemView { width: 1000; rowVM: testRow; gainVM: testWindow; isSelected: ") +
            (selected ? "true" : "false") + " }",
        {{"testRow", QVariant::fromValue(row)}, {"testWindow", QVariant::fromValue(m_vm.get())}},
        TestSupport::viewImports);
}

QObject* TestRowViews::openRowSheet(TestSupport::QmlHarness& ui)
{
    // Opens the sheet the way a user does, through the row's config button, and returns the object
    // named gainConfigView.
    return ui.clickToOpen("gain_row_config", "gainConfigView");
}

void TestRowViews::rowInEachState_data()
{
    // Each row of the table gives the one state control that must be shown and its tooltip. It
    // also gives whether the row is idle, meaning its config and close buttons are enabled.
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("idle");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("ready") << int(TavroTaskState::ready) << QString() << "gain_row_start" << true << "Start";
    // Waiting has no control of its own, and no tooltip to hover.
    QTest::newRow("waiting") << int(TavroTaskState::waiting) << QString() << "" << false << "";
    QTest::newRow("processing") << int(TavroTaskState::processing) << QString() << "gain_row_stop" << false
                                << "Stop";
    QTest::newRow("complete") << int(TavroTaskState::complete) << QString() << "gain_row_complete" << true
                              << "Click to show output file";
    // A failure is not a separate TavroTaskState: it is complete with an error message, and it
    // swaps the complete control for gain_row_failed.
    QTest::newRow("failed") << int(TavroTaskState::complete) << "Tool execution failed: ffmpeg: boom"
                            << "gain_row_failed" << true
                            << QString::fromUtf8("Export failed \u2014 click for details");
}

void TestRowViews::rowInEachState()
{
    QFETCH(int, state);
    QFETCH(QString, error);
    QFETCH(QString, control);
    QFETCH(bool, idle);
    QFETCH(QString, tooltip);
    GainItemVM* row = addEntry("Song.wav");
    // A null error string maps to nullopt, so only the "failed" row carries an error. Progress is
    // 0.4 for every state, including those that ignore it.
    setState(row, TavroTaskState(state), 0.4f, error.isNull() ? std::nullopt : std::optional(error));
    TestSupport::QmlHarness ui;
    QVERIFY(loadRow(ui, row));
    // Exactly one control is shown. For "processing", for example, only gain_row_stop has name ==
    // control, so the other three must not be shown.
    for (const QString& name :
         QStringList{"gain_row_start", "gain_row_stop", "gain_row_complete", "gain_row_failed"})
        QCOMPARE(isShown(ui.find(name)), name == control);
    QCOMPARE(isShown(ui.find("gainRowWaiting")), TavroTaskState(state) == TavroTaskState::waiting);
    // Rows with an empty tooltip, here only "waiting", skip the hover.
    if (!tooltip.isEmpty())
        QCOMPARE(hoverTooltip(ui.find<QQuickItem>(control)), tooltip);
    QVERIFY(isShown(ui.find("gain_row_config")));
    QVERIFY(isShown(ui.find("gain_row_close")));
    // Config and close are visible in every state but enabled only when idle: ready, complete or
    // failed.
    QCOMPARE(ui.find("gain_row_config")->property("enabled").toBool(), idle);
    QCOMPARE(ui.find("gain_row_close")->property("enabled").toBool(), idle);
}

void TestRowViews::stateEnumFollowsTheEntry()
{
    using S = GainItemVM::TaskState;
    GainItemVM* row = addEntry("Song.wav");
    QCOMPARE(row->state(), S::Ready);
    // Each case pairs a list state and an optional error with the expected row enum. The fourth
    // case shows that an error turns complete into Failed. The last case shows that going back to
    // ready clears that.
    const QList<std::tuple<TavroTaskState, std::optional<QString>, S>> cases{
        {TavroTaskState::waiting, std::nullopt, S::Waiting},
        {TavroTaskState::processing, std::nullopt, S::Processing},
        {TavroTaskState::complete, std::nullopt, S::Complete},
        {TavroTaskState::complete, QStringLiteral("boom"), S::Failed},
        {TavroTaskState::ready, std::nullopt, S::Ready},
    };
    for (const auto& [state, error, expected] : cases) {
        setState(row, state, 0, error);
        QCOMPARE(row->state(), expected);
        // The value read through the meta-object must match the C++ getter, which is what QML
        // bindings see.
        QCOMPARE(row->property("state").value<S>(), expected);
        // A failed entry is complete with an error, so it counts as actionable like any other
        // complete one.
        QCOMPARE(row->isActionable(), state == TavroTaskState::ready || state == TavroTaskState::complete);
    }
    // After remove the row object still exists, but it reports Missing and offers no action.
    row->remove();
    QCOMPARE(row->state(), S::Missing);
    QVERIFY(!row->isActionable());
    // The enum's meta-object key names must equal the C++ enumerator names.
    QCOMPARE(QMetaEnum::fromType<S>().valueToKey(int(S::Processing)), "Processing");
}

void TestRowViews::marksAndTextsReadOnTheirRow_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("marks");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("dark");
    // Each mark is "objectName:propertyPath", naming the state indicator whose colour must stand
    // out on the row's background.
    const QList<std::tuple<const char*, TavroTaskState, QString, QStringList>> states{
        {"ready", TavroTaskState::ready, QString(), {"gain_row_start:icon.color"}},
        {"waiting", TavroTaskState::waiting, QString(), {"gainRowWaiting:color"}},
        {"processing",
         TavroTaskState::processing,
         QString(),
         {"gainRowProgress:color", "gain_row_stop:icon.color"}},
        {"complete", TavroTaskState::complete, QString(), {"gain_row_complete:icon.color"}},
        {"failed",
         TavroTaskState::complete,
         QStringLiteral("Tool execution failed: ffmpeg: boom"),
         {"gain_row_failed:icon.color"}},
    };
    // Five states, each with and without selection, in light and dark: 20 rows, named for example
    // "processing-selected-dark" or "failed-light".
    for (const auto& [name, state, error, marks] : states)
        for (const bool selected : {false, true})
            for (const bool dark : {false, true})
                QTest::addRow("%s%s-%s", name, selected ? "-selected" : "", dark ? "dark" : "light")
                    << int(state) << error << marks << selected << dark;
}

void TestRowViews::marksAndTextsReadOnTheirRow()
{
    QFETCH(int, state);
    QFETCH(QString, error);
    QFETCH(QStringList, marks);
    QFETCH(bool, selected);
    QFETCH(bool, dark);
    GainItemVM* row = addEntry("Song.flac", "Song");
    setState(row, TavroTaskState(state), 0.4f, error.isNull() ? std::nullopt : std::optional(error));
    TestSupport::QmlHarness ui;
    if (dark)
        ui.setAppearance(TestSupport::QmlHarness::Appearance::Dark);
    // The row on its background as the file list draws it.
    QVERIFY(
        ui.load(QByteArray("Rectangle { objectName: 'rowBackground'; width: 1000; height: 80\n"
                           "  TavroStyle.value: TavroStyleDefaults.application\n"
                           "  color: testSelected ? TavroStyle.value.selection : TavroStyle.value.surface\n"
                           "  GainItemView { anchors.fill: parent; rowVM: testRow; gainVM: testWindow; "
                           "isSelected: testSelected } }"),
                {{"testRow", QVariant::fromValue(row)},
                 {"testWindow", QVariant::fromValue(m_vm.get())},
                 {"testSelected", selected}},
                TestSupport::viewImports));
    // The window colour must be the palette's Window colour, because it sits under the Rectangle
    // when the two are composited.
    const QColor window = ui.window()->color();
    QCOMPARE(window, QGuiApplication::palette().color(QPalette::Window));
    // opaqueOver composites the Rectangle's colour onto the window colour, so a translucent
    // selection colour is judged as it is drawn.
    const QColor background = opaqueOver(colourAt(ui.find("rowBackground"), "color"), window);
    // Fails when the colour is invalid, which means a missing item or property, or when the
    // contrast ratio is below least. The message names the item and gives both colours and the
    // ratio, for example "gainRowRms: #… on #… is 3.10:1".
    const auto check = [&](const QString& what, const QColor& colour, double least) {
        QVERIFY2(colour.isValid(), qPrintable(what));
        const double ratio = contrast(colour, background);
        QVERIFY2(ratio >= least, qPrintable(QStringLiteral("%1: %2 on %3 is %4:1")
                                                .arg(what, colour.name(QColor::HexArgb), background.name(),
                                                     QString::number(ratio, 'f', 2))));
    };
    // For example, "gain_row_stop:icon.color" splits into the item gain_row_stop and the path
    // icon.color. The item must be shown, and its colour must reach 3:1.
    for (const QString& mark : marks) {
        const QStringList parts = mark.split(u':');
        QObject* item = ui.find(parts[0]);
        QVERIFY2(isShown(item), qPrintable(parts[0]));
        check(mark, colourAt(item, parts[1].toLatin1().constData()), 3);
    }
    // Text must reach 4.5:1, the higher bar; the buttons' icons below share the 3:1 bar used for
    // marks.
    for (const char* name : {"gainRowSourceTitle", "gainRowOutputTitle"})
        check(QLatin1String(name), colourAt(ui.find(name), "color"), 4.5);
    for (const char* name : {"gainRowExtension", "gainRowRms", "gainRowPeak", "gainRowSummary"})
        check(QLatin1String(name), colourAt(ui.find(name), "color"), 4.5);
    for (const char* name : {"gain_row_config", "gain_row_close"})
        check(QLatin1String(name), colourAt(ui.find(name), "icon.color"), 3);
}

void TestRowViews::disabledButtonsLookDisabled()
{
    // A ready row starts with both buttons enabled and fully opaque. That frame is grabbed as the
    // reference for the pixel comparison further down.
    GainItemVM* row = addEntry("Song.wav");
    TestSupport::QmlHarness ui;
    QVERIFY(loadRow(ui, row));
    const QStringList buttons{"gain_row_config", "gain_row_close"};
    for (const QString& name : buttons) {
        QVERIFY(ui.find(name)->property("enabled").toBool());
        QCOMPARE(ui.find(name)->property("opacity").toDouble(), 1.0);
    }
    const QImage enabled = ui.window()->grabWindow();
    // In both busy states the buttons must be disabled, at most half opaque, and drawn differently
    // from the reference grab.
    for (const TavroTaskState state : {TavroTaskState::waiting, TavroTaskState::processing}) {
        setState(row, state, 0.3f);
        for (const QString& name : buttons) {
            // QTRY because the change travels from the list to the row to the QML bindings, and
            // may also animate.
            QTRY_VERIFY(!ui.find(name)->property("enabled").toBool());
            QVERIFY2(ui.find(name)->property("opacity").toDouble() <= 0.5, qPrintable(name));
        }
        // What is drawn changes too, not just what a click does.
        ui.settle();
        const QImage disabled = ui.window()->grabWindow();
        for (const QString& name : buttons) {
            auto* item = ui.find<QQuickItem>(name);
            // The button's box in scene coordinates, widened to whole pixels, so the same region
            // is cut from both grabs.
            const QRect box = item->mapRectToScene(item->boundingRect()).toAlignedRect();
            QVERIFY2(enabled.copy(box) != disabled.copy(box), qPrintable(name));
        }
    }
    // Once complete, the buttons are idle again and have to return to full opacity, whatever
    // animation leads there.
    setState(row, TavroTaskState::complete);
    for (const QString& name : buttons)
        QTRY_COMPARE(ui.find(name)->property("opacity").toDouble(), 1.0);
}

void TestRowViews::narrowRowElidesWithTooltips()
{
    // The title is long enough to be cut at the 520-point width and 12-point font used below.
    GainItemVM* row = addEntry("Song.flac", "A title long enough to be cut in a narrow window");
    TestSupport::QmlHarness ui;
    ui.setFontSize(12);
    QVERIFY(ui.load("GainItemView { width: 520; rowVM: testRow; gainVM: testWindow }",
                    {{"testRow", QVariant::fromValue(row)}, {"testWindow", QVariant::fromValue(m_vm.get())}},
                    TestSupport::viewImports));
    ui.settle();
    // cutOffTexts lists the texts drawn shorter than their content. The check only needs the
    // narrow layout to cut something.
    const QStringList cut = TestSupport::cutOffTexts(ui.window()->contentItem());
    QVERIFY2(!cut.isEmpty(), "a 520 wide row at 12 pt shows everything");
    // The elided source title shows the whole title on hover.
    QCOMPARE(hoverTooltip(ui.find<QQuickItem>("gainRowSourceTitle")), row->title());
    // A measurement or the summary: its symbol, then its text.
    int elided = 0;
    for (const char* name : {"gainRowRms", "gainRowSummary"}) {
        // Each of these items holds a symbol and then its text label, so the text is the last
        // child.
        QQuickItem* label = ui.find<QQuickItem>(name)->childItems().constLast();
        // The RMS label shows rmsText, and the summary label shows configText.
        const QString text = name == QByteArray("gainRowRms") ? row->rmsText() : row->configText();
        QCOMPARE(label->property("text").toString(), text);
        // Only a truncated label has to offer the full text as a tooltip, and at least one of the
        // two must be truncated at this width.
        if (label->property("truncated").toBool()) {
            ++elided;
            QCOMPARE(hoverTooltip(label), text);
        }
    }
    QVERIFY(elided > 0);
}

void TestRowViews::sheetHangsFromItsTop()
{
    // A standalone editor on the loudness type, ebu, with no-op OK and Apply to All callbacks, so
    // the sheet can be tested with no row behind it.
    GainConfigEditor editor(
        GainPresetStore::shared(), {.type = GainType::ebu}, [](const GainConfig&) {},
        [](const GainConfig&) {});
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load("GainConfigView { editor: configEditor }",
                    {{"configEditor", QVariant::fromValue(&editor)}}, TestSupport::viewImports));
    QObject* sheet = ui.find("gainConfigView");
    QTRY_VERIFY(sheet->property("opened").toBool());
    ui.settle();
    const double top = sheet->property("y").toDouble();
    const double height = sheet->property("height").toDouble();
    // Opened centred in the window.
    QVERIFY(qAbs(top - (ui.window()->height() - height) / 2) <= 1);
    // Changing the type changes the sheet's height, but its top must not move. The sequence ends
    // on index 1, whose layout has a single slider row.
    for (const int type : {1, 2, 0, 1}) {
        editor.setTypeIndex(type);
        ui.settle();
        QCOMPARE(sheet->property("y").toDouble(), top);
    }
    // One row instead of three: the sheet got shorter, at its bottom only.
    QVERIFY(sheet->property("height").toDouble() < height - 20);
    // Closed and opened again, it is centred anew.
    editor.cancel();
    QTRY_VERIFY(!sheet->property("visible").toBool());
}

void TestRowViews::rowDrivenByAFakeRunner()
{
    // The tool writes its output once told to go: real audio, which the export
    // proves with the system's tools.
    const QString measuring = TestSupport::realMeasuringRuns(path("tools"));
    QVERIFY(!measuring.isEmpty());
    TestSupport::writeScript(path("tools"), "ffmpeg",
                             measuring + QStringLiteral("for last in \"$@\"; do :; done\n"
                                                        "while [ ! -e '%1' ]; do sleep 0.05; done\n"
                                                        "cat '%2' > \"$last\"\n")
                                             .arg(path("go"), path("tools/made.wav")));
    FFMpegService::setToolDirectory(path("tools"));
    GainItemVM* row = addEntry("Song.wav");
    GainItem item = *row->item();
    // Changing the config goes through the media list, so the row and the runner both see the
    // entry as stored.
    item.config.type = GainType::rms; // one tool run, no output to parse
    m_vm->mediaList().update(item);
    TestSupport::QmlHarness ui;
    QVERIFY(loadRow(ui, row));
    QStringList seen;
    // Collects the row identifiers present in the ready state. Later states add the rest, and the
    // set must end up covering TestSupport::rowIdentifiers.
    for (const QString& name : TestSupport::rowIdentifiers)
        if (ui.find(name))
            seen << name;

    // Holding the only slot means that Start can only put the entry in Waiting.
    QVERIFY(m_slots->tryAcquire()); // the one slot is busy: the entry has to wait
    QVERIFY(ui.click("gain_row_start"));
    QTRY_COMPARE(row->state(), GainItemVM::TaskState::Waiting);
    QTRY_VERIFY(isShown(ui.find("gainRowWaiting")));
    // While waiting, neither start nor stop is present, and both buttons are disabled.
    QVERIFY(!ui.find("gain_row_start") && !ui.find("gain_row_stop"));
    QVERIFY(!ui.find("gain_row_config")->property("enabled").toBool());
    QVERIFY(!ui.find("gain_row_close")->property("enabled").toBool());

    // Freeing the slot lets the queued entry start; the script then blocks on "go", which keeps it
    // in Processing long enough to check.
    m_slots->release();
    QTRY_COMPARE_WITH_TIMEOUT(row->state(), GainItemVM::TaskState::Processing, 5000);
    QTRY_VERIFY(isShown(ui.find("gain_row_stop")));
    seen << "gain_row_stop";
    QVERIFY(!ui.find("gain_row_config")->property("enabled").toBool());
    QVERIFY(!ui.find("gain_row_close")->property("enabled").toBool());

    // Creating the empty "go" file releases the script, which writes the output file and exits.
    QFile go(path("go"));
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.close();
    // Complete, whatever the outcome: the check below tells a failure's reason.
    QTRY_VERIFY_WITH_TIMEOUT(row->state() == GainItemVM::TaskState::Complete ||
                                 row->state() == GainItemVM::TaskState::Failed,
                             10000);
    // On failure the entry's own error message becomes the test's message.
    QVERIFY2(!row->isFailed(), qPrintable(row->errorMessage()));
    QTRY_VERIFY(isShown(ui.find("gain_row_complete")));
    seen << "gain_row_complete";
    QVERIFY(ui.find("gain_row_config")->property("enabled").toBool());
    QVERIFY(ui.click("gain_row_complete"));
    // Clicking complete reveals the output, out/Song.wav, through the workspace fake, exactly
    // once.
    QCOMPARE(m_workspace.revealed, (QList<QList<QUrl>>{{QUrl::fromLocalFile(path("out/Song.wav"))}}));

    // The failed state, and the one identifier left.
    setState(row, TavroTaskState::complete, 0, QStringLiteral("boom"));
    QTRY_VERIFY(isShown(ui.find("gain_row_failed")));
    seen << "gain_row_failed";
    // Duplicates come from names that were present both at load and later, such as gain_row_stop.
    seen.removeDuplicates();
    seen.sort();
    QStringList all = TestSupport::rowIdentifiers;
    all.sort();
    QCOMPARE(seen, all);
}

void TestRowViews::rowTexts()
{
    // An empty title makes both title labels fall back to the file name without its last
    // extension: "Take.final.flac" gives "Take.final", and the extension label shows "FLAC".
    GainItemVM* row = addEntry("Take.final.flac", "");
    TestSupport::QmlHarness ui;
    QVERIFY(loadRow(ui, row));
    QCOMPARE(ui.text("gainRowSourceTitle"), QStringLiteral("Take.final"));
    QCOMPARE(ui.text("gainRowOutputTitle"), QStringLiteral("Take.final"));
    QCOMPARE(ui.find("gainRowExtension")->property("text").toString(), QStringLiteral("FLAC"));
    // The level texts are fixed strings, so they pin the fixture's measurements together with the
    // row's label and one-decimal format.
    QCOMPARE(ui.find("gainRowRms")->property("text").toString(), QStringLiteral("RMS -23.4 dB"));
    QCOMPARE(ui.find("gainRowPeak")->property("text").toString(), QStringLiteral("Peak -3.1 dB"));
    QCOMPARE(ui.find("gainRowSummary")->property("text").toString(),
             QStringLiteral("Integrated Loudness -16.0 LUFS"));

    // A missing entry: empty title, no levels, no state control, nothing enabled.
    row->remove();
    QTRY_COMPARE(ui.text("gainRowSourceTitle"), QString());
    QVERIFY(!isShown(ui.find("gainRowRms")));
    for (const QString& name :
         QStringList{"gain_row_start", "gain_row_stop", "gain_row_complete", "gain_row_failed"})
        QTRY_VERIFY(!ui.find(name));
    QVERIFY(!isShown(ui.find("gain_row_config")));
    QVERIFY(!ui.find("gain_row_close")->property("enabled").toBool());
}

void TestRowViews::textsFromDataArePlain()
{
    // Markup in a title and in a preset name must reach the screen as literal text.
    addEntry("a.wav", "<b>x</b>");
    GainPresetStore::shared().savePreset({}, "<i>p</i>");
    TestSupport::QmlHarness ui;
    QVERIFY(loadView(ui));
    for (const QString& name : QStringList{"gainRowSourceTitle", "gainRowOutputTitle"}) {
        QCOMPARE(ui.text(name), QStringLiteral("<b>x</b>"));
        // textFormat must be PlainText, because Qt Quick text would otherwise interpret the tags.
        QCOMPARE(ui.find(name)->property("textFormat").toInt(), int(Qt::PlainText));
    }
    QObject* sheet = openRowSheet(ui);
    QVERIFY(sheet);
    auto* editor = sheet->property("editor").value<GainConfigEditor*>();
    editor->setSelectedPresetName("<i>p</i>");
    QObject* picker = ui.find("gain_config_preset_picker");
    // The preset picker's display text, and the label it draws, must both keep the markup as
    // characters.
    QTRY_COMPARE(picker->property("displayText").toString(), QStringLiteral("<i>p</i>"));
    auto* shown = picker->property("contentItem").value<QQuickItem*>();
    QCOMPARE(shown->property("text").toString(), QStringLiteral("<i>p</i>"));
    QCOMPARE(shown->property("textFormat").toInt(), int(Qt::PlainText));
    // Closes the sheet so no editor outlives the harness.
    editor->cancel();
}

void TestRowViews::rowClicks()
{
    GainItemVM* failed = addEntry("a.wav");
    setState(failed, TavroTaskState::complete, 0, QStringLiteral("boom"));
    TestSupport::QmlHarness ui;
    QVERIFY(loadRow(ui, failed));
    // Clicking the failed control presents the log, focused on this entry's failure line, built
    // from the base name "a" and the error "boom". Nothing is revealed.
    QVERIFY(!m_vm->isPresentedLog());
    QVERIFY(ui.click("gain_row_failed"));
    QVERIFY(m_vm->isPresentedLog());
    // The log opens on the row's own failure.
    QCOMPARE(m_vm->logPresenter()->viewer()->focusText(),
             QStringLiteral("[Gain] Export failed: a \u2014 boom"));
    QVERIFY(m_workspace.revealed.isEmpty());

    // After replacing, the output is the source itself.
    GainItem item = *failed->item();
    item.errorMessage.reset();
    item.outputURL = item.fileURL;
    m_vm->mediaList().update(item);
    QTRY_VERIFY(isShown(ui.find("gain_row_complete")));
    QVERIFY(ui.click("gain_row_complete"));
    QCOMPARE(m_workspace.revealed, (QList<QList<QUrl>>{{item.fileURL}}));

    // Close removes the entry, leaving an empty list.
    QVERIFY(ui.click("gain_row_close"));
    QCOMPARE(m_vm->mediaList().count(), 0);
}

void TestRowViews::coverLoadsWithoutTheMainThread()
{
    GainItemVM* row = addEntry("a.wav", {}, true);
    GainItemVM* plain = addEntry("b.wav");
    TestSupport::QmlHarness ui;
    QVERIFY(loadRow(ui, row));
    QTRY_COMPARE(ui.find("gainRowArtwork")->property("status").toInt(), 1); // Image.Ready
    // An entry without artwork has no cover source at all.
    QCOMPARE(plain->coverSource(), QString());

    // The image thread decodes while the main thread serves no events, as when
    // it waits for the loader at quit.
    auto* provider = dynamic_cast<QQuickImageProvider*>(ui.engine().imageProvider(GainCovers::providerId));
    QVERIFY(provider);
    // The image ID is the source with the provider prefix removed, which is the form requestImage
    // receives.
    const QString id = row->coverSource().mid(QStringLiteral("image://gaincover/").size());
    // The request runs on another thread while this thread blocks in wait_for and serves no
    // events, so a provider that needed the main thread would time out here.
    auto decoded = std::async(std::launch::async, [provider, id] {
        QSize size;
        return provider->requestImage(id, &size, QSize(48, 48));
    });
    QCOMPARE(decoded.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const QImage image = decoded.get();
    // The requested 48 by 48 size bounds the decoded image in both directions.
    QVERIFY(!image.isNull() && image.width() <= 48 && image.height() <= 48);

    // An entry that leaves the list takes its cover with it.
    QVERIFY(!GainCovers::shared().bytes(id).isEmpty());
    row->remove();
    QVERIFY(GainCovers::shared().bytes(id).isEmpty());
}

void TestRowViews::coverFollowsTheEntry()
{
    GainItemVM* row = addEntry("a.wav", {}, true);
    const QString provider = QStringLiteral("image://gaincover/");
    // Every cover URL for this entry shares the prefix provider, then item ID, then a slash. Only
    // the part after it changes.
    const QString prefix = provider + row->itemIDText() + QLatin1Char('/');
    const auto imageId = [&](const QString& source) { return source.mid(provider.size()); };
    const QString first = row->coverSource();
    QVERIFY2(first.startsWith(prefix), qPrintable(first));
    // The provider serves exactly the artwork bytes of the entry.
    QCOMPARE(GainCovers::shared().bytes(imageId(first)), *row->item()->mediaInfo.artwork);

    // Progress writes keep the URL, so the picture is not loaded again.
    setState(row, TavroTaskState::processing, 0.5f);
    QCOMPARE(row->coverSource(), first);
    setState(row, TavroTaskState::ready);

    // A changed cover is served at once, under a new URL; the former one serves nothing.
    GainItem item = *row->item();
    QByteArray changed = *item.mediaInfo.artwork;
    changed.append("changed");
    item.mediaInfo.artwork = changed;
    m_vm->mediaList().update(item);
    const QString second = row->coverSource();
    QVERIFY2(second.startsWith(prefix) && second != first, qPrintable(second));
    QCOMPARE(GainCovers::shared().bytes(imageId(second)), changed);
    QVERIFY(GainCovers::shared().bytes(imageId(first)).isEmpty());

    // A cover taken away, or one that came later.
    item.mediaInfo.artwork.reset();
    m_vm->mediaList().update(item);
    QCOMPARE(row->coverSource(), QString());
    QVERIFY(GainCovers::shared().bytes(imageId(second)).isEmpty());
    item.mediaInfo.artwork = changed;
    m_vm->mediaList().update(item);
    const QString third = row->coverSource();
    QVERIFY2(third.startsWith(prefix) && third != second, qPrintable(third));

    // An entry that leaves the list and comes back, as an undo brings it.
    row->remove();
    QCOMPARE(row->coverSource(), QString());
    QVERIFY(GainCovers::shared().bytes(imageId(third)).isEmpty());
    m_vm->mediaList().append(item);
    QVERIFY(row->coverSource().startsWith(prefix));
    QCOMPARE(GainCovers::shared().bytes(imageId(row->coverSource())), changed);
}

void TestRowViews::rowShowsAChangedCover()
{
    // Solid single-colour covers, so any pixel inside the picture should carry that colour.
    const QColor red("#c0392b"), green("#27ae60");
    GainItemVM* row = addEntry("a.wav", {}, true);
    GainItem item = *row->item();
    item.mediaInfo.artwork = TestSupport::coverPng(red, red);
    m_vm->mediaList().update(item);
    TestSupport::QmlHarness ui;
    QVERIFY(loadRow(ui, row));
    auto* artwork = ui.find<QQuickItem>("gainRowArtwork");
    QVERIFY(artwork);
    // The picture's colour near its corner, away from its ring.
    const auto shown = [&] {
        ui.settle();
        // Sampled 10% in from the top-left corner, which keeps the point on the picture rather
        // than on the ring drawn around it.
        const QPointF corner = artwork->mapToScene(QPointF(artwork->width() * 0.1, artwork->height() * 0.1));
        return ui.window()->grabWindow().pixelColor(corner.toPoint());
    };
    // Colours match when the summed channel differences stay under 40. A pixel off by 15 in each
    // channel sums to 45 and does not match.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <
               40;
    };
    // Long timeouts, because decoding and drawing go through the image provider's own thread.
    QTRY_VERIFY_WITH_TIMEOUT(near(shown(), red), 20000);

    item.mediaInfo.artwork = TestSupport::coverPng(green, green);
    // The second step checks that the view follows the new URL instead of keeping the first
    // picture.
    m_vm->mediaList().update(item);
    QTRY_VERIFY_WITH_TIMEOUT(near(shown(), green), 20000);
}

void TestRowViews::rowSheetEditsItsEntry()
{
    // Three entries: own is complete, other has failed, and running is processing. Each one shows
    // what OK and Apply to All may touch.
    GainItemVM* own = addEntry("a.wav");
    GainItemVM* other = addEntry("b.wav");
    GainItemVM* running = addEntry("c.wav");
    setState(own, TavroTaskState::complete, 1);
    setState(other, TavroTaskState::complete, 0, QStringLiteral("boom"));
    setState(running, TavroTaskState::processing, 0.5f);
    const GainConfig window = m_vm->config();
    // Index 2 of the built-in presets is the one selected by name as "Music" below.
    GainConfig music = GainConfig::builtInPresets()[2];

    // OK: only its own entry, reset.
    {
        std::unique_ptr<GainConfigEditor> editor(
            GainViewState::makeRowConfigEditor(m_vm.get(), own, GainPresetStore::shared()));
        QVERIFY(editor->hasApplyToAll());
        // The flag is raised by hand so the test can see OK lower it.
        own->setIsPresentedConfig(true);
        editor->setSelectedPresetName("Music");
        editor->ok();
        QVERIFY(!own->isPresentedConfig());
    }
    // OK takes the Music settings but keeps the name and dualMono of the window's config, so the
    // expected value copies those two fields.
    music.name = window.name;
    music.dualMono = window.dualMono;
    QCOMPARE(own->item()->config, music);
    // OK resets the entry it edits: it becomes Ready with no output. The failed entry and the
    // window config are left as they were.
    QCOMPARE(own->state(), GainItemVM::TaskState::Ready);
    QVERIFY(!own->item()->outputURL);
    QCOMPARE(other->item()->config, window);
    QVERIFY(other->isFailed());
    QCOMPARE(m_vm->config(), window);

    // Apply to All: every idle entry, not the running one nor the window.
    {
        std::unique_ptr<GainConfigEditor> editor(
            GainViewState::makeRowConfigEditor(m_vm.get(), other, GainPresetStore::shared()));
        // Type index 2 is peak and the volume field gets -1, so every idle entry must end up with
        // exactly the peak config built below.
        editor->setTypeIndex(2);
        editor->setFieldText(int(GainSliderField::outputVolume), "-1");
        editor->applyToAll();
    }
    const GainConfig peak{.type = GainType::peak, .outputVolume = -1};
    QCOMPARE(own->item()->config, peak);
    QCOMPARE(other->item()->config, peak);
    QVERIFY(!other->isFailed());
    // The running entry keeps its config and stays Processing, and the window config does not
    // change either.
    QCOMPARE(running->item()->config, window);
    QCOMPARE(running->state(), GainItemVM::TaskState::Processing);
    QCOMPARE(m_vm->config(), window);

    // Lowering the row's flag closes the sheet without a callback.
    std::unique_ptr<GainConfigEditor> editor(
        GainViewState::makeRowConfigEditor(m_vm.get(), own, GainPresetStore::shared()));
    own->setIsPresentedConfig(true);
    editor->setTypeIndex(0);
    // Lowering the row's flag closes the editor without calling back, so the change to type 0
    // never reaches the entry.
    own->setIsPresentedConfig(false);
    QVERIFY(!editor->isPresented());
    QCOMPARE(own->item()->config, peak);

    // A missing entry opens on the defaults.
    own->remove();
    std::unique_ptr<GainConfigEditor> gone(
        GainViewState::makeRowConfigEditor(m_vm.get(), own, GainPresetStore::shared()));
    QCOMPARE(gone->config(), GainConfig());
    gone->ok(); // nothing to apply to
    QCOMPARE(m_vm->mediaList().count(), 2);
}

void TestRowViews::rowSheetSurvivesListChurn()
{
    addEntry("a.wav");
    GainItemVM* row = addEntry("b.wav");
    addEntry("c.wav");
    TestSupport::QmlHarness ui;
    QVERIFY(loadView(ui));
    // The sheet is opened through the middle row, so list rewrites move that row around.
    row->showConfig();
    QObject* sheet = nullptr;
    QTRY_VERIFY((sheet = ui.find("gainConfigView")) && sheet->property("opened").toBool());
    QPointer<QObject> guard(sheet);
    // Whole-list rewrites rebuild every delegate.
    QList<GainItem> items = m_vm->mediaList().items();
    // Each setItems reverses the whole list, which rebuilds every delegate. The 20 ms waits let
    // each rebuild run before the next one.
    for (int i = 0; i < 5; ++i) {
        std::reverse(items.begin(), items.end());
        m_vm->mediaList().setItems(items);
        QTest::qWait(20);
    }
    // The QPointer shows that the same sheet object survived the rebuilds and stayed open.
    QVERIFY(guard && guard->property("opened").toBool());
    QVERIFY(row->isPresentedConfig());
    // A second request while it is open makes no second sheet.
    row->setIsPresentedConfig(true);
    int sheets = 0;
    for (QObject* object : descendants(ui.window()->contentItem()))
        sheets += object->objectName() == "gainConfigView";
    QCOMPARE(sheets, 1);

    // Segment 1 is rms. OK applies it, destroys the sheet (the guard goes null) and lowers the
    // row's flag.
    QVERIFY(ui.click("gainMethodSegment1"));
    QVERIFY(ui.click("gain_config_ok_btn"));
    QTRY_VERIFY(!guard);
    QVERIFY(!row->isPresentedConfig());
    QCOMPARE(row->item()->config.type, GainType::rms);
}

void TestRowViews::oneRowSheetAtATime()
{
    GainItemVM* first = addEntry("a.wav");
    GainItemVM* second = addEntry("b.wav");
    TestSupport::QmlHarness ui;
    QVERIFY(loadView(ui));
    // The view state owns at most one row editor, reached through rowConfigEditor.
    GainViewState* state = ui.find("gainView")->property("viewState").value<GainViewState*>();
    first->showConfig();
    QTRY_VERIFY(ui.find("gainConfigView") && ui.find("gainConfigView")->property("opened").toBool());
    GainConfigEditor* firstEditor = state->rowConfigEditor();
    QVERIFY(firstEditor);

    // The second row's request closes the first row's sheet, without applying it.
    firstEditor->setTypeIndex(2);
    second->showConfig();
    QVERIFY(!first->isPresentedConfig());
    // The second request builds a new editor, and only one sheet exists at any time.
    QVERIFY(state->rowConfigEditor() && state->rowConfigEditor() != firstEditor);
    QTRY_VERIFY(ui.find("gainConfigView") && ui.find("gainConfigView")->property("opened").toBool());
    QCOMPARE(ui.findAll("gainConfigView").size(), 1);
    QCOMPARE(first->item()->config, m_vm->config());

    // Closing it leaves no sheet behind.
    state->rowConfigEditor()->cancel();
    QVERIFY(!second->isPresentedConfig());
    QVERIFY(!state->rowConfigEditor());
    QTRY_VERIFY(!ui.find("gainConfigView"));
}

void TestRowViews::sheetSwitchesRowsAndPresets()
{
    GainItemVM* row = addEntry("a.wav");
    TestSupport::QmlHarness ui;
    QVERIFY(loadView(ui));
    QObject* sheet = openRowSheet(ui);
    QVERIFY(sheet);
    auto* editor = sheet->property("editor").value<GainConfigEditor*>();
    // The sheet has a fixed width of 440 points, the same limit screenshotsOfTheSheet checks its
    // content against.
    QCOMPARE(sheet->property("width").toDouble(), 440.0);

    QStringList seen;
    // Adds every sheet identifier shown at this moment. It is called in each mode, so the sorted
    // result can be compared with sheetIdentifiers at the end.
    const auto collect = [&] {
        for (const QString& name : sheetIdentifiers)
            if (isShown(ui.find(name)))
                seen << name;
    };
    // Loudness: three rows.
    collect();
    // The loudness type shows three slider rows, ending in true peak, and no volume slider.
    QVERIFY(isShown(ui.find("gain_config_slider_true_peak")));
    QVERIFY(!ui.find("gain_config_slider_volume"));
    QCOMPARE(ui.text("gainConfigDetail"), GainTypes::detail(GainType::ebu));
    // Each method segment's tooltip is the detail text of its type: segment 2 is peak.
    QCOMPARE(hoverTooltip(ui.find<QQuickItem>("gainMethodSegment2")), GainTypes::detail(GainType::peak));

    // Choosing "Music" from the menu switches to Volume with its one row.
    auto* picker = ui.find<QQuickItem>("gain_config_preset_picker");
    // Emitting activated(2) does what choosing the third entry from the menu does: it applies
    // "Music", which switches to the Volume type with its one slider at -20.
    QVERIFY(QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 2)));
    QTRY_VERIFY(isShown(ui.find("gain_config_slider_volume")));
    QVERIFY(!ui.find("gain_config_slider_true_peak"));
    QVERIFY(ui.find("gainMethodSegment1")->property("checked").toBool());
    QCOMPARE(picker->property("currentIndex").toInt(), 2);
    QCOMPARE(ui.find("gain_config_slider_volume")->property("value").toDouble(), -20.0);
    collect();

    // "-" is disabled for a built-in name, its tooltip shown all the same.
    auto* remove = ui.find<QQuickItem>("gain_config_delete_preset_btn");
    QVERIFY(!remove->isEnabled());
    QCOMPARE(hoverTooltip(remove), QStringLiteral("Built-in presets cannot be removed"));

    // "+" opens the save sheet, whose Save waits for a name.
    QVERIFY(ui.click("gain_config_save_preset_btn"));
    QTRY_VERIFY(editor->isPresentedSave());
    QQuickItem* save = nullptr;
    // Save starts disabled because the name is empty, and focus goes to the name field.
    QTRY_VERIFY((save = buttonWithText(ui.window(), "Save")));
    QVERIFY(!save->isEnabled());
    QTRY_VERIFY(ui.window()->activeFocusItem() &&
                ui.window()->activeFocusItem()->inherits("QQuickTextField"));
    // Return waits while Save does, and the settings sheet's Return waits under it.
    QTest::keyClick(ui.window(), Qt::Key_Return);
    QTest::qWait(50);
    QVERIFY(editor->isPresentedSave());
    QVERIFY(editor->isPresented());
    // The name is kept as typed, spaces included, and a non-empty name enables Save.
    typeText(ui.window(), " Mine ");
    QCOMPARE(editor->newPresetName(), QStringLiteral(" Mine "));
    QVERIFY(save->isEnabled());
    // Then Return presses Save, from the name field; the settings sheet stays.
    QTest::keyClick(ui.window(), Qt::Key_Return);
    QTRY_VERIFY(!editor->isPresentedSave());
    QVERIFY(editor->isPresented());
    QCOMPARE(editor->selectedPresetName(), QStringLiteral(" Mine "));
    QTRY_COMPARE(picker->property("displayText").toString(), QStringLiteral(" Mine "));
    QTRY_VERIFY(remove->isEnabled());
    QCOMPARE(hoverTooltip(remove), QStringLiteral("Remove this preset"));
    // Deleting the custom preset selects "None" and goes back to the loudness layout with its true
    // peak slider, leaving no custom presets.
    QVERIFY(ui.click("gain_config_delete_preset_btn"));
    QCOMPARE(editor->selectedPresetName(), QStringLiteral("None"));
    QTRY_VERIFY(isShown(ui.find("gain_config_slider_true_peak")));
    QVERIFY(GainPresetStore::shared().customPresets().isEmpty());

    seen.removeDuplicates();
    seen.sort();
    QStringList all = sheetIdentifiers;
    all.sort();
    QCOMPARE(seen, all);
    // Cancel closes the sheet and lowers the row's flag.
    QVERIFY(ui.click("gain_config_cancel_btn"));
    QTRY_VERIFY(!row->isPresentedConfig());
}

void TestRowViews::sheetFromTheKeyboard()
{
    QList<GainConfig> ok;
    int applied = 0;
    // Six runs: three closing keys, each with and without an Apply to All callback. Every run
    // starts from rms, whose layout has the volume slider and its field.
    const GainConfig start{.type = GainType::rms};
    for (const bool withApplyToAll : {false, true}) {
        for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            ok.clear();
            // Without an Apply to All callback, the editor's sheet shows no Apply to All button.
            GainConfigEditor::Callback onAll;
            if (withApplyToAll)
                onAll = [&](const GainConfig&) { ++applied; };
            GainConfigEditor editor(
                GainPresetStore::shared(), start, [&](const GainConfig& c) { ok << c; }, onAll);
            TestSupport::QmlHarness ui;
            QVERIFY(ui.load("GainConfigView { editor: configEditor }",
                            {{"configEditor", QVariant::fromValue(&editor)}}, TestSupport::viewImports));
            QObject* sheet = ui.find("gainConfigView");
            QTRY_VERIFY(sheet->property("opened").toBool());
            QCOMPARE(bool(ui.find("gain_config_apply_all_btn")), withApplyToAll);

            // Tab walks every enabled control and stays in the sheet.
            QStringList order;
            // Walks up from the OK button to the popup's root item, since only focus inside it
            // counts as staying in the sheet.
            auto* popupItem = ui.find<QQuickItem>("gain_config_ok_btn")->parentItem();
            while (popupItem && !popupItem->inherits("QQuickPopupItem"))
                popupItem = popupItem->parentItem();
            QVERIFY(popupItem);
            // 24 Tabs are more than the sheet has controls, so focus wraps at least once and has
            // to stay in the popup the whole time.
            for (int i = 0; i < 24; ++i) {
                QTest::keyClick(ui.window(), Qt::Key_Tab);
                QQuickItem* focus = ui.window()->activeFocusItem();
                QVERIFY(focus && popupItem->isAncestorOf(focus));
                QString name = focus->objectName();
                // The focused item may be an unnamed inner part, so the nearest ancestor with a
                // name is used, and any text field counts as "field".
                for (QQuickItem* up = focus; name.isEmpty() && up; up = up->parentItem())
                    name = up->inherits("QQuickTextField") ? "field" : up->objectName();
                if (!order.contains(name))
                    order << name;
            }
            // Only membership is checked, not order. The Apply to All button is expected only when
            // its callback exists.
            QStringList expected{"gainMethodSegment0",
                                 "gainMethodSegment1",
                                 "gainMethodSegment2",
                                 "gain_config_slider_volume",
                                 "field",
                                 "gain_config_preset_picker",
                                 "gain_config_save_preset_btn",
                                 "gain_config_cancel_btn"};
            if (withApplyToAll)
                expected << "gain_config_apply_all_btn";
            expected << "gain_config_ok_btn";
            for (const QString& name : expected)
                QVERIFY2(order.contains(name), qPrintable(order.join(", ")));

            // Edit from the keyboard, then close with the key.
            while (!ui.window()->activeFocusItem()->inherits("QQuickTextField"))
                QTest::keyClick(ui.window(), Qt::Key_Tab);
            QTest::keyClick(ui.window(), Qt::Key_A, Qt::ControlModifier);
            typeText(ui.window(), "-7");
            QTest::keyClick(ui.window(), Qt::Key(key));
            QTRY_VERIFY(!editor.isPresented());
            QTRY_VERIFY(!sheet->property("visible").toBool());
            // Escape closes without OK. Return and Enter both run OK once, with -7.
            if (key == Qt::Key_Escape) {
                QVERIFY(ok.isEmpty());
            } else {
                QCOMPARE(ok.size(), 1);
                QCOMPARE(ok[0].outputVolume, -7.0f);
            }
        }
    }
    // No key in any run triggers Apply to All.
    QCOMPARE(applied, 0);
}

void TestRowViews::typingInAField()
{
    GainConfigEditor editor(GainPresetStore::shared(), {.type = GainType::rms}, [](const GainConfig&) {});
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load("GainConfigView { editor: configEditor }",
                    {{"configEditor", QVariant::fromValue(&editor)}}, TestSupport::viewImports));
    QTRY_VERIFY(ui.find("gainConfigView")->property("opened").toBool());
    auto* slider = ui.find<QQuickItem>("gain_config_slider_volume");
    QQuickItem* field = nullptr;
    // The slider's text field is a sibling under the same parent, found by class.
    for (QQuickItem* sibling : slider->parentItem()->childItems())
        if (sibling->inherits("QQuickTextField"))
            field = sibling;
    QVERIFY(field);
    QCOMPARE(field->property("text").toString(), QStringLiteral("-20.0"));
    clickItem(field);
    QTRY_VERIFY(field->hasActiveFocus());
    QTest::keyClick(ui.window(), Qt::Key_A, Qt::ControlModifier);

    // Keystroke by keystroke: the field keeps what is typed, the value follows.
    const QList<std::pair<QString, float>> steps{{"-", -20.0f}, {"-1", -1.0f}, {"-12", -12.0f}};
    for (const auto& [text, value] : steps) {
        // Only the newest character is typed each step, because the field already holds the
        // earlier ones: "-" alone does not parse, so the value stays at -20. "-1" then gives -1,
        // and "-12" gives -12. The slider follows each value.
        QTest::keyClick(ui.window(), text.back().toLatin1());
        QCOMPARE(field->property("text").toString(), text);
        QCOMPARE(editor.config().outputVolume, value);
        QCOMPARE(slider->property("value").toDouble(), double(value));
    }
    // Out of range: stored clamped, shown as typed until the field is left.
    QTest::keyClick(ui.window(), Qt::Key_A, Qt::ControlModifier);
    typeText(ui.window(), "5");
    QCOMPARE(editor.config().outputVolume, 0.0f);
    QCOMPARE(field->property("text").toString(), QStringLiteral("5"));
    typeText(ui.window(), "e99999");
    QCOMPARE(editor.config().outputVolume, 0.0f);
    QTest::keyClick(ui.window(), Qt::Key_A, Qt::ControlModifier);
    typeText(ui.window(), "abc");
    QCOMPARE(editor.config().outputVolume, 0.0f);
    QTest::keyClick(ui.window(), Qt::Key_Tab);
    QTRY_COMPARE(field->property("text").toString(), QStringLiteral("0.0"));

    // Arrow keys on the slider move one step at a time.
    slider->forceActiveFocus();
    // One Left press moves one slider step, from 0.0 to -0.5, and the field follows it. The sheet
    // stays open.
    QTest::keyClick(ui.window(), Qt::Key_Left);
    QCOMPARE(editor.config().outputVolume, -0.5f);
    QCOMPARE(field->property("text").toString(), QStringLiteral("-0.5"));
    QVERIFY(editor.isPresented());
}

void TestRowViews::screenshotsOfRows()
{
    // One screenshot scene: the file and title for the entry, whether it has a cover, the task
    // state with progress and error, and the selection.
    struct Demo {
        QString name;
        QString title;
        bool cover;
        TavroTaskState state;
        float progress;
        std::optional<QString> error;
        bool selected;
    };
    const QList<Demo> demos{
        {"row-ready", "Morning Walk", false, TavroTaskState::ready, 0, {}, false},
        {"row-ready-cover", "Morning Walk", true, TavroTaskState::ready, 0, {}, false},
        {"row-waiting", "Evening Talk", true, TavroTaskState::waiting, 0, {}, false},
        {"row-processing-40", "Interview, part 2", true, TavroTaskState::processing, 0.4f, {}, false},
        {"row-processing-40-selected",
         "Interview, part 2",
         false,
         TavroTaskState::processing,
         0.4f,
         {},
         true},
        {"row-complete", "Podcast Episode 12", true, TavroTaskState::complete, 1, {}, false},
        {"row-failed", "Broken Recording", false, TavroTaskState::complete, 0,
         QStringLiteral("Tool execution failed: ffmpeg: boom"), false},
        {"row-long-title",
         "A very long title of a live recording made at the summer festival on the main stage, "
         "second night, encore",
         true,
         TavroTaskState::ready,
         0,
         {},
         false},
    };
    for (const Demo& demo : demos) {
        // Each demo gets its own file name, so every entry in the list is distinct.
        GainItemVM* row = addEntry(demo.name + ".flac", demo.title, demo.cover);
        setState(row, demo.state, demo.progress, demo.error);
        TestSupport::QmlHarness ui;
        // As the file list shows rows: on a rounded surface, the selected one highlighted.
        QVERIFY(ui.load(
            QByteArray("Rectangle { objectName: 'demoRow'; x: 10; y: 10; width: 1000; "
                       "height: rowView.implicitHeight + 4; radius: 8\n"
                       "  TavroStyle.value: TavroStyleDefaults.application\n"
                       "  color: testSelected ? TavroStyle.value.selection : TavroStyle.value.surface\n"
                       "  GainItemView { id: rowView; y: 2; width: parent.width; rowVM: testRow; "
                       "gainVM: testWindow; isSelected: testSelected } }"),
            {{"testRow", QVariant::fromValue(row)},
             {"testWindow", QVariant::fromValue(m_vm.get())},
             {"testSelected", demo.selected}},
            TestSupport::viewImports));
        auto* area = ui.find<QQuickItem>("demoRow");
        QVERIFY(area);
        // 48-point artwork (the arrow's frame is 50) with 8 points of padding around.
        QCOMPARE(area->height() - 4, 66.0);
        QTest::qWait(400); // the ring's animation
        // Saves the area under the demo's name, for example "row-processing-40-selected".
        ui.screenshots(demo.name, area);
    }
}

void TestRowViews::screenshotsOfTheSheet()
{
    // One sheet for each of the three types, cast from 0, 1 and 2.
    for (int type = 0; type < 3; ++type) {
        GainConfigEditor editor(
            GainPresetStore::shared(), {.type = GainType(type)}, [](const GainConfig&) {},
            [](const GainConfig&) {});
        TestSupport::QmlHarness ui;
        QVERIFY(ui.load("GainConfigView { editor: configEditor }",
                        {{"configEditor", QVariant::fromValue(&editor)}}, TestSupport::viewImports));
        QObject* sheet = ui.find("gainConfigView");
        QTRY_VERIFY(sheet->property("opened").toBool());
        // The whole sheet fits its 440 points: no control runs past the padding.
        auto* content = sheet->property("contentItem").value<QQuickItem*>();
        // Every visible item with a width must end within the content's width, allowing half a
        // point for rounding.
        for (QObject* object : descendants(content)) {
            auto* item = qobject_cast<QQuickItem*>(object);
            if (!item || !item->isVisible() || item->width() <= 0)
                continue;
            const QRectF box = item->mapRectToItem(content, item->boundingRect());
            QVERIFY2(box.right() <= content->width() + 0.5,
                     qPrintable(item->objectName() + " " + QString::number(box.right())));
        }
        // Named after the type's raw value in lower case, prefixed with "sheet-".
        const QString name = QStringLiteral("sheet-") + GainTypes::rawValue(GainType(type)).toLower();
        ui.screenshots(name, sheet);
        // The tab order in sheetFromTheKeyboard puts the three method segments before the first
        // slider, so four Tabs reach it.
        if (type == 0) {
            // Keyboard focus shows: here on the first slider.
            for (int i = 0; i < 4; ++i)
                QTest::keyClick(ui.window(), Qt::Key_Tab);
            QVERIFY(ui.window()->activeFocusItem()->objectName().startsWith("gain_config_slider_"));
            ui.screenshots("sheet-keyboard-focus", sheet);
        }
        if (type == 1) {
            // Type 1 also shows the save preset sheet, after 100 ms for it to appear.
            editor.setIsPresentedSave(true);
            QTest::qWait(100);
            ui.screenshots("sheet-save-preset", sheet);
        }
    }
}

// QTEST_MAIN builds the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestRowViews)
#include "tst_rowviews.moc"
