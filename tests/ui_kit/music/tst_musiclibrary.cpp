/*
 * Tests the music library model and the TavroMusicLibrarySheet built on it, against a fixture
 * music folder that initTestCase makes once under a temporary directory. Most tests get a model
 * from loadedModel, which starts load() and waits until a library or an error text appears. They
 * then drive selection through setSelectedItems, clickTrack and trackKeyPressed, and read the
 * result back from selectedItems or ok(). The sheet tests load QML through QmlHarness, pass the
 * model and a Presenter in as context objects, and check that the sheet closes before it reports
 * the chosen URLs.
 */
#include "ListSelectionCases.h"
#include "MusicFixture.h"
#include "QmlHarness.h"
#include "SheetPresenter.h"
#include "library/TavroLocalMusicLibrary.h"
#include "music/TavroMusicArtwork.h"
#include "music/TavroMusicLibrary.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Registers the kit's QML plugin with the test binary, so the kitImports used by QmlHarness can
// resolve TavroMusicLibrarySheet.
Q_IMPORT_QML_PLUGIN(Tavro_UIKitPlugin)

using TestSupport::kitImports;
using TestSupport::titles;
using TestSupport::writeWav;

namespace {

// The track row showing `title` (rows are not found in list order).
QObject* rowTitled(const TestSupport::QmlHarness& ui, const QString& title)
{
    // The first row whose title matches is returned; null when no shown row has that title, for
    // instance after a playlist switch has hidden it.
    for (QObject* row : ui.findAll("tavro_music_track_row"))
        if (row->property("title").toString() == title)
            return row;
    return nullptr;
}

QObject* playlistNamed(const TestSupport::QmlHarness& ui, const QString& name)
{
    // Playlists are matched by the text of their name labels; the first match wins and null means
    // none is shown.
    for (QObject* label : ui.findAll("tavro_music_playlist_name"))
        if (label->property("text").toString() == name)
            return label;
    return nullptr;
}

} // namespace

// Stands for the view that presents the chooser.
class Presenter : public TestSupport::SheetPresenter {
    Q_OBJECT
public:
    // Holds one entry per dismiss call, in call order, each with the URLs the sheet reported;
    // Cancel yields an empty list here.
    QList<QList<QUrl>> dismissed;

    // Called from the sheet's onDismissed. It logs "dismiss" beside the base class's "close"
    // events and records isPresented at that moment, so a test can tell whether the sheet was
    // already closed when it called back.
    Q_INVOKABLE void dismiss(const QVariant& urls)
    {
        events << QStringLiteral("dismiss");
        QList<QUrl> list;
        for (const QVariant& url : urls.toList())
            list.append(url.toUrl());
        dismissed.append(list);
        presentedInCallback.append(isPresented);
    }
};

// QtTest runs these private slots in declaration order, and each _data slot feeds the table of the
// test with the same name.
class TestMusicLibrary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void durationText_data();
    void durationText();
    void tracksShowTheirTags();
    void sharedLibraryReadsTheMusicFolder();
    void clickRule_data();
    void clickRule();
    void selectionRule_data();
    void selectionRule();
    void okSkipsVanishedFilesAndKeepsClickOrder();
    void tracksTellTheirFolder();
    void modelsPassTheModelTester();
    void sheetClosesBeforeCallingBack();
    void sheetShowsError();

private:
    // The fixture folder that initTestCase fills; each test that uses it relies on that having run
    // first.
    QString root() const { return m_dir.filePath("music"); }
    // A model over the fixture, loaded.
    std::unique_ptr<TavroMusicLibrary> loadedModel();

    // Lives for the whole test case, so every test shares the one fixture folder made in
    // initTestCase.
    QTemporaryDir m_dir;
};

void TestMusicLibrary::initTestCase()
{
    // Without a valid temporary directory every fixture path would be meaningless, so the whole
    // case stops here.
    QVERIFY(m_dir.isValid());
    TestSupport::makeMusicFolder(m_dir.path());
}

void TestMusicLibrary::durationText_data()
{
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<QString>("text");
    // 3,723,999 ms is 3723.999 s, which is 62 min 3 s: the fraction is dropped rather than
    // rounded, and minutes are not folded into hours.
    QTest::newRow("62:03") << qint64(3'723'999) << "62:03";
    QTest::newRow("1:15") << qint64(75'000) << "1:15";
    QTest::newRow("0:00") << qint64(0) << "0:00";
    // 999 ms still shows 0:00, which confirms that partial seconds are truncated.
    QTest::newRow("just under a second") << qint64(999) << "0:00";
}

void TestMusicLibrary::durationText()
{
    QFETCH(qint64, milliseconds);
    QFETCH(QString, text);
    QCOMPARE(TavroMusicLibrary::durationText(milliseconds), text);
}

std::unique_ptr<TavroMusicLibrary> TestMusicLibrary::loadedModel()
{
    // load() finishes later, so the wait below polls for either outcome; a model that ended in an
    // error is still returned, and callers reject it with their hasLibrary check.
    auto model = std::make_unique<TavroMusicLibrary>(root());
    model->load();
    // qWaitFor gives up after its default timeout; nullptr then makes the callers' QVERIFY fail.
    if (!QTest::qWaitFor([&] { return model->hasLibrary() || !model->errorText().isEmpty(); }))
        return nullptr;
    return model;
}

void TestMusicLibrary::tracksShowTheirTags()
{
    const auto model = loadedModel();
    QVERIFY(model && model->hasLibrary());
    const QList<TavroMusicTrackPtr> tracks = model->library()->allMediaItems();
    // The expected order is that of allMediaItems, so the indexes used below depend on it. An
    // untagged file shows its file name, and a non-ASCII title is given as UTF-8 bytes.
    QCOMPARE(titles(tracks), (QStringList{"Morning Song", "02 untagged", QString::fromUtf8("caf\xc3\xa9"),
                                          "Short", "Long One"}));
    // Track 4 ("Long One") lasts 75,000 ms, which formats as 1:15.
    QCOMPARE(TavroMusicLibrary::durationText(tracks[4]->totalTime()), QStringLiteral("1:15"));
    // Only the tagged cover decodes.
    QCOMPARE(TavroMusicArtwork::image(*tracks[0]).size(), QSize(40, 30));
    QVERIFY(TavroMusicArtwork::image(*tracks[1]).isNull());
}

void TestMusicLibrary::sharedLibraryReadsTheMusicFolder()
{
    // Only inside the test sandbox, whose music folder is thrown away.
    const QString music = qEnvironmentVariable("XDG_MUSIC_DIR");
    if (music.isEmpty() || !music.contains("vezuda-test"))
        QSKIP("not in the test sandbox");
    QVERIFY(writeWav(QDir(music).filePath("Album/Track 1.wav"), 1));
    TestSupport::QmlHarness ui;
    // No library is bound here, so the sheet falls back to TavroMusicLibrary::shared(), and
    // presenting it is what starts that library's load.
    QVERIFY(ui.load("TavroMusicLibrarySheet { presented: true }", {}, kitImports));
    QTRY_VERIFY(ui.find("tavro_music_sheet")->property("opened").toBool());
    QTRY_VERIFY(TavroMusicLibrary::shared().hasLibrary());
    // The title comes from the file name "Track 1.wav" inside the Album folder.
    QCOMPARE(titles(TavroMusicLibrary::shared().library()->allMediaItems()), QStringList{"Track 1"});
    QTRY_COMPARE(ui.findAll("tavro_music_track_row").size(), 1);
}

void TestMusicLibrary::clickRule_data()
{
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QString>("after");
    // The column is declared as int, so the flag values are converted once here.
    const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    // Each digit is an index into allMediaItems, listed in selection order, so "01" ctrl-clicked
    // on 0 leaves just "1".
    QTest::newRow("ctrl removes") << true << ctrl << "01" << 0 << "1";
    // A Ctrl-click on an unselected track adds it at the end: "20" plus 1 gives "201", which keeps
    // click order rather than list order.
    QTest::newRow("ctrl appends at the end") << true << ctrl << "20" << 1 << "201";
    // Shift toggles like Ctrl: no range.
    QTest::newRow("shift appends at the end") << true << shift << "20" << 1 << "201";
    QTest::newRow("shift removes") << true << shift << "201" << 0 << "21";
    QTest::newRow("ctrl+shift toggles once") << true << (ctrl | shift) << "0" << 2 << "02";
    QTest::newRow("plain on a chosen one changes nothing") << true << 0 << "01" << 1 << "01";
    // A plain click on an unselected track drops the rest: "01" clicked on 2 becomes "2".
    QTest::newRow("plain on another replaces") << true << 0 << "01" << 2 << "2";
    // Modifier keys count for nothing with single selection.
    QTest::newRow("single: ctrl on another selects it") << false << ctrl << "0" << 2 << "2";
    QTest::newRow("single: ctrl on the chosen one keeps it") << false << ctrl << "1" << 1 << "1";
    QTest::newRow("single: shift on the chosen one keeps it") << false << shift << "1" << 1 << "1";
    // A selection left by a presentation that allowed more shrinks to one.
    QTest::newRow("single: always one") << false << 0 << "01" << 1 << "1";
}

void TestMusicLibrary::clickRule()
{
    QFETCH(bool, multiple);
    QFETCH(int, modifiers);
    QFETCH(QString, before);
    QFETCH(int, clicked);
    QFETCH(QString, after);
    const auto model = loadedModel();
    QVERIFY(model && model->hasLibrary());
    const QList<TavroMusicTrackPtr> tracks = model->library()->allMediaItems();
    // Turns a digit string into tracks in the same order, so the final QCOMPARE also checks the
    // order of the selection.
    auto pick = [&](const QString& digits) {
        QList<TavroMusicTrackPtr> picked;
        for (QChar digit : digits)
            picked.append(tracks[digit.digitValue()]);
        return picked;
    };
    model->setSelectedItems(pick(before));
    // This overload takes the track's persistent ID; selectionRule uses the one that takes the
    // track itself.
    model->clickTrack(tracks[clicked]->persistentID(), modifiers, multiple);
    QCOMPARE(model->selectedItems(), pick(after));
}

void TestMusicLibrary::selectionRule_data()
{
    // The shared table of list selection cases, in picks mode, supplies multiple, steps, selected
    // and current.
    TestSupport::listSelectionCases(TavroListSelection::Mode::picks);
}

void TestMusicLibrary::selectionRule()
{
    QFETCH(bool, multiple);
    QFETCH(QStringList, steps);
    QFETCH(QString, selected);
    QFETCH(int, current);
    const auto model = loadedModel();
    QVERIFY(model && model->hasLibrary());
    // The "All Music" view of the fixture shows all five tracks, and its row numbers are what the
    // steps refer to.
    const QList<TavroMusicTrackPtr> tracks = model->shownTracks();
    QCOMPARE(tracks.size(), 5);
    // runListSteps replays each step as a row click or a key press and returns the row the current
    // item ends on, which is compared with current.
    const int stoodOn = TestSupport::runListSteps(
        steps,
        [&](int row, Qt::KeyboardModifiers modifiers) {
            model->clickTrack(tracks.at(row), modifiers, multiple);
        },
        [&](int key, Qt::KeyboardModifiers modifiers, int row) {
            return model->trackKeyPressed(key, modifiers, row, multiple);
        });
    QList<int> rows;
    for (const TavroMusicTrackPtr& track : model->selectedItems())
        rows.append(int(tracks.indexOf(track)));
    QCOMPARE(TestSupport::listRows(rows), selected);
    QCOMPARE(stoodOn, current);
}

void TestMusicLibrary::okSkipsVanishedFilesAndKeepsClickOrder()
{
    // A folder of its own, so that deleting a file below leaves the shared fixture whole.
    QTemporaryDir dir;
    for (const QString name : {"a.wav", "b.wav", "c.wav"})
        QVERIFY(writeWav(dir.filePath(name), 1));
    TavroMusicLibrary model(dir.path());
    model.load();
    QTRY_VERIFY(model.hasLibrary());
    const auto tracks = model.library()->allMediaItems();
    QCOMPARE(tracks.size(), 3);
    // Clicks go c, then Ctrl on a, then Ctrl on b, so the selection is [c, a, b].
    model.clickTrack(tracks[2], Qt::NoModifier, true);
    model.clickTrack(tracks[0], Qt::ControlModifier, true);
    model.clickTrack(tracks[1], Qt::ControlModifier, true);
    // The file is removed only after it was chosen, so ok() has to notice the gap itself.
    QVERIFY(QFile::remove(dir.filePath("a.wav")));
    // ok() drops the missing a.wav and keeps the rest in click order, c then b.
    QCOMPARE(model.ok(), (QList<QUrl>{tracks[2]->location(), tracks[1]->location()}));

    // A playlist switch keeps what was chosen elsewhere.
    model.selectPlaylist(-1);
    // The removed track still counts, because the selection is not filtered by the current
    // playlist or by the files on disk.
    QCOMPARE(model.selectedItems().size(), 3);
}

void TestMusicLibrary::tracksTellTheirFolder()
{
    // An original and its normalised copy share a title; their folders tell them apart.
    QTemporaryDir dir;
    // Two files with the same name in different folders get the same title, so only folderText can
    // tell them apart.
    QVERIFY(QDir(dir.path()).mkpath("normalised"));
    for (const QString name : {"song.wav", "normalised/song.wav"})
        QVERIFY(writeWav(dir.filePath(name), 1));
    TavroMusicLibrary model(dir.path());
    model.load();
    QTRY_VERIFY(model.hasLibrary());
    QAbstractItemModel* tracks = model.tracksModel();
    QCOMPARE(tracks->rowCount(), 2);
    // The role is looked up by its name, so the test does not depend on the role's number.
    const int role = tracks->roleNames().key("folderText");
    QStringList folders;
    for (int row = 0; row < 2; ++row)
        folders << tracks->index(row, 0).data(role).toString();
    // Row order is not what is checked, so the folders are sorted before comparing.
    folders.sort();
    QCOMPARE(folders, (QStringList{QDir::toNativeSeparators(dir.path()),
                                   QDir::toNativeSeparators(dir.filePath("normalised"))}));
}

void TestMusicLibrary::modelsPassTheModelTester()
{
    TavroMusicLibrary model(root());
    using Tester = QAbstractItemModelTester;
    // Both testers are attached before load(), so every reset and insertion made while loading is
    // checked as well.
    Tester playlists(model.playlistsModel(), Tester::FailureReportingMode::QtTest);
    Tester tracks(model.tracksModel(), Tester::FailureReportingMode::QtTest);
    model.load();
    // A longer timeout than QTRY_VERIFY's default, to allow for the testers' checks on each
    // change.
    QTRY_VERIFY_WITH_TIMEOUT(model.hasLibrary(), 30000);
    const qsizetype lists = model.library()->allPlaylists().size();
    QVERIFY(lists > 0);
    // The playlist list has one row more than the library's playlists: the "All Music" entry,
    // selected by index -1, which the loop below starts from.
    QCOMPARE(model.playlistsModel()->rowCount(), lists + 1);
    for (int index = -1; index < lists; ++index) {
        model.selectPlaylist(index);
        const QList<TavroMusicTrackPtr> shown = model.shownTracks();
        QCOMPARE(model.tracksModel()->rowCount(), shown.size());
        if (!shown.isEmpty()) {
            // Selecting in each playlist makes the tracks model change under the testers while a
            // selection exists.
            model.clickTrack(shown.first(), Qt::NoModifier, true);
            model.clickTrack(shown.last(), Qt::ControlModifier, true);
        }
    }
    model.selectPlaylist(-1);
    // Loading again resets both lists.
    model.setLibrary(model.library());
    QCOMPARE(model.selectedPlaylistIndex(), -1);
    QCOMPARE(model.tracksModel()->rowCount(), model.library()->allMediaItems().size());
}

void TestMusicLibrary::sheetClosesBeforeCallingBack()
{
    auto model = loadedModel();
    QVERIFY(model && model->hasLibrary());
    Presenter presenter;
    TestSupport::QmlHarness ui;
    // The presenter drives presented; closing goes through presenter.close() and the result
    // through presenter.dismiss(), so the event log shows the order of the two.
    QVERIFY(ui.load(R"(
        TavroStyle.value: TavroStyleDefaults.application
        TavroMusicLibrarySheet {
            library: theLibrary
            allowMultipleSelection: true
            presented: presenter.isPresented
            onCloseRequested: presenter.close()
            onDismissed: urls => presenter.dismiss(urls)
        })",
                    {{"theLibrary", QVariant::fromValue<QObject*>(model.get())},
                     {"presenter", QVariant::fromValue<QObject*>(&presenter)}},
                    kitImports));
    QObject* sheet = ui.find("tavro_music_sheet");
    presenter.present();
    QTRY_VERIFY(sheet->property("opened").toBool());
    // OK stays disabled while nothing is chosen.
    QVERIFY(!ui.find("tavro_music_ok_btn")->property("enabled").toBool());
    QTRY_COMPARE(ui.findAll("tavro_music_track_row").size(), 5);
    // "All Music" plus the fixture's playlists.
    QCOMPARE(ui.findAll("tavro_music_playlist_name").size(), 3);
    QVERIFY(playlistNamed(ui, "All Music"));
    QCOMPARE(rowTitled(ui, "Long One")->property("durationText").toString(), QStringLiteral("1:15"));
    // The cover arrives through the image provider.
    auto* cover = rowTitled(ui, "Morning Song")->findChild<QObject*>("tavro_music_track_artwork");
    QVERIFY(cover);
    QTRY_COMPARE(cover->property("status").toInt(), 1 /* Image.Ready */);

    // Choose two tracks in "All Music", then one in the playlist.
    QVERIFY(ui.click(rowTitled(ui, "Short")));
    QVERIFY(ui.click(rowTitled(ui, "02 untagged"), Qt::ControlModifier));
    // "Road Trip" is playlist index 1. Its three rows include "Short", which must still show as
    // chosen after the switch.
    QVERIFY(ui.click(playlistNamed(ui, "Road Trip")));
    QTRY_COMPARE(model->selectedPlaylistIndex(), 1);
    QTRY_COMPARE(ui.findAll("tavro_music_track_row").size(), 3);
    QTRY_VERIFY(rowTitled(ui, "Short") && rowTitled(ui, "Short")->property("isSelected").toBool());
    // "outside" lives in a folder outside the music root, and it joins the choice third, after the
    // two made in "All Music".
    QVERIFY(ui.click(rowTitled(ui, "outside"), Qt::ControlModifier));
    const auto all = model->library()->allMediaItems();
    const QList<QUrl> chosen = {all[3]->location(), all[1]->location(),
                                QUrl::fromLocalFile(m_dir.filePath("elsewhere/outside.wav"))};
    QVERIFY(ui.find("tavro_music_ok_btn")->property("enabled").toBool());
    QVERIFY(ui.click("tavro_music_ok_btn"));
    // "close" comes before "dismiss", and isPresented was already false when dismiss ran, so the
    // sheet had closed before it handed back the URLs.
    QCOMPARE(presenter.events, (QStringList{"close", "dismiss"}));
    QCOMPARE(presenter.dismissed.value(0), chosen);
    QCOMPARE(presenter.presentedInCallback.value(0), false);
    QTRY_VERIFY(!sheet->property("visible").toBool());

    // The next presentation shows the same playlist and choice; Cancel closes,
    // then hands back nothing.
    presenter.present();
    QTRY_VERIFY(sheet->property("opened").toBool());
    QCOMPARE(model->selectedPlaylistIndex(), 1);
    QVERIFY(ui.find("tavro_music_ok_btn")->property("enabled").toBool());
    // Two Tabs move the focus before the screenshots, so they show a focused control.
    ui.pressKey(Qt::Key_Tab);
    ui.pressKey(Qt::Key_Tab);
    ui.screenshots("music-library", sheet);
    QVERIFY(ui.click("tavro_music_cancel_btn"));
    QCOMPARE(presenter.events, (QStringList{"close", "dismiss", "close", "dismiss"}));
    QVERIFY(presenter.dismissed.value(1).isEmpty());
    QCOMPARE(presenter.presentedInCallback.value(1), false);
    // Cancel hands back nothing, yet the model keeps its three chosen tracks for the next
    // presentation.
    QCOMPARE(model->selectedItems().size(), 3);

    // The keys of every list, in the track list.
    presenter.present();
    QTRY_VERIFY(sheet->property("opened").toBool());
    auto* tracks = ui.find<QQuickItem>("tavro_music_tracks");
    // The keys go to the track list only once it has the focus.
    tracks->forceActiveFocus(Qt::TabFocusReason);
    const QList<TavroMusicTrackPtr> shown = model->shownTracks();
    QCOMPARE(shown.size(), 3);
    // Home selects only the first shown track, which replaces the three chosen before.
    ui.pressKey(Qt::Key_Home);
    QCOMPARE(model->selectedItems(), QList<TavroMusicTrackPtr>{shown[0]});
    // Ctrl+Down moves the current row without changing the selection.
    ui.pressKey(Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(model->selectedItems(), QList<TavroMusicTrackPtr>{shown[0]});
    // Space toggles the current row (now shown[1]) into the selection.
    ui.pressKey(Qt::Key_Space);
    QCOMPARE(model->selectedItems(), (QList<TavroMusicTrackPtr>{shown[0], shown[1]}));
    // End selects only the last row, and the list's currentIndex follows to row 2.
    ui.pressKey(Qt::Key_End);
    QCOMPARE(model->selectedItems(), QList<TavroMusicTrackPtr>{shown[2]});
    QCOMPARE(tracks->property("contentItem").value<QObject*>()->property("currentIndex").toInt(), 2);
    QVERIFY(ui.click("tavro_music_cancel_btn"));
}

void TestMusicLibrary::sheetShowsError()
{
    // A path that is never created, so loading must fail.
    const QString gone = m_dir.filePath("no such folder");
    TavroMusicLibrary model(gone);
    TestSupport::QmlHarness ui;
    // presented is true from the start; the first presentation is what makes the sheet call
    // load().
    QVERIFY(ui.load("TavroMusicLibrarySheet { library: theLibrary; presented: true }",
                    {{"theLibrary", QVariant::fromValue<QObject*>(&model)}}, kitImports));
    QTRY_VERIFY(ui.find("tavro_music_sheet")->property("opened").toBool());
    // Opened on first show; the pane says so while the folder is read.
    QTRY_VERIFY(!model.errorText().isEmpty());
    QCOMPARE(model.errorText(), QStringLiteral("Music folder not found: ") + gone);
    auto* error = ui.find<QQuickItem>("tavro_music_error");
    QTRY_VERIFY(error->isVisible());
    QCOMPARE(error->property("text").toString(), QStringLiteral("Error: Music folder not found: ") + gone);
    // Once the error shows, neither the busy pane nor the track list is visible, and OK stays
    // disabled.
    QVERIFY(!ui.find<QQuickItem>("tavro_music_busy")->isVisible());
    QVERIFY(!ui.find<QQuickItem>("tavro_music_tracks")->isVisible());
    QVERIFY(!ui.find("tavro_music_ok_btn")->property("enabled").toBool());
    ui.screenshots("music-library-error", ui.find("tavro_music_sheet"));

    // While the folder is read: the busy pane, then the library.
    struct Held : TavroMusicLibrary {
        using TavroMusicLibrary::TavroMusicLibrary;
        void load() override { ++loads; }
        int loads = 0;
    } held(root());
    TestSupport::QmlHarness busyUi;
    QVERIFY(busyUi.load("TavroMusicLibrarySheet { library: theLibrary; presented: true }",
                        {{"theLibrary", QVariant::fromValue<QObject*>(&held)}}, kitImports));
    QTRY_VERIFY(busyUi.find("tavro_music_sheet")->property("opened").toBool());
    QCOMPARE(held.loads, 1); // the first presentation opens the library
    auto* busy = busyUi.find<QQuickItem>("tavro_music_busy");
    QVERIFY(busy->isVisible());
    busyUi.screenshots("music-library-busy", busyUi.find("tavro_music_sheet"));
    // Calling the base load() explicitly reads the fixture, which should swap the busy pane for
    // the track list.
    held.TavroMusicLibrary::load();
    QTRY_VERIFY(held.hasLibrary());
    QVERIFY(!busy->isVisible());
    QVERIFY(busyUi.find<QQuickItem>("tavro_music_tracks")->isVisible());
}

QTEST_MAIN(TestMusicLibrary)
#include "tst_musiclibrary.moc"
