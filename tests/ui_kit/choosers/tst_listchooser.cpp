/*
 * Tests list selection in the choosers. TavroListChooserState turns clicks and key presses into a
 * selection, and TavroListClick::handleClick is also tested on its own. Songs is a TavroList<Song>
 * built from one-letter names, and each id is derived from its letter, so a selection can be
 * written as a string such as "AC". The QML tests load TavroListSheet and TavroRecentPickerSheet
 * against a Presenter, which records whether each confirmation came before the close and whether
 * the sheet was still presented when its callback ran. Other tests check OK enabling, confirmIds,
 * the placeholder for an empty list, row texts, the recent-file picker and screenshots.
 */
#include "ListSelectionCases.h"
#include "QmlHarness.h"
#include "SettingsSandbox.h"
#include "SheetPresenter.h"
#include "TavroList.h"
#include "TavroPaths.h"
#include "choosers/TavroListChooserState.h"
#include "choosers/TavroListClick.h"
#include "choosers/TavroRecentPicker.h"
#include "kept/TavroRecentFiles.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Tavro_UIKitPlugin)

using TavroJson::Json;
using TestSupport::kitImports;

namespace {

// Test element. Only id and title go through toJson and fromJson, so a round trip drops the
// subtitle, the detail and the URL. Equality compares all five fields.
struct Song {
    QUuid id;
    QString title;
    QString subtitle;
    QString detail;
    QUrl url;

    Json toJson() const
    {
        Json json;
        json["id"] = id;
        json["title"] = title;
        return json;
    }
    static Song fromJson(const Json& json)
    {
        return {TavroJson::field<QUuid>(json, "id"), TavroJson::field<QString>(json, "title"), {}, {}, {}};
    }
    friend bool operator==(const Song&, const Song&) = default;
};

// Puts the letter's code in hex as the last two digits of the UUID, so 'A' (0x41) ends in "41".
// The same letter always gives the same id, so song() and ids() agree.
QUuid idOf(QChar name)
{
    return QUuid::fromString(
        QStringLiteral("00000000-0000-0000-0000-0000000000%1").arg(name.unicode(), 2, 16));
}

Song song(QChar name, const QString& subtitle = {})
{
    return {idOf(name), QStringLiteral("Song ") + name, subtitle, QStringLiteral("3:0") + name,
            QUrl(QStringLiteral("file:///music/") + name + QStringLiteral(".mp3"))};
}

class Songs : public TavroList<Song> {
public:
    // Appends all songs in one call. An empty name string gives an empty list.
    explicit Songs(const QString& names = QStringLiteral("ABCD"))
    {
        QList<Song> all;
        for (QChar name : names)
            all.append(song(name));
        append(all);
    }
    // Counts the toggles a click reaches through the list's overridable interface.
    void toggleSelection(const Song& element) override
    {
        ++toggles;
        TavroList<Song>::toggleSelection(element);
    }
    int toggles = 0;
};

// A set, so selections compare regardless of order. idsOf and uuids below keep list order for
// comparisons where order counts.
QSet<QUuid> ids(const QString& names)
{
    QSet<QUuid> result;
    for (QChar name : names)
        result.insert(idOf(name));
    return result;
}

QList<QUuid> idsOf(const QList<Song>& songs)
{
    QList<QUuid> result;
    for (const Song& s : songs)
        result.append(s.id);
    return result;
}

QList<QUuid> uuids(const QVariantList& list)
{
    QList<QUuid> result;
    for (const QVariant& id : list)
        result.append(id.toUuid());
    return result;
}

} // namespace

// Stands for the view that presents a chooser and notes what its callback saw.
class Presenter : public TestSupport::SheetPresenter {
    Q_OBJECT
public:
    QList<QVariantList> confirmed;

    // Records the values handed back, the presented flag at the moment of the callback, and a
    // "confirm" event in the same log as the close.
    Q_INVOKABLE void confirm(const QVariant& values)
    {
        confirmed.append(values.toList());
        presentedInCallback.append(isPresented);
        events << QStringLiteral("confirm");
    }
};

class TestListChooser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void selectionRule_data();
    void selectionRule();
    void handleClick_data();
    void handleClick();
    void multipleSelectionClicks();
    void singleSelectionClicks();
    void staleSelectionEnablesOk();
    void emptyListShowsPlaceholder();
    void sheetConfirmsBeforeClosing();
    void rowTexts();
    void recentPickerHandsBackFiles();
    void recentPickerFollowsTheList();
    void recentPickerFitsTheSmallestWindow();
    void screenshots();
};

void TestListChooser::selectionRule_data()
{
    // Rows come from the shared selection cases for range mode: multiple, steps, selected and
    // current.
    TestSupport::listSelectionCases(TavroListSelection::Mode::ranges);
}

void TestListChooser::selectionRule()
{
    QFETCH(bool, multiple);
    QFETCH(QStringList, steps);
    QFETCH(QString, selected);
    QFETCH(int, current);
    Songs list(QStringLiteral("ABCDE"));
    TavroListChooserState chooser;
    chooser.setList(&list);
    chooser.setAllowMultipleSelection(multiple);
    // Replays the steps as chooser clicks or key presses, and returns the row the keyboard stood
    // on at the end.
    const int stoodOn = TestSupport::runListSteps(
        steps, [&](int row, Qt::KeyboardModifiers modifiers) { chooser.click(list.itemId(row), modifiers); },
        [&](int key, Qt::KeyboardModifiers modifiers, int row) {
            return chooser.keyPressed(key, modifiers, row);
        });
    QList<int> rows;
    // Maps the selected ids back to row numbers, so listRows can write them in the cases'
    // notation.
    for (const QUuid& id : list.selection())
        rows.append(int(*list.firstIndex(id)));
    QCOMPARE(TestSupport::listRows(rows), selected);
    QCOMPARE(stoodOn, current);
    // The view's own selection must show the same rows as the list.
    QCOMPARE(TestSupport::listRows([&] {
                 QList<int> shown;
                 for (const QVariant& id : chooser.viewSelection())
                     shown.append(int(*list.firstIndex(id.toUuid())));
                 return shown;
             }()),
             selected);
}

void TestListChooser::handleClick_data()
{
    // Columns: the selection before, the letter clicked, the modifiers as an int, the selection
    // after, and the number of toggles expected.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QChar>("clicked");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("toggles");
    const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    QTest::newRow("ctrl deselects") << "A" << QChar('A') << ctrl << "" << 1;
    // handleClick keeps no anchor, so Shift only adds the clicked row.
    QTest::newRow("shift adds, no range") << "A" << QChar('C') << shift << "AC" << 1;
    // Ctrl and Shift together toggle once, not once per key.
    QTest::newRow("ctrl+shift toggles once") << "A" << QChar('B') << (ctrl | shift) << "AB" << 1;
    QTest::newRow("ctrl+shift deselects once") << "AB" << QChar('A') << (ctrl | shift) << "B" << 1;
    // A plain click replaces the selection without toggling.
    QTest::newRow("plain selects only it") << "ABC" << QChar('B') << 0 << "B" << 0;
    QTest::newRow("plain on the only selected") << "B" << QChar('B') << 0 << "B" << 0;
    // Z is not in the list. With Ctrl, the id path changes nothing. A plain click clears the
    // selection, since only listed ids are kept.
    QTest::newRow("unlisted with ctrl") << "" << QChar('Z') << ctrl << "" << 0;
    QTest::newRow("unlisted plain") << "A" << QChar('Z') << 0 << "" << 0;
}

void TestListChooser::handleClick()
{
    QFETCH(QString, before);
    QFETCH(QChar, clicked);
    QFETCH(int, modifiers);
    QFETCH(QString, after);
    QFETCH(int, toggles);
    // QTest columns hold an int, so the int is converted back to the flag type here.
    const auto keys = Qt::KeyboardModifiers(modifiers);

    // By id.
    Songs byId;
    byId.setSelection(ids(before));
    TavroListClick::handleClick(byId, idOf(clicked), keys);
    QCOMPARE(byId.selection(), ids(after));
    QCOMPARE(byId.toggles, toggles);

    // By element (an unlisted element is selected alone by a plain click, as
    // setSelection admits only listed ids).
    Songs byElement;
    byElement.setSelection(ids(before));
    TavroListClick::handleClick(byElement, song(clicked), keys);
    QCOMPARE(byElement.selection(), ids(after));
    // On the element path, any modifier counts one toggle, even for unlisted Z. The id path
    // counted none.
    QCOMPARE(byElement.toggles, modifiers ? 1 : 0);
}

void TestListChooser::multipleSelectionClicks()
{
    Songs list;
    TavroListChooserState chooser;
    chooser.setList(&list);
    chooser.setAllowMultipleSelection(true);
    QSignalSpy ok(&chooser, &TavroListChooserState::okEnabledChanged);
    // OK starts disabled while nothing is selected.
    QVERIFY(!chooser.okEnabled());

    chooser.click(idOf('A'), Qt::NoModifier);
    chooser.click(idOf('C'), Qt::ControlModifier);
    QCOMPARE(list.selection(), ids("AC"));
    QVERIFY(chooser.okEnabled());
    QVERIFY(ok.count() >= 1);
    QVERIFY(chooser.isSelected(QVariant::fromValue(idOf('C'))));
    QVERIFY(!chooser.isSelected(QVariant::fromValue(idOf('B'))));
    // OK hands back the list's selectedItems order, whatever the row order.
    QCOMPARE(chooser.confirmIds(), idsOf(list.selectedItems()));

    // Shift selects the rows from the last clicked one; Ctrl+Shift adds them.
    chooser.click(idOf('B'), Qt::NoModifier);
    chooser.click(idOf('D'), Qt::ShiftModifier);
    QCOMPARE(list.selection(), ids("BCD"));
    // B was the last plain click, so a Shift click on A selects A..B. Shift clicks therefore do
    // not move the anchor. If the anchor had moved to D, the result would be ABCD.
    chooser.click(idOf('A'), Qt::ShiftModifier);
    QCOMPARE(list.selection(), ids("AB"));
    chooser.click(idOf('D'), Qt::ControlModifier);
    // Ctrl on D gives ABD. Ctrl+Shift on C then adds the rows from D to C, which gives ABCD.
    chooser.click(idOf('C'), Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(list.selection(), ids("ABCD"));

    // An unchanged selection is not written to the list again.
    QSignalSpy listSelection(&list, &TavroListObject::selectionChanged);
    chooser.click(idOf('B'), Qt::NoModifier);
    listSelection.clear();
    // The first click has already made the selection B, so this identical click must not emit
    // selectionChanged.
    chooser.click(idOf('B'), Qt::NoModifier);
    QCOMPARE(listSelection.count(), 0);

    // A new presentation shows no row selected and leaves the list alone.
    chooser.reset();
    QVERIFY(chooser.viewSelection().isEmpty());
    QCOMPARE(list.selection(), ids("B"));
}

void TestListChooser::singleSelectionClicks()
{
    Songs list;
    TavroListChooserState chooser;
    chooser.setList(&list);
    chooser.click(idOf('A'), Qt::NoModifier);
    QCOMPARE(list.selection(), ids("A"));
    // In single mode, Ctrl on another row replaces the selection.
    chooser.click(idOf('B'), Qt::ControlModifier); // Ctrl on another row just selects it
    QCOMPARE(list.selection(), ids("B"));
    QCOMPARE(chooser.confirmIds(), QList<QUuid>{idOf('B')});
    // Ctrl on the selected row clears it, which disables OK and empties confirmIds.
    chooser.click(idOf('B'), Qt::ControlModifier);
    QVERIFY(list.selection().isEmpty());
    QVERIFY(!chooser.okEnabled());
    QVERIFY(chooser.confirmIds().isEmpty());

    // The chosen element leaves the list: OK hands back nothing.
    chooser.click(idOf('C'), Qt::NoModifier);
    list.remove(idOf('C'));
    // confirmIds drops ids the list no longer holds.
    QVERIFY(chooser.confirmIds().isEmpty());
}

void TestListChooser::staleSelectionEnablesOk()
{
    Songs list;
    list.setSelection(ids("BD"));
    // Removing an element does not prune the selection, so the selection still holds the ids of B
    // and of the removed D.
    list.remove(idOf('D')); // its id stays in the selection

    TavroListChooserState single;
    single.setList(&list);
    // okEnabled follows the selection as stored. The view selection and confirmIds come out empty
    // for this selection in single mode.
    QVERIFY(single.okEnabled());
    QVERIFY(single.viewSelection().isEmpty());
    QVERIFY(single.confirmIds().isEmpty());

    TavroListChooserState multiple;
    // The mode is set here before the list, the reverse of the other tests, and the result is the
    // same.
    multiple.setAllowMultipleSelection(true);
    multiple.setList(&list);
    QVERIFY(multiple.okEnabled());
    // In multiple mode only the listed B is handed back.
    QCOMPARE(multiple.confirmIds(), QList<QUuid>{idOf('B')});
}

void TestListChooser::emptyListShowsPlaceholder()
{
    // An empty name string gives a list with no elements.
    Songs list(QString{});
    Presenter presenter;
    presenter.isPresented = true;
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load("TavroListSheet { list: theList; presented: presenter.isPresented }",
                    {{"theList", QVariant::fromValue<QObject*>(&list)},
                     {"presenter", QVariant::fromValue<QObject*>(&presenter)}},
                    kitImports));
    QTRY_VERIFY(ui.find("tavro_list_sheet")->property("opened").toBool());
    auto* placeholder = ui.find<QQuickItem>("tavro_list_placeholder");
    QVERIFY(placeholder->isVisible());
    QCOMPARE(ui.text("tavro_list_placeholder"), QStringLiteral("No items."));
    // The placeholder fills the 640 by 440 area, and the list view is hidden.
    QCOMPARE(placeholder->size(), QSizeF(640, 440));
    QVERIFY(!ui.find<QQuickItem>("tavro_list_view")->isVisible());
    QVERIFY(ui.find<QQuickItem>("tavro_list_cancel_btn")->isVisible());
    // Cancel stays visible, but OK is disabled because nothing can be selected.
    QVERIFY(!ui.find("tavro_list_ok_btn")->property("enabled").toBool());

    // Appending to the live list swaps the placeholder for the list view.
    list.append(song('A'));
    QTRY_VERIFY(ui.find<QQuickItem>("tavro_list_view")->isVisible());
    QVERIFY(!placeholder->isVisible());
}

void TestListChooser::sheetConfirmsBeforeClosing()
{
    Songs list;
    Presenter presenter;
    TestSupport::QmlHarness ui;
    // The sheet reports its choice through onConfirmed and asks the presenter to close through
    // onCloseRequested.
    QVERIFY(ui.load(R"(
        TavroListSheet {
            list: theList
            allowMultipleSelection: true
            presented: presenter.isPresented
            onConfirmed: ids => presenter.confirm(ids)
            onCloseRequested: presenter.close()
        })",
                    {{"theList", QVariant::fromValue<QObject*>(&list)},
                     {"presenter", QVariant::fromValue<QObject*>(&presenter)}},
                    kitImports));
    QObject* sheet = ui.find("tavro_list_sheet");

    // Cancel: an empty array while the flag is still set, then the close.
    presenter.present();
    QTRY_VERIFY(sheet->property("opened").toBool());
    QVERIFY(ui.click("tavro_list_cancel_btn"));
    // Cancel still calls confirmed, with an empty array and while isPresented is true, and the
    // close follows it.
    QCOMPARE(presenter.events, (QStringList{"confirm", "close"}));
    QCOMPARE(presenter.confirmed.value(0), QVariantList());
    QCOMPARE(presenter.presentedInCallback.value(0), true);
    QTRY_VERIFY(!sheet->property("visible").toBool());

    // OK after a click and a Ctrl-click on the rows.
    presenter.present();
    QTRY_VERIFY(sheet->property("opened").toBool());
    // Waits until all four delegates exist, so that the row indices below are valid.
    QTRY_COMPARE(ui.findAll("tavro_item_row").size(), 4);
    const QList<QObject*> rows = ui.findAll("tavro_item_row");
    QVERIFY(ui.click(rows[0]));
    QVERIFY(ui.click(rows[2], Qt::ControlModifier));
    QCOMPARE(list.selection(), ids("AC"));
    QTRY_VERIFY(rows[2]->property("selected").toBool());
    QVERIFY(!rows[1]->property("selected").toBool());
    QVERIFY(ui.click("tavro_list_ok_btn"));
    QCOMPARE(presenter.events, (QStringList{"confirm", "close", "confirm", "close"}));
    // The ids are handed back in the order of selectedItems.
    QCOMPARE(uuids(presenter.confirmed.value(1)), idsOf(list.selectedItems()));
    QCOMPARE(presenter.presentedInCallback.value(1), true);

    // The next presentation starts with no row selected; OK is enabled by the
    // selection the list kept.
    presenter.present();
    QTRY_VERIFY(sheet->property("opened").toBool());
    // The new presentation has no row selected in the view. OK is still enabled, because the list
    // kept its selection.
    QTRY_VERIFY(!ui.findAll("tavro_item_row").value(0)->property("selected").toBool());
    QVERIFY(ui.find("tavro_list_ok_btn")->property("enabled").toBool());

    // The keyboard: arrows move and select, Shift extends, Space toggles.
    ui.pressKey(Qt::Key_Down);
    // With no current row, Down selects A.
    QCOMPARE(list.selection(), ids("A"));
    ui.pressKey(Qt::Key_Down, Qt::ShiftModifier);
    ui.pressKey(Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(list.selection(), ids("ABC"));
    ui.pressKey(Qt::Key_Space);
    // Two Shift+Down presses extend the selection to ABC. Space then toggles the current row, C,
    // off, which leaves AB.
    QCOMPARE(list.selection(), ids("AB"));
    // Ctrl only moves; End and Home reach the ends.
    ui.pressKey(Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(list.selection(), ids("AB"));
    // Ctrl+Down moves the current row to 3, D, without selecting it.
    QCOMPARE(ui.find("tavro_list_view")->property("currentIndex").toInt(), 3);
    ui.pressKey(Qt::Key_End, Qt::ShiftModifier);
    // The range runs from C to the last row, D. The anchor stays on C after the Ctrl move.
    QCOMPARE(list.selection(), ids("CD")); // from the anchor, the row Space toggled
    ui.pressKey(Qt::Key_Home);
    QCOMPARE(list.selection(), ids("A"));
}

void TestListChooser::rowTexts()
{
    Songs list(QString{});
    list.append(song('A'));
    list.append(song('B', QStringLiteral("Live")));
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load("TavroListSheet { list: theList; presented: true }",
                    {{"theList", QVariant::fromValue<QObject*>(&list)}}, kitImports));
    QTRY_COMPARE(ui.findAll("tavro_item_row").size(), 2);
    const QList<QObject*> subtitles = ui.findAll("tavro_item_subtitle");
    const QList<QObject*> details = ui.findAll("tavro_item_detail");
    QCOMPARE(ui.findAll("tavro_item_title").value(0)->property("text").toString(), QStringLiteral("Song A"));
    // A song with an empty subtitle hides its subtitle label. "Live" is shown.
    QVERIFY(!qobject_cast<QQuickItem*>(subtitles.value(0))->isVisible());
    QVERIFY(qobject_cast<QQuickItem*>(subtitles.value(1))->isVisible());
    QCOMPARE(subtitles.value(1)->property("text").toString(), QStringLiteral("Live"));
    QCOMPARE(details.value(1)->property("text").toString(), QStringLiteral("3:0B"));
}

void TestListChooser::recentPickerHandsBackFiles()
{
    TestSupport::SettingsSandbox sandbox;
    QVERIFY(sandbox.isValid());
    // The recent list is built on the sandbox's defaults, so the test does not touch real
    // settings.
    TavroRecentFiles recent(200, QStringLiteral("Tavro_Gain_Recent"), sandbox.defaults());
    QList<QUrl> files;
    for (const QString name : {"one.mp3", "two.flac", "three.wav"}) {
        // Creates an empty file for each name before its URL is added.
        QFile file(sandbox.path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        files.append(TavroPaths::fileUrl(sandbox.path(name)));
    }
    for (const QUrl& url : files)
        recent.add(url);

    Presenter presenter;
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load(R"(
        TavroRecentPickerSheet {
            recentFiles: theRecent
            allowMultipleSelection: true
            presented: presenter.isPresented
            onUrlsConfirmed: urls => presenter.confirm(urls)
            onCloseRequested: presenter.close()
        })",
                    {{"theRecent", QVariant::fromValue<QObject*>(&recent)},
                     {"presenter", QVariant::fromValue<QObject*>(&presenter)}},
                    kitImports));
    QObject* sheet = ui.find("tavro_recent_sheet");
    presenter.present();
    QTRY_VERIFY(sheet->property("opened").toBool());
    QTRY_COMPARE(ui.findAll("tavro_item_row").size(), 3);
    // three.wav was added last and is listed first.
    QCOMPARE(ui.findAll("tavro_item_title").value(0)->property("text").toString(),
             QStringLiteral("three.wav"));
    QVERIFY(
        ui.findAll("tavro_item_detail").value(0)->property("text").toString().startsWith("Last accessed "));

    // Cancel: nothing, before the close.
    QVERIFY(ui.click("tavro_list_cancel_btn"));
    QCOMPARE(presenter.events, (QStringList{"confirm", "close"}));
    QVERIFY(presenter.confirmed.value(0).isEmpty());
    QVERIFY(presenter.presentedInCallback.value(0));

    presenter.present();
    QTRY_VERIFY(sheet->property("opened").toBool());
    const QList<QObject*> rows = ui.findAll("tavro_item_row");
    // Clicking rows 0 and 2 selects two of the three files.
    QVERIFY(ui.click(rows.value(0)));
    QVERIFY(ui.click(rows.value(2), Qt::ControlModifier));
    QVERIFY(ui.click("tavro_list_ok_btn"));
    QCOMPARE(presenter.events.size(), 4);
    QVERIFY(presenter.presentedInCallback.value(1));

    // The files in the order of the list's selectedItems, access started.
    QList<QUrl> expected;
    // Each selected entry's bookmark must be accessing once OK hands the URLs back.
    for (const TavroRecentItem& entry : recent.list().selectedItems()) {
        expected.append(entry.url());
        QVERIFY(entry.bookmark->isAccessing());
    }
    QCOMPARE(expected.size(), 2);
    QList<QUrl> handed;
    for (const QVariant& url : presenter.confirmed.value(1))
        handed.append(url.toUrl());
    QCOMPARE(handed, expected);

    // The same mapping for C++ callers; unlisted ids are skipped.
    QList<QUuid> chosen = {recent.list().itemId(2), QUuid::createUuid(), recent.list().itemId(0)};
    QCOMPARE(TavroRecentPicker::urlsFor(recent.list(), chosen), (QList<QUrl>{files[0], files[2]}));
}

void TestListChooser::recentPickerFollowsTheList()
{
    TestSupport::SettingsSandbox sandbox;
    TavroRecentFiles recent(200, QStringLiteral("Tavro_Gain_Recent"), sandbox.defaults());
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load("TavroRecentPickerSheet { recentFiles: theRecent; presented: true }",
                    {{"theRecent", QVariant::fromValue<QObject*>(&recent)}}, kitImports));
    QTRY_VERIFY(ui.find("tavro_recent_sheet")->property("opened").toBool());
    // An empty recent list shows the placeholder.
    QVERIFY(ui.find<QQuickItem>("tavro_list_placeholder")->isVisible());

    QFile file(sandbox.path("new.mp3"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Adding a file while the sheet is open shows the new row live.
    recent.add(TavroPaths::fileUrl(file.fileName()));
    QTRY_COMPARE(ui.findAll("tavro_item_row").size(), 1);
    QCOMPARE(ui.text("tavro_item_title"), QStringLiteral("new.mp3"));
    QVERIFY(!ui.find<QQuickItem>("tavro_list_placeholder")->isVisible());
}

void TestListChooser::recentPickerFitsTheSmallestWindow()
{
    TestSupport::SettingsSandbox sandbox;
    TavroRecentFiles recent(200, QStringLiteral("Tavro_Gain_Recent"), sandbox.defaults());
    // An original and its normalised copy in a subfolder share a title.
    QVERIFY(QDir(sandbox.folder()).mkpath("normalised"));
    // The two files share the title song.mp3, so only their folders tell them apart.
    for (const QString name : {"song.mp3", "normalised/song.mp3"}) {
        QFile file(sandbox.path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        recent.add(TavroPaths::fileUrl(sandbox.path(name)));
    }
    Presenter presenter;
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load(R"(
        Button { objectName: "opener"; text: "Recent"; focus: true }
        TavroRecentPickerSheet {
            recentFiles: theRecent
            presented: presenter.isPresented
            onUrlsConfirmed: urls => presenter.confirm(urls)
            onCloseRequested: presenter.close()
        })",
                    {{"theRecent", QVariant::fromValue<QObject*>(&recent)},
                     {"presenter", QVariant::fromValue<QObject*>(&presenter)}},
                    kitImports));
    // Sets the smallest window size this test targets. The window is activated so that focus can
    // be checked.
    ui.window()->resize(1000, 480);
    ui.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(ui.window()));
    auto* opener = ui.find<QQuickItem>("opener");
    // The opener holds focus before the sheet opens, so that its return can be checked after
    // Escape.
    opener->forceActiveFocus();
    presenter.present();
    QObject* sheet = ui.find("tavro_recent_sheet");
    QTRY_VERIFY(sheet->property("opened").toBool());
    ui.settle();
    for (const QString name : {"tavro_list_ok_btn", "tavro_list_cancel_btn"}) {
        auto* button = ui.find<QQuickItem>(name);
        // Maps each button into scene coordinates, and requires it to lie wholly inside the 1000
        // by 480 window.
        const QRectF inWindow = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        QVERIFY2(QRectF(0, 0, 1000, 480).contains(inWindow), qPrintable(name));
    }
    ui.screenshot("recent-picker-1000x480", sheet);

    // Each row tells its folder.
    QTRY_COMPARE(ui.findAll("tavro_item_row").size(), 2);
    QStringList tips;
    for (QObject* row : ui.findAll("tavro_item_row"))
        tips << TavroListChooserState::folderText(row->property("url").toUrl());
    // Sorted, because the rows' order is not part of this check.
    tips.sort();
    QCOMPARE(tips, (QStringList{QDir::toNativeSeparators(sandbox.folder()),
                                QDir::toNativeSeparators(sandbox.path("normalised"))}));

    // Escape is Cancel and gives the focus back; Return is OK.
    ui.pressKey(Qt::Key_Escape);
    QCOMPARE(presenter.events, (QStringList{"confirm", "close"}));
    QTRY_VERIFY(!sheet->property("visible").toBool());
    // Focus must return to the opener once the sheet hides.
    QTRY_VERIFY(opener->hasActiveFocus());
    presenter.present();
    QTRY_VERIFY(sheet->property("opened").toBool());
    ui.pressKey(Qt::Key_Down);
    // Down selects the first row, and Return confirms it, handing back one URL.
    ui.pressKey(Qt::Key_Return);
    QCOMPARE(presenter.events.size(), 4);
    QCOMPARE(presenter.confirmed.value(1).size(), 1);
}

void TestListChooser::screenshots()
{
    if (TestSupport::QmlHarness::screenshotFolder().isEmpty())
        QSKIP("TAVRO_SCREENSHOTS names no folder");
    Songs list(QString{});
    const QStringList titles = {
        "Morning Raga (Live at the Old Town Hall, 1987, remastered with the original tapes).flac",
        "02 Intro.mp3", "Sonata No. 14 - I. Adagio sostenuto.wav", "Field recording, rain on a tin roof.ogg"};
    for (int i = 0; i < titles.size(); ++i) {
        // Only the third song gets a subtitle, "Piano". The titles are overwritten by the long
        // names above.
        Song s = song(QChar('A' + i), i == 2 ? QStringLiteral("Piano") : QString());
        s.title = titles[i];
        s.detail = QStringLiteral("Last accessed 03/05/24, 14:0") + QString::number(i);
        list.append(s);
    }
    Songs empty(QString{});
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load(R"(
        TavroStyle.value: TavroStyleDefaults.application
        TavroListSheet { objectName: "filled"; list: theList; allowMultipleSelection: true; presented: true }
    )",
                    {{"theList", QVariant::fromValue<QObject*>(&list)}}, kitImports));
    QObject* sheet = ui.find("filled");
    QTRY_VERIFY(sheet->property("opened").toBool());
    QTRY_COMPARE(ui.findAll("tavro_item_row").size(), 4);
    const QList<QObject*> rows = ui.findAll("tavro_item_row");
    // Selects rows 0 and 2, so the shots show a multiple selection.
    ui.click(rows[0]);
    ui.click(rows[2], Qt::ControlModifier);
    ui.pressKey(Qt::Key_Tab); // keyboard focus into the list
    ui.pressKey(Qt::Key_Tab);
    ui.pressKey(Qt::Key_Tab);
    QCOMPARE(ui.screenshots("list-chooser", sheet).size(), 3);

    // A second harness shows the empty sheet in its own window.
    TestSupport::QmlHarness emptyUi;
    QVERIFY(emptyUi.load(R"(
        TavroStyle.value: TavroStyleDefaults.application
        TavroListSheet { objectName: "empty"; list: theList; presented: true }
    )",
                         {{"theList", QVariant::fromValue<QObject*>(&empty)}}, kitImports));
    QTRY_VERIFY(emptyUi.find("empty")->property("opened").toBool());
    QCOMPARE(emptyUi.screenshots("list-chooser-empty", emptyUi.find("empty")).size(), 3);

    TestSupport::SettingsSandbox sandbox;
    TavroRecentFiles recent(200, QStringLiteral("Tavro_Gain_Recent"), sandbox.defaults());
    for (const QString name : {"Concert for two pianos.flac", "voice memo 12.m4a", "Interview.wav"}) {
        QFile file(sandbox.path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        recent.add(TavroPaths::fileUrl(file.fileName()));
    }
    TestSupport::QmlHarness recentUi;
    QVERIFY(recentUi.load(R"(
        TavroStyle.value: TavroStyleDefaults.application
        TavroRecentPickerSheet { recentFiles: theRecent; allowMultipleSelection: true; presented: true }
    )",
                          {{"theRecent", QVariant::fromValue<QObject*>(&recent)}}, kitImports));
    QObject* recentSheet = recentUi.find("tavro_recent_sheet");
    QTRY_VERIFY(recentSheet->property("opened").toBool());
    // Down selects the first recent file before the capture.
    recentUi.pressKey(Qt::Key_Down);
    QCOMPARE(recentUi.screenshots("recent-picker", recentSheet).size(), 3);
}

// Provides main for this Q_OBJECT test class. Its moc output follows.
QTEST_MAIN(TestListChooser)
#include "tst_listchooser.moc"
