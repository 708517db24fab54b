/*
 * Tests TavroAudioDeviceMgr in two ways. Some tests use FakeBackend, whose device list, default
 * name and permission each test sets directly. Others use the shared manager against a private
 * PulseAudio server that the test case starts. The fake tests cover which devices are dropped as
 * virtual and logged, name lookups, the choice of default, observers that refresh and then run
 * their handler later on the main thread, and the permission answer. The server tests need
 * initTestCase to start the server before anything asks Qt Multimedia for devices; if it failed,
 * they fail with its error instead of running.
 */
#include "PulseAudioServer.h"
#include "TestSupport.h"
#include "devices/TavroAudioDeviceMgr.h"

#include <QThread>
#include <QtTest>

#include <thread>

namespace {

// Builds a capture device whose uniqueID is its name unless an id is given.
TavroCaptureDevice makeDevice(const QString& name, const QString& modelID = QString(),
                              const QString& id = QString())
{
    TavroCaptureDevice device;
    device.uniqueID = id.isEmpty() ? name : id;
    device.localizedName = name;
    device.modelID = modelID;
    return device;
}

// Devices, default and permission as a test sets them.
class FakeBackend : public AudioInputBackend {
public:
    QList<TavroCaptureDevice> devices;
    std::optional<QString> defaultName;
    bool grants = false;
    // Counts calls to inputs(), so tests can tell how many refreshes happened.
    int discoveries = 0;

    QList<TavroCaptureDevice> inputs() override
    {
        ++discoveries;
        return devices;
    }
    std::optional<QString> defaultInputName() override { return defaultName; }
    bool isAuthorized() override { return grants; }
    // Answers from a detached std::thread with grants as it was when the request was made, so the
    // test can check that the manager brings the answer back to the main thread.
    void requestAccess(std::function<void(bool)> answer) override
    {
        // The system answers on a thread of its own.
        std::thread([answer, granted = grants] { answer(granted); }).detach();
    }

    // The list changes before the signal goes out, so a refresh started by the signal already sees
    // the new device.
    void plug(const TavroCaptureDevice& device)
    {
        devices.append(device);
        Q_EMIT deviceWasConnected();
    }
    void unplug(const QString& name)
    {
        devices.removeIf([&](const TavroCaptureDevice& d) { return d.localizedName == name; });
        Q_EMIT deviceWasDisconnected();
    }
};

using TestSupport::currentLog;

} // namespace

class TestDeviceMgr : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void virtualDevicesAreDropped_data();
    void virtualDevicesAreDropped();
    void lookups_data();
    void lookups();
    void observersRefreshThenRunTheirHandler();
    void observerOfAGoneManagerStillRunsItsHandler();
    void accessAnswerArrivesLaterOnTheMainThread();

    void systemDevicesAreListedAndFollowed();
    void theServersDefaultInputIsTheDefault();

private:
    // Private PulseAudio server that the shared manager reads in the server tests.
    TestSupport::PulseAudioServer m_server;
    // Empty when the server started; otherwise the reason, reported by each server test.
    QString m_serverError;
};

void TestDeviceMgr::initTestCase()
{
    // Before anything asks Qt Multimedia for devices.
    if (!m_server.start(&m_serverError))
        qWarning("%s", qPrintable(m_serverError));
}

void TestDeviceMgr::cleanupTestCase()
{
    m_server.stop();
}

void TestDeviceMgr::virtualDevicesAreDropped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("modelID");
    QTest::addColumn<bool>("kept");
    // Matching ignores case, looks at the model ID as well as the name, and also hits inside a
    // longer word; a plain microphone and an accented name are kept.
    QTest::newRow("microphone") << "Built-in Microphone"
                                << "hda" << true;
    QTest::newRow("loop in capitals") << "LOOPBACK Audio"
                                      << "x" << false;
    QTest::newRow("model only, mixed case") << "USB Mic"
                                            << "ACME-ViRt-01" << false;
    QTest::newRow("no model") << "BlackHole 2ch"
                              << "" << false;
    QTest::newRow("soundflower") << "Soundflower (2ch)"
                                 << "" << false;
    QTest::newRow("monitor source") << "Monitor of Null Output"
                                    << "auto_null.monitor loopback" << false;
    QTest::newRow("word inside a word") << "Virtuoso Mic"
                                        << "" << false;
    QTest::newRow("accented name") << QStringLiteral("Micr\u00f3fono") << "usb" << true;
}

void TestDeviceMgr::virtualDevicesAreDropped()
{
    QFETCH(QString, name);
    QFETCH(QString, modelID);
    QFETCH(bool, kept);
    auto backend = std::make_shared<FakeBackend>();
    // The candidate sits between two ordinary devices, so the test also checks that filtering
    // keeps the order of the rest.
    backend->devices = {makeDevice(QStringLiteral("First")), makeDevice(name, modelID),
                        makeDevice(QStringLiteral("Last"))};
    const QString line = QStringLiteral("[INFO] Filtered virtual device: ") + name + QLatin1Char('\n');
    // The log is shared by the whole run, so lines are counted relative to this point.
    const qsizetype before = currentLog().count(line);

    TavroAudioDeviceMgr manager(backend);

    const QStringList expected = kept ? QStringList{QStringLiteral("First"), name, QStringLiteral("Last")}
                                      : QStringList{QStringLiteral("First"), QStringLiteral("Last")};
    QCOMPARE(manager.deviceNames(), expected);
    QCOMPARE(manager.devices().size(), expected.size());
    // One line per dropped device and discovery, with the name as reported.
    QCOMPARE(currentLog().count(line) - before, kept ? 0 : 1);
    manager.refresh();
    // Each discovery filters and logs again: one line at construction and one more after refresh.
    QCOMPARE(currentLog().count(line) - before, kept ? 0 : 2);
}

void TestDeviceMgr::lookups_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("systemDefault");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("foundID");
    QTest::addColumn<QString>("defaultID");
    QTest::addColumn<QString>("defaultName");
    // Ids are "<name>#<position>".
    QTest::newRow("empty") << QStringList{} << "Mic"
                           << "Mic"
                           << ""
                           << ""
                           << "No Device";
    // device matches the exact name, case and trailing blank included, and returns the first of
    // duplicates; the default is the system default when it is listed and kept, otherwise the
    // first kept device, and No Device when there is none.
    QTest::newRow("same name twice") << QStringList{"Mic", "Mic", "Other"} << "Mic"
                                     << "Mic"
                                     << "Mic#0"
                                     << "Mic#0"
                                     << "Mic";
    QTest::newRow("case differs") << QStringList{"Mic"} << ""
                                  << "mic"
                                  << ""
                                  << "Mic#0"
                                  << "Mic";
    QTest::newRow("blank differs") << QStringList{"Mic"} << ""
                                   << "Mic "
                                   << ""
                                   << "Mic#0"
                                   << "Mic";
    QTest::newRow("system default listed") << QStringList{"A", "B"} << "B"
                                           << "B"
                                           << "B#1"
                                           << "B#1"
                                           << "B";
    QTest::newRow("system default absent") << QStringList{"A", "B"} << "Gone"
                                           << "A"
                                           << "A#0"
                                           << "A#0"
                                           << "A";
    // Loop Mic is dropped, so the lookup by that name finds nothing and the default falls back to
    // A.
    QTest::newRow("system default filtered") << QStringList{"A", "Loop Mic"} << "Loop Mic"
                                             << "Loop Mic"
                                             << ""
                                             << "A#0"
                                             << "A";
}

void TestDeviceMgr::lookups()
{
    QFETCH(QStringList, names);
    QFETCH(QString, systemDefault);
    QFETCH(QString, query);
    QFETCH(QString, foundID);
    QFETCH(QString, defaultID);
    QFETCH(QString, defaultName);
    auto backend = std::make_shared<FakeBackend>();
    for (qsizetype i = 0; i < names.size(); ++i)
        backend->devices.append(
            makeDevice(names[i], QString(), names[i] + QLatin1Char('#') + QString::number(i)));
    // An empty systemDefault leaves defaultName unset, so those rows test a backend that reports
    // no default.
    if (!systemDefault.isEmpty())
        backend->defaultName = systemDefault;

    TavroAudioDeviceMgr manager(backend);

    const auto found = manager.device(query);
    // An absent result is compared as an empty id.
    QCOMPARE(found ? found->uniqueID : QString(), foundID);
    const auto chosen = manager.defaultDevice();
    QCOMPARE(chosen ? chosen->uniqueID : QString(), defaultID);
    QCOMPARE(manager.defaultDeviceName(), defaultName);
}

void TestDeviceMgr::observersRefreshThenRunTheirHandler()
{
    auto backend = std::make_shared<FakeBackend>();
    backend->devices = {makeDevice(QStringLiteral("A"))};
    TavroAudioDeviceMgr manager(backend);

    QList<QStringList> seenByFirst, seenBySecond;
    int disconnects = 0;
    const auto first = manager.observeDeviceConnected([&] { seenByFirst.append(manager.deviceNames()); });
    const auto second = manager.observeDeviceConnected([&] { seenBySecond.append(manager.deviceNames()); });
    const auto gone = manager.observeDeviceDisconnected([&] { ++disconnects; });

    // Discoveries are counted from here, after construction has done its own.
    const int discoveries = backend->discoveries;
    backend->plug(makeDevice(QStringLiteral("B")));
    // Queued on the main thread, not run inside the notification.
    QVERIFY(seenByFirst.isEmpty());
    // By the time the second handler has run, the first one has too, as the next comparison
    // checks.
    QTRY_COMPARE(seenBySecond.size(), 1);
    QCOMPARE(seenByFirst, (QList<QStringList>{{"A", "B"}}));
    QCOMPARE(seenBySecond, (QList<QStringList>{{"A", "B"}}));
    QCOMPARE(backend->discoveries - discoveries, 2); // one refresh per observer
    QCOMPARE(disconnects, 0);

    manager.removeObserver(first);
    backend->unplug(QStringLiteral("A"));
    QTRY_COMPARE(disconnects, 1);
    QCOMPARE(manager.deviceNames(), QStringList{"B"});
    backend->plug(makeDevice(QStringLiteral("C")));
    QTRY_COMPARE(seenBySecond.size(), 2);
    // Flushes anything still queued, so a removed observer that still fired would raise the first
    // count.
    QCoreApplication::processEvents();
    QCOMPARE(seenByFirst.size(), 1);
    manager.removeObserver(second);
    manager.removeObserver(gone);
}

// The token outlives its manager: a later connect still runs the handler, but no refresh happens,
// and the connection is then cut by hand.
void TestDeviceMgr::observerOfAGoneManagerStillRunsItsHandler()
{
    auto backend = std::make_shared<FakeBackend>();
    int calls = 0;
    TavroAudioDeviceMgr::ObserverToken token;
    {
        TavroAudioDeviceMgr manager(backend);
        token = manager.observeDeviceConnected([&] { ++calls; });
    }
    const int discoveries = backend->discoveries;
    backend->plug(makeDevice(QStringLiteral("A")));
    QTRY_COMPARE(calls, 1);
    QCOMPARE(backend->discoveries, discoveries);
    QObject::disconnect(token);
}

void TestDeviceMgr::accessAnswerArrivesLaterOnTheMainThread()
{
    auto backend = std::make_shared<FakeBackend>();
    TavroAudioDeviceMgr manager(backend);
    // The fake's grants is false, and so is the answer below.
    QVERIFY(!manager.isAuthorized());

    std::optional<bool> answer;
    QThread* answeredOn = nullptr;
    manager.requestAccess([&](bool granted) {
        answer = granted;
        answeredOn = QThread::currentThread();
    });
    // The answer arrives after the call returns, from the fake's own thread, yet the callback must
    // run on the application's thread.
    QTRY_VERIFY(answer.has_value());
    QCOMPARE(*answer, false);
    QCOMPARE(answeredOn, QCoreApplication::instance()->thread());

    // The system's own backend grants at once, still asynchronously.
    answer.reset();
    TavroAudioDeviceMgr::shared().requestAccess([&](bool granted) { answer = granted; });
    // Checked right after the call: the answer must not come back synchronously.
    QVERIFY(!answer.has_value());
    QTRY_COMPARE(answer, std::optional<bool>(true));
    QVERIFY(TavroAudioDeviceMgr::shared().isAuthorized());
}

void TestDeviceMgr::systemDevicesAreListedAndFollowed()
{
    if (!m_serverError.isEmpty())
        QFAIL(qPrintable(m_serverError));
    TavroAudioDeviceMgr& manager = TavroAudioDeviceMgr::shared();
    // The server's device list can reach the manager late, hence polling.
    QTRY_VERIFY(manager.deviceNames().contains(QLatin1String(TestSupport::PulseAudioServer::microphoneName)));
    QCOMPARE(manager.defaultDeviceName(), QLatin1String(TestSupport::PulseAudioServer::microphoneName));
    QVERIFY(!manager.defaultDevice()->formats.isEmpty());
    // Monitor sources of the server's outputs must not be offered as inputs.
    for (const QString& name : manager.deviceNames())
        QVERIFY2(!name.startsWith(QLatin1String("Monitor of")), qPrintable(name));

    int connects = 0, disconnects = 0;
    QStringList namesAtConnect;
    const auto plugged = manager.observeDeviceConnected([&] {
        ++connects;
        namesAtConnect = manager.deviceNames();
    });
    const auto unplugged = manager.observeDeviceDisconnected([&] { ++disconnects; });

    // plugSource yields a module handle, empty on failure, which is later passed to unloadModule.
    const auto module =
        m_server.plugSource(QStringLiteral("tavro_plugged"), QStringLiteral("Plugged Microphone"));
    QVERIFY(module);
    // Counted with >= so that extra notifications do not fail the test.
    QTRY_VERIFY(connects >= 1);
    QVERIFY(namesAtConnect.contains(QLatin1String("Plugged Microphone")));
    QCOMPARE(disconnects, 0);

    QVERIFY(m_server.unloadModule(*module));
    QTRY_VERIFY(disconnects >= 1);
    QVERIFY(!manager.deviceNames().contains(QLatin1String("Plugged Microphone")));

    // A loop-back device that appears is left out and logged.
    const auto loopback =
        m_server.plugSource(QStringLiteral("tavro_loop"), QStringLiteral("Loopback Capture"));
    QVERIFY(loopback);
    QTRY_VERIFY(connects >= 2);
    QVERIFY(!manager.deviceNames().contains(QLatin1String("Loopback Capture")));
    QVERIFY(currentLog().contains(QLatin1String("[INFO] Filtered virtual device: Loopback Capture\n")));
    QVERIFY(m_server.unloadModule(*loopback));

    manager.removeObserver(plugged);
    manager.removeObserver(unplugged);
}

void TestDeviceMgr::theServersDefaultInputIsTheDefault()
{
    if (!m_serverError.isEmpty())
        QFAIL(qPrintable(m_serverError));
    TavroAudioDeviceMgr& manager = TavroAudioDeviceMgr::shared();
    // Loads a null source with the given name and description; the quotes let the description hold
    // spaces.
    const auto source = [this](const QString& name, const QString& description) {
        return m_server.loadModule({QStringLiteral("module-null-source"),
                                    QStringLiteral("source_name=") + name,
                                    QStringLiteral("description='%1'").arg(description)});
    };
    const auto first = source(QStringLiteral("tavro_first"), QStringLiteral("First Input"));
    const auto second = source(QStringLiteral("tavro_second"), QStringLiteral("Second Input"));
    QVERIFY(first && second);
    // The comma expression runs refresh before every check in the poll.
    QTRY_VERIFY((manager.refresh(), manager.deviceNames().contains(QLatin1String("Second Input"))));
    // The default is neither the first listed input nor the first of the two.
    QVERIFY(manager.deviceNames().indexOf(QLatin1String("Second Input")) > 0);
    QVERIFY(manager.deviceNames().indexOf(QLatin1String("First Input")) <
            manager.deviceNames().indexOf(QLatin1String("Second Input")));

    QVERIFY(m_server.pactl({QStringLiteral("set-default-source"), QStringLiteral("tavro_second")}));
    QTRY_COMPARE(manager.defaultDeviceName(), QStringLiteral("Second Input"));
    QCOMPARE(manager.defaultDevice()->uniqueID, QStringLiteral("tavro_second"));
    // A change of the server's default is followed.
    QVERIFY(m_server.pactl({QStringLiteral("set-default-source"), QStringLiteral("tavro_first")}));
    QTRY_COMPARE(manager.defaultDeviceName(), QStringLiteral("First Input"));

    // Restores the server's test microphone as default before unloading the two sources, so the
    // final check sees the original default again.
    QVERIFY(m_server.pactl({QStringLiteral("set-default-source"), QStringLiteral("tavro_test_microphone")}));
    QVERIFY(m_server.unloadModule(*second));
    QVERIFY(m_server.unloadModule(*first));
    QTRY_COMPARE(manager.defaultDeviceName(), QLatin1String(TestSupport::PulseAudioServer::microphoneName));
}

QTEST_GUILESS_MAIN(TestDeviceMgr)
#include "tst_devicemgr.moc"
