/*
 * Tests GainItem, the task that exports one audio file with its level changed: its defaults, its
 * gain per method, equality and hashing by file alone, JSON round trips, the share of the progress
 * bar it reports, the ffmpeg arguments it builds, cancellation, refusal of files without audio,
 * and how TavroList reports changed rows. The helpers below build a two-channel 44.1 kHz media
 * description and an item with a chosen method, target and measured levels. Tests that run ffmpeg
 * point FFMpegService::setToolDirectory at scripts or at the system tools and set it back to
 * std::nullopt afterwards, because that setting is shared by the whole process.
 */
#include "AudioMeters.h"
#include "GainItem.h"
#include "TavroError.h"
#include "TavroList.h"
#include "TavroNumbers.h"
#include "TestAwait.h"
#include "TestSupport.h"
#include "engine/FFMpegService.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// Describes a file with one audio stream at index 0, 44100 Hz and two channels, using the given
// codec name and a container duration in seconds.
TavroMediaInfo mediaWith(const QString& codec, double duration)
{
    TavroMediaInfo info;
    TavroStreamInfo audio;
    audio.index = 0;
    audio.type = TavroStreamType::audio;
    audio.codecName = codec;
    audio.sampleRate = 44100;
    audio.channels = 2;
    info.streams = {audio};
    info.format.duration = duration;
    return info;
}

// Builds an item for /music/Track.wav (16-bit PCM, 240 s) from the mean and max levels in dB, a
// method and a target output volume. Every item it returns has the same file URL, so all of them
// compare equal whatever their levels.
GainItem trackItem(GainType type, float target, float mean, float max)
{
    TavroVolumeMeasure measure;
    measure.mean = mean;
    measure.max = max;
    GainConfig config;
    config.type = type;
    config.outputVolume = target;
    return GainItem(QUrl::fromLocalFile(QStringLiteral("/music/Track.wav")), mediaWith("pcm_s16le", 240),
                    measure, config);
}

} // namespace

// Each slot ending in _data fills the QTest table that the slot of the same name reads row by row.
class TestGainItem : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newItemFromAFile();
    void gains();
    void equalityByFile();
    void jsonGivesANewId();
    void progressShares_data();
    void progressShares();
    void runningShares_data();
    void runningShares();
    void toolRunsLeaveRoomForTheProof_data();
    void toolRunsLeaveRoomForTheProof();
    void progressFollowsTheWork();
    void dispatchByMethod_data();
    void dispatchByMethod();
    void refusesAFileWithoutAudio();
    void listReportsTheRowsThatChanged_data();
    void listReportsTheRowsThatChanged();
    void stopReachesTheToolAtOnce_data();
    void stopReachesTheToolAtOnce();
    void peakGainRoundsDown_data();
    void peakGainRoundsDown();
    void peakExportStaysAtOrBelowTheTarget_data();
    void peakExportStaysAtOrBelowTheTarget();
};

// A new item takes its title and output name from the file's base name and its detail from the
// full file name. It starts ready and idle.
void TestGainItem::newItemFromAFile()
{
    const GainItem item(QUrl::fromLocalFile(QStringLiteral("/music/Track.wav")), mediaWith("pcm_s16le", 10),
                        {});
    QCOMPARE(item.config, GainConfig());
    QCOMPARE(item.displayTitle, QStringLiteral("Track"));
    QCOMPARE(item.outFileName, QStringLiteral("Track"));
    QCOMPARE(item.detail(), QStringLiteral("Track.wav"));
    QCOMPARE(item.subtitle(), QString());
    QCOMPARE(item.fileExtension(), QStringLiteral("wav"));
    QCOMPARE(item.state, TavroTaskState::ready);
    QVERIFY(item.isIdle() && !item.isFailed());

    // Once the display title is cleared, title() is empty, while effectiveTitle() falls back to
    // the file's base name.
    GainItem untitled = item;
    untitled.displayTitle.clear();
    QCOMPARE(untitled.title(), QString());
    QCOMPARE(untitled.effectiveTitle(), QStringLiteral("Track"));

    // An item in the complete state still counts as failed when it carries an error message.
    GainItem failed = item;
    failed.state = TavroTaskState::complete;
    failed.errorMessage = QStringLiteral("boom");
    failed.outputURL = QUrl::fromLocalFile(QStringLiteral("/out/Track.wav"));
    failed.progress = 0.5f;
    QVERIFY(failed.isFailed());
    // reset() returns the item to ready, sets progress to zero, and clears both the error and the
    // output URL.
    failed.reset();
    QCOMPARE(failed.state, TavroTaskState::ready);
    QCOMPARE(failed.progress, 0.0f);
    QVERIFY(!failed.errorMessage && !failed.outputURL);
}

void TestGainItem::gains()
{
    // RMS gain is the target minus the measured mean: -20 - (-26.5) = 6.5 dB. Peak gain uses the
    // measured max instead: -1 - 0 = -1 dB.
    QCOMPARE(trackItem(GainType::rms, -20.0f, -26.5f, -3.0f).gain(), 6.5f);
    QCOMPARE(trackItem(GainType::peak, -1.0f, -26.5f, 0.0f).gain(), -1.0f);
}

void TestGainItem::equalityByFile()
{
    const GainItem a = trackItem(GainType::rms, -20, -26.5f, -3);
    const GainItem b = trackItem(GainType::peak, -1, -10, 0);
    // Each construction draws its own id, yet equality and qHash look only at the file URL. The
    // two items differ in method and levels and still match.
    QVERIFY(a.id != b.id);
    QVERIFY(a == b);
    QCOMPARE(qHash(a), qHash(b));
    GainItem c = a;
    c.fileURL = QUrl::fromLocalFile(QStringLiteral("/music/Other.wav"));
    QVERIFY(!(a == c));
}

// toJson writes a fixed set of keys in a fixed order, and outputURL is not among them. fromJson
// always assigns a fresh id while keeping the other fields.
void TestGainItem::jsonGivesANewId()
{
    GainItem item = trackItem(GainType::rms, -20, -26.5f, -3);
    item.errorMessage = QStringLiteral("x");
    const TavroJson::Json json = item.toJson();
    QStringList keys;
    // The object's iteration order gives the key order, and the comparison is exact, so any key
    // added to or moved in toJson must be changed here too.
    for (auto it = json.begin(); it != json.end(); ++it)
        keys << QString::fromStdString(it.key());
    QCOMPARE(keys, (QStringList{"id", "fileURL", "mediaInfo", "displayTitle", "outFileName", "config",
                                "measureVolume", "state", "progress", "errorMessage"}));
    const GainItem first = GainItem::fromJson(json);
    const GainItem second = GainItem::fromJson(json);
    // Two decodes of the same JSON get different ids, and neither matches the source item, so a
    // decoded item never shares an id with a live one.
    QVERIFY(first.id != second.id && first.id != item.id);
    QCOMPARE(first.errorMessage, item.errorMessage);
    QCOMPARE(first.config, item.config);
    QCOMPARE(first.mediaInfo, item.mediaInfo);
    TavroJson::Json broken = json;
    // The capitalised spelling must raise DecodingError, so the state is accepted only in its
    // exact stored form.
    broken["state"] = "Ready";
    QVERIFY_THROWS_EXCEPTION(TavroJson::DecodingError, GainItem::fromJson(broken));
}

// Each row gives the method, whether the input is lossless, the media duration and the seconds
// elapsed, and the share of the bar expected at that point. The share grows with the elapsed time
// against the duration, stops at 1, and is 1 at once when the duration is zero.
void TestGainItem::progressShares_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<float>("share");
    QTest::newRow("ebu mp3") << int(GainType::ebu) << false << 300.0 << 3.75 << 0.5f;
    QTest::newRow("peak flac") << int(GainType::peak) << true << 300.0 << 1.25 << 1.0f;
    QTest::newRow("rms pcm") << int(GainType::rms) << true << 240.0 << 0.5 << 0.5f;
    QTest::newRow("capped") << int(GainType::rms) << false << 60.0 << 10.0 << 1.0f;
    QTest::newRow("no duration") << int(GainType::ebu) << false << 0.0 << 0.0 << 1.0f;
}

void TestGainItem::progressShares()
{
    QFETCH(int, type);
    QFETCH(bool, lossless);
    QFETCH(double, duration);
    QFETCH(double, elapsed);
    QFETCH(float, share);
    // The method goes through the table as an int and is cast back to GainType here.
    QCOMPARE(GainItem::progressShare(elapsed, duration, static_cast<GainType>(type), lossless), share);
}

// A row gives the share already shown, the seconds elapsed, the fraction of the media the tool
// reports done, and the duration. Before any report the time estimate rules but never passes 0.25.
// After a report the reported work rules, the share never drops below what is shown, and it stays
// at 0.99 or below while the tool runs.
void TestGainItem::runningShares_data()
{
    QTest::addColumn<float>("shown");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<double>("done"); // -1: nothing reported yet
    QTest::addColumn<double>("duration");
    QTest::addColumn<float>("share");
    // EBU on lossless audio: the estimate is duration / 180.
    QTest::newRow("estimate before the first report") << 0.0f << 0.2 << -1.0 << 180.0 << 0.2f;
    QTest::newRow("estimate capped") << 0.2f << 0.6 << -1.0 << 180.0 << 0.25f;
    QTest::newRow("no duration: capped estimate") << 0.0f << 0.0 << -1.0 << 0.0 << 0.25f;
    QTest::newRow("reported work") << 0.25f << 10.0 << 0.6 << 180.0 << 0.6f;
    QTest::newRow("report below what is shown") << 0.25f << 1.0 << 0.1 << 180.0 << 0.25f;
    // All work reported but the task not finished: the share stops at 0.99 rather than 1.
    QTest::newRow("all reported, still running") << 0.9f << 30.0 << 1.0 << 180.0 << 0.99f;
}

void TestGainItem::runningShares()
{
    QFETCH(float, shown);
    QFETCH(double, elapsed);
    QFETCH(double, done);
    QFETCH(double, duration);
    QFETCH(float, share);
    // The table's -1 means no report yet and becomes nullopt.
    const std::optional<double> workDone = done < 0 ? std::nullopt : std::optional<double>(done);
    // Every row uses EBU on lossless input, which gives the duration / 180 estimate.
    QCOMPARE(GainItem::runningShare(shown, elapsed, workDone, duration, GainType::ebu, true), share);
}

// Crosses the three methods, a lossless and a lossy codec, and durations of zero, five seconds and
// ten hours (36000 s).
void TestGainItem::toolRunsLeaveRoomForTheProof_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<double>("duration");
    for (const GainType type : {GainType::ebu, GainType::rms, GainType::peak})
        for (const QString codec : {"flac", "mp3"})
            for (const double duration : {0.0, 5.0, 36000.0})
                QTest::addRow("%s, %s, %g s", qPrintable(GainTypes::rawValue(type)), qPrintable(codec),
                              duration)
                    << int(type) << codec << duration;
}

void TestGainItem::toolRunsLeaveRoomForTheProof()
{
    QFETCH(int, type);
    QFETCH(QString, codec);
    QFETCH(double, duration);
    const TavroMediaInfo info = mediaWith(codec, duration);
    // The share of the bar given to the tool runs, asked for with the last argument off and then
    // on; the part of the bar left over belongs to proving the output.
    const float probed = GainItem::toolRunsShare(info, static_cast<GainType>(type), false);
    const float decoded = GainItem::toolRunsShare(info, static_cast<GainType>(type), true);
    // The bar is never full while the output is still being proven, however
    // long the file, and a full decode leaves the proof more of it than a probe.
    QVERIFY2(decoded > 0 && decoded < probed, qPrintable(QString::number(decoded)));
    // Even the larger share stays within the 0.99 cap that runningShare keeps while work is still
    // under way.
    QVERIFY2(probed <= 0.99f, qPrintable(QString::number(probed)));
}

// Runs every method on a real minute of FLAC and of MP3, slowed down. Each progress callback is
// logged together with what ffmpeg had reported by then, and the share is then checked against
// that work.
void TestGainItem::progressFollowsTheWork()
{
    // These use the real tools; the test is skipped when either one is missing.
    const auto ffmpeg = TestSupport::systemTool(QStringLiteral("ffmpeg"));
    const auto ffprobe = TestSupport::systemTool(QStringLiteral("ffprobe"));
    if (!ffmpeg || !ffprobe)
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Pink noise lasting 60 s, in stereo at 44.1 kHz with 16-bit samples, written as FLAC.
    const QString flac = folder.filePath(QStringLiteral("noise.flac"));
    const QString mp3 = folder.filePath(QStringLiteral("noise.mp3"));
    QVERIFY(TestSupport::ffmpeg({"-f", "lavfi", "-i", "anoisesrc=d=60:c=pink:a=0.3:r=44100", "-ac", "2",
                                 "-sample_fmt", "s16", flac}));
    // A lossy copy of the same noise at 192 kbit/s.
    QVERIFY(TestSupport::ffmpeg({"-i", flac, "-b:a", "192k", mp3}));
    // Every input read at 15 times its pace, as a slow machine would: each pass
    // of a minute takes some four seconds, long enough for several reports.
    // Each run also writes what it reports to "<input>.<output's name>.progress"
    // (ffmpeg's -progress), the same reports its status lines carry, so the
    // shares are judged by how far the tool had got, not by the wall clock: on
    // a busy machine ffmpeg's start-up alone may take most of a run.
    QVERIFY(QFile::link(*ffprobe, folder.filePath(QStringLiteral("ffprobe"))));
    // The wrapper takes the argument after -i as the input and the last argument as the output. It
    // rebuilds the arguments with -readrate 15 before each -i, then execs the real ffmpeg with
    // -progress writing to "<input>.<output base name>.progress".
    TestSupport::writeScript(
        folder.path(), QStringLiteral("ffmpeg"),
        QStringLiteral("in=; out=; previous=\n"
                       "for a; do [ \"$previous\" = -i ] && in=$a; previous=$a; out=$a; done\n"
                       "n=$#\nfor a; do\n  [ \"$a\" = -i ] && set -- \"$@\" -readrate 15\n"
                       "  set -- \"$@\" \"$a\"\ndone\nshift $n\n"
                       "exec '%1' -progress \"$in.${out##*/}.progress\" \"$@\"")
            .arg(*ffmpeg));
    FFMpegService::setToolDirectory(folder.path());
    // The guard puts back the default tool lookup even when a QVERIFY returns early from this
    // test.
    const auto resetTools = qScopeGuard([] { FFMpegService::setToolDirectory(std::nullopt); });

    // The share of the media a -progress file reports done, and whether it ended.
    struct Reported {
        std::optional<double> share;
        bool ended = false;
    };
    // The whole progress file is read again on every poll. The last out_time_us line wins,
    // converted from microseconds to a fraction of the duration and clamped to 0..1; for example
    // 30000000 on 60 s gives 0.5. A file that does not exist yet gives no share and no end.
    const auto reported = [](const QString& path, double duration) {
        Reported result;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray& line : file.readAll().split('\n')) {
            bool ok = false;
            // "out_time_us=" is 12 characters long, so mid(12) is the number. A value that fails
            // to parse leaves ok false, and the line is ignored.
            const qint64 micro = line.startsWith("out_time_us=") ? line.mid(12).toLongLong(&ok) : 0;
            if (ok)
                result.share = std::clamp(micro / 1e6 / duration, 0.0, 1.0);
            // Once a progress=end line has been seen, ended stays true for the rest of the file.
            result.ended = result.ended || line == "progress=end";
        }
        return result;
    };
    // One progress callback: when it came, the share it carried, and what the progress files held
    // at that moment.
    struct Poll {
        qint64 at; // milliseconds since the start
        float share;
        Reported measuring; // the EBU method's first pass
        Reported writing;
    };
    // State for one export. It lives on the heap so that the raw pointer held by the callback
    // stays valid while the vector of runs grows.
    struct Run {
        QString name;
        bool twoPasses = false;
        QString measuringReports;
        QString writingReports;
        double duration = 0;
        QElapsedTimer clock;
        QList<Poll> polls;
    };
    // All six exports are created before any is awaited, so they run at the same time under a
    // shared load.
    std::vector<std::unique_ptr<Run>> runs;
    std::vector<QCoro::Task<>> exports;
    for (const QString& source : {flac, mp3}) {
        const TavroMediaInfo info = TestSupport::await(FFMpegService::probe(QUrl::fromLocalFile(source)));
        for (const GainType type : {GainType::ebu, GainType::rms, GainType::peak}) {
            GainConfig config;
            config.type = type;
            GainItem item(QUrl::fromLocalFile(source), info, {}, config);
            auto run = std::make_unique<Run>();
            run->name = QFileInfo(source).fileName() + u' ' + GainTypes::rawValue(type);
            const QString out =
                folder.filePath(GainTypes::rawValue(type) + u' ' + QFileInfo(source).fileName());
            run->twoPasses = type == GainType::ebu;
            // The measuring pass's output argument is expected to be "null", so the wrapper names
            // its report file after that.
            run->measuringReports = source + QStringLiteral(".null.progress");
            run->writingReports = source + u'.' + QFileInfo(out).fileName() + QStringLiteral(".progress");
            run->duration = info.format.duration;
            // The probe must see the one-minute source; otherwise the share arithmetic below would
            // be judged against the wrong duration.
            QVERIFY(run->duration > 59 && run->duration < 61);
            run->clock.start();
            Run* r = run.get();
            // The callback logs each poll and returns false, which lets the export go on.
            exports.push_back(item.exportTo(QUrl::fromLocalFile(out), [r, reported](float share) {
                r->polls.append({r->clock.elapsed(), share,
                                 r->twoPasses ? reported(r->measuringReports, r->duration) : Reported(),
                                 reported(r->writingReports, r->duration)});
                return false;
            }));
            runs.push_back(std::move(run));
        }
    }
    // Awaiting the exports in order is enough, because all of them are already under way.
    for (QCoro::Task<>& task : exports)
        TestSupport::await(std::move(task));

    for (const auto& run : runs) {
        const auto& polls = run->polls;
        // The checks compare each poll with the ones two places before and after it, which needs
        // at least three polls.
        QVERIFY2(polls.size() >= 3, qPrintable(run->name));
        // Builds the failure message: every poll listed as share@ms[measuring|writing], with -1
        // where nothing had been reported yet.
        const auto text = [&](qsizetype i, const char* what) {
            QStringList seen;
            for (const Poll& poll : polls)
                seen << QStringLiteral("%1@%2[%3|%4]")
                            .arg(poll.share)
                            .arg(poll.at)
                            .arg(poll.measuring.share.value_or(-1))
                            .arg(poll.writing.share.value_or(-1));
            return QStringLiteral("%1: %2 at poll %3 (%4)")
                .arg(run->name, QString::fromLatin1(what))
                .arg(i)
                .arg(seen.join(u' '))
                .toLocal8Bit();
        };
        // The tool's reports reached their files, and each pass ended.
        QVERIFY2(polls.last().writing.ended, text(polls.size() - 1, "no end reported").constData());
        if (run->twoPasses)
            QVERIFY2(polls.last().measuring.ended, text(polls.size() - 1, "no end of pass 1").constData());
        // 1 only at the end, never before, and never going down.
        QCOMPARE(polls.last().share, 1.0f);
        // Every poll except the last one belongs to the running phase.
        const qsizetype running = polls.size() - 1;
        for (qsizetype i = 0; i < running; ++i) {
            QVERIFY2(polls[i].share <= 0.99f, text(i, "1 before the end").constData());
            QVERIFY2(polls[i].share <= polls[i + 1].share, text(i, "going down").constData());
            // What the tool reported by two polls earlier has reached the share
            // (two, so a report still in the pipe at that moment counts as seen).
            // In the second pass the share is at least that pass's own share.
            if (i >= 2 && polls[i - 2].writing.share)
                QVERIFY2(polls[i].share >= *polls[i - 2].writing.share - 0.01,
                         text(i, "behind the reported work").constData());
            // Never ahead of the work beyond the start-up estimate: compared
            // with the reports two polls later, for the same reason.
            const Poll& later = polls[std::min(i + 2, running)];
            const std::optional<double> work =
                run->twoPasses ? (later.writing.share ? std::optional(1.0) : later.measuring.share)
                               : later.writing.share;
            // 0.25 is the most the start-up estimate may show before any report, matching
            // runningShare; 0.01 allows for rounding.
            QVERIFY2(polls[i].share <= std::max(0.25, work.value_or(0.0)) + 0.01,
                     text(i, "ahead of the reported work").constData());
        }
    }
}

// The filter each method must pass to ffmpeg. The EBU row expects I=-16 even though its target is
// -20, so the measuring pass does not take the item's outputVolume.
void TestGainItem::dispatchByMethod_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<float>("target");
    QTest::addColumn<QString>("filter");
    QTest::newRow("rms") << int(GainType::rms) << -20.0f << "volume=6.5dB";
    QTest::newRow("peak") << int(GainType::peak) << -1.0f << "volume=-1.0dB";
    QTest::newRow("ebu pass 1") << int(GainType::ebu) << -20.0f
                                << "loudnorm=I=-16.0:TP=-2.0:LRA=7.0:dual_mono=true:print_format=json";
}

void TestGainItem::dispatchByMethod()
{
    QFETCH(int, type);
    QFETCH(float, target);
    QFETCH(QString, filter);
    // A fake ffmpeg records its arguments and answers loudnorm's measuring pass.
    QTemporaryDir tools;
    const QString record = tools.filePath(QStringLiteral("args"));
    // The fake tool appends each argument on its own line to the record file, then prints a fixed
    // loudnorm JSON block to stderr as the measuring pass's answer.
    TestSupport::writeScript(
        tools.path(), QStringLiteral("ffmpeg"),
        QStringLiteral("printf '%s\\n' \"$@\" >> '%1'\n"
                       "cat >&2 <<'END'\n"
                       "[Parsed_loudnorm_0 @ 0x5555] \n"
                       "{\n"
                       "\t\"input_i\" : \"-27.47\",\n\t\"input_tp\" : \"-4.47\",\n"
                       "\t\"input_lra\" : \"18.06\",\n\t\"input_thresh\" : \"-39.20\",\n"
                       "\t\"output_i\" : \"-16.58\",\n\t\"output_tp\" : \"-1.50\",\n"
                       "\t\"output_lra\" : \"14.78\",\n\t\"output_thresh\" : \"-27.71\",\n"
                       "\t\"normalization_type\" : \"dynamic\",\n\t\"target_offset\" : \"0.58\"\n"
                       "}\nEND")
            .arg(record));
    FFMpegService::setToolDirectory(tools.path());
    GainItem item = trackItem(static_cast<GainType>(type), target, -26.5f, 0.0f);
    QList<float> shares;
    TestSupport::await(
        item.exportTo(QUrl::fromLocalFile(tools.filePath(QStringLiteral("out.wav"))), [&](float share) {
            shares << share;
            return false;
        }));
    FFMpegService::setToolDirectory(std::nullopt);
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Splitting by line lets each argument be matched whole. The record is appended to, so both
    // EBU passes appear in it.
    const QStringList arguments = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QVERIFY2(arguments.contains(filter), qPrintable(arguments.join(QLatin1Char(' '))));
    // No argument built for any method may contain the word threshold.
    QVERIFY(!arguments.join(QLatin1Char(' ')).contains(QStringLiteral("threshold")));
}

// Clearing the streams must make the export throw a TavroError with this description instead of
// finishing.
void TestGainItem::refusesAFileWithoutAudio()
{
    GainItem item = trackItem(GainType::rms, -20, -26.5f, 0);
    item.mediaInfo.streams.clear();
    try {
        // An empty progress callback is passed, since no progress is expected here.
        TestSupport::await(item.exportTo(QUrl::fromLocalFile(QStringLiteral("/tmp/x.wav")), {}));
        QFAIL("exported without audio");
    } catch (const TavroError& e) {
        QCOMPARE(e.errorDescription(), QStringLiteral("No audio stream found in file"));
    }
}

// Each row names one field to change on item 1 and says whether the list must report the change.
void TestGainItem::listReportsTheRowsThatChanged_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("reported");
    QTest::newRow("nothing") << "" << false;
    QTest::newRow("the same cover in another copy") << "cover copy" << false;
    QTest::newRow("another cover of the same size") << "cover bytes" << true;
    QTest::newRow("cover removed") << "cover gone" << true;
    QTest::newRow("file") << "fileURL" << true;
    QTest::newRow("streams") << "streams" << true;
    QTest::newRow("container") << "format" << true;
    QTest::newRow("title") << "displayTitle" << true;
    QTest::newRow("output name") << "outFileName" << true;
    QTest::newRow("settings") << "config" << true;
    QTest::newRow("levels") << "measureVolume" << true;
    QTest::newRow("state") << "state" << true;
    QTest::newRow("progress") << "progress" << true;
    QTest::newRow("output") << "outputURL" << true;
    QTest::newRow("error") << "errorMessage" << true;
}

// Reassigning the items names exactly the rows whose value differs in any field,
// although entries are equal by their file alone.
void TestGainItem::listReportsTheRowsThatChanged()
{
    QFETCH(QString, field);
    QFETCH(bool, reported);
    // Three equal items, all for the same file, each with its own 300 KiB cover filled with 'a',
    // 'b' or 'c'.
    TavroList<GainItem> list;
    for (int i = 0; i < 3; ++i) {
        GainItem item = trackItem(GainType::ebu, -16, -20, -3);
        item.mediaInfo.artwork = QByteArray(300 * 1024, char('a' + i));
        list.append(item);
    }
    // items() hands back copies; editing them leaves the list untouched until setItems.
    QList<GainItem> items = list.items();
    GainItem& changed = items[1];
    QByteArray& cover = *changed.mediaInfo.artwork;
    if (field == "cover copy")
        cover = QByteArray(cover.constData(), cover.size());
    else if (field == "cover bytes")
        cover[cover.size() - 1] = 'z';
    else if (field == "cover gone")
        changed.mediaInfo.artwork.reset();
    else if (field == "fileURL")
        changed.fileURL = QUrl::fromLocalFile(QStringLiteral("/music/Other.wav"));
    else if (field == "streams")
        changed.mediaInfo.streams[0].channels = 1;
    else if (field == "format")
        changed.mediaInfo.format.duration = 1;
    else if (field == "displayTitle")
        changed.displayTitle = QStringLiteral("Renamed");
    else if (field == "outFileName")
        changed.outFileName = QStringLiteral("Renamed");
    else if (field == "config")
        changed.config.outputVolume = -23;
    else if (field == "measureVolume")
        changed.measureVolume.histogram.insert(QStringLiteral("histogram_0db"), 4);
    else if (field == "state")
        changed.state = TavroTaskState::complete;
    else if (field == "progress")
        changed.progress = 0.25f;
    else if (field == "outputURL")
        changed.outputURL = QUrl::fromLocalFile(QStringLiteral("/out/Track.wav"));
    else if (field == "errorMessage")
        changed.errorMessage = QStringLiteral("boom");
    QVERIFY(changed == list.items()[1] || field == "fileURL"); // equality does not tell

    QSignalSpy rows(&list, &TavroListObject::rowsChanged);
    QSignalSpy elements(&list, &TavroListObject::elementsChanged);
    // A real change must give exactly one rowsChanged and one elementsChanged; no change must give
    // neither.
    list.setItems(items);
    QCOMPARE(rows.count(), reported ? 1 : 0);
    QCOMPARE(elements.count(), reported ? 1 : 0);
    if (reported) {
        // Both row arguments are 1, naming only the middle row, and the element set holds only
        // that item's id.
        QCOMPARE(rows[0][0].toLongLong(), 1);
        QCOMPARE(rows[0][1].toLongLong(), 1);
        QCOMPARE(elements[0][0].value<QSet<QUuid>>(), QSet<QUuid>{changed.id});
    }
    // Whether or not anything was reported, the list now holds the new value in every field.
    QCOMPARE(TavroJson::dump(list.items()[1].toJson()), TavroJson::dump(changed.toJson()));
}

void TestGainItem::stopReachesTheToolAtOnce_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("EBU") << int(GainType::ebu);
    QTest::newRow("RMS") << int(GainType::rms);
}

void TestGainItem::stopReachesTheToolAtOnce()
{
    QFETCH(int, type);
    QTemporaryDir tools;
    // The fake ffmpeg just sleeps for 30 s, so only cancellation can end it quickly.
    TestSupport::writeScript(tools.path(), QStringLiteral("ffmpeg"), QStringLiteral("exec sleep 30"));
    FFMpegService::setToolDirectory(tools.path());
    const GainItem item = trackItem(static_cast<GainType>(type), -20, -26.5f, 0.0f);
    std::stop_source stop;
    QList<float> shares;
    // The stop comes between two polls, through the token alone: every progress
    // answer is "go on", so only the token can end the 30 s tool.
    const QString error = TestSupport::awaitError(item.exportTo(
        QUrl::fromLocalFile(tools.filePath(QStringLiteral("out.wav"))),
        [&](float share) {
            shares << share;
            // Each poll asks for the stop 50 ms later. The event loop runs through the await, so
            // the timer fires while the tool is still running.
            QTimer::singleShot(50, [&stop] { stop.request_stop(); });
            return false;
        },
        stop.get_token()));
    FFMpegService::setToolDirectory(std::nullopt);
    // A stop through the token surfaces as this error text.
    QCOMPARE(error, QStringLiteral("Operation cancelled by user"));
    // Exactly one poll, at share 0, came before the stop ended the run.
    QCOMPARE(shares, QList<float>{0.0f});
}

void TestGainItem::peakGainRoundsDown_data()
{
    // The meter's peak is rounded to 0.1 dB, so the true peak may be 0.05 dB higher.
    QTest::addColumn<float>("target");
    QTest::addColumn<float>("measuredPeak");
    QTest::addColumn<float>("gain");
    // Read as target minus measured peak, less 0.05 dB, rounded down to 0.1 dB: 0 - (-0.3) = 0.3
    // becomes 0.25 and then 0.2. With -3.27 and -0.3: -2.97 becomes -3.02 and then -3.1. A reading
    // of 0.0 gets no margin, since nothing lies above full scale.
    QTest::newRow("full scale, peak read -0.3") << 0.0f << -0.3f << 0.2f;
    QTest::newRow("peak read 0.0 cannot lie above it") << -1.0f << 0.0f << -1.0f;
    QTest::newRow("half a step of room") << -1.0f << -3.0f << 1.9f;
    QTest::newRow("typed target off the grid") << -3.27f << -0.3f << -3.1f;
    QTest::newRow("attenuation") << -20.0f << -6.0f << -14.1f;
}

void TestGainItem::peakGainRoundsDown()
{
    QFETCH(float, target);
    QFETCH(float, measuredPeak);
    QFETCH(float, gain);
    const GainItem item = trackItem(GainType::peak, target, -30.0f, measuredPeak);
    QCOMPARE(item.gain(), gain);
    // What the filter is given never rounds back up.
    QCOMPARE(TavroNumbers::formatFixed(item.gain(), 1), TavroNumbers::formatFixed(gain, 1));
}

void TestGainItem::peakExportStaysAtOrBelowTheTarget_data()
{
    QTest::addColumn<double>("sourcePeak");
    QTest::addColumn<float>("target");
    // Peaks just above a 0.1 dB step: the meter reads them 0.04 dB too low.
    QTest::newRow("to full scale") << -0.26 << 0.0f;
    QTest::newRow("to -1 dB") << -2.96 << -1.0f;
}

void TestGainItem::peakExportStaysAtOrBelowTheTarget()
{
    QFETCH(double, sourcePeak);
    QFETCH(float, target);
    if (!TestSupport::systemTool(QStringLiteral("ffmpeg")) ||
        !TestSupport::systemTool(QStringLiteral("ffprobe")))
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    // Uses the system tools rather than a script that an earlier test may have left in place.
    FFMpegService::setToolDirectory(std::nullopt);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString source = folder.filePath(QStringLiteral("tone.wav"));
    const QString output = folder.filePath(QStringLiteral("out.wav"));
    // Converts dB to linear amplitude, 10^(dB/20); for example -0.26 dB gives about 0.9705.
    const QString amplitude = QString::number(std::pow(10.0, sourcePeak / 20.0), 'f', 9);
    QString error;
    QVERIFY2(
        TestSupport::ffmpeg({"-f", "lavfi", "-i", "aevalsrc=" + amplitude + "*sin(2*PI*997*t):s=44100:d=2",
                             "-c:a", "pcm_s16le", source},
                            &error),
        qPrintable(error));
    const QUrl url = QUrl::fromLocalFile(source);
    const TavroMediaInfo info = TestSupport::await(FFMpegService::probe(url));
    // The item gets a real measurement of the tone, so the meter's 0.1 dB rounding is part of the
    // test.
    const TavroVolumeMeasure measure = TestSupport::await(FFMpegService::measureVolume(url));
    // Designated initializers leave every other GainConfig field at its default.
    const GainItem item(url, info, measure, GainConfig{.type = GainType::peak, .outputVolume = target});
    TestSupport::await(item.exportTo(QUrl::fromLocalFile(output), {}));

    // The exported file's peak is measured again with astats, independently of the gain that was
    // used.
    const auto levels = TestSupport::measureAstats(output);
    QVERIFY(levels);
    const QByteArray text = QStringLiteral("peak %1 dB for the target %2 dB (read %3 dB, gain %4 dB)")
                                .arg(levels->peak)
                                .arg(target)
                                .arg(measure.max)
                                .arg(item.gain())
                                .toUtf8();
    QVERIFY2(levels->peak <= target, text.constData());
    // No sample sits at full scale (32767 reads -0.0003 dB).
    QVERIFY2(levels->peak < -0.001, text.constData());
}

// QTEST_GUILESS_MAIN gives a QCoreApplication event loop without a GUI, which the timers and
// awaited tasks above need.
QTEST_GUILESS_MAIN(TestGainItem)
#include "tst_gainitem.moc"
