/*
 * Tests TavroPanelService, which turns each select call into a TavroPanelRequest that a host
 * answers with accept or reject, and hands the answer back to the awaiting coroutine. The tests
 * check that the service refuses chosen paths that are missing, of the wrong kind or refused by
 * the bookmark platform. They check that a request carries its mode, title, accept label and name
 * filters, and that requests are shown one at a time. They check that saving over an existing file
 * asks a ConfirmReplace question first, and that deleting the service ends every waiting call with
 * an empty result. The QML TavroPanelHost is driven through the same service. initTestCase builds
 * the shared temporary tree of one empty "folder" and one empty "song.mp3".
 */
#include "KitFakes.h"
#include "QmlHarness.h"
#include "TavroPanelService.h"
#include "TestAwait.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <functional>

Q_IMPORT_QML_PLUGIN(Tavro_UIKitPlugin)

namespace {

// Grants or refuses access whatever the file system says.
class FakeAccess : public TavroBookmarkPlatform {
public:
    // Returned by startAccessing, so a test can set it to false to make an existing, correct path
    // count as unreadable.
    bool grant = true;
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
    void qmlHostShowsTheDialogs();

private:
    // Removed with the test object. It holds only what initTestCase creates, so names such as
    // "gone" and "new.mp3" never exist.
    QTemporaryDir m_dir;
};

void TestPanels::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkdir("folder"));
    QFile file(m_dir.filePath("song.mp3"));
    // Opening for writing creates the empty file; QFile closes it when it goes out of scope.
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Each row chooses a name relative to m_dir, or "" to make the host cancel. grant feeds
// FakeAccess, and expected says whether a URL must come back. For example, "folder: a file" picks
// song.mp3 in folder mode and expects nothing, because the kind does not match.
void TestPanels::choosers_data()
{
    QTest::addColumn<bool>("folderMode");
    QTest::addColumn<QString>("chosen"); // empty: cancel
    QTest::addColumn<bool>("grant");
    QTest::addColumn<bool>("expected");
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
    auto access = std::make_shared<FakeAccess>();
    access->grant = grant;
    TavroPanelService service(access);
    TestSupport::FakePanels host(service);
    // With an empty name the URL is never used, because the host rejects.
    const QUrl url = fileUrl(m_dir.filePath(chosen));
    host.answer = [&](TavroPanelRequest* request) {
        if (chosen.isEmpty())
            request->reject();
        else
            request->accept({url});
    };
    const std::optional<QUrl> result =
        TestSupport::await(folderMode ? service.selectFolder("Output Folder", "Choose")
                                      : service.selectFile("Open", "Open", QStringList{"mp3"}));
    // Only one request is made, even for a refused choice: a bad path gives no result rather than
    // a second panel.
    QCOMPARE(host.asked.size(), 1);
    QCOMPARE(result.has_value(), expected);
    if (expected)
        QCOMPARE(*result, url);
    // Once the await has returned, no request is left current.
    QVERIFY(!service.current());
}

void TestPanels::requestCarriesTheSettings_data()
{
    QTest::addColumn<int>("kind"); // 0 folder, 1 file without types, 2 file with types, 3 file with []
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("filters");
    QTest::newRow("folder") << 0 << int(TavroPanelRequest::OpenFolder) << QStringList();
    QTest::newRow("any file") << 1 << int(TavroPanelRequest::OpenFile) << QStringList();
    // The extensions {"mp3", "wav"} arrive as a single filter, "Files (*.mp3 *.wav)".
    QTest::newRow("mp3 and wav") << 2 << int(TavroPanelRequest::OpenFile)
                                 << QStringList{"Files (*.mp3 *.wav)"};
    // An empty extension list gives no filters, the same as passing std::nullopt.
    QTest::newRow("empty list: every file") << 3 << int(TavroPanelRequest::OpenFile) << QStringList();
}

void TestPanels::requestCarriesTheSettings()
{
    QFETCH(int, kind);
    QFETCH(int, mode);
    QFETCH(QStringList, filters);
    TavroPanelService service;
    TestSupport::FakePanels host(service);
    // Rejecting ends each await at once; only the settings the request carried are checked.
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
    // No host is attached here, so the test answers service.current() itself and counts requests
    // through this spy.
    QSignalSpy requested(&service, &TavroPanelService::requested);
    // These strings are kept outside the coroutine bodies for the same reason given in
    // qmlHostShowsTheDialogs.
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
    // Each call runs its coroutine up to the co_await and leaves it waiting; only the first of the
    // two becomes current.
    auto a = one();
    auto b = two();
    QCOMPARE(requested.count(), 1);
    QCOMPARE(service.current()->title(), QStringLiteral("One"));
    service.current()->accept({fileUrl(m_dir.filePath("folder"))});
    // QTRY spins the event loop until the first coroutine has resumed.
    QTRY_VERIFY(firstDone);
    // The second request is announced only after the first has been answered.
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
    // The answers trace to four requests. The save panel picks song.mp3, the first ConfirmReplace
    // is refused, and the panel comes back at song.mp3. That name is picked again and the second
    // question is accepted, so the result is song.mp3.
    host.answer = [&](TavroPanelRequest* request) {
        if (request->mode() == TavroPanelRequest::SaveFile)
            request->accept({existing});
        else if (++questions == 1)
            request->reject(); // no: back to the panel
        else
            request->accept();
    };
    QCOMPARE(TestSupport::await(service.selectSaveFile("Export", "Export", fresh, {})),
             std::optional(existing));
    QCOMPARE(host.asked.size(), 4);
    QCOMPARE(host.asked[0].mode, TavroPanelRequest::SaveFile);
    // The suggested file passed to selectSaveFile becomes the first panel's selectedFile.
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
    QCOMPARE(TestSupport::await(service.selectSaveFile("Export", "Export")), std::optional(fresh));
    QCOMPARE(host.asked.size(), 1);
    host.answer = [](TavroPanelRequest* request) { request->reject(); };
    QVERIFY(!TestSupport::await(service.selectSaveFile("Export", "Export")));
}

void TestPanels::closingCancelsOpenRequests()
{
    // Created on the heap so the test can delete it while both calls are still waiting.
    auto* service = new TavroPanelService;
    const QString one_ = "One", two_ = "Two", ok = "OK";
    // Both are prefilled with non-empty values, so the checks below prove they were overwritten
    // with empty results.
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
    delete service;
    // Deleting the service ends both waits; QTRY lets any deferred resumption run.
    QTRY_COMPARE(done, 2);
    QVERIFY(!folder);
    QVERIFY(files.isEmpty());
}

void TestPanels::qmlHostShowsTheDialogs()
{
    TavroPanelService service;
    TestSupport::QmlHarness ui;
    // The service is given to the QML host as the context property "panels".
    QVERIFY(ui.load("TavroStyle.value: TavroStyleDefaults.application\nTavroPanelHost { service: panels }",
                    {{"panels", QVariant::fromValue<QObject*>(&service)}}, TestSupport::kitImports));

    // Coroutine bodies take their texts from outside (GCC 12 cannot place
    // string literals in a coroutine frame).
    const QString title = "Open a Song", prompt = "Open";
    const QStringList types = {"mp3"};
    // The outer optional stays unset until the coroutine finishes; the inner one is the result.
    // This tells "not yet finished" apart from "cancelled".
    std::optional<std::optional<QUrl>> file;
    auto pick = [&]() -> QCoro::Task<> { file = co_await service.selectFile(title, prompt, types); };
    auto running = pick();
    QObject* dialog = ui.find("tavro_panel_file_dialog");
    QVERIFY(dialog);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Open a Song"));
    QCOMPARE(dialog->property("acceptLabel").toString(), QStringLiteral("Open"));
    // The single type "mp3" becomes the filter "Files (*.mp3)".
    QCOMPARE(dialog->property("nameFilters").toStringList(), QStringList{"Files (*.mp3)"});
    // Not the folder the application was started from.
    QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(QDir::homePath()));
    QTRY_VERIFY(dialog->property("visible").toBool());
    // Rejecting the dialog rejects the request, so the coroutine ends with an empty inner
    // optional.
    QMetaObject::invokeMethod(dialog, "reject");
    QTRY_VERIFY(file.has_value());
    QVERIFY(!file->has_value());

    // The question before replacing a file is a sheet of the kit.
    const QUrl existing = fileUrl(m_dir.filePath("song.mp3"));
    const QString exportText = "Export";
    std::optional<std::optional<QUrl>> saved;
    auto save = [&]() -> QCoro::Task<> { saved = co_await service.selectSaveFile(exportText, exportText); };
    auto saving = save();
    // The save request reuses the same file dialog object that was found above.
    QTRY_VERIFY(service.current() && service.current()->mode() == TavroPanelRequest::SaveFile);
    QTRY_VERIFY(dialog->property("visible").toBool());
    service.current()->accept({existing}); // answered elsewhere: the dialog goes too
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QObject* sheet = ui.find("tavro_panel_replace_sheet");
    // Choosing an existing file opens the kit's replace sheet, the QML form of the ConfirmReplace
    // request.
    QTRY_VERIFY(sheet->property("opened").toBool());
    QCOMPARE(ui.text("tavro_panel_replace_title"),
             QStringLiteral("\u201csong.mp3\u201d already exists. Do you want to replace it?"));
    ui.pressKey(Qt::Key_Tab);
    ui.screenshots("panel-replace", sheet);
    // Pressing Replace accepts the question, so the save result is the existing file.
    QVERIFY(ui.click("tavro_panel_replace_btn"));
    QTRY_VERIFY(saved.has_value());
    QCOMPARE(*saved, std::optional(existing));
    QTRY_VERIFY(!sheet->property("visible").toBool());
}

QTEST_MAIN(TestPanels)
#include "tst_panels.moc"
