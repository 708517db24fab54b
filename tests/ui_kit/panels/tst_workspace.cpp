/*
 * Tests how TavroSystemWorkspace shows files to the user and how the shared workspace instance can
 * be swapped out. The workspace first calls ShowItems on org.freedesktop.FileManager1 over the
 * D-Bus connection it is given. When nothing answers, or there is no bus, it opens the file's
 * parent folder through QDesktopServices. When neither way works, it calls the failure callback.
 * initTestCase must run first: it routes file URLs into m_sink for the whole run and starts a
 * private dbus-daemon. The bus tests skip when m_address stays empty because no daemon was found.
 */
#include "TestSupport.h"
#include "panels/TavroWorkspace.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

// Stands in for the desktop's file manager on a private bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One entry per ShowItems call, in arrival order; startupIds holds the matching second
    // argument at the same index.
    QList<QStringList> calls;
    QStringList startupIds;
public Q_SLOTS:
    // Exported as a D-Bus method by ExportAllSlots, so its name and argument types must match the
    // interface's ShowItems.
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        calls << uris;
        startupIds << startupId;
    }
};

// Receives what the desktop's URL handler would open.
class UrlSink : public QObject {
    Q_OBJECT
public:
    // Every URL that QDesktopServices hands to the "file" handler while this object is registered,
    // in order; tests clear it before acting.
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

class TestWorkspace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void asksTheFileManagerOverDBus();
    void opensTheFolderWhenNoFileManagerAnswers();
    void opensTheFolderWithoutABus();
    void failsWithNothingToShowTheFiles_data();
    void failsWithNothingToShowTheFiles();
    void sharedCanBeReplaced();

private:
    // Holds bus.conf and is also the directory where the daemon creates its unix socket, so it
    // must outlive the daemon.
    QTemporaryDir m_dir;
    QProcess m_daemon;
    // Stays empty when dbus-daemon is not installed; every test that needs a bus checks this and
    // skips.
    QString m_address;
    UrlSink m_sink;
};

void TestWorkspace::initTestCase()
{
    // Registered before the daemon lookup, so the tests without a bus also have their folder opens
    // captured instead of reaching the real desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_sink, "open");
    const auto daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return;
    // A bus of our own with no service folders: nothing real can be started on it.
    const QString config = m_dir.filePath("bus.conf");
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // No service folders means nothing can be auto-started, and the permissive policy lets the
    // fake claim the FileManager1 name.
    file.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                              "<policy context=\"default\"><allow send_destination=\"*\"/>"
                              "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>")
                   .arg(m_dir.path())
                   .toUtf8());
    file.close();
    // --nofork keeps the daemon as this child process so terminate() reaches it; --print-address=1
    // writes the bus address to stdout, which is read next.
    m_daemon.start(daemon, {"--config-file=" + config, "--nofork", "--print-address=1"});
    QVERIFY(m_daemon.waitForStarted());
    // Polls until the address line arrives, failing after QTRY's default timeout.
    QTRY_VERIFY(m_daemon.canReadLine());
    // trimmed() drops the trailing newline from the printed address.
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

void TestWorkspace::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }
}

void TestWorkspace::asksTheFileManagerOverDBus()
{
    if (m_address.isEmpty())
        TAVRO_SKIP_WITHOUT_TOOL("dbus-daemon not installed");
    // The service uses its own named connection, so the client's call has to travel through the
    // daemon to reach it.
    QDBusConnection service = QDBusConnection::connectToBus(m_address, "file-manager");
    QVERIFY(service.isConnected());
    FakeFileManager manager;
    QVERIFY(
        service.registerObject("/org/freedesktop/FileManager1", &manager, QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService("org.freedesktop.FileManager1"));

    // Each test uses a distinct connection name ("client-1", "client-2", "client-3"), because
    // connectToBus with an already used name returns that existing connection.
    TavroSystemWorkspace workspace(QDBusConnection::connectToBus(m_address, "client-1"));
    m_sink.opened.clear();
    const QUrl file = QUrl::fromLocalFile("/music/A song #1.flac");
    workspace.activateFileViewerSelectingURLs({file});
    QTRY_COMPARE(manager.calls.size(), 1);
    // The space is sent as %20 and '#' as %23, so the '#' stays part of the path instead of
    // starting a fragment.
    QCOMPARE(manager.calls[0], QStringList{"file:///music/A%20song%20%231.flac"});
    QCOMPARE(manager.startupIds[0], QString());
    // The wait gives any fallback time to happen, so the empty sink proves no folder was opened
    // after the file manager answered.
    QTest::qWait(50);
    QVERIFY(m_sink.opened.isEmpty());

    // Releasing the name and disconnecting leaves no file manager on the shared bus for the later
    // tests.
    service.unregisterService("org.freedesktop.FileManager1");
    QDBusConnection::disconnectFromBus("file-manager");
}

void TestWorkspace::opensTheFolderWhenNoFileManagerAnswers()
{
    if (m_address.isEmpty())
        TAVRO_SKIP_WITHOUT_TOOL("dbus-daemon not installed");
    TavroSystemWorkspace workspace(QDBusConnection::connectToBus(m_address, "client-2"));
    m_sink.opened.clear();
    workspace.activateFileViewerSelectingURLs({QUrl::fromLocalFile("/music/out/a.wav")});
    // For /music/out/a.wav the fallback opens its parent folder, /music/out.
    QTRY_COMPARE(m_sink.opened, QList<QUrl>{QUrl::fromLocalFile("/music/out")});
}

void TestWorkspace::opensTheFolderWithoutABus()
{
    // A connection looked up by a name that was never connected is not connected, so the workspace
    // skips D-Bus entirely.
    TavroSystemWorkspace workspace(QDBusConnection(QStringLiteral("no such connection")));
    m_sink.opened.clear();
    // An empty list opens nothing at all.
    workspace.activateFileViewerSelectingURLs({});
    QVERIFY(m_sink.opened.isEmpty());
    workspace.activateFileViewerSelectingURLs({QUrl::fromLocalFile("/music/b.wav")});
    // A plain QCOMPARE: without a bus, the folder is opened before the call returns.
    QCOMPARE(m_sink.opened, QList<QUrl>{QUrl::fromLocalFile("/music")});
}

void TestWorkspace::failsWithNothingToShowTheFiles_data()
{
    QTest::addColumn<bool>("bus");
    QTest::newRow("no file manager on the bus") << true;
    QTest::newRow("no bus") << false;
}

// No file manager answers and no folder opener (xdg-open or a browser) can be
// found: the caller hears of it, once; with an opener it does not.
void TestWorkspace::failsWithNothingToShowTheFiles()
{
    QFETCH(bool, bus);
    if (bus && m_address.isEmpty())
        TAVRO_SKIP_WITHOUT_TOOL("dbus-daemon not installed");
    const TestSupport::NoFolderOpener noOpener;
    QVERIFY(noOpener.isValid());
    // With no file handler left, QDesktopServices has nowhere to send the folder.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // The guard puts m_sink back on every exit, including an early return from a failed check, so
    // later tests still capture opens.
    const auto restore =
        qScopeGuard([&] { QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_sink, "open"); });

    TavroSystemWorkspace workspace(bus ? QDBusConnection::connectToBus(m_address, "client-3")
                                       : QDBusConnection(QStringLiteral("no such connection")));
    int failures = 0;
    workspace.activateFileViewerSelectingURLs({QUrl::fromLocalFile("/music/out/a.wav")}, [&] { ++failures; });
    QTRY_COMPARE(failures, 1);

    // The desktop's URL handler opens the folder: no failure.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_sink, "open");
    m_sink.opened.clear();
    workspace.activateFileViewerSelectingURLs({QUrl::fromLocalFile("/music/out/a.wav")}, [&] { ++failures; });
    QTRY_COMPARE(m_sink.opened.size(), 1);
    // Waits so that a late second failure call would still be counted.
    QTest::qWait(50);
    QCOMPARE(failures, 1);
}

void TestWorkspace::sharedCanBeReplaced()
{
    struct Fake : TavroWorkspace {
        QList<QUrl> shown;
        void activateFileViewerSelectingURLs(const QList<QUrl>& urls, std::function<void()>) override
        {
            shown += urls;
        }
    } fake;
    // The default shared instance is remembered so its return can be checked after the reset.
    TavroWorkspace* system = &TavroWorkspace::shared();
    TavroWorkspace::setShared(&fake);
    TavroWorkspace::shared().activateFileViewerSelectingURLs({QUrl::fromLocalFile("/x")});
    QCOMPARE(fake.shown.size(), 1);
    // Passing nullptr makes shared() go back to the system workspace.
    TavroWorkspace::setShared(nullptr);
    QCOMPARE(&TavroWorkspace::shared(), system);
}

QTEST_MAIN(TestWorkspace)
#include "tst_workspace.moc"
