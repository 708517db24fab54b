/*
 * Tests the gain window's main view at two levels: a GainViewState driven directly against the
 * view model with no QML loaded, and the loaded view in a QmlHarness window driven by simulated
 * clicks, keys and drops. The base fixture sets up the view model, resource slots, panels and a
 * recording workspace; a FakePanels host records every file or folder panel the view asks for and
 * answers through its answer callback. Most entries are put straight into the media list in a
 * chosen state, while tests that import real files make short tones with ffmpeg and skip without
 * it. The later tests measure drawn pixels for clipped text, layout at several font sizes, and 3:1
 * contrast in light and dark palettes.
 */
#include "Contrast.h"
#include "GainConfigEditor.h"
#include "GainItemVM.h"
#include "GainPresetStore.h"
#include "GainViewModel.h"
#include "GainViewState.h"
#include "GainViewTest.h"
#include "KitFakes.h"
#include "ListSelectionCases.h"
#include "MediaInfoSupport.h"
#include "QmlHarness.h"
#include "SettingsSandbox.h"
#include "TestSupport.h"
#include "engine/FFMpegService.h"
#include "panels/TavroPanelService.h"
#include "panels/TavroWorkspace.h"
#include "style/TavroStyle.h"
#include "transfer/ImportableTypes.h"
#include "transfer/TavroResourceLimiter.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleHints>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <cmath>
#include <functional>

#include <sys/stat.h>

// Statically linked QML plugins have to be imported by name so the view's QML modules resolve when
// loadView loads it.
Q_IMPORT_QML_PLUGIN(GainPlugin)
Q_IMPORT_QML_PLUGIN(Tavro_UIKitPlugin)

using TestSupport::buttonWithText;
using TestSupport::descendants;
using TestSupport::isShown;

namespace {

using State = TavroTaskState;
using Mode = GainViewState::ActionMode;

// Bar objectNames that everyIdentifier expects shown; gainRevealFolderBtn is absent because
// collect only gathers names that begin with "gain_".
const QStringList barIdentifiers{
    "gain_add_btn",         "gain_import_menu_btn", "gain_remove_btn",        "gain_config_formatted_text",
    "gain_config_gear_btn", "gain_replace_toggle",  "gain_output_folder_btn", "gain_toolbar_action_btn"};
// The window's sheet has no Apply to All.
const QStringList sheetIdentifiers{"gain_config_method_picker",
                                   "gain_config_preset_picker",
                                   "gain_config_save_preset_btn",
                                   "gain_config_delete_preset_btn",
                                   "gain_config_cancel_btn",
                                   "gain_config_ok_btn",
                                   "gain_config_slider_volume",
                                   "gain_config_slider_integrated_loudness",
                                   "gain_config_slider_loudness_range",
                                   "gain_config_slider_true_peak"};

// Left click at a point given in the item's own coordinates, mapped to the scene and rounded to
// whole pixels; the event goes to the window, so whatever lies on top at that point receives it.
void clickAt(QQuickItem* item, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::mouseClick(item->window(), Qt::LeftButton, modifiers, item->mapToScene(at).toPoint());
}

// A drag carrying `data` entering the window and dropped at `at`; whether the drop was taken.
bool dropOn(QQuickWindow* window, QMimeData* data, QPoint at, bool* enterAccepted = nullptr)
{
    // The three events are sent synchronously and in order whatever the enter event's answer, so a
    // refused enter still ends in a drop whose acceptance is returned.
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    if (enterAccepted)
        *enterAccepted = enter.isAccepted();
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

} // namespace

// Each test either drives its own GainViewState against m_vm, or loads the real view with
// QmlHarness and reaches the state it made through viewState().
class TestMainView : public TestSupport::GainViewTest {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // The view's state, without a screen.
    void selectionIsTheLists();
    void clicksSelect();
    void removeSelected_data();
    void removeSelected();
    void actionModeAndRemove_data();
    void actionModeAndRemove();
    void toolbarStartsOnlyReadyEntries();
    void toolbarStopsARunStartedFromItsRow();
    void filesChosen();
    void folderChosen();
    void drops();
    void windowSettingsOK();
    void listKeys_data();
    void listKeys();
    void selectionRule_data();
    void selectionRule();
    void rowOnFocus();

    // The view.
    void everyIdentifier();
    void rowsSelectByClicks();
    void reusedRowsShowTheirOwnEntry();
    void keyboard();
    void rowMenuFromTheKeyboard_data();
    void rowMenuFromTheKeyboard();
    void rowMenuFromTheMouse();
    void showingWithNothingToShowIt();
    void alertTakesTheKeys();
    void focusLandsAfterASheetFromAMenu();
    void panelsFromTheBar();
    void folderBox();
    void importMenuAndRecentFiles();
    void musicLibraryCancel();
    void windowSettingsSheet();
    void listFocusAndNewRows();
    void dropOnTheView();
    void textsFitAtDesktopFonts_data();
    void textsFitAtDesktopFonts();
    void barSummaryWholeAtDesktopFonts_data();
    void barSummaryWholeAtDesktopFonts();
    void iconsReadInLightAndDark_data();
    void iconsReadInLightAndDark();
    void liveControlsAndFocusRead_data();
    void liveControlsAndFocusRead();
    void screenshots();

private:
    // Built on the fixture's panels in init and reset before tearDownView; records each request in
    // asked and answers it through answer.
    std::unique_ptr<TestSupport::FakePanels> m_host;

    // Lists a file with an optional title and cover; ready needs no setState, as it is the state
    // listEntry leaves an entry in.
    QUuid addEntry(const QString& fileName, State state = State::ready, const QString& title = {},
                   bool cover = false);
    // Dereferences the entry, so only for ids still listed.
    State stateOf(const QUuid& id) const { return m_vm->mediaList().item(id)->state; }
    bool makeTone(const QString& name);
    // The row delegates in list order.
    QList<QQuickItem*> rows(TestSupport::QmlHarness& ui);
    // Clicks the gear and returns the sheet once gainConfigView appears, or null.
    QObject* openWindowSheet(TestSupport::QmlHarness& ui);
    static GainViewState* viewState(TestSupport::QmlHarness& ui)
    {
        return ui.find("gainView")->property("viewState").value<GainViewState*>();
    }
};

void TestMainView::initTestCase()
{
    // Hover effects on, so the import menu test can tell keyboard focus from a hover by checking
    // hovered is false.
    QGuiApplication::styleHints()->setUseHoverEffects(true);
}

void TestMainView::init()
{
    setUpView(3);
    // The fake host wraps the panels setUpView made, so it is created after it.
    m_host = std::make_unique<TestSupport::FakePanels>(*m_panels);
}

void TestMainView::cleanup()
{
    // The fake host goes first, before the panels it was built on are torn down.
    m_host.reset();
    tearDownView();
}

QUuid TestMainView::addEntry(const QString& fileName, State state, const QString& title, bool cover)
{
    const QUuid id = listEntry(fileName, title, cover);
    if (state != State::ready)
        setState(id, state);
    return id;
}

bool TestMainView::makeTone(const QString& name)
{
    // Half a second of a 1 kHz sine at 44.1 kHz written into the sandbox; false when ffmpeg fails.
    return TestSupport::ffmpeg(
        {"-f", "lavfi", "-i", "aevalsrc=0.1*sin(2*PI*1000*t):s=44100:d=0.5", path(name)});
}

QList<QQuickItem*> TestMainView::rows(TestSupport::QmlHarness& ui)
{
    // Only visible delegates are kept, sorted by their index property because findAll's order need
    // not be list order; callers index the result as rows on screen.
    QList<QQuickItem*> found;
    for (QObject* object : ui.findAll("gainFileRow"))
        if (auto* item = qobject_cast<QQuickItem*>(object); item && item->isVisible())
            found << item;
    std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->property("index").toInt() < b->property("index").toInt();
    });
    return found;
}

QObject* TestMainView::openWindowSheet(TestSupport::QmlHarness& ui)
{
    return ui.clickToOpen("gain_config_gear_btn", "gainConfigView");
}

void TestMainView::selectionIsTheLists()
{
    const QUuid a = addEntry("a.wav");
    const QUuid b = addEntry("b.wav");
    TavroListObject* list = m_vm->mediaListObject();
    list->setSelection({a});

    // Shown: the view reads the list's selection.
    GainViewState state;
    // Spies attached before setGainVM, so its first pickup of the list's selection is counted.
    QSignalSpy viewChanges(&state, &GainViewState::selectedIDsChanged);
    QSignalSpy listChanges(list, &TavroListObject::selectionChanged);
    state.setGainVM(m_vm.get());
    QCOMPARE(state.selectedIDs(), QSet<QUuid>({a}));
    // One change: the view took {a} from the list.
    QCOMPARE(viewChanges.count(), 1);

    // From outside: the view tells what the list tells, and hands nothing back.
    list->setSelection({b});
    QCOMPARE(state.selectedIDs(), QSet<QUuid>({b}));
    QCOMPARE(viewChanges.count(), 2);
    // The outside change reached the view once and was not written back, so the list saw only that
    // one change.
    QCOMPARE(listChanges.count(), 1);

    // From the view: one plain assignment of the list, none when the list
    // already holds the set.
    listChanges.clear();
    state.setSelectedIDs({a, b});
    QCOMPARE(list->selection(), QSet<QUuid>({a, b}));
    // One assignment on the list and one change in the view.
    QCOMPARE(listChanges.count(), 1);
    QCOMPARE(viewChanges.count(), 3);
    // Setting the same set again emits nothing on either side.
    state.setSelectedIDs({a, b});
    QCOMPARE(listChanges.count(), 1);
    QCOMPARE(viewChanges.count(), 3);

    // Without a view model nothing is selected, and the list keeps its own.
    state.setGainVM(nullptr);
    QVERIFY(state.selectedIDs().isEmpty());
    QCOMPARE(list->selection(), QSet<QUuid>({a, b}));
}

void TestMainView::clicksSelect()
{
    QList<QUuid> ids;
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"})
        ids << addEntry(QString::fromLatin1(name));
    GainViewState state;
    state.setGainVM(m_vm.get());
    // Plain click: only b.
    state.clickRow(ids[1], Qt::NoModifier);
    QCOMPARE(state.selectedIDs(), QSet<QUuid>({ids[1]}));
    state.clickRow(ids[3], Qt::ControlModifier);
    QCOMPARE(state.selectedIDs(), QSet<QUuid>({ids[1], ids[3]}));
    // A Ctrl-click on a selected row deselects it, yet b stays the row the next Shift-click counts
    // from.
    state.clickRow(ids[1], Qt::ControlModifier);
    QCOMPARE(state.selectedIDs(), QSet<QUuid>({ids[3]}));
    // Shift: from the last clicked row (b) to this one, in list order; the
    // next Shift-click moves the range's other end.
    state.clickRow(ids[3], Qt::ShiftModifier);
    QCOMPARE(state.selectedIDs(), QSet<QUuid>({ids[1], ids[2], ids[3]}));
    // The range replaces the selection: Shift on a from anchor b gives {a, b}, and d drops out.
    state.clickRow(ids[0], Qt::ShiftModifier);
    QCOMPARE(state.selectedIDs(), QSet<QUuid>({ids[0], ids[1]}));
    state.clickRow(ids[0], Qt::NoModifier);
    // Ctrl+Shift adds the range from the anchor a to c onto the selection: {a, b, c}.
    state.clickRow(ids[2], Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(state.selectedIDs(), QSet<QUuid>({ids[0], ids[1], ids[2]}));
    state.selectAll();
    QCOMPARE(state.selectedIDs().size(), 5);
    // The list holds the same five, so the view writes through.
    QCOMPARE(m_vm->mediaListObject()->selection(), state.selectedIDs());
    // An id that is no longer listed changes nothing.
    state.clickRow(QUuid::createUuid(), Qt::NoModifier);
    QCOMPARE(state.selectedIDs().size(), 5);
}

void TestMainView::removeSelected_data()
{
    // Entries as "file:state"; indexes into them.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QList<int>>("remaining");
    QTest::addColumn<QList<int>>("stillSelected");
    // The rows show the rule: removeSelected takes away selected entries that are ready or
    // complete; waiting and processing ones stay and keep their selection, and unselected entries
    // are never touched.
    QTest::newRow("processing and complete selected")
        << QStringList{"a:processing", "b:complete"} << QList<int>{0, 1} << QList<int>{0} << QList<int>{0};
    QTest::newRow("only idle ones selected") << QStringList{"a:ready", "b:complete", "c:ready"}
                                             << QList<int>{0, 1} << QList<int>{2} << QList<int>{};
    // Two entries of the same file are separate ids: only the selected ready one goes, and the
    // running one stays unselected.
    QTest::newRow("an idle entry and a running one of the same file")
        << QStringList{"a:ready", "a:processing"} << QList<int>{0} << QList<int>{1} << QList<int>{};
    QTest::newRow("both of the same file selected")
        << QStringList{"a:complete", "a:waiting"} << QList<int>{0, 1} << QList<int>{1} << QList<int>{1};
    // Nothing removable is selected, so list and selection are unchanged.
    QTest::newRow("nothing idle selected")
        << QStringList{"a:waiting", "b:ready"} << QList<int>{0} << QList<int>{0, 1} << QList<int>{0};
}

void TestMainView::removeSelected()
{
    QFETCH(QStringList, entries);
    QFETCH(QList<int>, selected);
    QFETCH(QList<int>, remaining);
    QFETCH(QList<int>, stillSelected);
    QList<QUuid> ids;
    for (const QString& entry : entries) {
        const QStringList parts = entry.split(':');
        // taskStateFromRawValue's result is dereferenced, so each tag must name a valid state.
        ids << addEntry(parts[0] + ".wav", *taskStateFromRawValue(parts[1]));
    }
    GainViewState state;
    state.setGainVM(m_vm.get());
    QSet<QUuid> chosen;
    for (int i : selected)
        chosen << ids[i];
    state.setSelectedIDs(chosen);

    state.removeSelected();
    QList<QUuid> expected;
    for (int i : remaining)
        expected << ids[i];
    QList<QUuid> listed;
    for (const GainItem& item : m_vm->mediaList().items())
        listed << item.id;
    // Compared as ordered lists, so removal must keep the remaining entries' order too.
    QCOMPARE(listed, expected);
    QSet<QUuid> expectedSelection;
    for (int i : stillSelected)
        expectedSelection << ids[i];
    QCOMPARE(state.selectedIDs(), expectedSelection);
    // View and list agree after removal; removed ids are gone from both.
    QCOMPARE(m_vm->mediaListObject()->selection(), expectedSelection);
}

void TestMainView::actionModeAndRemove_data()
{
    QTest::addColumn<QStringList>("selectedStates"); // "gone": an id whose entry was removed
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("canRemove");
    QTest::newRow("nothing selected") << QStringList{} << Mode::none << false;
    // The rows show the rule: any ready entry selected gives start; otherwise any waiting or
    // processing one gives stop; otherwise none. Remove is possible once a ready or complete entry
    // is selected.
    QTest::newRow("ready and processing") << QStringList{"ready", "processing"} << Mode::start << true;
    QTest::newRow("waiting and processing") << QStringList{"waiting", "processing"} << Mode::stop << false;
    QTest::newRow("complete and complete") << QStringList{"complete", "complete"} << Mode::none << true;
    // A selected id without an entry counts for nothing: mode none and nothing to remove.
    QTest::newRow("an entry that is gone") << QStringList{"gone"} << Mode::none << false;
    QTest::newRow("processing and complete") << QStringList{"processing", "complete"} << Mode::stop << true;
    QTest::newRow("one ready") << QStringList{"ready"} << Mode::start << true;
}

void TestMainView::actionModeAndRemove()
{
    QFETCH(QStringList, selectedStates);
    QFETCH(Mode, mode);
    QFETCH(bool, canRemove);
    addEntry("unselected.wav"); // a ready entry outside the selection counts for nothing
    QSet<QUuid> chosen;
    for (const QString& name : selectedStates) {
        // A random name for each selected entry keeps them distinct files.
        const QUuid id = addEntry(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".wav",
                                  name == "gone" ? State::ready : *taskStateFromRawValue(name));
        // Added then removed, so its id is selected but no longer listed.
        if (name == "gone")
            m_vm->mediaList().remove(id);
        chosen << id;
    }
    GainViewState state;
    state.setGainVM(m_vm.get());
    QSignalSpy modeChanges(&state, &GainViewState::actionModeChanged);
    // The mode starts at none, so one signal is expected exactly when the new selection gives
    // start or stop.
    state.setSelectedIDs(chosen);
    QCOMPARE(state.actionMode(), mode);
    QCOMPARE(state.canRemove(), canRemove);
    QCOMPARE(modeChanges.count(), mode == Mode::none ? 0 : 1);
}

void TestMainView::toolbarStartsOnlyReadyEntries()
{
    const QUuid ready = addEntry("a.wav");
    const QUuid running = addEntry("b.wav", State::processing);
    const QUuid done = addEntry("c.wav", State::complete);
    const QUuid alsoReady = addEntry("d.wav");
    const QUuid unselected = addEntry("e.wav");
    QVERIFY(m_slots->tryAcquire()); // the one slot is busy: started entries wait
    GainViewState state;
    state.setGainVM(m_vm.get());
    // Four of the five selected; e stays outside.
    state.setSelectedIDs({ready, running, done, alsoReady});
    QCOMPARE(state.actionMode(), Mode::start);

    // Start moves only the two selected ready entries, to waiting; they cannot run while the slot
    // is taken.
    state.runToolbarAction();
    QCOMPARE(stateOf(ready), State::waiting);
    QCOMPARE(stateOf(alsoReady), State::waiting);
    QCOMPARE(stateOf(running), State::processing);
    QCOMPARE(stateOf(done), State::complete);
    QCOMPARE(stateOf(unselected), State::ready);
    // With waiting and processing selected and nothing ready, the mode turns to stop.
    QCOMPARE(state.actionMode(), Mode::stop);

    // Stop mode starts nothing: the waiting ones go back to ready.
    state.runToolbarAction();
    // Both waiting entries return to ready.
    QCOMPARE(stateOf(ready), State::ready);
    QCOMPARE(stateOf(alsoReady), State::ready);
    QCOMPARE(stateOf(done), State::complete);
    QCOMPARE(state.actionMode(), Mode::start);
    // Gives back the slot taken above.
    m_slots->release();
}

void TestMainView::toolbarStopsARunStartedFromItsRow()
{
    // The tool says it started, and notes the TERM that ends it.
    TestSupport::writeScript(path("tools"), "ffmpeg",
                             QStringLiteral("trap 'echo term > \"%1\"; exit 143' TERM\n"
                                            "echo started > \"%2\"\n"
                                            "while :; do sleep 0.05; done\n")
                                 .arg(path("term"), path("started")));
    // Exports now run the script as their ffmpeg.
    FFMpegService::setToolDirectory(path("tools"));
    const QUuid id = addEntry("song.wav");
    // The entry is copied, changed and written back through update, so the list sees the change.
    GainItem item = *m_vm->mediaList().item(id);
    item.config.type = GainType::rms; // one tool run
    m_vm->mediaList().update(item);

    m_vm->gainItemVM(id)->start(); // from its row
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(id), State::processing, 5000);
    // The trap is set before "started" is written, so waiting for that file makes sure the stop
    // reaches a running script that will record its TERM.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("started")), 5000);
    GainViewState state;
    state.setGainVM(m_vm.get());
    state.setSelectedIDs({id});
    // A processing entry selected gives stop, although it was started from its row and not from
    // the toolbar.
    QCOMPARE(state.actionMode(), Mode::stop);
    state.runToolbarAction();
    // The entry is ready at once, without waiting for the process to end.
    QCOMPARE(stateOf(id), State::ready);
    // The stop reached the tool as TERM.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("term")), 5000);
    // The slot came back (a QTRY macro would take it twice).
    QVERIFY(QTest::qWaitFor([&] { return m_slots->tryAcquire(); }, 5000));
    m_slots->release();
    // A stop by the user leaves no error message on the entry.
    QCOMPARE(m_vm->mediaList().item(id)->errorMessage, std::nullopt);
    // The stopped run left nothing, hidden files included, in the output folder.
    QCOMPARE(QDir(path("out")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestMainView::filesChosen()
{
    if (!TestSupport::systemTool("ffmpeg"))
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    QVERIFY(makeTone("readable.wav"));
    GainViewState state;
    state.setGainVM(m_vm.get());
    // Each import run shows and then hides the progress sheet, so one run counts 2.
    QSignalSpy presented(m_vm->progressVM(), &TavroProgressVM::isPresentedChanged);

    // Nothing chosen: nothing remembered, nothing imported.
    state.filesChosen({});
    // A short wait, so a deferred import would have started and shown up as a progress change.
    QTest::qWait(50);
    QCOMPARE(presented.count(), 0);
    QVERIFY(m_vm->recentFiles()->isEmpty());

    const QUrl readable = QUrl::fromLocalFile(path("readable.wav"));
    // One readable file and one that does not exist.
    state.filesChosen({readable, QUrl::fromLocalFile(path("gone.wav"))});
    QCOMPARE(m_vm->recentFiles()->urls(), QList<QUrl>()); // on the next turn, not at once
    QTRY_COMPARE_WITH_TIMEOUT(presented.count(), 2, 30000);
    // Only the readable file is imported and remembered; the missing one leaves no entry and,
    // checked below, no alert.
    QCOMPARE(m_vm->recentFiles()->urls(), QList<QUrl>{readable});
    QCOMPARE(m_vm->mediaList().count(), 1);
    QCOMPARE(m_vm->mediaList().items().first().fileURL, readable);
    QVERIFY(!m_vm->alertVM()->isPresented());

    // A pipe typed into the panel is refused with a word, and no tool waits on it.
    const QByteArray fifo = QFile::encodeName(path("fifo.mp3"));
    // mkfifo returns 0 on success; the named pipe carries a media extension.
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    state.filesChosen({QUrl::fromLocalFile(path("fifo.mp3"))});
    QTRY_VERIFY_WITH_TIMEOUT(m_vm->alertVM()->isPresented(), 30000);
    // The alert must name the pipe and say it is not a regular file.
    QVERIFY2(m_vm->alertVM()->message().contains(QStringLiteral("fifo.mp3 is not a regular file")),
             qPrintable(m_vm->alertVM()->message()));
    // The refusal changes neither the list nor the recent files.
    QCOMPARE(m_vm->mediaList().count(), 1);
    QCOMPARE(m_vm->recentFiles()->urls(), QList<QUrl>{readable});
}

void TestMainView::folderChosen()
{
    QVERIFY(QDir(m_sandbox->folder()).mkpath("chosen"));
    const QUrl before = m_vm->outDir()->url();
    GainViewState state;
    state.setGainVM(m_vm.get());
    QSignalSpy shown(&state, &GainViewState::outputFolderChanged);
    // Neither a missing path nor a file is taken as the output folder.
    for (const QString& notAFolder : {path("missing"), path("file.wav")}) {
        if (notAFolder.endsWith(".wav"))
            addEntry("file.wav");
        state.folderChosen(QUrl::fromLocalFile(notAFolder));
        QCOMPARE(m_vm->outDir()->url(), before);
    }
    // No outputFolderChanged for the refused choices.
    QCOMPARE(shown.count(), 0);

    const QUrl chosen = QUrl::fromLocalFile(path("chosen"));
    state.folderChosen(chosen);
    QCOMPARE(m_vm->outDir()->url(), chosen);
    // The view shows the chosen URL as a local path.
    QCOMPARE(state.outputFolderPath(), path("chosen"));
    QCOMPARE(shown.count(), 1);
    // Stored: the next start of the application finds it.
    const auto restarted = m_sandbox->restartedDefaults();
    GainViewModel next(GainViewModel::Services{m_slots, restarted.get()});
    QCOMPARE(next.outDir()->url(), chosen);
}

void TestMainView::drops()
{
    GainViewState state;
    state.setGainVM(m_vm.get());
    QSignalSpy presented(m_vm->progressVM(), &TavroProgressVM::isPresentedChanged);
    // No file among them: refused, nothing imported.
    const QList<QUrl> noFiles{QUrl("https://example.com/a.mp3"), QUrl("mailto:someone@example.com")};
    // canHandleDrop and handleDrop agree: no local file gives false, and so does an empty list.
    QVERIFY(!state.canHandleDrop(noFiles));
    QVERIFY(!state.handleDrop(noFiles));
    QVERIFY(!state.handleDrop({}));
    QTest::qWait(50);
    QCOMPARE(presented.count(), 0);

    // The skip sits after the refusals, so they run even without ffmpeg.
    if (!TestSupport::systemTool("ffmpeg"))
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    QVERIFY(makeTone("one.wav"));
    QVERIFY(makeTone("two.wav"));
    const QList<QUrl> files{QUrl::fromLocalFile(path("one.wav")), QUrl("https://example.com/x.mp3"),
                            QUrl::fromLocalFile(path("two.wav"))};
    // A single local file among the URLs is enough for the drop to be taken.
    QVERIFY(state.canHandleDrop(files));
    QVERIFY(state.handleDrop(files));
    QTRY_COMPARE_WITH_TIMEOUT(presented.count(), 2, 30000);
    // Only the two local files are imported, in drop order: items[1] is files[2], with the web URL
    // skipped.
    QCOMPARE(m_vm->mediaList().count(), 2);
    QCOMPARE(m_vm->mediaList().items()[0].fileURL, files[0]);
    QCOMPARE(m_vm->mediaList().items()[1].fileURL, files[2]);
    // Dropped files are not added to the recent files, unlike files chosen in a panel.
    QVERIFY(m_vm->recentFiles()->isEmpty());
}

void TestMainView::windowSettingsOK()
{
    const QUuid waiting = addEntry("a.wav", State::waiting);
    const QUuid ready = addEntry("b.wav");
    const QUuid failed = addEntry("c.wav");
    // Complete with an error message: a failed entry.
    setState(failed, State::complete, 0, QStringLiteral("boom"));
    const GainConfig before = m_vm->config();
    GainViewState state;
    state.setGainVM(m_vm.get());
    // Raising the flag creates the editor, seeded with the window's config.
    state.setIsPresentedConfig(true);
    GainConfigEditor* editor = state.configEditor();
    QVERIFY(editor);
    QVERIFY(!editor->hasApplyToAll());
    QCOMPARE(editor->config(), before);

    // OK's callback runs before the sheet closes.
    GainConfig atClose;
    // Records the view model's config at the moment the flag changes, to show that OK applied it
    // before closing.
    connect(&state, &GainViewState::isPresentedConfigChanged, this, [&] { atClose = m_vm->config(); });
    QSignalSpy summary(m_vm.get(), &GainViewModel::configChanged);
    // The "Music" preset moves the editor's config away from the window's.
    editor->setSelectedPresetName("Music");
    const GainConfig chosen = editor->config();
    QVERIFY(chosen != before);
    editor->ok();
    QVERIFY(!state.isPresentedConfig());
    QVERIFY(!state.configEditor());
    QCOMPARE(atClose, chosen);
    QCOMPARE(m_vm->config(), chosen);
    // One configChanged for the whole OK.
    QCOMPARE(summary.count(), 1);
    // OK applies the new settings to the ready entry and to the failed one, whose error is
    // cleared; the waiting entry keeps its settings and its state.
    QCOMPARE(m_vm->mediaList().item(ready)->config, chosen);
    QCOMPARE(m_vm->mediaList().item(failed)->config, chosen);
    QCOMPARE(m_vm->mediaList().item(failed)->errorMessage, std::nullopt);
    QCOMPARE(m_vm->mediaList().item(waiting)->config, before);
    QCOMPARE(stateOf(waiting), State::waiting);

    // Stored: a view model on the restarted settings has them.
    const auto restarted = m_sandbox->restartedDefaults();
    GainViewModel next(GainViewModel::Services{m_slots, restarted.get()});
    QCOMPARE(next.config(), chosen);

    // Lowering the flag closes a new sheet without a callback.
    state.setIsPresentedConfig(true);
    // A new editor object, not the closed one.
    QPointer<GainConfigEditor> second = state.configEditor();
    QVERIFY(second && second != editor);
    // Method changed but not confirmed.
    second->setTypeIndex(2);
    state.setIsPresentedConfig(false);
    QVERIFY(!second->isPresented());
    QVERIFY(!state.configEditor());
    // Closing through the flag discards the change.
    QCOMPARE(m_vm->config(), chosen);
}

void TestMainView::listKeys_data()
{
    // start is the row the keyboard stands on (-1 for none); row is the current row listKeyPressed
    // returns, or KeyIgnored.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<int>>("selected"); // rows; the first row was clicked before
    QTest::newRow("down from none") << -1 << int(Qt::Key_Down) << 0 << 0 << QList<int>{0};
    QTest::newRow("down") << 0 << int(Qt::Key_Down) << 0 << 1 << QList<int>{1};
    // At the last row Down stays there and selects it alone, dropping the clicked row 0.
    QTest::newRow("down at the end") << 2 << int(Qt::Key_Down) << 0 << 2 << QList<int>{2};
    QTest::newRow("up at the top") << 0 << int(Qt::Key_Up) << 0 << 0 << QList<int>{0};
    QTest::newRow("shift+down extends")
        << 0 << int(Qt::Key_Down) << int(Qt::ShiftModifier) << 1 << QList<int>{0, 1};
    QTest::newRow("shift+end extends")
        << 0 << int(Qt::Key_End) << int(Qt::ShiftModifier) << 2 << QList<int>{0, 1, 2};
    // Ctrl moves the current row without touching the selection.
    QTest::newRow("ctrl+down only moves")
        << 0 << int(Qt::Key_Down) << int(Qt::ControlModifier) << 1 << QList<int>{0};
    // Space on the selected row 0 deselects it.
    QTest::newRow("space toggles") << 0 << int(Qt::Key_Space) << 0 << 0 << QList<int>{};
    QTest::newRow("home") << 2 << int(Qt::Key_Home) << 0 << 0 << QList<int>{0};
    QTest::newRow("ctrl+a") << 1 << int(Qt::Key_A) << int(Qt::ControlModifier) << 1 << QList<int>{0, 1, 2};
    // A plain letter is refused with KeyIgnored and changes nothing.
    QTest::newRow("a letter is not the list's")
        << 1 << int(Qt::Key_A) << 0 << int(GainViewState::KeyIgnored) << QList<int>{0};
    QTest::newRow("menu key keeps the row") << 1 << int(Qt::Key_Menu) << 0 << 1 << QList<int>{0};
    // Row 0 is ready, so Delete removes it and the list drops to two.
    QTest::newRow("delete removes the idle selection") << 0 << int(Qt::Key_Delete) << 0 << 0 << QList<int>{};
    // With nothing selected, Down first selects the row it stands on, 1, rather than moving on to
    // 2.
    QTest::newRow("nothing selected: down selects here") << 1 << int(Qt::Key_Down) << 0 << 1 << QList<int>{1};
}

void TestMainView::listKeys()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, row);
    QFETCH(QList<int>, selected);
    const QList<QUuid> ids{addEntry("a.wav"), addEntry("b.wav"), addEntry("c.wav")};
    GainViewState state;
    state.setGainVM(m_vm.get());
    // Picked by tag; every other row starts with row 0 clicked, making it both selected and the
    // Shift anchor.
    if (QByteArray(QTest::currentDataTag()).startsWith("nothing selected"))
        state.setSelectedIDs({});
    else
        state.clickRow(ids[0], Qt::NoModifier);
    QSignalSpy menu(&state, &GainViewState::rowMenuRequested);
    QCOMPARE(state.listKeyPressed(key, modifiers, start), row);
    QSet<QUuid> expected;
    // Indexes refer to the list after the key; only Delete changes it, and its expected selection
    // is empty.
    for (int i : selected)
        expected.insert(m_vm->mediaList().items().at(i).id);
    QCOMPARE(m_vm->mediaListObject()->selection(), expected);
    // Only the menu key asks for the row menu here.
    QCOMPARE(menu.count(), key == Qt::Key_Menu ? 1 : 0);
    if (key == Qt::Key_Delete)
        QCOMPARE(m_vm->mediaList().count(), 2);
}

void TestMainView::selectionRule_data()
{
    // Shared selection cases, for a list that selects ranges.
    TestSupport::listSelectionCases(TavroListSelection::Mode::ranges);
}

void TestMainView::selectionRule()
{
    QFETCH(bool, multiple);
    QFETCH(QStringList, steps);
    QFETCH(QString, selected);
    QFETCH(int, current);
    // Cases for a single-selection list do not apply.
    if (!multiple)
        QSKIP("The file list always allows several rows");
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"})
        addEntry(QString::fromLatin1(name));
    const QList<GainItem>& items = m_vm->mediaList().items();
    GainViewState state;
    state.setGainVM(m_vm.get());
    // Clicks go to clickRow with the row's id and keys to listKeyPressed; the row the last step
    // leaves current is returned.
    const int stoodOn = TestSupport::runListSteps(
        steps, [&](int row, Qt::KeyboardModifiers modifiers) { state.clickRow(items.at(row).id, modifiers); },
        [&](int key, Qt::KeyboardModifiers modifiers, int row) {
            return state.listKeyPressed(key, modifiers, row);
        });
    QList<int> rows;
    // The selected ids are turned back into row numbers for the shared format.
    for (const QUuid& id : m_vm->mediaListObject()->selection())
        rows.append(int(*m_vm->mediaList().firstIndex(id)));
    QCOMPARE(TestSupport::listRows(rows), selected);
    QCOMPARE(stoodOn, current);
}

void TestMainView::rowOnFocus()
{
    GainViewState state;
    state.setGainVM(m_vm.get());
    QCOMPARE(state.rowOnFocus(-1), -1); // no rows
    const QList<QUuid> ids{addEntry("a.wav"), addEntry("b.wav"), addEntry("c.wav")};
    QCOMPARE(state.rowOnFocus(-1), 0); // nothing selected: the first row
    QCOMPARE(state.rowOnFocus(2), 2);
    // A row past the end falls back to the first.
    QCOMPARE(state.rowOnFocus(5), 0);
    state.clickRow(ids[1], Qt::NoModifier);
    // With b selected, focus without a current row lands on b's row.
    QCOMPARE(state.rowOnFocus(-1), 1);
    // Shift+F10 asks for the menu like the menu key; without a current row nothing is asked.
    QSignalSpy menu(&state, &GainViewState::rowMenuRequested);
    QCOMPARE(state.listKeyPressed(Qt::Key_F10, Qt::ShiftModifier, 2), 2);
    QCOMPARE(menu.count(), 1);
    // The request carries the row, 2.
    QCOMPARE(menu.first().first().toInt(), 2);
    QCOMPARE(state.listKeyPressed(Qt::Key_Menu, 0, -1), -1);
    QCOMPARE(menu.count(), 1);
}

void TestMainView::everyIdentifier()
{
    // One entry in each state, so controls shown only in some states appear on some row.
    addEntry("ready.wav");
    const QUuid processing = addEntry("processing.wav");
    setState(processing, State::processing, 0.4f);
    const QUuid done = addEntry("done.wav");
    setState(done, State::complete);
    const QUuid failed = addEntry("failed.wav");
    setState(failed, State::complete, 0, QStringLiteral("boom"));
    TestSupport::QmlHarness ui;
    QVERIFY(loadView(ui));
    QStringList seen;
    // Gathers every shown object whose name begins with "gain_"; run at each stage so each stage's
    // controls are counted.
    const auto collect = [&] {
        for (QObject* object : descendants(ui.window()->contentItem()))
            if (object->objectName().startsWith("gain_") && isShown(object))
                seen << object->objectName();
    };
    collect();
    for (const QString& name : barIdentifiers)
        QVERIFY2(seen.contains(name), qPrintable(name));

    // The sheet's, with the second method's slider too.
    QObject* sheet = openWindowSheet(ui);
    QVERIFY(sheet);
    collect();
    // Segment 1 brings up the volume slider, which the first method does not show.
    QVERIFY(ui.click("gainMethodSegment1"));
    QTRY_VERIFY(isShown(ui.find("gain_config_slider_volume")));
    collect();
    QVERIFY(ui.click("gain_config_cancel_btn"));
    QTRY_VERIFY(!ui.find("gainConfigView"));
    // collect ran three times, so names repeat; sorted on both sides, the lists must match
    // exactly, an extra name failing as much as a missing one.
    seen.removeDuplicates();
    seen.sort();
    QStringList all = barIdentifiers + TestSupport::rowIdentifiers + sheetIdentifiers;
    all.sort();
    QCOMPARE(seen, all);
    QCOMPARE(m_vm->config(), GainConfig()); // Cancel kept the window's settings
}

void TestMainView::rowsSelectByClicks()
{
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"})
        addEntry(QString::fromLatin1(name));
    TestSupport::QmlHarness ui;
    QVERIFY(loadView(ui));
    GainViewState* state = viewState(ui);
    QList<QQuickItem*> shown = rows(ui);
    QCOMPARE(shown.size(), 4);
    const auto idAt = [&](int row) { return m_vm->mediaList().items()[row].id; };
    const auto clickRow = [&](int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        clickAt(shown[row], QPointF(80, shown[row]->height() / 2), modifiers);
    };

    clickRow(1);
    QCOMPARE(m_vm->mediaListObject()->selection(), QSet<QUuid>({idAt(1)}));
    // Ctrl-click adds row 3 and makes it the anchor.
    clickRow(3, Qt::ControlModifier);
    QCOMPARE(m_vm->mediaListObject()->selection(), QSet<QUuid>({idAt(1), idAt(3)}));
    QTRY_VERIFY(shown[3]->property("selected").toBool());
    QVERIFY(!shown[2]->property("selected").toBool());
    // Shift from anchor 3 to row 0 selects rows 0 to 3.
    clickRow(0, Qt::ShiftModifier);
    QCOMPARE(m_vm->mediaListObject()->selection(), QSet<QUuid>({idAt(0), idAt(1), idAt(2), idAt(3)}));

    // A row's own buttons act without selecting it.
    clickRow(2);
    QVERIFY(m_slots->tryAcquire()); // the started entry waits
    // A start button's click starts its entry but leaves the selection at row 2.
    QVERIFY(ui.click(ui.findAll("gain_row_start").first()));
    QCOMPARE(m_vm->mediaListObject()->selection(), QSet<QUuid>({idAt(2)}));
    // Stops every entry, so none is left waiting for the slot released next.
    for (const GainItem& item : m_vm->mediaList().items())
        m_vm->gainItemVM(item.id)->stop();
    m_slots->release();

    // The list's selection set from outside shows at once.
    m_vm->mediaListObject()->setSelection({idAt(0)});
    // The state follows at once; the delegates' highlight may follow later, hence QTRY.
    QCOMPARE(state->selectedIDs(), QSet<QUuid>({idAt(0)}));
    QTRY_VERIFY(shown[0]->property("selected").toBool());
    QTRY_VERIFY(!shown[2]->property("selected").toBool());
    // Where the window installs no style, the view installs the application's.
    QCOMPARE(TavroStyle::resolve(shown[0]), TavroStyleValue::application());
    // A selected row is drawn in the highlight colour.
    QQuickItem* background = shown[0]->childItems().first();
    // The row's first child is its background.
    QCOMPARE(background->property("color").value<QColor>(),
             QGuiApplication::palette().color(QPalette::Highlight));
}

void TestMainView::reusedRowsShowTheirOwnEntry()
{
    QList<QUuid> ids;
    // 60 rows, every seventh from 3 (3, 10, 17, ...) processing, with rows 2 and 55 selected.
    for (int i = 0; i < 60; ++i)
        ids << addEntry(QStringLiteral("track%1.wav").arg(i), i % 7 == 3 ? State::processing : State::ready,
                        QStringLiteral("Track %1").arg(i));
    m_vm->mediaListObject()->setSelection({ids[55], ids[2]});
    TestSupport::QmlHarness ui;
    QVERIFY(loadView(ui));
    auto* list = ui.find<QQuickItem>("gainFileList");
    // Rows scrolled out come back as other entries' rows.
    for (const int index : {59, 30, 0, 45}) {
        // Scrolls to the bottom, middle, top and back, so delegates get reused for other entries.
        QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 0)));
        QTest::qWait(20);
        const QList<QQuickItem*> shown = rows(ui);
        QVERIFY(shown.size() > 3);
        for (QQuickItem* row : shown) {
            const int at = row->property("index").toInt();
            auto* view = row->findChild<QQuickItem*>("gainRowSourceTitle");
            QVERIFY(view);
            // Each shown row must show its own title, selection and stop button, with nothing left
            // from the entry it showed before.
            QCOMPARE(view->property("text").toString(), QStringLiteral("Track %1").arg(at));
            QCOMPARE(row->property("selected").toBool(), at == 55 || at == 2);
            const bool stops = !row->findChildren<QQuickItem*>("gain_row_stop").isEmpty();
            QCOMPARE(stops, at % 7 == 3);
        }
    }
}

void TestMainView::keyboard()
{
    const QUuid running = addEntry("a.wav", State::processing);
    const QUuid done = addEntry("b.wav", State::complete);
    const QUuid ready = addEntry("c.wav");
    TestSupport::QmlHarness ui;
    QVERIFY(loadView(ui));
    auto* list = ui.find<QQuickItem>("gainFileList");
    // The list has focus once the view is loaded.
    QTRY_VERIFY(list->hasActiveFocus());

    // Arrows select; Shift extends.
    ui.pressKey(Qt::Key_Down);
    // Down from no selection selected row 0, the running entry.
    QCOMPARE(m_vm->mediaListObject()->selection(), QSet<QUuid>({running}));
    ui.pressKey(Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(m_vm->mediaListObject()->selection(), QSet<QUuid>({running, done}));

    // Tab walks the bar's controls and comes back to the list.
    QStringList order;
    // Twelve Tabs pass every stop and come back; order keeps first visits only.
    for (int i = 0; i < 12; ++i) {
        ui.pressKey(Qt::Key_Tab);
        QQuickItem* focus = ui.window()->activeFocusItem();
        QVERIFY(focus);
        // The list hands its focus on to its current row.
        const QString name = focus->objectName() == "gainFileRow" ? "gainFileList" : focus->objectName();
        if (!name.isEmpty() && !order.contains(name))
            order << name;
    }
    const QStringList expected{"gainFileList",        "gain_add_btn",           "gain_import_menu_btn",
                               "gain_remove_btn",     "gain_config_gear_btn",   "gain_replace_toggle",
                               "gainRevealFolderBtn", "gain_output_folder_btn", "gain_toolbar_action_btn"};
    for (const QString& name : expected)
        QVERIFY2(order.contains(name), qPrintable(order.join(", ")));
    // Beyond membership, only Add coming before the action button is required.
    QVERIFY(order.indexOf("gain_add_btn") < order.indexOf("gain_toolbar_action_btn"));

    // Space on a focused bar button presses it.
    while (ui.window()->activeFocusItem()->objectName() != "gain_toolbar_action_btn")
        ui.pressKey(Qt::Key_Tab);
    // The selection is running and done: stop mode, so Space stops the running entry.
    ui.pressKey(Qt::Key_Space);
    QCOMPARE(stateOf(running), State::ready); // stop mode: the running one stopped
    // Back to processing for the Delete check.
    setState(running, State::processing);

    // Delete in the list removes the selected idle entries only.
    list->forceActiveFocus();
    // Of running and done, only done is idle and goes; running stays selected.
    ui.pressKey(Qt::Key_Delete);
    QCOMPARE(m_vm->mediaList().count(), 2);
    QVERIFY(m_vm->mediaList().containsItemID(running));
    QVERIFY(!m_vm->mediaList().containsItemID(done));
    QCOMPARE(m_vm->mediaListObject()->selection(), QSet<QUuid>({running}));

    // Ctrl+A selects all, Backspace works as Delete.
    ui.pressKey(Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A selects the two that are left.
    QCOMPARE(m_vm->mediaListObject()->selection(), QSet<QUuid>({running, ready}));
    // Backspace removes the ready entry; the running one stays.
    ui.pressKey(Qt::Key_Backspace);
    QCOMPARE(m_vm->mediaList().count(), 1);

    // Ctrl+O opens the Add panel.
    QVERIFY(m_host->asked.isEmpty());
    ui.pressKey(Qt::Key_O, Qt::ControlModifier);
    // One panel request, for opening files.
    QTRY_COMPARE(m_host->asked.size(), 1);
    QCOMPARE(m_host->asked[0].mode, TavroPanelRequest::OpenFiles);
    // Closes the open panel, so none is left open at teardown.
    m_panels->current()->reject();
}

void TestMainView::rowMenuFromTheKeyboard_data()
{
    // Both keys that ask for a row menu.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("menu key") << int(Qt::Key_Menu) << 0;
    QTest::newRow("shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
}

void TestMainView::rowMenuFromTheKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // Rows: 0 ready, 1 complete, 2 processing.
    const QUuid ready = addEntry("a.wav");
    const QUuid done = addEntry("b.wav", State::complete);
    const QUuid running = addEntry("c.wav", State::processing);
    TestSupport::QmlHarness ui;
    QVERIFY(loadView(ui));
    auto* list = ui.find<QQuickItem>("gainFileList");
    QTRY_VERIFY(list->hasActiveFocus());
    // The list shows where the keyboard stands, with nothing selected.
    QVERIFY(m_vm->mediaListObject()->selection().isEmpty());
    QCOMPARE(list->property("currentIndex").toInt(), 0);

    QObject* menu = ui.find("gainRowMenu");
    // Opens the menu for the current row 0 without selecting it.
    ui.pressKey(key, Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(menu->property("opened").toBool());
    ui.screenshots("gainview-row-menu", menu);
    // On a ready row, settings and Start act; Show Output does not, as there is no output yet.
    QVERIFY(ui.find<QQuickItem>("gainRowMenuSettings")->isEnabled());
    QCOMPARE(ui.text("gainRowMenuStartStop"), QStringLiteral("Start"));
    QVERIFY(ui.find<QQuickItem>("gainRowMenuStartStop")->isEnabled());
    QVERIFY(!ui.find<QQuickItem>("gainRowMenuShowOutput")->isEnabled());
    // Opened by a key, its first entry that can act is current: Return at
    // once opens the settings.
    QCOMPARE(menu->property("currentIndex").toInt(), 0);
    ui.pressKey(Qt::Key_Return);
    QTRY_VERIFY(!menu->property("visible").toBool());
    // Return on entry 0 opens that row's own settings sheet.
    QTRY_VERIFY(m_vm->gainItemVM(ready)->isPresentedConfig());
    // The sheet holds the keyboard, as when opened by a click: Tab never
    // reaches the bar or the list behind it, and Space presses nothing there.
    QPointer<QObject> sheet;
    QTRY_VERIFY((sheet = ui.find("gainConfigView")) && sheet->property("opened").toBool());
    // The parent of the sheet's content item is its whole frame, used to test where focus sits.
    auto* sheetItem = sheet->property("contentItem").value<QQuickItem*>()->parentItem();
    QTRY_VERIFY(ui.window()->activeFocusItem() && sheetItem->isAncestorOf(ui.window()->activeFocusItem()));
    // 24 Tabs, more than the sheet holds controls, so focus would have left it if it could.
    for (int i = 0; i < 24; ++i) {
        ui.pressKey(Qt::Key_Tab);
        QQuickItem* focus = ui.window()->activeFocusItem();
        QVERIFY2(focus && sheetItem->isAncestorOf(focus), focus ? qPrintable(focus->objectName()) : "none");
    }
    // Something behind that takes the focus for itself gives it straight back.
    list->forceActiveFocus();
    QTRY_VERIFY(sheetItem->isAncestorOf(ui.window()->activeFocusItem()));
    // Delete behind the sheet removes nothing.
    ui.pressKey(Qt::Key_Delete);
    QCOMPARE(m_vm->mediaList().count(), 3);
    // Nor does the view's own shortcut act behind it.
    ui.pressKey(Qt::Key_O, Qt::ControlModifier);
    QTest::qWait(50);
    QVERIFY(m_host->asked.isEmpty());
    // Escape closes it; the list takes the keyboard back and shows where it stands.
    ui.pressKey(Qt::Key_Escape);
    QTRY_VERIFY(!m_vm->gainItemVM(ready)->isPresentedConfig());
    QTRY_VERIFY(list->hasActiveFocus());
    // The current row is still 0.
    QCOMPARE(list->property("currentIndex").toInt(), 0);
    QTRY_VERIFY(!sheet || !sheet->property("visible").toBool()); // made afresh at each opening

    // On a finished row: show its output.
    list->forceActiveFocus();
    // Nothing is selected, so the first Down selects row 0 where it stands and the second moves to
    // row 1.
    ui.pressKey(Qt::Key_Down);
    ui.pressKey(Qt::Key_Down);
    QCOMPARE(list->property("currentIndex").toInt(), 1);
    ui.pressKey(key, Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(menu->property("opened").toBool());
    // On the complete row Show Output acts and Start/Stop does not.
    QVERIFY(ui.find<QQuickItem>("gainRowMenuShowOutput")->isEnabled());
    QVERIFY(!ui.find<QQuickItem>("gainRowMenuStartStop")->isEnabled());
    QCOMPARE(menu->property("currentIndex").toInt(), 0);
    QVERIFY(ui.click("gainRowMenuShowOutput"));
    // The workspace records one reveal, of this entry's output URL.
    QTRY_COMPARE(m_workspace.revealed.size(), 1);
    QCOMPARE(m_workspace.revealed.first(), QList<QUrl>{*m_vm->mediaList().item(done)->outputURL});
    // Focus returns to the list once the menu closes.
    QTRY_VERIFY(list->hasActiveFocus());

    // On a running row the settings cannot act: Stop is current, and Return stops it.
    ui.pressKey(Qt::Key_Down);
    QCOMPARE(list->property("currentIndex").toInt(), 2);
    ui.pressKey(key, Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(menu->property("opened").toBool());
    QVERIFY(!ui.find<QQuickItem>("gainRowMenuSettings")->isEnabled());
    // Entry 0, the settings, cannot act, so entry 1, Stop, is current.
    QCOMPARE(menu->property("currentIndex").toInt(), 1);
    ui.pressKey(Qt::Key_Return);
    QTRY_COMPARE(stateOf(running), State::ready);
}

void TestMainView::rowMenuFromTheMouse()
{
    const QUuid first = addEntry("a.wav");
    const QUuid second = addEntry("b.wav", State::processing);
    TestSupport::QmlHarness ui;
    QVERIFY(loadView(ui));
    const QList<QQuickItem*> shown = rows(ui);
    QCOMPARE(shown.size(), 2);
    // Row 0 is selected before the right-click.
    m_vm->mediaListObject()->assignSelection({first});
    // A right-click on a row outside the selection selects it and opens its menu.
    QTest::mouseClick(ui.window(), Qt::RightButton, Qt::NoModifier,
                      shown[1]->mapToScene(QPointF(shown[1]->width() / 3, shown[1]->height() / 2)).toPoint());
    QObject* menu = ui.find("gainRowMenu");
    QTRY_VERIFY(menu->property("opened").toBool());
    QCOMPARE(menu->property("currentIndex").toInt(), -1); // where the pointer goes
    // The right-click replaced the selection with row 1.
    QCOMPARE(m_vm->mediaListObject()->selection(), QSet<QUuid>({second}));
    // Row 1 runs: its entry reads Stop, and neither Remove nor the settings can act.
    QCOMPARE(ui.text("gainRowMenuStartStop"), QStringLiteral("Stop"));
    QVERIFY(!ui.find<QQuickItem>("gainRowMenuRemove")->isEnabled());
    QVERIFY(!ui.find<QQuickItem>("gainRowMenuSettings")->isEnabled());
    QVERIFY(ui.click("gainRowMenuStartStop"));
    QTRY_COMPARE(stateOf(second), State::ready);
    QTRY_VERIFY(!menu->property("visible").toBool());

    // Remove from the menu of an idle row; Escape closes a menu without acting.
    QTest::mouseClick(ui.window(), Qt::RightButton, Qt::NoModifier,
                      shown[0]->mapToScene(QPointF(shown[0]->width() / 3, shown[0]->height() / 2)).toPoint());
    QTRY_VERIFY(menu->property("opened").toBool());
    ui.pressKey(Qt::Key_Escape);
    QTRY_VERIFY(!menu->property("visible").toBool());
    // Escape closed the menu without removing anything.
    QCOMPARE(m_vm->mediaList().count(), 2);
    QTest::mouseClick(ui.window(), Qt::RightButton, Qt::NoModifier,
                      shown[0]->mapToScene(QPointF(shown[0]->width() / 3, shown[0]->height() / 2)).toPoint());
    QTRY_VERIFY(menu->property("opened").toBool());
    QVERIFY(ui.click("gainRowMenuRemove"));
    // Remove on the idle row 0 takes it away; the running row stays.
    QTRY_COMPARE(m_vm->mediaList().count(), 1);
    QVERIFY(!m_vm->mediaList().containsItemID(first));
}

// A desktop with no file manager on the bus and no folder opener: "Show
// Output File" and the bar's reveal button say so instead of doing nothing.
void TestMainView::showingWithNothingToShowIt()
{
    const QUuid done = addEntry("b.wav", State::complete);
    // The system workspace on a connection named "no bus" replaces the fake one; the scope guard
    // puts the fake back even when a check returns early.
    TavroSystemWorkspace system(QDBusConnection(QStringLiteral("no bus")));
    TavroWorkspace::setShared(&system);
    const auto restore = qScopeGuard([&] { TavroWorkspace::setShared(&m_workspace); });
    const TestSupport::NoFolderOpener noOpener;
    QVERIFY(noOpener.isValid());
    TestSupport::QmlHarness ui;
    QVERIFY(loadView(ui));
    auto* list = ui.find<QQuickItem>("gainFileList");
    QTRY_VERIFY(list->hasActiveFocus());
    // Menu on the current row 0, the complete entry.
    ui.pressKey(Qt::Key_Menu);
    QObject* menu = ui.find("gainRowMenu");
    QTRY_VERIFY(menu->property("opened").toBool());
    QVERIFY(ui.click("gainRowMenuShowOutput"));
    QObject* sheet = ui.find("tavro_alert_sheet");
    QTRY_VERIFY(sheet->property("opened").toBool());
    QCOMPARE(m_vm->alertVM()->title(), QStringLiteral("Cannot Show Output File"));
    // The message ends with a newline and the output file's local path.
    QVERIFY2(
        m_vm->alertVM()->message().endsWith(u'\n' + m_vm->mediaList().item(done)->outputURL->toLocalFile()),
        qPrintable(m_vm->alertVM()->message()));
    ui.pressKey(Qt::Key_Return);
    QTRY_VERIFY(!sheet->property("visible").toBool());

    // The bar's reveal button gives the folder's alert, ending with the path of "out".
    QVERIFY(ui.click("gainRevealFolderBtn"));
    QTRY_VERIFY(sheet->property("opened").toBool());
    QCOMPARE(m_vm->alertVM()->title(), QStringLiteral("Cannot Show Output Folder"));
    QVERIFY(m_vm->alertVM()->message().endsWith(u'\n' + path("out")));
}

void TestMainView::alertTakesTheKeys()
{
    addEntry("a.wav");
    TestSupport::QmlHarness ui;
    QVERIFY(loadView(ui));
    auto* list = ui.find<QQuickItem>("gainFileList");
    QTRY_VERIFY(list->hasActiveFocus());
    QObject* sheet = ui.find("tavro_alert_sheet");
    // Return, Escape and Enter each close the alert.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape), int(Qt::Key_Enter)}) {
        // Shown straight through the alert view model.
        m_vm->alertVM()->show(QStringLiteral("Import Failed"), QStringLiteral("notes.mp3: Invalid data"));
        QTRY_VERIFY(sheet->property("opened").toBool());
        // OK takes focus, with a visible ring.
        QTRY_VERIFY(ui.find<QQuickItem>("tavro_alert_ok_btn")->hasActiveFocus());
        QVERIFY(ui.find<QQuickItem>("tavro_alert_ok_btn")->property("visualFocus").toBool());
        ui.pressKey(key);
        // The key closes the alert at once; the sheet may hide later.
        QVERIFY(!m_vm->alertVM()->isPresented());
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QTRY_VERIFY(list->hasActiveFocus()); // given back
    }
}

void TestMainView::focusLandsAfterASheetFromAMenu()
{
    addEntry("a.wav");
    TestSupport::QmlHarness ui;
    QVERIFY(loadView(ui));
    auto* list = ui.find<QQuickItem>("gainFileList");
    QTRY_VERIFY(list->hasActiveFocus());
    // Recent, from the import menu, which is gone when the picker closes.
    QVERIFY(ui.click("gain_import_menu_btn"));
    QObject* menu = ui.find("gainImportMenu");
    QTRY_VERIFY(menu->property("opened").toBool());
    QQuickItem* recent = buttonWithText(ui.window(), "Recent");
    QVERIFY(recent);
    // Clicking Recent closes the menu and opens the recent sheet, so the menu that had the
    // keyboard is gone.
    clickAt(recent, QPointF(recent->width() / 2, recent->height() / 2));
    QObject* sheet = ui.find("tavro_recent_sheet");
    QTRY_VERIFY(sheet->property("opened").toBool());
    ui.pressKey(Qt::Key_Escape);
    QTRY_VERIFY(!sheet->property("visible").toBool());
    QVERIFY(!m_vm->isPresentedRecent());
    // The keyboard still reaches the view: the list is the first stop.
    QTRY_VERIFY(list->hasActiveFocus());
    // Ctrl+A reaches the list: its one entry is selected.
    ui.pressKey(Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(m_vm->mediaListObject()->selection().size(), 1);
}

void TestMainView::panelsFromTheBar()
{
    if (!TestSupport::systemTool("ffmpeg"))
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    QVERIFY(makeTone("chosen.wav"));
    QVERIFY(QDir(m_sandbox->folder()).mkpath("elsewhere"));
    TestSupport::QmlHarness ui;
    QVERIFY(loadView(ui));
    GainViewState* state = viewState(ui);

    // Add: several files of the importable types; Cancel does nothing.
    m_host->answer = [](TavroPanelRequest* request) { request->reject(); };
    // First, the panel is cancelled.
    QVERIFY(ui.click("gain_add_btn"));
    // A cancel lowers the importer flag.
    QTRY_VERIFY(!state->isPresentedFileImporter());
    QCOMPARE(m_host->asked.size(), 1);
    QCOMPARE(m_host->asked[0].mode, TavroPanelRequest::OpenFiles);
    // The name filters are FFMpegService's own, with mp3 in the first.
    QCOMPARE(m_host->asked[0].nameFilters, FFMpegService::nameFilters());
    QVERIFY(m_host->asked[0].nameFilters.first().contains("*.mp3"));
    // At first in the music folder, then where the user last was.
    QCOMPARE(m_host->asked[0].currentFolder, TavroPanelService::musicFolder());

    const QUrl chosen = QUrl::fromLocalFile(path("chosen.wav"));
    // Then the panel returns the tone.
    m_host->answer = [&](TavroPanelRequest* request) { request->accept({chosen}); };
    QVERIFY(ui.click("gain_add_btn"));
    // The import finishes within 30 s.
    QTRY_COMPARE_WITH_TIMEOUT(m_vm->mediaList().count(), qint64(1), 30000);
    // A file chosen in the panel is remembered, unlike a dropped one.
    QCOMPARE(m_vm->recentFiles()->urls(), QList<QUrl>{chosen});
    // The add panel's place now holds the chosen file's folder.
    QCOMPARE(m_panels->lastFolder(GainViewState::addPanelPlace()),
             QUrl::fromLocalFile(QFileInfo(path("chosen.wav")).absolutePath()));
    QVERIFY(!state->isPresentedFileImporter());

    // The folder panel starts at the current folder; a chosen folder is taken.
    const QUrl elsewhere = QUrl::fromLocalFile(path("elsewhere"));
    m_host->answer = [&](TavroPanelRequest* request) { request->accept({elsewhere}); };
    QVERIFY(ui.click("gain_output_folder_btn"));
    QTRY_COMPARE(m_vm->outDir()->url(), elsewhere);
    QCOMPARE(m_host->asked.last().mode, TavroPanelRequest::OpenFolder);
    // The folder panel opened at the output folder of the time, "out".
    QCOMPARE(m_host->asked.last().currentFolder, QUrl::fromLocalFile(path("out")));
    QTRY_COMPARE(ui.text("gainFolderPath"), path("elsewhere"));
    // A cancel keeps the folder just chosen.
    m_host->answer = [](TavroPanelRequest* request) { request->reject(); };
    QVERIFY(ui.click("gain_output_folder_btn"));
    QTRY_VERIFY(!state->isPresentedOutputFolderPicker());
    QCOMPARE(m_vm->outDir()->url(), elsewhere);
}

void TestMainView::folderBox()
{
    TestSupport::QmlHarness ui;
    // An empty output URL before loading: the placeholder shows and the reveal button is hidden.
    m_vm->outDir()->setUrl({});
    QVERIFY(loadView(ui));
    QVERIFY(isShown(ui.find("gainFolderPlaceholder")));
    QCOMPARE(ui.text("gainFolderPlaceholder"), QStringLiteral("Please select the output folder"));
    QVERIFY(!isShown(ui.find("gainRevealFolderBtn")));

    m_vm->outDir()->setUrl(QUrl::fromLocalFile(path("out")));
    QTRY_VERIFY(isShown(ui.find("gainRevealFolderBtn")));
    QVERIFY(!isShown(ui.find("gainFolderPlaceholder")));
    QCOMPARE(ui.text("gainFolderPath"), path("out"));
    QVERIFY(ui.click("gainRevealFolderBtn"));
    // One reveal, of the "out" folder.
    QCOMPARE(m_workspace.revealed, (QList<QList<QUrl>>{{QUrl::fromLocalFile(path("out"))}}));

    // Replacing: the folder controls are disabled but still show the folder.
    QVERIFY(ui.click("gain_replace_toggle"));
    // The toggle sets the model's replace flag.
    QVERIFY(m_vm->replaceOriginalFile());
    QTRY_VERIFY(!ui.find<QQuickItem>("gain_output_folder_btn")->isEnabled());
    QVERIFY(!ui.find<QQuickItem>("gainFolderBox")->isEnabled());
    QVERIFY(isShown(ui.find("gainFolderPath")));
    QCOMPARE(ui.text("gainFolderPath"), path("out"));
    // Turned off from the model, the view follows: controls enabled, toggle unchecked.
    m_vm->setReplaceOriginalFile(false);
    QTRY_VERIFY(ui.find<QQuickItem>("gain_output_folder_btn")->isEnabled());
    QVERIFY(!ui.find("gain_replace_toggle")->property("checked").toBool());
}

void TestMainView::importMenuAndRecentFiles()
{
    if (!TestSupport::systemTool("ffmpeg"))
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    QVERIFY(makeTone("remembered.wav"));
    const QUrl remembered = QUrl::fromLocalFile(path("remembered.wav"));
    // One remembered file, for the Recent sheet later.
    m_vm->recentFiles()->add(remembered);
    TestSupport::QmlHarness ui;
    QVERIFY(loadView(ui));
    QObject* menu = ui.find("gainImportMenu");

    QVERIFY(ui.click("gain_import_menu_btn"));
    QTRY_VERIFY(menu->property("opened").toBool());
    QQuickItem* music = buttonWithText(ui.window(), "Music Library");
    QVERIFY(music && buttonWithText(ui.window(), "Recent"));
    // Opened by a click, the menu still gives its first entry focus.
    QTRY_VERIFY(music->hasActiveFocus());
    clickAt(music, QPointF(music->width() / 2, music->height() / 2));
    QTRY_VERIFY(!menu->property("visible").toBool());
    // Choosing Music Library closes the menu and raises the model's flag; the sheet follows.
    QVERIFY(m_vm->isPresentedMusicLibrary());
    QTRY_VERIFY(ui.find("tavro_music_sheet")->property("opened").toBool());
    // Lowering the flag closes the sheet.
    m_vm->setIsPresentedMusicLibrary(false);
    QTRY_VERIFY(!ui.find("tavro_music_sheet")->property("visible").toBool());

    // Escape closes the menu and lowers its flag.
    QVERIFY(ui.click("gain_import_menu_btn"));
    QTRY_VERIFY(menu->property("opened").toBool());
    ui.pressKey(Qt::Key_Escape);
    QTRY_VERIFY(!menu->property("visible").toBool());
    GainViewState* state = viewState(ui);
    QVERIFY(!state->isPresentedImportMenu());

    // From the keyboard: Space opens it at its first entry, Down moves on,
    // Return chooses. Recent: Cancel imports nothing; OK imports the chosen file.
    ui.find<QQuickItem>("gain_import_menu_btn")->forceActiveFocus(Qt::TabFocusReason);
    // Focus came with the Tab reason, so the button acts as under the keyboard.
    ui.pressKey(Qt::Key_Space);
    QTRY_VERIFY(menu->property("opened").toBool());
    QQuickItem* recent = buttonWithText(ui.window(), "Recent");
    QTRY_VERIFY(music->property("visualFocus").toBool());
    // The first entry shows focus without being hovered, hover effects being on.
    QVERIFY(!music->property("hovered").toBool());
    ui.pressKey(Qt::Key_Down);
    QTRY_VERIFY(recent->property("visualFocus").toBool());
    ui.pressKey(Qt::Key_Return);
    QTRY_VERIFY(m_vm->isPresentedRecent());
    QVERIFY(!menu->property("visible").toBool());
    QObject* sheet = ui.find("tavro_recent_sheet");
    QTRY_VERIFY(sheet->property("opened").toBool());
    // Cancel: nothing imported and no progress shown.
    QVERIFY(ui.click("tavro_list_cancel_btn"));
    QTRY_VERIFY(!sheet->property("visible").toBool());
    QVERIFY(!m_vm->isPresentedRecent());
    QTest::qWait(50);
    QCOMPARE(m_vm->mediaList().count(), 0);
    QVERIFY(!m_vm->progressVM()->isPresented());

    m_vm->setIsPresentedRecent(true);
    QTRY_VERIFY(sheet->property("opened").toBool());
    auto* view = ui.find<QQuickItem>("tavro_list_view");
    QTRY_COMPARE(view->property("count").toInt(), 1);
    // Clicks the first and only entry.
    clickAt(view, QPointF(view->width() / 2, 20));
    QVERIFY(ui.click("tavro_list_ok_btn"));
    QTRY_VERIFY(!m_vm->isPresentedRecent());
    QTRY_COMPARE_WITH_TIMEOUT(m_vm->mediaList().count(), qint64(1), 30000);
    QCOMPARE(m_vm->mediaList().items().first().fileURL, remembered);
    // Importing the remembered file leaves it listed once among the recent files.
    QCOMPARE(m_vm->recentFiles()->urls(), QList<QUrl>{remembered});
}

void TestMainView::musicLibraryCancel()
{
    const QUrl old = QUrl::fromLocalFile(path("old.wav"));
    // old.wav is listed and cleared again, so the list starts empty while the recent files hold
    // it.
    addEntry("old.wav");
    m_vm->mediaList().removeAll();
    m_vm->recentFiles()->add(old);
    TestSupport::QmlHarness ui;
    QVERIFY(loadView(ui));
    QObject* chooser = ui.find("tavro_music_sheet");
    QVERIFY(chooser);
    QVERIFY(chooser->property("allowMultipleSelection").toBool());
    QVERIFY(!chooser->property("visible").toBool());
    m_vm->setIsPresentedMusicLibrary(true);
    QTRY_VERIFY(chooser->property("opened").toBool());
    // Cancel closes the chooser first, then hands back nothing.
    bool closedFirst = false;
    // At the flag's change, records whether the chooser is closed and no import progress shows.
    connect(m_vm.get(), &GainViewModel::isPresentedMusicLibraryChanged, this,
            [&] { closedFirst = !m_vm->isPresentedMusicLibrary() && !m_vm->progressVM()->isPresented(); });
    QVERIFY(ui.click("tavro_music_cancel_btn"));
    // Set during the click, before any import could start.
    QVERIFY(closedFirst);
    QTRY_VERIFY(!chooser->property("visible").toBool());
    QTest::qWait(50);
    QVERIFY(!m_vm->progressVM()->isPresented());
    QCOMPARE(m_vm->mediaList().count(), 0);
    // Cancel leaves the recent files as they were.
    QCOMPARE(m_vm->recentFiles()->urls(), QList<QUrl>{old});
}

void TestMainView::windowSettingsSheet()
{
    const QUuid ready = addEntry("a.wav");
    const QUuid waiting = addEntry("b.wav", State::waiting);
    TestSupport::QmlHarness ui;
    QVERIFY(loadView(ui));
    const QString before = ui.text("gain_config_formatted_text");
    // The bar starts with the default config's summary.
    QCOMPARE(before, GainConfig().summaryText());
    QObject* sheet = openWindowSheet(ui);
    QVERIFY(sheet);
    // Opened by a click, it shows at once where a key would act: OK has the
    // focus, and its ring.
    auto* ok = ui.find<QQuickItem>("gain_config_ok_btn");
    QTRY_VERIFY(ok->hasActiveFocus());
    QVERIFY(ok->property("visualFocus").toBool());
    // The window's sheet has no Apply to All button.
    QVERIFY(!ui.find("gain_config_apply_all_btn"));
    QVERIFY(ui.click("gainMethodSegment1"));
    QVERIFY(ui.click("gain_config_ok_btn"));
    QTRY_VERIFY(!ui.find("gainConfigView"));
    // Segment 1 is rms.
    QCOMPARE(m_vm->config().type, GainType::rms);
    QCOMPARE(ui.text("gain_config_formatted_text"), m_vm->config().summaryText());
    QVERIFY(ui.text("gain_config_formatted_text") != before);
    // OK sets rms on the ready entry only; the waiting entry keeps ebu.
    QCOMPARE(m_vm->mediaList().item(ready)->config.type, GainType::rms);
    QCOMPARE(m_vm->mediaList().item(waiting)->config.type, GainType::ebu);

    // It opens afresh from the window's settings, and Escape leaves them.
    sheet = openWindowSheet(ui);
    QVERIFY(sheet);
    // Reopened, it shows the window's rms.
    QVERIFY(ui.find("gainMethodSegment1")->property("checked").toBool());
    ui.pressKey(Qt::Key_Escape);
    QTRY_VERIFY(!ui.find("gainConfigView"));
    QCOMPARE(m_vm->config().type, GainType::rms);
    // The gear, clicked, takes the focus back and shows it, so keys have a visible place.
    QTRY_VERIFY(ui.find("gain_config_gear_btn")->property("visualFocus").toBool());
}

void TestMainView::listFocusAndNewRows()
{
    addEntry("a.wav");
    TestSupport::QmlHarness ui;
    QVERIFY(loadView(ui));
    auto* list = ui.find<QQuickItem>("gainFileList");
    auto* add = ui.find<QQuickItem>("gain_add_btn");
    // Focus moves to Add first, so the click has to take it back.
    add->forceActiveFocus();
    QVERIFY(!list->hasActiveFocus());
    // A click below the rows gives the list the keyboard.
    clickAt(list, QPointF(list->width() / 2, list->height() - 10));
    QTRY_VERIFY(list->hasActiveFocus());

    // Rows added beyond the list's height come into view.
    auto shown = [&](int index) {
        // Whether the row at index exists, is visible and lies wholly inside the viewport, with 1
        // px of tolerance.
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
        const qreal top = list->property("contentY").toReal();
        return row && row->isVisible() && row->y() >= top - 1 &&
               row->y() + row->height() <= top + list->height() + 1;
    };
    // 20 rows added one at a time; the last, index 20, must scroll into view.
    for (int i = 0; i < 20; ++i)
        addEntry(QStringLiteral("added %1.wav").arg(i));
    QTRY_VERIFY(shown(20));
    // Several at once: the first of them on top.
    QList<GainItem> batch;
    for (int i = 0; i < 20; ++i)
        batch.append(TestSupport::viewEntry(path(QStringLiteral("batch %1.wav").arg(i)), m_vm->config()));
    // Scrolled back to the top first, so the check needs a new scroll.
    list->setProperty("contentY", 0);
    // Rows 21 to 40 arrive in one append; row 21 must show.
    m_vm->mediaList().append(batch);
    QTRY_VERIFY(shown(21));
}

void TestMainView::dropOnTheView()
{
    TestSupport::QmlHarness ui;
    QVERIFY(loadView(ui));
    QSignalSpy presented(m_vm->progressVM(), &TavroProgressVM::isPresentedChanged);
    // Starts true, so the check proves dropOn wrote false.
    bool entered = true;
    {
        QMimeData text;
        text.setText("just some words");
        // Plain text carries no URL, so the enter is refused and the drop is not taken.
        QVERIFY(!dropOn(ui.window(), &text, QPoint(300, 200), &entered));
        QVERIFY(!entered);
    }
    QTest::qWait(50);
    QCOMPARE(presented.count(), 0);

    if (!TestSupport::systemTool("ffmpeg"))
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    QVERIFY(makeTone("one.wav"));
    QVERIFY(makeTone("two.wav"));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(path("one.wav")), QUrl::fromLocalFile(path("two.wav"))});
    // Dropped on the bar: the whole view takes it.
    auto* bar = ui.find<QQuickItem>("gain_remove_btn");
    const QPoint onBar = bar->mapToScene(QPointF(bar->width() / 2, bar->height() / 2)).toPoint();
    // A drop on a bar button is accepted both at enter and at drop.
    QVERIFY(dropOn(ui.window(), &files, onBar, &entered));
    QVERIFY(entered);
    QTRY_COMPARE_WITH_TIMEOUT(presented.count(), 2, 30000);
    QCOMPARE(m_vm->mediaList().count(), 2);
    QCOMPARE(m_vm->mediaList().items()[0].fileURL, QUrl::fromLocalFile(path("one.wav")));
    // Dropped files are not remembered.
    QVERIFY(m_vm->recentFiles()->isEmpty());
}

void TestMainView::textsFitAtDesktopFonts_data()
{
    // Four desktop font sizes, in points.
    QTest::addColumn<int>("points");
    for (const int points : {9, 10, 11, 12})
        QTest::addRow("%d pt", points) << points;
}

void TestMainView::textsFitAtDesktopFonts()
{
    QFETCH(int, points);
    TestSupport::QmlHarness ui;
    // The font size is set before loading, so the view is built at it.
    ui.setFontSize(points);
    QVERIFY(loadView(ui));
    // The window's default size: at least 1000 wide, wider where the view needs it.
    auto* view = ui.find<QQuickItem>("gainView");
    // 1000 px wide, or the view's implicit width rounded up where that is larger; 560 high.
    const int width = std::max(1000, int(std::ceil(view->implicitWidth())));
    ui.window()->resize(width, 560);
    QTRY_COMPARE(ui.window()->contentItem()->width(), qreal(width));
    // Up to 10 pt the view fits in 1000 px.
    if (points <= 10)
        QCOMPARE(width, 1000);

    // The widest measurements and settings a row can show, in every state.
    const QUuid a = addEntry("Morning Walk.opus", State::ready, "Morning Walk");
    const QUuid b = addEntry("Evening Talk.flac", State::waiting, "Evening Talk");
    const QUuid c = addEntry("Interview.wav", State::processing, "Interview");
    addEntry("Podcast.m4a", State::complete, "Podcast");
    addEntry("Broken.ogg", State::ready, "Broken");
    // Extreme values on the first three rows: -99.9 for both measures, -70 integrated loudness and
    // -50 volume, with a on ebu and b and c on peak.
    for (const QUuid& id : {a, b, c}) {
        GainItem item = *m_vm->mediaList().item(id);
        item.measureVolume.mean = -99.9f;
        item.measureVolume.max = -99.9f;
        item.config.type = id == a ? GainType::ebu : GainType::peak;
        item.config.outputLoudness.integrated = -70;
        item.config.outputVolume = -50;
        m_vm->mediaList().update(item);
    }
    GainConfig windowConfig = m_vm->config();
    windowConfig.type = GainType::ebu;
    windowConfig.outputLoudness.integrated = -70;
    // The window's own config gets the same extreme loudness, for the bar's summary.
    m_vm->setConfig(windowConfig);
    // Two rows selected, so selected rows are measured too.
    m_vm->mediaListObject()->setSelection({a, c});
    QTRY_COMPARE(rows(ui).size(), 5);
    ui.settle();
    // The requested size reaches both the row titles and the bar summary.
    QCOMPARE(ui.find("gainRowSourceTitle")->property("font").value<QFont>().pointSize(), points);
    QCOMPARE(ui.find("gain_config_formatted_text")->property("font").value<QFont>().pointSize(), points);
    // The output folder is the user's path: it may elide, in its middle.
    const QStringList dataTexts{"gainFolderPath"};
    QStringList cut = TestSupport::cutOffTexts(ui.window()->contentItem(), dataTexts);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));

    // The window's settings sheet, for each method.
    QObject* sheet = openWindowSheet(ui);
    QVERIFY(sheet);
    auto* editor = sheet->property("editor").value<GainConfigEditor*>();
    // Type indexes 0, 1 and 2: each method's controls checked for clipping and width.
    for (const int type : {0, 1, 2}) {
        editor->setTypeIndex(type);
        ui.settle();
        cut = TestSupport::cutOffTexts(sheet->property("contentItem").value<QObject*>());
        QVERIFY2(cut.isEmpty(), qPrintable(QString::number(type) + u' ' + cut.join(u'\n')));
        // The sheet stays inside the window.
        QVERIFY(sheet->property("width").toReal() <= ui.window()->width());
    }

    // Cancel closes the sheet without changing the config.
    editor->cancel();
    QTRY_VERIFY(!sheet->property("visible").toBool());
}

void TestMainView::barSummaryWholeAtDesktopFonts_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("type");
    // Four font sizes times three methods: 12 rows.
    for (const int points : {9, 10, 11, 12})
        for (const GainType type : {GainType::ebu, GainType::rms, GainType::peak})
            QTest::addRow("%d pt, %s", points, qPrintable(GainTypes::rawValue(type))) << points << int(type);
}

void TestMainView::barSummaryWholeAtDesktopFonts()
{
    QFETCH(int, points);
    QFETCH(int, type);
    // The widest summaries: three-digit values with a sign, and an output folder.
    GainConfig config = m_vm->config();
    config.type = GainType(type);
    config.outputLoudness.integrated = -70;
    config.outputVolume = -50;
    m_vm->setConfig(config);
    TestSupport::QmlHarness ui;
    ui.setFontSize(points);
    QVERIFY(loadView(ui));
    // A real folder, so the bar shows a path.
    m_vm->outDir()->setUrl(QUrl::fromLocalFile(QDir::tempPath()));
    // The window's default size: 1000 by 560, wider only where a larger font needs it.
    auto* view = ui.find<QQuickItem>("gainView");
    const int width = std::max(1000, int(std::ceil(view->implicitWidth())));
    // Up to 10 pt, 1000 px is wide enough.
    if (points <= 10)
        QCOMPARE(width, 1000);
    ui.window()->resize(width, 560);
    QTRY_COMPARE(ui.window()->contentItem()->width(), qreal(width));
    // Every method's summary, also after the method changed with the window's
    // size kept; the window's width and the bar's controls stay where they were.
    const auto sceneRect = [&](const char* name) {
        auto* item = ui.find<QQuickItem>(name);
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    // Reference layout taken at the row's own method.
    const qreal viewWidth = view->implicitWidth();
    const QRectF replaceToggle = sceneRect("gain_replace_toggle");
    const QRectF folderBox = sceneRect("gainFolderBox");
    // The row's method first, then each of the three, without resizing.
    for (const GainType shown : {GainType(type), GainType::ebu, GainType::rms, GainType::peak}) {
        config.type = shown;
        m_vm->setConfig(config);
        ui.settle();
        auto* summary = ui.find<QQuickItem>("gain_config_formatted_text");
        QCOMPARE(summary->property("text").toString(), config.summaryText());
        QVERIFY2(!summary->property("truncated").toBool(), qPrintable(config.summaryText()));
        // Text and padding fit the label's width, with 1 px allowed for rounding.
        QVERIFY(summary->property("contentWidth").toReal() + summary->property("leftPadding").toReal() +
                    summary->property("rightPadding").toReal() <=
                summary->width() + 1);
        // Neither the view's implicit width nor the toggle or folder box moves.
        QCOMPARE(view->implicitWidth(), viewWidth);
        QCOMPARE(sceneRect("gain_replace_toggle"), replaceToggle);
        QCOMPARE(sceneRect("gainFolderBox"), folderBox);
    }
    ui.screenshots(
        QStringLiteral("gainview-bar-%1pt-%2").arg(points).arg(GainTypes::rawValue(GainType(type))),
        ui.find("gainView"));
}

void TestMainView::iconsReadInLightAndDark_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Measured on the drawn pixels: the strongest pixel of each symbol button
// against the colour at the button's corner, where only its background shows.
void TestMainView::iconsReadInLightAndDark()
{
    QFETCH(bool, dark);
    addEntry("a.wav");
    // An output folder is set, so the reveal button shows.
    m_vm->outDir()->setUrl(QUrl::fromLocalFile(QDir::tempPath()));
    TestSupport::QmlHarness ui;
    if (dark)
        ui.setAppearance(TestSupport::QmlHarness::Appearance::Dark);
    QVERIFY(loadView(ui));
    ui.find<QQuickItem>("gainFileList")->forceActiveFocus(); // no focus frame on a button
    const auto check = [&](const char* name) {
        auto* button = ui.find<QQuickItem>(name);
        QVERIFY2(isShown(button), name);
        // A fresh grab for each button.
        const QImage image = ui.window()->grabWindow();
        const QRect area = button->mapRectToScene(QRectF(0, 0, button->width(), button->height())).toRect();
        // At least 3:1 between the strongest pixel and the corner colour.
        const double strongest = TestSupport::strongestContrast(image, area);
        QVERIFY2(
            strongest >= 3,
            qPrintable(
                QStringLiteral("%1: %2:1").arg(QLatin1String(name), QString::number(strongest, 'f', 2))));
    };
    for (const char* name :
         {"gain_import_menu_btn", "gain_config_gear_btn", "gainRevealFolderBtn", "gain_output_folder_btn"})
        check(name);
    QObject* sheet = openWindowSheet(ui);
    QVERIFY(sheet);
    // Focus sits on a method segment, away from the preset buttons being measured.
    ui.find<QQuickItem>("gainMethodSegment0")->forceActiveFocus();
    ui.settle();
    QVERIFY(!ui.find<QQuickItem>("gain_config_delete_preset_btn")->isEnabled());
    check("gain_config_save_preset_btn");
    check("gain_config_delete_preset_btn"); // disabled, yet seen
    ui.screenshot(QStringLiteral("gainview-sheet-icons-%1").arg(dark ? "dark" : "light"), sheet);
}

void TestMainView::liveControlsAndFocusRead_data()
{
    using Appearance = TestSupport::QmlHarness::Appearance;
    QTest::addColumn<int>("appearance");
    QTest::newRow("light") << int(Appearance::Light);
    QTest::newRow("dark") << int(Appearance::Dark);
    QTest::newRow("dark, dim accent") << int(Appearance::DimAccentDark);
}

// On the drawn pixels, in each palette: the enabled Start button's symbol and
// Remove's label read at 3:1 on what they are drawn on (else they look
// disabled), and the focus marks (the list's current row, selected or not, and
// a control's ring) stand out at 3:1 from what shows there without the focus.
void TestMainView::liveControlsAndFocusRead()
{
    QFETCH(int, appearance);
    const QUuid first = addEntry("a.wav");
    addEntry("b.wav");
    TestSupport::QmlHarness ui;
    QVERIFY(loadView(ui));
    // Once the window exists, as the application adopts the desktop's palette.
    ui.setAppearance(TestSupport::QmlHarness::Appearance(appearance));
    auto* list = ui.find<QQuickItem>("gainFileList");
    // After loading, the list has focus and its current row is 0.
    QTRY_VERIFY(list->hasActiveFocus());
    QCOMPARE(list->property("currentIndex").toInt(), 0);
    m_vm->mediaListObject()->setSelection({first});
    ui.settle();

    const auto sceneRect = [](QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect();
    };
    QStringList weak;
    // Collects every result under 3:1, so one run reports all of them.
    const auto note = [&](double ratio, const QString& what) {
        if (ratio < 3)
            weak << QStringLiteral("%1: %2:1").arg(what, QString::number(ratio, 'f', 2));
    };
    auto* start = ui.find<QQuickItem>("gain_toolbar_action_btn");
    auto* remove = ui.find<QQuickItem>("gain_remove_btn");
    QVERIFY(start->isEnabled());
    QVERIFY(remove->isEnabled());
    const QImage shot = ui.window()->grabWindow();
    note(TestSupport::strongestContrast(shot, sceneRect(start)), "Start");
    // Remove is measured on its label, not on the whole button.
    auto* label = remove->property("contentItem").value<QQuickItem*>();
    note(TestSupport::strongestContrast(shot, sceneRect(label)), "Remove");

    // The current row's ring: its left edge, halfway down (the row's
    // background starts 10 points in).
    QQuickItem* row = rows(ui).value(0);
    QVERIFY(row);
    const QRect rowArea = sceneRect(row);
    const QRect ringEdge(rowArea.left() + 10, rowArea.center().y() - 3, 2, 6);
    // Grabs with the list focused, then with focus on Add, and measures the change in the strip
    // where the ring is drawn.
    const auto noteRowRing = [&](const QString& what) {
        list->forceActiveFocus();
        ui.settle();
        const QImage with = ui.window()->grabWindow();
        // Focus moves off the list, taking its current-row ring away.
        ui.find<QQuickItem>("gain_add_btn")->forceActiveFocus(Qt::OtherFocusReason);
        ui.settle();
        note(TestSupport::strongestChange(ui.window()->grabWindow(), with, ringEdge), what);
    };
    // Measured with the current row selected, then with nothing selected.
    noteRowRing("current selected row");
    m_vm->mediaListObject()->setSelection({});
    ui.settle();
    noteRowRing("current row");

    // A control's ring, reached by the keyboard, around its left edge.
    for (QQuickItem* control : {start, remove}) {
        list->forceActiveFocus();
        m_vm->mediaListObject()->setSelection({first});
        ui.settle();
        // For each control: a grab with the list focused, then with the control focused by Tab,
        // compared on a 2 by 6 strip just left of the control.
        const QImage without = ui.window()->grabWindow();
        control->forceActiveFocus(Qt::TabFocusReason);
        ui.settle();
        QVERIFY(control->property("visualFocus").toBool());
        const QRect area = sceneRect(control);
        const QRect ring(area.left() - 2, area.center().y() - 3, 2, 6);
        note(TestSupport::strongestChange(without, ui.window()->grabWindow(), ring),
             control->objectName() + " ring");
    }
    // Fails once, listing every weak result.
    QVERIFY2(weak.isEmpty(), qPrintable(weak.join(u'\n')));
}

void TestMainView::screenshots()
{
    if (TestSupport::QmlHarness::screenshotFolder().isEmpty())
        QSKIP("TAVRO_SCREENSHOTS names no folder");
    TestSupport::QmlHarness ui;
    QVERIFY(loadView(ui));
    QStringList written;
    const auto shoot = [&](const QString& name) {
        // Each stage at a narrow and a large window size.
        for (const QSize size : {QSize(1000, 480), QSize(1600, 1000)}) {
            ui.window()->resize(size);
            QTRY_COMPARE(ui.window()->contentItem()->size(), QSizeF(size));
            QTest::qWait(50);
            written << ui.screenshots(
                QStringLiteral("mainview-%1-%2x%3").arg(name).arg(size.width()).arg(size.height()));
        }
    };
    shoot("empty");

    // Entries in every state, with a cover, a long name and a failure message, to fill the rows.
    const QUuid a = addEntry("Morning Walk.mp3", State::ready, "Morning Walk", true);
    const QUuid b = addEntry("interview-raw-take-03.wav");
    setState(b, State::waiting);
    const QUuid c = addEntry("Concert Hall (Live Recording, Remastered 2024 Edition).flac");
    setState(c, State::processing, 0.42f);
    const QUuid d = addEntry("Podcast Episode 12.m4a");
    setState(d, State::complete);
    const QUuid e = addEntry("broken.ogg");
    setState(e, State::complete, 0, QStringLiteral("Tool execution failed: ffmpeg"));
    addEntry("Field Notes.aiff");
    addEntry("Voice Memo 7.wav");
    QTest::qWait(100);
    shoot("rows");

    m_vm->mediaListObject()->setSelection({a, c});
    QTest::qWait(50);
    shoot("selected");

    m_vm->mediaListObject()->setSelection({});
    // The import menu is opened through the view state, not by a click.
    viewState(ui)->setIsPresentedImportMenu(true);
    QTRY_VERIFY(ui.find("gainImportMenu")->property("opened").toBool());
    for (const QSize size : {QSize(1000, 480), QSize(1600, 1000)}) {
        ui.window()->resize(size);
        QTRY_COMPARE(ui.window()->contentItem()->size(), QSizeF(size));
        QTest::qWait(50);
        written << ui.screenshots(
            QStringLiteral("mainview-importmenu-%1x%2").arg(size.width()).arg(size.height()));
    }
    // Escape closes the menu before the sheet is opened.
    ui.pressKey(Qt::Key_Escape);

    // The window's settings sheet over the view.
    ui.window()->resize(1000, 480);
    QTRY_COMPARE(ui.window()->contentItem()->size(), QSizeF(1000, 480));
    QTest::qWait(50);
    QVERIFY(openWindowSheet(ui));
    QTest::qWait(50);
    written << ui.screenshots(QStringLiteral("mainview-settings-1000x480"));
    // Lists the written files.
    qInfo().noquote() << "Screenshots:" << written.join(QStringLiteral("\n  "));
}

// Test main with a GUI application, needed for the QML windows.
QTEST_MAIN(TestMainView)
#include "tst_mainview.moc"
