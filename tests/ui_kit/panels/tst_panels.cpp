/*
 * Tests TavroPanelService, which turns selectFolder, selectFile, selectFiles and selectSaveFile
 * calls into TavroPanelRequest objects given one at a time to a host. They also test the two hosts
 * that answer these requests: TavroPanelDialogs, which uses a QFileDialog, and the QML
 * TavroPanelHost. Most tests plug in TestSupport::FakePanels, whose answer callback accepts or
 * rejects each request and whose asked list records the settings of each request; the test then
 * awaits the QCoro task for its result. Save requests can raise a ConfirmReplace request before
 * they finish, and the service remembers the last folder for each place name. FakeAccess lets the
 * choosers tests refuse access whatever the file system says.
 */
#include "KitFakes.h"
#include "QmlHarness.h"
#include "TestAwait.h"
#include "TestSupport.h"
#include "library/TavroLocalMusicLibrary.h"
#include "panels/TavroPanelDialogs.h"
#include "panels/TavroPanelService.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QQuickItem>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <functional>

// Registers the kit's QML plugin so that TavroPanelHost resolves in qmlHostAsksBeforeReplacing.
Q_IMPORT_QML_PLUGIN(Tavro_UIKitPlugin)

namespace {

// Grants or refuses access whatever the file system says.
class FakeAccess : public TavroBookmarkPlatform {
public:
    // The answer every startAccessing call gives, so a row can make an existing item count as
    // unreadable.
    bool grant = true;
    // Bookmark data is neither made nor resolved here; only startAccessing carries a result that
    // the tests vary.
    QByteArray createBookmarkData(const QUrl&) override { return {}; }
    Resolved resolveBookmarkData(const QByteArray&, bool) override { return {}; }
    bool startAccessing(const QUrl&) override { return grant; }
    void stopAccessing(const QUrl&) override {}
};

QUrl fileUrl(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

} // namespace

class TestPanels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void choosers_data();
    void choosers();
    void requestCarriesTheSettings_data();
    void requestCarriesTheSettings();
    void requestsWaitTheirTurn();
    void saveAsksBeforeReplacing();
    void closingCancelsOpenRequests();
    void widgetDialogs();
    void dialogClosesWithItsRequest();
    void saveAddsTheSuffix_data();
    void saveAddsTheSuffix();
    void panelsKeepTheirLastFolder();
    void userFolders_data();
    void userFolders();
    void qmlHostAsksBeforeReplacing();

private:
    // Holds "folder" and an empty "song.mp3" from initTestCase; later tests add files and folders
    // to it.
    QTemporaryDir m_dir;
};

void TestPanels::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkdir("folder"));
    QFile file(m_dir.filePath("song.mp3"));
    // Opening for writing creates the empty file, and it is closed when QFile leaves scope.
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void TestPanels::choosers_data()
{
    QTest::addColumn<bool>("folderMode");
    QTest::addColumn<QString>("chosen"); // empty: cancel
    QTest::addColumn<bool>("grant");
    QTest::addColumn<bool>("expected");
    // A choice counts only if it exists, is of the kind asked for and is granted access; a cancel,
    // a missing item, a refused item and an item of the wrong kind all give no result.
    QTest::newRow("folder: cancel") << true << "" << true << false;
    QTest::newRow("folder: readable folder") << true << "folder" << true << true;
    QTest::newRow("folder: missing") << true << "gone" << true << false;
    QTest::newRow("folder: not readable") << true << "folder" << false << false;
    QTest::newRow("folder: a file") << true << "song.mp3" << true << false;
    QTest::newRow("file: cancel") << false << "" << true << false;
    QTest::newRow("file: readable file") << false << "song.mp3" << true << true;
    QTest::newRow("file: missing") << false << "gone.mp3" << true << false;
    QTest::newRow("file: not readable") << false << "song.mp3" << false << false;
    QTest::newRow("file: a folder") << false << "folder" << true << false;
}

void TestPanels::choosers()
{
    QFETCH(bool, folderMode);
    QFETCH(QString, chosen);
    QFETCH(bool, grant);
    QFETCH(bool, expected);
    // The service shares ownership of the fake, so the grant set next is what the service's access
    // checks see.
    auto access = std::make_shared<FakeAccess>();
    access->grant = grant;
    TavroPanelService service(access);
    TestSupport::FakePanels host(service);
    // For cancel rows the path is just the directory itself, and it is never used.
    const QUrl url = fileUrl(m_dir.filePath(chosen));
    host.answer = [&](TavroPanelRequest* request) {
        if (chosen.isEmpty())
            request->reject();
        else
            request->accept({url});
    };
    // await runs the event loop until the task ends and returns its std::optional result.
    const std::optional<QUrl> result =
        TestSupport::await(folderMode ? service.selectFolder("Output Folder", "Choose")
                                      : service.selectFile("Open", "Open", QStringList{"mp3"}));
    // A rejected choice ends the call; the panel is not shown again.
    QCOMPARE(host.asked.size(), 1);
    QCOMPARE(result.has_value(), expected);
    if (expected)
        QCOMPARE(*result, url);
    // Once answered, the service holds no current request.
    QVERIFY(!service.current());
}

void TestPanels::requestCarriesTheSettings_data()
{
    QTest::addColumn<int>("kind"); // 0 folder, 1 file without types, 2 file with types, 3 file with []
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("filters");
    QTest::newRow("folder") << 0 << int(TavroPanelRequest::OpenFolder) << QStringList();
    QTest::newRow("any file") << 1 << int(TavroPanelRequest::OpenFile) << QStringList();
    // The two extensions are joined into one filter, "Files (*.mp3 *.wav)".
    QTest::newRow("mp3 and wav") << 2 << int(TavroPanelRequest::OpenFile)
                                 << QStringList{"Files (*.mp3 *.wav)"};
    // An empty extension list gives no filters, just as std::nullopt does.
    QTest::newRow("empty list: every file") << 3 << int(TavroPanelRequest::OpenFile) << QStringList();
}

void TestPanels::requestCarriesTheSettings()
{
    QFETCH(int, kind);
    QFETCH(int, mode);
    QFETCH(QStringList, filters);
    TavroPanelService service;
    TestSupport::FakePanels host(service);
    // Every request is cancelled, because only the settings it carried are checked.
    host.answer = [](TavroPanelRequest* request) { request->reject(); };
    const QString title = "Choose a Thing", prompt = "Take It";
    if (kind == 0)
        TestSupport::await(service.selectFolder(title, prompt));
    else
        TestSupport::await(service.selectFile(title, prompt,
                                              kind == 1   ? std::nullopt
                                              : kind == 2 ? std::optional(QStringList{"mp3", "wav"})
                                                          : std::optional(QStringList())));
    QCOMPARE(host.asked.size(), 1);
    QCOMPARE(int(host.asked[0].mode), mode);
    QCOMPARE(host.asked[0].title, title);
    QCOMPARE(host.asked[0].acceptLabel, prompt);
    QCOMPARE(host.asked[0].nameFilters, filters);
}

void TestPanels::requestsWaitTheirTurn()
{
    TavroPanelService service;
    QSignalSpy requested(&service, &TavroPanelService::requested);
    // The texts live outside the coroutines, as in widgetDialogs.
    const QString one_ = "One", two_ = "Two", ok = "OK";
    std::optional<QUrl> first, second;
    bool firstDone = false, secondDone = false;
    auto one = [&]() -> QCoro::Task<> {
        first = co_await service.selectFolder(one_, ok);
        firstDone = true;
    };
    auto two = [&]() -> QCoro::Task<> {
        second = co_await service.selectFolder(two_, ok);
        secondDone = true;
    };
    // Each task starts at once and runs to its first co_await, so both are waiting before the
    // checks below.
    auto a = one();
    auto b = two();
    // Only the first request has been sent; the second waits in the service until the first is
    // answered.
    QCOMPARE(requested.count(), 1);
    QCOMPARE(service.current()->title(), QStringLiteral("One"));
    // The first task resumes through the event loop, hence the QTRY below.
    service.current()->accept({fileUrl(m_dir.filePath("folder"))});
    QTRY_VERIFY(firstDone);
    // The second request is sent only after the first one ends.
    QCOMPARE(requested.count(), 2);
    QCOMPARE(service.current()->title(), QStringLiteral("Two"));
    service.current()->reject();
    QTRY_VERIFY(secondDone);
    QCOMPARE(first, std::optional(fileUrl(m_dir.filePath("folder"))));
    QVERIFY(!second);
}

void TestPanels::saveAsksBeforeReplacing()
{
    TavroPanelService service;
    TestSupport::FakePanels host(service);
    const QUrl existing = fileUrl(m_dir.filePath("song.mp3"));
    const QUrl fresh = fileUrl(m_dir.filePath("new.mp3"));
    int questions = 0;
    // Save panels always answer with the existing file. The first question about replacing is
    // refused, the second accepted.
    host.answer = [&](TavroPanelRequest* request) {
        if (request->mode() == TavroPanelRequest::SaveFile)
            request->accept({existing});
        else if (++questions == 1)
            request->reject(); // no: back to the panel
        else
            request->accept();
    };
    // The suggested name is fresh, but the host picks the existing file, so the result is that
    // file once replacing is confirmed.
    QCOMPARE(TestSupport::await(service.selectSaveFile("Export", "Export", fresh, {})),
             std::optional(existing));
    // The sequence is SaveFile, ConfirmReplace (refused), SaveFile, ConfirmReplace (accepted).
    QCOMPARE(host.asked.size(), 4);
    QCOMPARE(host.asked[0].mode, TavroPanelRequest::SaveFile);
    QCOMPARE(host.asked[0].selectedFile, fresh);
    QCOMPARE(host.asked[1].mode, TavroPanelRequest::ConfirmReplace);
    QCOMPARE(host.asked[1].title,
             QStringLiteral("\u201csong.mp3\u201d already exists. Do you want to replace it?"));
    QCOMPARE(host.asked[1].acceptLabel, QStringLiteral("Replace"));
    // The message names the folder in native separators.
    QVERIFY(host.asked[1].message.contains(QDir::toNativeSeparators(m_dir.path())));
    QCOMPARE(host.asked[2].selectedFile, existing); // the panel again, at the same name

    // A new name is taken without a question; cancel gives none.
    host.asked.clear();
    host.answer = [&](TavroPanelRequest* request) { request->accept({fresh}); };
    // A name that does not exist yet gives no ConfirmReplace, so only one request is made.
    QCOMPARE(TestSupport::await(service.selectSaveFile("Export", "Export")), std::optional(fresh));
    QCOMPARE(host.asked.size(), 1);
    host.answer = [](TavroPanelRequest* request) { request->reject(); };
    QVERIFY(!TestSupport::await(service.selectSaveFile("Export", "Export")));
}

void TestPanels::closingCancelsOpenRequests()
{
    // Made on the heap so that it can be deleted while both requests are still pending.
    auto* service = new TavroPanelService;
    const QString one_ = "One", two_ = "Two", ok = "OK";
    // Seeded with non-empty values, so the checks below show that the results were overwritten by
    // empty ones.
    std::optional<QUrl> folder = QUrl("file:///x");
    QList<QUrl> files = {QUrl("file:///y")};
    int done = 0;
    auto one = [&]() -> QCoro::Task<> {
        folder = co_await service->selectFolder(one_, ok);
        ++done;
    };
    auto two = [&]() -> QCoro::Task<> {
        files = co_await service->selectFiles(two_, ok);
        ++done;
    };
    auto a = one();
    auto b = two();
    QCOMPARE(done, 0);
    // Deleting the service ends both the current request and the queued one, each with an empty
    // result.
    delete service;
    // The tasks resume through the event loop, so the count is awaited.
    QTRY_COMPARE(done, 2);
    QVERIFY(!folder);
    QVERIFY(files.isEmpty());
}

void TestPanels::widgetDialogs()
{
    QVERIFY(QDir(m_dir.path()).mkpath("other"));
    QVERIFY(QDir(m_dir.path()).mkpath("empty"));
    for (const char* name : {"one.mp3", "two.mp3"}) {
        QFile file(m_dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    TavroPanelService service;
    // Shows a QFileDialog for each request the service sends.
    TavroPanelDialogs dialogs(&service);
    // Coroutine bodies take their texts from outside (GCC 12 cannot place
    // string literals in a coroutine frame).
    const QString addTitle = "Add Files", add = "Add", place = "add", exportTitle = "Export Log";
    const QStringList filters{"Audio files (*.mp3)"};

    // Several files at once, in the folder the caller names first.
    QList<QUrl> files;
    bool done = false;
    auto pick = [&]() -> QCoro::Task<> {
        // The arguments are title, accept label, name filters, place name and the folder to start
        // in.
        files = co_await service.selectFiles(addTitle, add, filters, place, fileUrl(m_dir.path()));
        done = true;
    };
    auto picking = pick();
    QFileDialog* dialog = dialogs.dialog();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Add Files"));
    QCOMPARE(dialog->labelText(QFileDialog::Accept), QStringLiteral("Add"));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    QCOMPARE(dialog->nameFilters(), filters);
    // Canonical paths are compared so that a temporary directory reached through a symbolic link
    // still matches.
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(m_dir.path()).canonicalPath());
    // Quoted names separated by spaces select several files at once.
    dialog->selectFile("\"one.mp3\" \"two.mp3\"");
    QTRY_COMPARE(dialog->selectedFiles().size(), 2);
    // accept is invoked as a slot through the meta-object, as the button would.
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_VERIFY(done);
    QCOMPARE(files.size(), 2);
    QCOMPARE(files[0].fileName() + files[1].fileName(), QStringLiteral("one.mp3two.mp3"));

    // A name typed beside shown files is handed on even when the filter hides
    // it, so that the caller can say why it is not taken.
    QVERIFY(TestSupport::writeFile(m_dir.filePath("list.m3u"), "one.mp3\n"));
    done = false;
    auto pickAgain = pick();
    dialog = dialogs.dialog();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    // Typed once the folder is listed: the dialog selects the names it shows, and
    // would answer with those alone.
    const auto* model = dialog->findChild<QFileSystemModel*>();
    QVERIFY(model);
    // Waits until the dialog's file system model has listed the folder, because names typed
    // earlier would not be matched against the files shown.
    QTRY_VERIFY(model->rowCount(model->index(m_dir.path())) >= 3);
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(edit);
    // The hidden list.m3u, the shown two.mp3 and a gone.mp3 that does not exist.
    edit->setText("\"list.m3u\" \"two.mp3\" \"gone.mp3\"");
    // The dialog's own selection keeps only the name it shows.
    QTRY_COMPARE(dialog->selectedFiles(), QStringList{m_dir.filePath("two.mp3")});
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_VERIFY(done);
    // The result has the shown file first, then the hidden name typed beside it; gone.mp3, which
    // does not exist, is not included.
    QCOMPARE(files, (QList<QUrl>{fileUrl(m_dir.filePath("two.mp3")), fileUrl(m_dir.filePath("list.m3u"))}));

    // The save panel says Save and writes to the folder it shows when closed.
    std::optional<QUrl> saved;
    done = false;
    const QUrl suggested = fileUrl(m_dir.filePath("app_log.txt"));
    auto save = [&]() -> QCoro::Task<> {
        // An empty accept label leaves the dialog's own "&Save" text.
        saved = co_await service.selectSaveFile(exportTitle, QString(), suggested, {}, place);
        done = true;
    };
    auto saving = save();
    dialog = dialogs.dialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->labelText(QFileDialog::Accept), QStringLiteral("&Save"));
    QTRY_VERIFY(dialog->isVisible());
    // The user moves to another folder before typing, so the result and the remembered folder must
    // follow that folder, not the suggested one.
    dialog->setDirectory(m_dir.filePath("other"));
    dialog->selectFile("typed.txt");
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_VERIFY(done);
    QCOMPARE(saved, std::optional(fileUrl(m_dir.filePath("other/typed.txt"))));
    // The place "add" now remembers the folder the save dialog showed when it closed.
    QCOMPARE(service.lastFolder(place), fileUrl(m_dir.filePath("other")));

    // The folder panel chooses the folder it shows, even an empty one, and can make new ones.
    std::optional<QUrl> folder;
    done = false;
    const QString folderTitle = "Output Folder", choose = "Choose";
    auto chooseFolder = [&]() -> QCoro::Task<> {
        folder = co_await service.selectFolder(folderTitle, choose);
        done = true;
    };
    auto choosing = chooseFolder();
    dialog = dialogs.dialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
    // Not read-only, so the user can make new folders in the dialog.
    QVERIFY(!dialog->testOption(QFileDialog::ReadOnly));
    // Without a folder of its own it opens where the last panel was.
    QCOMPARE(dialog->directoryUrl(), fileUrl(m_dir.filePath("other")));
    QTRY_VERIFY(dialog->isVisible());
    // Showing a folder, even an empty one, is enough to choose it; no entry is selected.
    dialog->setDirectory(m_dir.filePath("empty"));
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_VERIFY(done);
    QCOMPARE(folder, std::optional(fileUrl(m_dir.filePath("empty"))));
}

void TestPanels::dialogClosesWithItsRequest()
{
    TavroPanelService service;
    TavroPanelDialogs dialogs(&service);
    const QString title = "Open", prompt = "Open";
    // The outer optional shows that the task has finished; the inner one holds its result.
    std::optional<std::optional<QUrl>> file;
    auto pick = [&]() -> QCoro::Task<> { file = co_await service.selectFile(title, prompt); };
    auto running = pick();
    // QPointer because the dialog may be deleted when its request ends, which the check below
    // allows for.
    const QPointer<QFileDialog> dialog = dialogs.dialog();
    QVERIFY(dialog);
    // The first panel opens at home, not where the application was started.
    QCOMPARE(dialog->directoryUrl(), QUrl::fromLocalFile(QDir::homePath()));
    QTRY_VERIFY(dialog->isVisible());
    service.current()->reject(); // answered elsewhere: the dialog goes too
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    QTRY_VERIFY(file.has_value());
    QVERIFY(!file->has_value());
}

void TestPanels::saveAddsTheSuffix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("written");
    // With no extension, the asked suffix is appended.
    QTest::newRow("no extension") << "Concert"
                                  << "tproj"
                                  << "Concert.tproj";
    QTest::newRow("already there") << "Concert.tproj"
                                   << "tproj"
                                   << "Concert.tproj";
    // The suffix is matched without regard to case, so ".TPROJ" is kept.
    QTest::newRow("other case") << "Concert.TPROJ"
                                << "tproj"
                                << "Concert.TPROJ";
    // "Mix 1.2" ends in ".2", which is not the asked suffix, so ".tproj" is still appended.
    QTest::newRow("a dot in the name") << "Mix 1.2"
                                       << "tproj"
                                       << "Mix 1.2.tproj";
    // With no suffix asked for, the name is left as typed.
    QTest::newRow("no suffix asked") << "Concert"
                                     << ""
                                     << "Concert";
}

void TestPanels::saveAddsTheSuffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, suffix);
    QFETCH(QString, written);
    TavroPanelService service;
    TestSupport::FakePanels host(service);
    // The panel is answered once; its second showing (after "no" to replacing) is cancelled.
    int shown = 0;
    host.answer = [&](TavroPanelRequest* request) {
        if (request->mode() == TavroPanelRequest::SaveFile && ++shown == 1)
            request->accept({fileUrl(m_dir.filePath(typed))});
        else
            request->reject();
    };
    const QString title = "Save";
    // The sixth argument is the default suffix; the empty ones before it leave the rest at their
    // defaults.
    QCOMPARE(TestSupport::await(service.selectSaveFile(title, title, {}, {}, {}, suffix)),
             std::optional(fileUrl(m_dir.filePath(written))));
    // The suffix is also handed to the host, in the request's defaultSuffix.
    QCOMPARE(host.asked.first().defaultSuffix, suffix);

    // The name with its extension is the one checked for replacing.
    QFile existing(m_dir.filePath("Kept.tproj"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    host.asked.clear();
    shown = 0;
    // The answer callback holds typed by reference, so this new name is what the host answers
    // next.
    typed = "Kept";
    // The question is refused and the second showing cancelled, so the call gives no result after
    // three requests.
    QVERIFY(!TestSupport::await(service.selectSaveFile(title, title, {}, {}, {}, QStringLiteral("tproj"))));
    QCOMPARE(host.asked.size(), 3);
    QCOMPARE(host.asked[1].mode, TavroPanelRequest::ConfirmReplace);
    QCOMPARE(host.asked[1].selectedFile, fileUrl(m_dir.filePath("Kept.tproj")));
    // Removed so that later tests do not find it.
    QVERIFY(QFile::remove(m_dir.filePath("Kept.tproj")));
}

void TestPanels::panelsKeepTheirLastFolder()
{
    QVERIFY(QDir(m_dir.path()).mkpath("music/album"));
    TavroPanelService service;
    TestSupport::FakePanels host(service);
    const QUrl first = fileUrl(m_dir.filePath("music"));
    const QUrl album = fileUrl(m_dir.filePath("music/album"));
    const QString add = "Add", place = "add", other = "other";
    // With nothing remembered yet, lastFolder returns the fallback it is given.
    QCOMPARE(service.lastFolder(place, first), first);

    // The host tells the folder it showed; a cancelled panel counts too.
    host.answer = [&](TavroPanelRequest* request) {
        // The shown folder is reported even though the panel is then cancelled.
        request->setShownFolder(album);
        request->reject();
    };
    TestSupport::await(service.selectFiles(add, add, {}, place, first));
    // The first panel opens in the caller's folder.
    QCOMPARE(host.asked.last().currentFolder, first);
    QCOMPARE(service.lastFolder(place, first), album);
    TestSupport::await(service.selectFiles(add, add, {}, place, first));
    // The second call passes the same folder, yet the panel opens in the remembered album folder,
    // which takes precedence.
    QCOMPARE(host.asked.last().currentFolder, album);

    // Without word from the host, the folder of the choice; each place keeps its own.
    host.answer = [&](TavroPanelRequest* request) { request->accept({fileUrl(m_dir.filePath("song.mp3"))}); };
    TestSupport::await(service.selectFiles(add, add, {}, other, first));
    QCOMPARE(service.lastFolder(other), fileUrl(m_dir.path()));
    // The "other" place did not change what "add" remembers.
    QCOMPARE(service.lastFolder(place), album);
    // No place keeps nothing.
    TestSupport::await(service.selectFiles(add, add));
    QCOMPARE(service.lastFolder(QString(), first), first);
}

void TestPanels::userFolders_data()
{
    QTest::addColumn<bool>("music");
    QTest::addColumn<bool>("exists");
    QTest::newRow("music folder") << true << true;
    QTest::newRow("no music folder") << true << false;
    QTest::newRow("documents folder") << false << true;
    QTest::newRow("no documents folder") << false << false;
}

void TestPanels::userFolders()
{
    QFETCH(bool, music);
    QFETCH(bool, exists);
    // Add starts in the folder the music library reads.
    const QString path = music ? TavroLocalMusicLibrary::defaultRoot()
                               : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QVERIFY(!path.isEmpty());
    QVERIFY(path != QDir::homePath()); // the sandbox names its own folders
    // The folder is created only if it is missing, and made records that, so the cleanup below
    // removes only what this test created.
    const bool made = exists && !QFileInfo::exists(path) && QDir().mkpath(path);
    // For the rows that want the folder missing, any existing one is deleted.
    if (!exists && QFileInfo::exists(path))
        QVERIFY(QDir(path).removeRecursively());
    const QUrl folder = music ? TavroPanelService::musicFolder() : TavroPanelService::documentsFolder();
    // A missing folder falls back to the home folder.
    QCOMPARE(folder, QUrl::fromLocalFile(exists ? path : QDir::homePath()));
    if (made)
        QDir(path).removeRecursively();
}

void TestPanels::qmlHostAsksBeforeReplacing()
{
    TavroPanelService service;
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load("TavroStyle.value: TavroStyleDefaults.application\n"
                    "Button { objectName: \"opener\"; text: \"Export\"; focus: true }\n"
                    "TavroPanelHost { service: panels }",
                    {{"panels", QVariant::fromValue<QObject*>(&service)}}, TestSupport::kitImports));
    // The window must be active and the opener focused, so that the later check can see the focus
    // handed back.
    ui.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(ui.window()));
    auto* opener = ui.find<QQuickItem>("opener");
    opener->forceActiveFocus();

    // The question before replacing a file is a sheet of the kit, with the focus.
    const QUrl existing = fileUrl(m_dir.filePath("song.mp3"));
    const QString exportText = "Export";
    std::optional<std::optional<QUrl>> saved;
    auto save = [&]() -> QCoro::Task<> { saved = co_await service.selectSaveFile(exportText, exportText); };
    auto saving = save();
    // The test answers the save panel itself through service.current(), choosing a file that
    // exists.
    QTRY_VERIFY(service.current() && service.current()->mode() == TavroPanelRequest::SaveFile);
    service.current()->accept({existing});
    QObject* sheet = ui.find("tavro_panel_replace_sheet");
    QTRY_VERIFY(sheet->property("opened").toBool());
    QCOMPARE(ui.text("tavro_panel_replace_title"),
             QStringLiteral("\u201csong.mp3\u201d already exists. Do you want to replace it?"));
    // The Cancel button holds the focus when the sheet opens.
    QTRY_VERIFY(ui.find<QQuickItem>("tavro_panel_replace_cancel_btn")->hasActiveFocus());
    // One Tab moves the focus before the screenshots.
    ui.pressKey(Qt::Key_Tab);
    ui.screenshots("panel-replace", sheet);
    // Confirming hands back the existing file as the save result.
    QVERIFY(ui.click("tavro_panel_replace_btn"));
    QTRY_VERIFY(saved.has_value());
    QCOMPARE(*saved, std::optional(existing));
    QTRY_VERIFY(!sheet->property("visible").toBool());
    QTRY_VERIFY(opener->hasActiveFocus()); // given back

    // Escape keeps the file: back to the panel, which is then cancelled.
    saved.reset();
    auto again = save();
    QTRY_VERIFY(service.current() && service.current()->mode() == TavroPanelRequest::SaveFile);
    service.current()->accept({existing});
    QTRY_VERIFY(sheet->property("opened").toBool());
    // Escape refuses replacing, so the service shows the save panel again instead of finishing.
    ui.pressKey(Qt::Key_Escape);
    QTRY_VERIFY(service.current() && service.current()->mode() == TavroPanelRequest::SaveFile);
    // Cancelling that panel ends the call with no file.
    service.current()->reject();
    QTRY_VERIFY(saved.has_value());
    QVERIFY(!saved->has_value());
}

QTEST_MAIN(TestPanels)
#include "tst_panels.moc"
