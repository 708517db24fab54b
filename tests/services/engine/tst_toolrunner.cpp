#include "FFMpegService.h"
#include "TavroError.h"
#include "TestAwait.h"
#include "TestSupport.h"
#include "ToolLocator.h"
#include "ToolProcessRegistry.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <csignal>

namespace {

QString failureOf(const QString& tool, const ToolProgress& progress = {})
{
    try {
        TestSupport::await(FFMpegService::runTool(tool, {}, progress));
    } catch (const std::exception& e) {
        return localizedDescription(e);
    }
    return QStringLiteral("<no error>");
}

} // namespace

class TestToolRunner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void baseArguments();
    void largeOutputsOnBothPipes_data();
    void largeOutputsOnBothPipes();
    void failures_data();
    void failures();
    void crashIsAFailure();
    void standardInputIsAtEndOfFile();
    void argumentsArePassedVerbatim();
    void cancelAtFirstCallEndsTheChild();
    void callbackCountsInSteps();
    void stopEndsTheToolAtOnce_data();
    void stopEndsTheToolAtOnce();
    void missingTools();
    void reportedTimes_data();
    void reportedTimes();
    void positionsAreReportedAsTheyCome();
    void positionsAsWorkDone();

private:
    QTemporaryDir m_tools;
    QString script(const QString& body)
    {
        TestSupport::writeScript(m_tools.path(), QStringLiteral("ffmpeg"), body);
        return QStringLiteral("ffmpeg");
    }
};

void TestToolRunner::initTestCase()
{
    QVERIFY(m_tools.isValid());
    FFMpegService::setToolDirectory(m_tools.path());
}

void TestToolRunner::cleanupTestCase()
{
    FFMpegService::setToolDirectory(std::nullopt);
}

void TestToolRunner::baseArguments()
{
    QCOMPARE(FFMpegService::baseArguments(), (QStringList{"-fflags", "+genpts+discardcorrupt", "-err_detect",
                                                          "ignore_err", "-max_error_rate", "1.0"}));
}

void TestToolRunner::largeOutputsOnBothPipes_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("withCallback");
    const QString outFirst = QStringLiteral("head -c 4000000 /dev/zero; head -c 4000000 /dev/zero >&2");
    const QString errFirst = QStringLiteral("head -c 4000000 /dev/zero >&2; head -c 4000000 /dev/zero");
    QTest::newRow("stdout first") << outFirst << false;
    QTest::newRow("stderr first") << errFirst << false;
    QTest::newRow("stdout first, callback") << outFirst << true;
    QTest::newRow("stderr first, callback") << errFirst << true;
    QTest::newRow("nothing printed") << QStringLiteral("exit 0") << true;
}

void TestToolRunner::largeOutputsOnBothPipes()
{
    QFETCH(QString, body);
    QFETCH(bool, withCallback);
    const ToolProgress progress = withCallback ? ToolProgress([](double) { return false; }) : ToolProgress();
    const ToolOutput out = TestSupport::await(FFMpegService::runTool(script(body), {}, progress));
    const qsizetype expected = body == QLatin1String("exit 0") ? 0 : 4'000'000;
    QCOMPARE(out.standardOutput.size(), expected);
    QCOMPARE(out.standardError.size(), expected);
    QCOMPARE(ToolProcessRegistry::shared().count(), 0);
}

void TestToolRunner::failures_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("stderr not UTF-8") << "printf '\\377' >&2; exit 1"
                                      << "Tool execution failed: ffmpeg: ffmpeg exit 1";
    QTest::newRow("whole stderr") << "printf 'bad\\n' >&2; exit 3"
                                  << "Tool execution failed: ffmpeg: bad\n";
    QTest::newRow("empty stderr") << "exit 2"
                                  << "Tool execution failed: ffmpeg: ";
}

void TestToolRunner::failures()
{
    QFETCH(QString, body);
    QFETCH(QString, message);
    QCOMPARE(failureOf(script(body)), message);
}

void TestToolRunner::crashIsAFailure()
{
    QVERIFY(failureOf(script(QStringLiteral("kill -SEGV $$")))
                .startsWith(QStringLiteral("Tool execution failed: ffmpeg: ")));
    QVERIFY(failureOf(script(QStringLiteral("kill -KILL $$")), [](double) {
                return false;
            }).startsWith(QStringLiteral("Tool execution failed: ffmpeg: ")));
}

void TestToolRunner::standardInputIsAtEndOfFile()
{
    // An open stdin would block `read` (and ffmpeg's overwrite prompt) for ever.
    const ToolOutput out =
        TestSupport::await(FFMpegService::runTool(script(QStringLiteral("read x; echo \"got:$x\"")), {}));
    QCOMPARE(out.standardOutput, QByteArray("got:\n"));
}

void TestToolRunner::argumentsArePassedVerbatim()
{
    const ToolOutput out = TestSupport::await(
        FFMpegService::runTool(script(QStringLiteral("for a in \"$@\"; do printf '[%s]' \"$a\"; done")),
                               {QStringLiteral("a b"), QStringLiteral("$HOME"), QStringLiteral("'q'"),
                                QString(), QStringLiteral("\u00e9")}));
    QCOMPARE(QString::fromUtf8(out.standardOutput), QStringLiteral("[a b][$HOME]['q'][][\u00e9]"));
}

void TestToolRunner::cancelAtFirstCallEndsTheChild()
{
    const QString pidFile = m_tools.filePath(QStringLiteral("pid"));
    // Written whole or not at all: the child may be ended between opening the file and writing it.
    const QString tool =
        script(QStringLiteral("echo $$ > '%1.part' && mv '%1.part' '%1'; exec sleep 5").arg(pidFile));
    QList<double> calls;
    QElapsedTimer clock;
    clock.start();
    const QString message = failureOf(tool, [&](double elapsed) {
        calls << elapsed;
        return true;
    });
    QCOMPARE(message, QStringLiteral("Operation cancelled by user"));
    QCOMPARE(calls, QList<double>{0.0});
    // Far below the child's own 5 s: it was ended, not waited for.
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    QFile file(pidFile);
    if (file.open(QIODevice::ReadOnly)) {
        const pid_t pid = file.readAll().trimmed().toInt();
        QVERIFY(pid > 0);
        QVERIFY(::kill(pid, 0) != 0);
    }
    QCOMPARE(ToolProcessRegistry::shared().count(), 0);
}

void TestToolRunner::callbackCountsInSteps()
{
    QList<double> calls;
    bool finished = false;
    bool calledAfterExit = false;
    TestSupport::await(FFMpegService::runTool(script(QStringLiteral("sleep 1.1")), {}, [&](double elapsed) {
        calledAfterExit = calledAfterExit || finished;
        calls << elapsed;
        return false;
    }));
    finished = true;
    QVERIFY2(calls.size() >= 5, qPrintable(QString::number(calls.size())));
    double expected = 0.0;
    for (double value : calls) {
        QCOMPARE(value, expected); // summed as doubles, not a clock reading
        expected += 0.2;
    }
    QVERIFY(!calledAfterExit);
}

void TestToolRunner::stopEndsTheToolAtOnce_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("withCallback");
    QTest::addColumn<QList<double>>("expectedCalls");
    QTest::newRow("before the start: nothing runs") << "before" << true << QList<double>{};
    QTest::newRow("inside the callback") << "callback" << true << QList<double>{0.0};
    // A stop between two polls ends the tool without a further call.
    QTest::newRow("between two polls") << "pause" << true << QList<double>{0.0};
    // Nothing polls here: only the stop itself can wake the runner.
    QTest::newRow("without a callback") << "pause" << false << QList<double>{};
}

void TestToolRunner::stopEndsTheToolAtOnce()
{
    QFETCH(QString, when);
    QFETCH(bool, withCallback);
    QFETCH(QList<double>, expectedCalls);
    const QString started = m_tools.filePath(QStringLiteral("started"));
    QFile::remove(started);
    const QString tool = script(QStringLiteral(": > '%1'; exec sleep 30").arg(started));
    std::stop_source stop;
    const auto stopSoon = [&stop] { QTimer::singleShot(50, [&stop] { stop.request_stop(); }); };
    if (when == QLatin1String("before"))
        stop.request_stop();
    else if (!withCallback)
        stopSoon();
    QList<double> calls;
    ToolProgress progress;
    if (withCallback)
        progress = [&](double elapsed) {
            calls << elapsed;
            if (calls.size() == 1 && when == QLatin1String("callback"))
                stop.request_stop();
            else if (calls.size() == 1)
                stopSoon();
            return false;
        };
    QElapsedTimer clock;
    clock.start();
    const QString message =
        TestSupport::awaitError(FFMpegService::runTool(tool, {}, progress, stop.get_token()));
    QCOMPARE(message, QStringLiteral("Operation cancelled by user"));
    QCOMPARE(calls, expectedCalls);
    if (when == QLatin1String("before"))
        QVERIFY(!QFile::exists(started));
    // Far below the child's own 30 s: it was ended, not waited for.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(ToolProcessRegistry::shared().count(), 0);
}

void TestToolRunner::missingTools()
{
    FFMpegService::setToolDirectory(std::nullopt);
    try {
        ToolLocator::find(QStringLiteral("ffprobe"), std::nullopt, QStringList{});
        QFAIL("found a tool in an empty search path");
    } catch (const TavroError& e) {
        QCOMPARE(e.errorDescription(), QStringLiteral("Tool not found: ffprobe"));
    }
    // Relative PATH entries are never searched.
    TestSupport::writeScript(m_tools.path(), QStringLiteral("ffprobe"), QStringLiteral("exit 0"));
    QVERIFY_THROWS_EXCEPTION(TavroError,
                             ToolLocator::find(QStringLiteral("ffprobe"), std::nullopt, QStringList{}));
    QCOMPARE(ToolLocator::find(QStringLiteral("ffprobe"), std::nullopt, QStringList{m_tools.path()}),
             m_tools.filePath(QStringLiteral("ffprobe")));
    FFMpegService::setToolDirectory(m_tools.path());

    // Under a tool directory a missing file fails at launch with the platform's error.
    QFile::remove(m_tools.filePath(QStringLiteral("ffprobe")));
    try {
        TestSupport::await(FFMpegService::runTool(QStringLiteral("ffprobe"), {}));
        QFAIL("started a missing tool");
    } catch (const PlatformError& e) {
        QVERIFY(!e.message().isEmpty());
    }
}

void TestToolRunner::reportedTimes_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<double>("seconds"); // -1: none
    QTest::newRow("audio status") << "size=N/A time=00:01:02.50 bitrate=N/A speed= 100x\r" << 62.5;
    QTest::newRow("last of several")
        << "size=  1kB time=00:00:01.00 bitrate=1k\rsize=  2kB time=01:00:03.25 bitrate=1k\r" << 3603.25;
    QTest::newRow("video status")
        << "frame=  1 fps=0.0 q=-1.0 size= 4kB time=00:00:10.00 bitrate= 3.2kbits/s\n"
        << 10.0;
    QTest::newRow("not yet known") << "size=N/A time=N/A bitrate=N/A speed=N/A\r" << -1.0;
    QTest::newRow("a tag that reads alike") << "    comment         : size=1 time=00:10:00.00 x\n" << -1.0;
    QTest::newRow("cut short") << "size=N/A time=00:00:0" << -1.0;
}

void TestToolRunner::reportedTimes()
{
    QFETCH(QString, lines);
    QFETCH(double, seconds);
    const auto time = FFMpegService::reportedTime(lines);
    QCOMPARE(time.value_or(-1.0), seconds);
}

void TestToolRunner::positionsAreReportedAsTheyCome()
{
    // A status line written in two pieces, a second one later, then a banner line.
    const QString tool = script(QStringLiteral("printf 'size=N/A time=00:00:0' >&2; sleep 0.3; "
                                               "printf '1.50 bitrate=N/A\\r' >&2; sleep 0.3; "
                                               "printf 'size=N/A time=00:00:04.00 bitrate=N/A\\r' >&2; "
                                               "printf 'done\\n' >&2"));
    QList<double> positions;
    const ToolOutput out = TestSupport::await(
        FFMpegService::runTool(tool, {}, {}, {}, [&positions](double seconds) { positions << seconds; }));
    QCOMPARE(positions, (QList<double>{1.5, 4.0}));
    // Standard error is still returned whole.
    QCOMPARE(
        out.standardError,
        QByteArray("size=N/A time=00:00:01.50 bitrate=N/A\rsize=N/A time=00:00:04.00 bitrate=N/A\rdone\n"));
}

void TestToolRunner::positionsAsWorkDone()
{
    QList<double> shares;
    const WorkProgress done = [&shares](double share) { shares << share; };
    // Without a known length a position says nothing about the work.
    QVERIFY(!FFMpegService::workPositions(0, done));
    QVERIFY(!FFMpegService::workPositions(60, {}));
    // The second of two passes, weighted 0.6 after a first one of 0.4.
    const ToolPosition second = FFMpegService::workPositions(60, done, 0.4, 0.6);
    for (const double seconds : {0.0, 30.0, 75.0, -0.02})
        second(seconds);
    QCOMPARE(shares, (QList<double>{0.4, 0.7, 1.0, 0.4}));
}

QTEST_GUILESS_MAIN(TestToolRunner)
#include "tst_toolrunner.moc"
