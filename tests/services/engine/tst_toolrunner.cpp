/*
 * Drives FFMpegService::runTool against fake ffmpeg shell scripts in m_tools, which initTestCase
 * makes the tool directory for the whole case. It checks that both output pipes are read in full,
 * that the progress callback is polled every 0.2 s and can cancel, as can a stop token, and how
 * failures become messages: reason lines of standard error with paths cut to file names, the exit
 * status or signal when there is no reason, and output write errors that fail a run even with
 * status 0. Status-line times, work shares and bounded messages and logs are covered too.
 * ToolProcessRegistry's count at 0 shows no child outlived a run.
 */
#include "FilePermissionsBind.h"
#include "TavroError.h"
#include "TestAwait.h"
#include "TestSupport.h"
#include "engine/FFMpegService.h"
#include "engine/ToolLocator.h"
#include "engine/ToolProcessRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <csignal>
#include <unistd.h>

namespace {

using TestSupport::writeFile;

// Runs the tool and returns the localized text of whatever it throws, or "<no error>" on success,
// so success compares as a message too.
QString failureOf(const QString& tool, const ToolProgress& progress = {}, const QStringList& arguments = {})
{
    try {
        TestSupport::await(FFMpegService::runTool(tool, arguments, progress));
    } catch (const std::exception& e) {
        return localizedDescription(e);
    }
    return QStringLiteral("<no error>");
}

// Pieces of ffmpeg 5.1's standard error, as it wrote them.
const QString banner =
    "ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026 the FFmpeg developers\n"
    "  built with gcc 12 (Debian 12.2.0-14+deb12u1)\n"
    "  configuration: --prefix=/usr --extra-version=0+deb12u1 --toolchain=hardened "
    "--libdir=/usr/lib/x86_64-linux-gnu --arch=amd64 --enable-gpl --enable-libmp3lame --enable-shared\n"
    "  libavutil      57. 28.100 / 57. 28.100\n"
    "  libavcodec     59. 37.100 / 59. 37.100\n"
    "  libavformat    59. 27.100 / 59. 27.100\n";

// The input dump, whose Metadata tag lines must never be taken for a reason.
QString inputAccount(const QString& input)
{
    return "Input #0, flac, from '" + input +
           "':\n"
           "  Metadata:\n"
           "    title           : Test\n"
           "  Duration: 00:00:05.00, start: 0.000000, bitrate: 109 kb/s\n"
           "  Stream #0:0: Audio: flac, 44100 Hz, mono, s16\n";
}

// Stream mapping and the key prompt: account lines that give no reason either.
QString mappingAccount()
{
    return "Stream mapping:\n"
           "  Stream #0:0 -> #0:0 (flac (native) -> flac (native))\n"
           "Press [q] to stop, [?] for help\n";
}

// The output dump; with only these dumps the reason comes out empty.
QString outputAccount(const QString& output)
{
    return "Output #0, flac, to '" + output +
           "':\n"
           "  Metadata:\n"
           "    title           : Test\n"
           "    encoder         : Lavf59.27.100\n"
           "  Stream #0:0: Audio: flac, 44100 Hz, mono, s16, 128 kb/s\n"
           "    Metadata:\n"
           "      encoder         : Lavc59.37.100 flac\n";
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
    void reasonsOfWholeReports_data();
    void reasonsOfWholeReports();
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
    void outputWriteErrorsFail_data();
    void outputWriteErrorsFail();
    void unmadeOutputsNameTheFileAndFolder_data();
    void unmadeOutputsNameTheFileAndFolder();
    void floodsGiveShortReasonsAndBoundedLogs_data();
    void floodsGiveShortReasonsAndBoundedLogs();
    void logKeepsTheReportWithoutTheBanner();

private:
    // Holds the fake tools; its path is the tool directory from initTestCase to cleanupTestCase.
    QTemporaryDir m_tools;
    // Writes body as the executable ffmpeg in m_tools, replacing the script of any earlier call,
    // and returns the name runTool is given; writeScript's result goes unchecked here.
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

// These lead every ffmpeg command line the service builds.
void TestToolRunner::baseArguments()
{
    QCOMPARE(FFMpegService::baseArguments(), (QStringList{"-fflags", "+genpts+discardcorrupt", "-err_detect",
                                                          "ignore_err", "-max_error_rate", "1.0"}));
}

// 4 MB on each pipe is far more than a pipe buffer holds: a runner that read one pipe to its end
// before the other would leave the child blocked writing and never finish. Both orders run with
// and without the polling callback.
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
    // Only the exit 0 row prints nothing.
    const qsizetype expected = body == QLatin1String("exit 0") ? 0 : 4'000'000;
    QCOMPARE(out.standardOutput.size(), expected);
    QCOMPARE(out.standardError.size(), expected);
    // No child may stay listed once runTool has returned.
    QCOMPARE(ToolProcessRegistry::shared().count(), 0);
}

// Messages read "Tool execution failed: tool:", then the input's file name when an -i argument
// exists, then the reason. Without a readable reason line the exit status stands in, and full
// paths are cut to file names.
void TestToolRunner::failures_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QStringList export_{"-i", "/home/me/Music/Song.flac", "-filter:a", "volume=1.0dB",
                              "/home/me/Out/Song.flac"};
    // A lone byte that is not UTF-8 gives no readable line, so the exit status is the reason.
    QTest::newRow("stderr not UTF-8")
        << "printf '\\377' >&2; exit 1" << QStringList() << "Tool execution failed: ffmpeg: ffmpeg exit 1";
    QTest::newRow("the reason line") << "printf 'bad\\n' >&2; exit 3" << QStringList()
                                     << "Tool execution failed: ffmpeg: bad";
    QTest::newRow("no reason: the exit status")
        << "exit 2" << QStringList() << "Tool execution failed: ffmpeg: ffmpeg exit 2";
    QTest::newRow("the input named by its file name")
        << "echo '/home/me/Music/Song.flac: Invalid data found when processing input' >&2; exit 1" << export_
        << "Tool execution failed: ffmpeg: Song.flac: Invalid data found when processing input";
    // The output's folder is looked at, and when it is missing the message says so before the
    // system's reason.
    QTest::newRow("the output, in a folder that is gone")
        << "echo '/home/me/Out/Song.flac: Permission denied' >&2; exit 1" << export_
        << "Tool execution failed: ffmpeg: Song.flac: Song.flac could not be written, as its folder "
           "\u201cOut\u201d is gone: Permission denied";
    // Never opened, whatever its folder takes.
    QTest::newRow("an output of a kind ffmpeg cannot write")
        << "echo \"Unable to find a suitable output format for '/tmp/Song.xyz'\" >&2; "
           "echo '/tmp/Song.xyz: Invalid argument' >&2; exit 1"
        << QStringList{"-i", "/home/me/Music/Song.flac", "/tmp/Song.xyz"}
        << "Tool execution failed: ffmpeg: Song.flac: Unable to find a suitable output format for 'Song.xyz' "
           "Song.xyz: Invalid argument";
    // The line that is not UTF-8 is dropped, and the write error is reduced to the system's
    // reason.
    QTest::newRow("the readable lines of stderr that is not all UTF-8")
        << "printf 'Error closing file /home/me/Out/Song.flac: No space left on device\\n"
           "caf\\351 au lait\\n' >&2; exit 1"
        << export_ << "Tool execution failed: ffmpeg: Song.flac: No space left on device";
    QTest::newRow("killed") << "kill -KILL $$" << export_
                            << "Tool execution failed: ffmpeg: Song.flac: ffmpeg was stopped by signal 9";
    // A signal adds "stopped by signal" and its number after any reason given before it.
    QTest::newRow("killed after giving a reason")
        << "echo 'Error while decoding stream #0:0: Invalid data found when processing input' >&2; "
           "kill -TERM $$"
        << export_
        << "Tool execution failed: ffmpeg: Song.flac: Error while decoding stream #0:0: Invalid data found "
           "when processing input ffmpeg was stopped by signal 15";
}

void TestToolRunner::failures()
{
    QFETCH(QString, body);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QCOMPARE(failureOf(script(body), {}, arguments), message);
}

// A run ended by a signal fails with or without a polling callback.
void TestToolRunner::crashIsAFailure()
{
    QVERIFY(failureOf(script(QStringLiteral("kill -SEGV $$")))
                .startsWith(QStringLiteral("Tool execution failed: ffmpeg: ")));
    QVERIFY(failureOf(script(QStringLiteral("kill -KILL $$")), [](double) {
                return false;
            }).startsWith(QStringLiteral("Tool execution failed: ffmpeg: ")));
    QCOMPARE(failureOf(script(QStringLiteral("kill -SEGV $$"))),
             QStringLiteral("Tool execution failed: ffmpeg: ffmpeg was stopped by signal 11"));
}

// toolReason keeps the lines that say what went wrong and drops the banner, the dumps, status
// lines, repeat notes, the loudnorm block and Conversion failed!, along with [context @ address]
// prefixes. Input and output paths become file names, lines are joined by spaces, and a long run
// of lines is shortened with a … in the middle.
void TestToolRunner::reasonsOfWholeReports_data()
{
    QTest::addColumn<QString>("diagnostics");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("reason");
    const QString in = "/home/me/Music/Song.flac";
    const QString scratch = "/home/me/Music/.Song.0F3C2A1B-7D4E-4C55-9A10-2B3C4D5E6F70.flac";
    // A hidden scratch file is named by the file it becomes.
    const QString scratchName = "Song.flac";
    // Banner, input dump and stream mapping: the lead-in printed before any reason.
    const QString head = banner + inputAccount(in) + mappingAccount();

    // Exit status 0, a truncated file: the write errors are the reason.
    QTest::newRow("no space left while closing")
        << head + "[flac @ 0x55ae5af45b00] encoding as 24 bits-per-sample\n" + outputAccount(scratch) +
               "size=       9kB time=00:00:00.10 bitrate= 730.7kbits/s speed=17.1x    \r"
               "Error writing trailer of " +
               scratch +
               ": No space left on device\n"
               "size=      67kB time=00:00:05.00 bitrate= 109.1kbits/s speed=64.2x    \n"
               "video:0kB audio:58kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: "
               "13.867406%\n"
               "Error closing file " +
               scratch + ": No space left on device\n"
        << in << scratch
        << "Error writing trailer of " + scratchName + ": No space left on device Error closing file " +
               scratchName + ": No space left on device";
    QTest::newRow("file size limit")
        << head + outputAccount(scratch) +
               "size=      14kB time=00:00:00.10 bitrate=1058.5kbits/s speed=24.4x    \r"
               "av_interleaved_write_frame(): File too large\n"
               "Error writing trailer of " +
               scratch +
               ": File too large\n"
               "size=      20kB time=00:00:04.80 bitrate=  34.1kbits/s speed=90.6x    \n"
               "video:0kB audio:249kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: "
               "unknown\n"
               "Error closing file " +
               scratch +
               ": File too large\n"
               "Conversion failed!\n"
        << in << scratch
        << "av_interleaved_write_frame(): File too large Error writing trailer of " + scratchName +
               ": File too large Error closing file " + scratchName + ": File too large";
    // A reason naming the scratch file keeps its text but shows the final name.
    QTest::newRow("permission denied") << banner + inputAccount(in) + scratch + ": Permission denied\n"
                                       << in << scratch << scratchName + ": Permission denied";
    const QString longName = QString(250, 'x') + ".flac";
    // A 250-character name is kept whole; only its folder is cut.
    QTest::newRow("file name too long")
        << banner + inputAccount(in) + "/home/me/Out/" + longName + ": File name too long\n"
        << in << "/home/me/Out/" + longName << longName + ": File name too long";
    // When the line names the input itself, only the system's reason remains.
    QTest::newRow("input missing") << banner + in + ": No such file or directory\n"
                                   << in << scratch << "No such file or directory";
    // Here the context lines are the reason; the last line, naming the input with Invalid
    // argument, is not part of it.
    QTest::newRow("text named mp3, measured")
        << banner +
               "[mp3 @ 0x5561040efa00] Format mp3 detected only with low score of 1, misdetection possible!\n"
               "[mp3 @ 0x5561040efa00] Failed to read frame size: Could not seek to 3023.\n"
               "/home/me/Music/notes.mp3: Invalid argument\n"
        << "/home/me/Music/notes.mp3"
        << "/dev/null"
        << "Format mp3 detected only with low score of 1, misdetection possible! Failed to read frame size: "
           "Could not seek to 3023.";
    // The cause first, the tool's giving up last.
    QTest::newRow("a filter refuses its option")
        << head + "[loudnorm @ 0x56408a21d2c0] Value -200.000000 for parameter 'I' out of range [-70 - -5]\n"
                  "[loudnorm @ 0x56408a21d2c0] Error setting option I to value -200.0.\n"
                  "[Parsed_loudnorm_0 @ 0x56408a21b240] Error applying options to the filter.\n"
                  "[AVFilterGraph @ 0x56408a21af40] Error initializing filter 'loudnorm' with args "
                  "'I=-200.0:TP=-2.0:LRA=7.0:dual_mono=true:print_format=json'\n"
                  "Error reinitializing filters!\n"
                  "Failed to inject frame into filter network: Numerical result out of range\n"
                  "Error while processing the decoded data for stream #0:0\n"
                  "Conversion failed!\n"
        << in << "/dev/null"
        << "Value -200.000000 for parameter 'I' out of range [-70 - -5] Error setting option I to value "
           "-200.0. \u2026 Error reinitializing filters! Failed to inject frame into filter network: "
           "Numerical result out of range Error while processing the decoded data for stream #0:0";
    // Three identical decoding blocks collapse to their first two lines and a …, and the disk
    // errors follow in order.
    QTest::newRow("a damaged source, then a full disk")
        << head + outputAccount(scratch) +
               "size=     100kB time=00:00:01.00 bitrate= 800.0kbits/s speed=10x    \r" +
               QString("[flac @ 0x55ae5af45b00] invalid sync code\n"
                       "[flac @ 0x55ae5af45b00] invalid residual\n"
                       "[flac @ 0x55ae5af45b00] decode_frame() failed\n"
                       "Error while decoding stream #0:0: Invalid data found when processing input\n")
                   .repeated(3) +
               "size=     200kB time=00:00:02.00 bitrate= 800.0kbits/s speed=10x    \r"
               "av_interleaved_write_frame(): No space left on device\n"
               "Error writing trailer of " +
               scratch +
               ": No space left on device\n"
               "Error closing file " +
               scratch +
               ": No space left on device\n"
               "Conversion failed!\n"
        << in << scratch
        << "invalid sync code invalid residual \u2026 av_interleaved_write_frame(): No space left on device "
           "Error writing trailer of " +
               scratchName + ": No space left on device Error closing file " + scratchName +
               ": No space left on device";
    // The repeat note is dropped and the context prefixes are cut from both lines.
    QTest::newRow("repeats noted by ffmpeg")
        << head + "[Parsed_amerge_3 @ 0x55f931fe8f80] No channel layout for input 1\n"
                  "    Last message repeated 1 times\n"
                  "[AVFilterGraph @ 0x55f931fa5fc0] The following filters could not choose their formats: "
                  "Parsed_amerge_3\n"
        << in << "/dev/null"
        << "No channel layout for input 1 The following filters could not choose their formats: "
           "Parsed_amerge_3";
    // With nothing but dumps the reason is an empty string.
    QTest::newRow("nothing but the account") << head + outputAccount(scratch) << in << scratch << "";
    // loudnorm prints its block as it ends, after the reason, failure or not.
    QTest::newRow("out of memory while measuring")
        << head + "[Parsed_loudnorm_0 @ 0x55d1c2a4b240] Cannot allocate memory for the filter state\n"
                  "Error while filtering: Cannot allocate memory\n"
                  "Failed to inject frame into filter network: Cannot allocate memory\n"
                  "[Parsed_loudnorm_0 @ 0x55d1c2a4b240] \n"
                  "{\n"
                  "\t\"input_i\" : \"-inf\",\n"
                  "\t\"input_tp\" : \"-inf\",\n"
                  "\t\"target_offset\" : \"inf\"\n"
                  "}\n"
                  "Conversion failed!\n"
        << in << "/dev/null"
        << "Cannot allocate memory for the filter state Error while filtering: Cannot allocate memory "
           "Failed to inject frame into filter network: Cannot allocate memory";
    // Reasons are shown whole only up to a few hundred characters.
    QTest::newRow("one endless line") << head + "[mp3 @ 0x55] " + QString(100000, 'x') + "\n"
                                      << in << "/dev/null" << QString(319, 'x') + "\u2026";
}

void TestToolRunner::reasonsOfWholeReports()
{
    QFETCH(QString, diagnostics);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, reason);
    QCOMPARE(FFMpegService::toolReason(diagnostics, input, {output}), reason);
}

// read gets end of file at once, so x stays empty.
void TestToolRunner::standardInputIsAtEndOfFile()
{
    // An open stdin would block `read` (and ffmpeg's overwrite prompt) for ever.
    const ToolOutput out =
        TestSupport::await(FFMpegService::runTool(script(QStringLiteral("read x; echo \"got:$x\"")), {}));
    QCOMPARE(out.standardOutput, QByteArray("got:\n"));
}

// Each argument reaches the script unchanged, so none passes through a shell: the space, $HOME,
// quotes, an empty string and é arrive as given.
void TestToolRunner::argumentsArePassedVerbatim()
{
    const ToolOutput out = TestSupport::await(
        FFMpegService::runTool(script(QStringLiteral("for a in \"$@\"; do printf '[%s]' \"$a\"; done")),
                               {QStringLiteral("a b"), QStringLiteral("$HOME"), QStringLiteral("'q'"),
                                QString(), QStringLiteral("\u00e9")}));
    QCOMPARE(QString::fromUtf8(out.standardOutput), QStringLiteral("[a b][$HOME]['q'][][\u00e9]"));
}

// The callback's first call, at 0.0, returns true, which cancels the run.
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
    // If the pid file exists, kill with signal 0 failing shows the process is gone; without the
    // file the child was ended before writing it.
    QFile file(pidFile);
    if (file.open(QIODevice::ReadOnly)) {
        const pid_t pid = file.readAll().trimmed().toInt();
        QVERIFY(pid > 0);
        QVERIFY(::kill(pid, 0) != 0);
    }
    QCOMPARE(ToolProcessRegistry::shared().count(), 0);
}

// The script sleeps 1.1 s while polls come every 0.2 s, so at least 5 calls at 0, 0.2, 0.4 …
// arrive before it exits; none may come after runTool returns.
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

// when selects the moment of the stop: before runTool, inside the first poll, or 50 ms later from
// the event loop.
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
    // Removed first, so a mark from an earlier row cannot stand in for this run.
    QFile::remove(started);
    const QString tool = script(QStringLiteral(": > '%1'; exec sleep 30").arg(started));
    std::stop_source stop;
    // A timer fires the stop 50 ms later, between polls that come 0.2 s apart.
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
    // Stopped before the start, the script never ran and so wrote no mark.
    if (when == QLatin1String("before"))
        QVERIFY(!QFile::exists(started));
    // Far below the child's own 30 s: it was ended, not waited for.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(ToolProcessRegistry::shared().count(), 0);
}

// find gets a name, no tool directory and the folders to search: an empty list finds nothing even
// after ffprobe exists in m_tools, and listing m_tools returns its full path.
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
    // Restores the case's tool directory that the start of this test cleared.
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

// reportedTime gives the time= value of the last complete status line: 01:00:03.25 is 3600 + 3 +
// 0.25 = 3603.25. N/A, an indented tag line, or a line cut before its end gives none.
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
    // The fifth argument receives each time once its status line is complete: 1.5 only after the
    // second piece arrives, then 4.0; done gives nothing.
    const ToolOutput out = TestSupport::await(
        FFMpegService::runTool(tool, {}, {}, {}, [&positions](double seconds) { positions << seconds; }));
    QCOMPARE(positions, (QList<double>{1.5, 4.0}));
    // Standard error is still returned whole.
    QCOMPARE(
        out.standardError,
        QByteArray("size=N/A time=00:00:01.50 bitrate=N/A\rsize=N/A time=00:00:04.00 bitrate=N/A\rdone\n"));
}

// workPositions(length, callback, start, weight) maps seconds to start + weight × seconds /
// length, held within this pass: 30 of 60 s gives 0.4 + 0.6 × 0.5 = 0.7, 75 s is held at 1.0 and a
// slightly negative time at 0.4.
void TestToolRunner::positionsAsWorkDone()
{
    QList<double> shares;
    const WorkProgress done = [&shares](double share) { shares << share; };
    // Without a known length a position says nothing about the work.
    QVERIFY(!FFMpegService::workPositions(0, done));
    // Without a callback there is nothing to report to, so no position function is made.
    QVERIFY(!FFMpegService::workPositions(60, {}));
    // The second of two passes, weighted 0.6 after a first one of 0.4.
    const ToolPosition second = FFMpegService::workPositions(60, done, 0.4, 0.6);
    for (const double seconds : {0.0, 30.0, 75.0, -0.02})
        second(seconds);
    QCOMPARE(shares, (QList<double>{0.4, 0.7, 1.0, 0.4}));
}

// Output write errors, at the trailer, on closing or for a packet, fail the run whatever its exit
// status, leaving only the system's reason after the last colon. Decoding errors at status 0 do
// not fail it. No -i argument is passed, so no file name appears.
void TestToolRunner::outputWriteErrorsFail_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("message");
    // As ffmpeg 5.1 words them: a full disk at the trailer still ends with status 0.
    QTest::newRow("trailer, status 0")
        << "printf 'size= 13kB time=00:00:05.00 bitrate=1k speed=9x    \\r"
           "Error writing trailer of /music/.a.UUID.flac: No space left on device\\n' >&2\n"
           "printf 'Error closing file /music/.a.UUID.flac: No space left on device\\n' >&2\nexit 0"
        << "Tool execution failed: ffmpeg: No space left on device";
    QTest::newRow("closing, status 0") << "printf 'Error closing file out: b.mp3: File too large\\n' >&2"
                                       << "Tool execution failed: ffmpeg: File too large";
    QTest::newRow("a packet, status 1")
        << "printf '[mp3 @ 0x55d0] av_interleaved_write_frame(): Disk quota exceeded\\n"
           "Conversion failed!\\n' >&2\nexit 1"
        << "Tool execution failed: ffmpeg: Disk quota exceeded";
    // The input's tags are shown indented under "Metadata:"; only ffmpeg's own lines count.
    QTest::newRow("a tag that reads as a write error, status 0")
        << "printf 'Input #0, flac, from x.flac:\\n  Metadata:\\n"
           "    title           : Error closing file x: Disk quota exceeded\\n' >&2"
        << "<no error>";
    // A write error behind a [context @ address] prefix still counts.
    QTest::newRow("a write error behind a context, status 0")
        << "printf '[flac @ 0x55d0] Error writing trailer of out.flac: Disk quota exceeded\\n' >&2"
        << "Tool execution failed: ffmpeg: Disk quota exceeded";
    QTest::newRow("input errors, status 0")
        << "printf 'Error while decoding stream #0:0: Invalid data found when processing input\\n' >&2"
        << "<no error>";
}

void TestToolRunner::outputWriteErrorsFail()
{
    QFETCH(QString, body);
    QFETCH(QString, message);
    QCOMPARE(failureOf(script(body)), message);
}

// The fake tool prints its fifth argument, the scratch output path, with the row's system error.
// The message names the file it becomes and its folder, and the wording follows the folder:
// present and writable means the name was refused, present but not writable means it takes no new
// file, missing means it is gone.
void TestToolRunner::unmadeOutputsNameTheFileAndFolder_data()
{
    QTest::addColumn<QString>("folder"); // "gone", "writable" or "closed"
    QTest::addColumn<QString>("message");
    const QString head = "Tool execution failed: ffmpeg: what.flac: ";
    // A FAT file system refuses "?" in a name; ffmpeg says so of the hidden file it was to write.
    QTest::newRow("a name the file system refuses")
        << "writable"
        << head + "the file system of the folder \u201cOut\u201d refused the name \u201cwhat?.mp3\u201d: "
                  "Operation not permitted";
    QTest::newRow("a folder that takes no new file")
        << "closed"
        << head + "what?.mp3 could not be written in the folder \u201cOut\u201d: Permission denied";
    QTest::newRow("a folder gone") << "gone"
                                   << head + "what?.mp3 could not be written, as its folder \u201cOut\u201d "
                                             "is gone: No such file or directory";
}

void TestToolRunner::unmadeOutputsNameTheFileAndFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, message);
    QTemporaryDir place;
    QVERIFY(place.isValid());
    const QString out = place.filePath("Out");
    if (folder != "gone")
        QVERIFY(QDir().mkdir(out));
    const QString scratch = out + "/.what?.0F3C2A1B-7D4E-4C55-9A10-2B3C4D5E6F70.mp3";
    const QString reason = folder == "writable" ? "Operation not permitted"
                           : folder == "closed" ? "Permission denied"
                                                : "No such file or directory";
    const QString tool = script(QStringLiteral("printf '%s: %s\\n' \"$5\" '%1' >&2; exit 1").arg(reason));
    const QStringList arguments{"-i", place.filePath("what.flac"), "-c:a", "libmp3lame", scratch};
    if (folder == "closed") {
        // Read and search only, no write.
        QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::ExeOwner));
        const TestSupport::FilePermissionsBind bound;
        // FilePermissionsBind must work when running as root; otherwise its state is not required.
        QVERIFY(bound.ok() || ::geteuid() != 0);
        QCOMPARE(failureOf(tool, {}, arguments), message);
        // Write permission is given back so the temporary folder can be removed.
        QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    } else {
        QCOMPARE(failureOf(tool, {}, arguments), message);
    }
    // The look at the folder leaves nothing in it.
    if (folder != "gone")
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// base64 of 7.5 MB of random bytes is about 10 MB of printable text, with line breaks or without.
void TestToolRunner::floodsGiveShortReasonsAndBoundedLogs_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("start"); // of the message
    // 10 MB on standard error: printable garbage in lines, and in one line.
    const QString lines = "head -c 7500000 /dev/urandom | base64 >&2";
    const QString oneLine = "head -c 7500000 /dev/urandom | base64 -w 0 >&2";
    QTest::newRow("a failure, in lines") << lines + "; exit 1"
                                         << "Tool execution failed: ffmpeg: ";
    QTest::newRow("a failure, one line") << oneLine + "; exit 1"
                                         << "Tool execution failed: ffmpeg: ";
    // A measurement that succeeds but whose report does not read.
    QTest::newRow("a measurement, in lines") << lines << "Failed to parse tool output: ffmpeg: ";
    QTest::newRow("a measurement, one line") << oneLine << "Failed to parse tool output: ffmpeg: ";
}

// measureVolume runs the fake ffmpeg. The message must still start with the tool and the input's
// file name and stay within 700 characters and 5 line breaks, while the log receives more than
// 1000 bytes but at most 512 KiB.
void TestToolRunner::floodsGiveShortReasonsAndBoundedLogs()
{
    QFETCH(QString, body);
    QFETCH(QString, start);
    script(body);
    const TestSupport::LogMark logMark;
    const QString message = TestSupport::awaitError(
        FFMpegService::measureVolume(QUrl::fromLocalFile("/home/me/Music/Song.flac")));
    QVERIFY2(message.startsWith(start + "Song.flac: "), qPrintable(message.left(200)));
    QVERIFY2(message.size() <= 700, qPrintable(QString::number(message.size())));
    QVERIFY2(message.count('\n') <= 5, qPrintable(message));
    // The log keeps the end of it, bounded too.
    const qsizetype logged = logMark.since().size();
    QVERIFY2(logged > 1000 && logged <= 512 * 1024, qPrintable(QString::number(logged)));
}

// The message keeps the first reason line after the dumps; the log keeps the exit status, the
// reason and the input dump with its tags, but none of the banner's lines.
void TestToolRunner::logKeepsTheReportWithoutTheBanner()
{
    const QString input = "/home/me/Music/Song.flac";
    QVERIFY(writeFile(m_tools.filePath("report"),
                      (banner + inputAccount(input) + "[flac @ 0x55ae5af45b00] invalid sync code\n" + input +
                       ": Invalid data found when processing input\n")
                          .toUtf8()));
    const QString tool = script(QStringLiteral("cat '%1' >&2; exit 1").arg(m_tools.filePath("report")));
    const TestSupport::LogMark logMark;
    QCOMPARE(failureOf(tool, {}, {"-i", input, "/dev/null"}),
             QStringLiteral("Tool execution failed: ffmpeg: Song.flac: invalid sync code"));
    const QString logged = logMark.since();
    QVERIFY2(logged.contains("ffmpeg exit 1") && logged.contains("invalid sync code") &&
                 logged.contains("Input #0, flac") && logged.contains("title           : Test"),
             qPrintable(logged));
    for (const char* bannerPiece : {"ffmpeg version", "built with", "configuration:", "libavcodec"})
        QVERIFY2(!logged.contains(bannerPiece), qPrintable(logged));
}

QTEST_GUILESS_MAIN(TestToolRunner)
#include "tst_toolrunner.moc"
