/*
 * Checks how FFMpegService turns a list of segments into one ffmpeg filter graph and command line,
 * finds the sound between silences in ffmpeg's standard error, reads durations and raw 16-bit
 * samples, and how its exports, silence detection and sample extraction behave when ffmpeg really
 * runs. The text builders and parsers are called directly. Tests that run ffmpeg use fixture files
 * made once in initTestCase and skip when m_engine finds no tools. Several tests point
 * FFMpegService::setToolDirectory at folders of fake scripts, a setting every later call shares,
 * so each sets it back to std::nullopt. leftovers() shows whether scratch files in the temporary
 * folder remain after a run.
 */
#include "AudioFixtures.h"
#include "AudioMeters.h"
#include "EngineFixture.h"
#include "MediaInfoSupport.h"
#include "TestAwait.h"
#include "TestSupport.h"
#include "engine/FFMpegService.h"

#include <QtTest>

#include <cmath>

namespace {

using C = TavroCodecID;
using F = TavroFormatID;
using L = TavroChannelLayout;
using M = TavroBitrateMode;
using Ranges = QList<FFMpegService::TavroTimeRange>;

using TestSupport::audioOnly;
using TestSupport::probe;

// Files in the system temporary folder named rivire_*, hidden ones too. The raw sample file the
// fake tools below write matches this pattern, so an empty list after a run shows the service
// removed its scratch files; a stray match left by any earlier run fails these checks as well.
QStringList leftovers()
{
    return QDir(QDir::tempPath()).entryList({"rivire_*"}, QDir::Files | QDir::Hidden);
}

// Packs each value as a signed 16-bit little-endian sample, low byte first. Casting through qint16
// to quint16 keeps the two's-complement bits: -8192 becomes 0xE000 and is appended as 0x00 then
// 0xE0. Values outside -32768..32767 wrap.
QByteArray samples(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int value : values) {
        const auto v = static_cast<quint16>(static_cast<qint16>(value));
        bytes.append(static_cast<char>(v & 0xFF)).append(static_cast<char>(v >> 8));
    }
    return bytes;
}

// True only when both lists hold the same number of ranges and every start and end lies within
// tolerance of its counterpart, since detected silence edges are only approximate.
bool near(const Ranges& actual, const Ranges& expected, double tolerance)
{
    if (actual.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < actual.size(); ++i)
        if (std::fabs(actual[i].first - expected[i].first) > tolerance ||
            std::fabs(actual[i].second - expected[i].second) > tolerance)
            return false;
    return true;
}

// Writes ranges as "(start, end)" pairs joined by commas, for failure messages.
QString text(const Ranges& ranges)
{
    QStringList parts;
    for (const auto& [start, end] : ranges)
        parts << QString("(%1, %2)").arg(start).arg(end);
    return parts.join(", ");
}

} // namespace

// Lets QTest data columns carry segment lists and time ranges through QFETCH.
Q_DECLARE_METATYPE(TavroSegment)
Q_DECLARE_METATYPE(Ranges)

class TestSegments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void graphText_data();
    void graphText();
    void arguments();
    void refusedBeforeAnyRun_data();
    void refusedBeforeAnyRun();
    void soundRangesFromStandardError_data();
    void soundRangesFromStandardError();
    void durations_data();
    void durations();
    void samplesFromBytes_data();
    void samplesFromBytes();

    void segmentsAreJoinedInOrder();
    void aGraphTooLongForOneArgumentRunsFromAFile();
    void silenceIsFoundWhateverTheTags_data();
    void silenceIsFoundWhateverTheTags();
    void samplesAreExtractedAndTheRawFileRemoved();
    void aFailedOrStoppedExtractionLeavesNoFile();
    void anUnreadableRawFileGivesTheSystemsReason();

private:
    // Shared by every test: gives the fixture and output paths and reports whether ffmpeg and
    // ffprobe are present.
    TestSupport::EngineFixture m_engine;
};

// A failed setUp stops the whole case. Without the tools the fixtures are never made, so the tests
// that run ffmpeg on them check haveTools() first.
void TestSegments::initTestCase()
{
    QString error;
    QVERIFY2(m_engine.setUp({}, &error), qPrintable(error));
    if (!m_engine.haveTools())
        return;
    // Only the shell step below needs the ffmpeg path itself, to run it with a title made by
    // printf from a raw byte.
    const auto tool = TestSupport::systemTool("ffmpeg");
    // 10 s: silence, a 440 Hz tone at -6 dBFS from 1 to 4 s and from 6 to 8 s.
    QVERIFY2(
        TestSupport::ffmpeg({"-f", "lavfi", "-i",
                             "aevalsrc='0.5*sin(2*PI*440*t)*(between(t,1,4)+between(t,6,8))':d=10:s=44100",
                             m_engine.fixture("gaps.wav")},
                            &error),
        qPrintable(error));
    // The same, with tags that read like the filter's and the input dump's lines.
    QVERIFY2(TestSupport::ffmpeg({"-i", m_engine.fixture("gaps.wav"), "-metadata",
                                  "comment=x\n[silencedetect @ 0x1] silence_start: 2.5\r"
                                  "[silencedetect @ 0x1] silence_end: 9.5\n  Duration: 01:00:00.00, spoof",
                                  "-metadata", "title=Duration: 01:00:00.00, spoof", "-metadata",
                                  "artist=\r[silencedetect @ 0x2] silence_start: 0.5",
                                  m_engine.fixture("tagged.flac")},
                                 &error),
             qPrintable(error));
    // A Latin-1 title makes ffmpeg's standard error invalid UTF-8.
    QVERIFY2(TestSupport::shell(QString("\"%1\" -hide_banner -loglevel error -y -i \"%2\" -c copy "
                                        "-metadata title=\"$(printf 'Caf\\351')\" \"%3\"")
                                    .arg(*tool, m_engine.fixture("gaps.wav"), m_engine.fixture("latin.wav")),
                                &error),
             qPrintable(error));
    // Each segment's filter reads the whole input: keep it small for 1500 of them.
    QVERIFY2(TestSupport::ffmpeg(
                 {"-f", "lavfi", "-i", "sine=d=1.6:sample_rate=8000", m_engine.fixture("short.wav")}, &error),
             qPrintable(error));
    // 15 s of a stereo 1 kHz sine peaking at -12 dBFS.
    QVERIFY2(TestSupport::ffmpeg({"-f", "lavfi", "-i",
                                  "aevalsrc=0.25*sin(2*PI*1000*t)|0.25*sin(2*PI*1000*t):s=44100:d=15",
                                  m_engine.fixture("long.wav")},
                                 &error),
             qPrintable(error));
}

// Read against the expected text, a segment's braces give start, end, gain, then fade-in flag and
// length, then fade-out flag and length. Each segment becomes its own atrim chain on [0:a] with
// times to three decimals, timestamps reset by asetpts and gain written as a dB volume with one
// decimal; chains are labelled a0, a1, … and joined by one concat whose n is the count. A gain of
// 0.5 gives -6.0dB, since 20·log10(0.5) ≈ -6.02.
void TestSegments::graphText_data()
{
    QTest::addColumn<QList<TavroSegment>>("segments");
    QTest::addColumn<QString>("graph");
    QTest::newRow("two segments")
        << QList<TavroSegment>{{0, 5, 1}, {10, 12.5, 0.5, true, 1}}
        << "[0:a]atrim=start=0.000:end=5.000,asetpts=PTS-STARTPTS,volume=0.0dB[a0];"
           "[0:a]atrim=start=10.000:end=12.500,asetpts=PTS-STARTPTS,volume=-6.0dB,afade=t=in:d=1.000[a1];"
           "[a0][a1]concat=n=2:v=0:a=1[out]";
    // The 10 s fade-out on a 2.5 s range is cut to the range: it starts at 0.000 and lasts 2.500.
    QTest::newRow("fade-out longer than the range")
        << QList<TavroSegment>{{2, 4.5, 1, false, 0, true, 10}}
        << "[0:a]atrim=start=2.000:end=4.500,asetpts=PTS-STARTPTS,volume=0.0dB,afade=t=out:st=0.000:d=2.500["
           "a0];"
           "[a0]concat=n=1:v=0:a=1[out]";
    // Gain 0 is written as -60.0dB and gain 2 as 6.0dB; the fade-out starts at the length minus
    // its duration, 1 - 0.25 = 0.75. Order follows the list, not the times, and a repeated range
    // is trimmed again under its own label.
    QTest::newRow("repeated, out of order, both fades")
        << QList<TavroSegment>{{3, 4, 0}, {1, 2, 2, true, 0.25, true, 0.25}, {3, 4, 0}}
        << "[0:a]atrim=start=3.000:end=4.000,asetpts=PTS-STARTPTS,volume=-60.0dB[a0];"
           "[0:a]atrim=start=1.000:end=2.000,asetpts=PTS-STARTPTS,volume=6.0dB,afade=t=in:d=0.250,"
           "afade=t=out:st=0.750:d=0.250[a1];"
           "[0:a]atrim=start=3.000:end=4.000,asetpts=PTS-STARTPTS,volume=-60.0dB[a2];"
           "[a0][a1][a2]concat=n=3:v=0:a=1[out]";
}

void TestSegments::graphText()
{
    QFETCH(QList<TavroSegment>, segments);
    QFETCH(QString, graph);
    QCOMPARE(FFMpegService::segmentGraph(segments), graph);
}

// Exports give the graph either inline after -filter_complex or, when a path is passed last,
// through -filter_complex_script, with everything else the same. The bitrate 128500 appears as
// 128k, in whole kilobits, and this opus target gets -ar 48000 although the format's rate is 0 and
// the source runs at 44100.
void TestSegments::arguments()
{
    const QUrl in = QUrl::fromLocalFile("/m/a b.wav");
    const QUrl out = QUrl::fromLocalFile("/o/c.opus");
    const TavroMediaFormat opus{F::opus_f, C::libopus, 0, L::Auto, M::VBR, 128500};
    const QStringList tail{"-map", "[out]",   "-ar",  "48000", "-ac",       "2",
                           "-c:a", "libopus", "-b:a", "128k",  "/o/c.opus", "-y"};
    const QStringList base = FFMpegService::baseArguments();
    const QStringList inline_ = base + QStringList{"-vn", "-i", "/m/a b.wav", "-filter_complex", "G"} + tail;
    QCOMPARE(FFMpegService::exportSegmentsArguments(in, audioOnly(44100), "G", opus, out), inline_);
    const QStringList script =
        base + QStringList{"-vn", "-i", "/m/a b.wav", "-filter_complex_script", "/t/g.txt"} + tail;
    QCOMPARE(FFMpegService::exportSegmentsArguments(in, audioOnly(44100), "G", opus, out, "/t/g.txt"),
             script);

    // Silence detection writes the threshold with one decimal and the minimum length with three,
    // and discards the decoded audio through the null muxer.
    const QStringList silence =
        base +
        QStringList{"-vn", "-i", "/m/a b.wav", "-af", "silencedetect=n=-30.0dB:d=0.500", "-f", "null", "-"};
    QCOMPARE(FFMpegService::detectSilenceArguments(in, -30, 0.5), silence);
    // Samples are written as mono 16-bit little-endian raw data at the requested rate, with -y so
    // an existing raw file is overwritten.
    const QStringList samples =
        base + QStringList{"-i",  "/m/a b.wav", "-f",  "s16le", "-acodec",  "pcm_s16le",
                           "-ac", "1",          "-ar", "8000",  "/t/s.raw", "-y"};
    QCOMPARE(FFMpegService::extractSamplesArguments(in, 8000, "/t/s.raw"), samples);
}

// Inputs exportSegments must reject before starting any tool. Segments are numbered from 1 in the
// message; an end at or before the start, a NaN or an infinite end all count as no length; an
// output that is a symbolic link to the source is refused as already existing.
void TestSegments::refusedBeforeAnyRun_data()
{
    QTest::addColumn<QList<TavroSegment>>("segments");
    QTest::addColumn<bool>("sameFile");
    QTest::addColumn<QString>("error");
    QTest::newRow("no segments") << QList<TavroSegment>{} << false << "Data is empty: No segments to export";
    QTest::newRow("end before start")
        << QList<TavroSegment>{{0, 1}, {5, 2}} << false << "Data is empty: Segment 2 has no length";
    QTest::newRow("end at start") << QList<TavroSegment>{{3, 3}} << false
                                  << "Data is empty: Segment 1 has no length";
    QTest::newRow("not a number") << QList<TavroSegment>{{0, 1}, {0, 2}, {std::nan(""), 2}} << false
                                  << "Data is empty: Segment 3 has no length";
    QTest::newRow("infinite end") << QList<TavroSegment>{{0, INFINITY}} << false
                                  << "Data is empty: Segment 1 has no length";
    QTest::newRow("output is the source")
        << QList<TavroSegment>{{0, 1}} << true << "Output file already exists: link.wav";
}

// The source holds 100 bytes of x, not audio; its unchanged size at the end shows the refused
// export did not touch it.
void TestSegments::refusedBeforeAnyRun()
{
    QFETCH(QList<TavroSegment>, segments);
    QFETCH(bool, sameFile);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString source = dir.filePath("a.wav");
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100, 'x'));
    }
    QString target = dir.filePath("out.wav");
    if (sameFile) {
        target = dir.filePath("link.wav");
        QVERIFY(QFile::link(source, target));
    }
    // Any run would fail with "no such file" from this empty tool folder.
    FFMpegService::setToolDirectory(dir.filePath("tools"));
    const QString actual = TestSupport::awaitError(
        FFMpegService::exportSegments(QUrl::fromLocalFile(source), audioOnly(44100), segments,
                                      TavroMediaFormat(), QUrl::fromLocalFile(target), {}));
    // Set back before comparing, because a failing QCOMPARE returns at once and would leave later
    // tests with the empty tool folder.
    FFMpegService::setToolDirectory(std::nullopt);
    QCOMPARE(actual, error);
    QCOMPARE(QFileInfo(source).size(), 100);
}

// soundRanges reads the length from the input dump's Duration line and the silencedetect markers,
// and returns the gaps between silences: silences 0–1.25 and 10.5–12 in 30 s leave 1.25–10.5 and
// 12–30. A silence left open runs to the end.
void TestSegments::soundRangesFromStandardError_data()
{
    QTest::addColumn<QByteArray>("standardError");
    QTest::addColumn<Ranges>("ranges");
    const QByteArray dump = "Input #0, wav, from 'x.wav':\n  Duration: 00:00:30.00, bitrate: 705 kb/s\n";
    QTest::newRow("two pauses") << dump + "[silencedetect @ 0x1] silence_start: 0\n"
                                          "[silencedetect @ 0x1] silence_end: 1.25 | silence_duration: 1.25\n"
                                          "[silencedetect @ 0x1] silence_start: 10.5\n"
                                          "[silencedetect @ 0x1] silence_end: 12 | silence_duration: 1.5\n"
                                << Ranges{{1.25, 10.5}, {12, 30}};
    // A silence starting within 0.01 s of zero counts as starting at zero, so no 0–0.005 sliver of
    // sound is returned.
    QTest::newRow("first start within 0.01 s")
        << QByteArray("  Duration: 00:00:05.00, start: 0\n[silencedetect @ 0x5] silence_start: 0.005\n"
                      "[silencedetect @ 0x5] silence_end: 1 | silence_duration: 0.995\n")
        << Ranges{{1, 5}};
    QTest::newRow("sound first, silent to the end")
        << dump + "[silencedetect @ 0x1] silence_start: 20\n[silencedetect @ 0x1] silence_end: 30\n"
        << Ranges{{0, 20}};
    // With no duration and no markers the result is one empty range (0, 0).
    QTest::newRow("nothing at all") << QByteArray() << Ranges{{0, 0}};
    QTest::newRow("no pauses") << dump << Ranges{{0, 30}};
    // A file silent throughout still comes back as one range over its whole length.
    QTest::newRow("silent throughout")
        << dump + "[silencedetect @ 0x1] silence_start: 0\n[silencedetect @ 0x1] silence_end: 30\n"
        << Ranges{{0, 30}};
    // A silence with no known duration yields no ranges at all.
    QTest::newRow("silent, no duration")
        << QByteArray("[silencedetect @ 0x1] silence_start: 0\n") << Ranges{};
    // A marker whose number runs into letters is ignored, leaving the whole 30 s as sound.
    QTest::newRow("a number run into letters adds nothing")
        << dump + "[silencedetect @ 0x1] silence_start: 3.2x\n"
        << Ranges{{0, 30}};
    // A carriage return ends the progress text, so the marker right after it still counts.
    QTest::newRow("first pause after the progress text")
        << dump + "size=N/A time=00:00:00.10 bitrate=N/A speed= 177x    \r[silencedetect @ 0x1] "
                  "silence_start: 0\n"
                  "[silencedetect @ 0x1] silence_end: 2 | silence_duration: 2\n"
        << Ranges{{2, 30}};
    // Duration text and markers inside indented tag lines change nothing; the real silence 0–1,
    // then one from 4 left open, give sound 1–4 whichever unindented Duration is taken.
    QTest::newRow("tags forge nothing")
        << QByteArray("Input #0, flac, from 'x.flac':\n  Metadata:\n"
                      "    title           : Duration: 01:00:00.00, spoof\n"
                      "    comment         : x\n"
                      "                    : [silencedetect @ 0x1] silence_start: 2.5 [silencedetect @ 0x1] "
                      "silence_end: 9.5\n"
                      "                    :   Duration: 01:00:00.00, spoof\n"
                      "    silence_start: 1\n"
                      "  Duration: 00:00:10.00, start: 0.000000, bitrate: 65 kb/s\n"
                      "  Duration: 00:00:20.00\n"
                      "[silencedetect @ 0x1] silence_start: 0\n"
                      "[silencedetect @ 0x1] silence_end: 1 | silence_duration: 1\n"
                      "[silencedetect @ 0x1] silence_start: 4\n")
        << Ranges{{1, 4}};
    // A byte that is not valid UTF-8 is replaced while decoding and the rest still parses.
    QTest::newRow("invalid UTF-8 is replaced, not fatal")
        << QByteArray("    title           : Caf\xe9\n  Duration: 00:00:10.00, start: 0\n"
                      "[silencedetect @ 0x1] silence_start: 4\n[silencedetect @ 0x1] silence_end: 6\n")
        << Ranges{{0, 4}, {6, 10}};
}

void TestSegments::soundRangesFromStandardError()
{
    QFETCH(QByteArray, standardError);
    QFETCH(Ranges, ranges);
    const Ranges actual = FFMpegService::soundRanges(standardError);
    // text() shows the actual ranges when they differ from the expected ones.
    QVERIFY2(actual == ranges, qPrintable(text(actual)));
}

// parseDuration reads three colon-separated pieces as h:m:s; fewer pieces give 0, and a piece that
// is not a number counts as 0: x:1:.25 is 0·3600 + 1·60 + 0.25 = 60.25, and 1:2:3 is 3600 + 120 +
// 3 = 3723.
void TestSegments::durations_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("seconds");
    QTest::newRow("h:m:s.ff") << "00:01:02.35" << 62.35;
    QTest::newRow("no padding") << "1:2:3" << 3723.0;
    QTest::newRow("two pieces") << "12:34" << 0.0;
    QTest::newRow("one decimal") << "01:02:03.5" << 3723.5;
    QTest::newRow("no colon") << ".5" << 0.0;
    QTest::newRow("N/A") << "N/A" << 0.0;
    QTest::newRow("not numbers count 0") << "x:1:.25" << 60.25;
}

void TestSegments::durations()
{
    QFETCH(QString, text);
    QFETCH(double, seconds);
    // Compared within 1e-9 rather than exactly, as a value like 62.35 comes from adding
    // floating-point parts.
    QVERIFY2(std::fabs(FFMpegService::parseDuration(text) - seconds) < 1e-9,
             qPrintable(QString::number(FFMpegService::parseDuration(text))));
}

// Each sample is divided by 32768, and a loud enough signal is then scaled so its peak is 1: 16384
// and -8192 give 0.5 and -0.25, scaled to 1 and -0.5. At the level of 327 no scaling happens. A
// lone -8192 with a trailing byte gives -0.25 scaled to -1, one byte gives nothing, and zeros stay
// zero.
void TestSegments::samplesFromBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<float>>("values");
    QTest::newRow("scaled to the loudest") << samples({16384, -8192}) << QList<float>{1.0f, -0.5f};
    QTest::newRow("quiet: only divided by 32768")
        << samples({327, -164, 0}) << QList<float>{327 / 32768.0f, -164 / 32768.0f, 0.0f};
    QTest::newRow("a trailing odd byte is ignored") << samples({-8192}) + "\x01" << QList<float>{-1.0f};
    QTest::newRow("one byte") << QByteArray("\x01") << QList<float>{};
    QTest::newRow("full scale negative") << samples({-32768, 16384}) << QList<float>{-1.0f, 0.5f};
    QTest::newRow("silence") << samples({0, 0}) << QList<float>{0.0f, 0.0f};
}

void TestSegments::samplesFromBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<float>, values);
    QCOMPARE(FFMpegService::samplesFromBytes(bytes), values);
}

// long.wav is a stereo sine peaking at 0.25, about -12.04 dBFS. The first segment keeps it, the
// second at gain 0.5 drops 6.02 dB to about -18.04, and 5 + 2.5 = 7.5 s must come out to within
// one sample at 44100 Hz. A mono layout with a rate of 0 gives one channel at the source's 44100
// Hz.
void TestSegments::segmentsAreJoinedInOrder()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    const QString in = m_engine.fixture("long.wav");
    const QString name = m_engine.output("joined.wav");
    // 5 s as it is, then 2.5 s at half the level fading in over 1 s.
    TestSupport::await(FFMpegService::exportSegments(
        QUrl::fromLocalFile(in), probe(in), {{0, 5, 1}, {10, 12.5, 0.5, true, 1}},
        TavroMediaFormat{F::wav, C::pcm_s16le, 0, L::mono, M::CBR, 0}, QUrl::fromLocalFile(name), {}));
    const auto probed = TestSupport::probeFile(name);
    QVERIFY(probed && probed->first("audio"));
    QCOMPARE(probed->first("audio")->sampleRate, 44100);
    QCOMPARE(probed->first("audio")->channels, 1);
    QVERIFY2(std::fabs(probed->duration - 7.5) <= 1.0 / 44100,
             qPrintable(QString::number(probed->duration, 'f', 6)));

    // The windows stay clear of the join; the first 50 ms of the 1 s fade-in must be more than 20
    // dB quieter in RMS than the steady second part.
    const auto first = TestSupport::measureAstatsBetween(name, 1, 4.9);
    const auto fading = TestSupport::measureAstatsBetween(name, 5.0, 5.05);
    const auto second = TestSupport::measureAstatsBetween(name, 6.1, 7.4);
    QVERIFY(first && fading && second);
    QVERIFY2(std::fabs(first->peak + 12.04) < 0.2, qPrintable(QString::number(first->peak)));
    QVERIFY2(std::fabs(second->peak + 18.04) < 0.2, qPrintable(QString::number(second->peak)));
    QVERIFY2(fading->rms < second->rms - 20, qPrintable(QString::number(fading->rms)));

    // An encoder with a bitrate: lame writes the same 7.5 s plus its padding.
    const QString mp3 = m_engine.output("joined.mp3");
    // A default-constructed TavroMediaFormat yields a two-channel mp3 stream, as the checks below
    // expect.
    TestSupport::await(FFMpegService::exportSegments(QUrl::fromLocalFile(in), probe(in),
                                                     {{0, 5, 1}, {10, 12.5, 0.5, true, 1}},
                                                     TavroMediaFormat(), QUrl::fromLocalFile(mp3), {}));
    const auto lame = TestSupport::probeFile(mp3);
    QVERIFY(lame && lame->first("audio"));
    QCOMPARE(lame->first("audio")->codecName, QString("mp3"));
    QCOMPARE(lame->first("audio")->channels, 2);
    QVERIFY2(lame->duration > 7.49 && lame->duration < 7.6, qPrintable(QString::number(lame->duration)));
}

// Every 1 ms piece with its 0.5 ms fade-in adds its own chain to the graph. The export must still
// succeed, 1500 × 1 ms must give 1.5 s to within one sample at 8000 Hz, and nothing matching
// rivire_* may remain.
void TestSegments::aGraphTooLongForOneArgumentRunsFromAFile()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    // 1500 pieces of 1 ms: a graph of about 140 kB, over Linux's 128 KiB per argument.
    QList<TavroSegment> pieces;
    for (int i = 0; i < 1500; ++i)
        pieces.append({i * 0.001, (i + 1) * 0.001, 1, true, 0.0005});
    // Proves the premise: the graph text alone is over 131072 bytes, too long to pass inline.
    QVERIFY(FFMpegService::segmentGraph(pieces).toUtf8().size() > 131072);
    const QString in = m_engine.fixture("short.wav");
    const QString name = m_engine.output("pieces.wav");
    TestSupport::await(FFMpegService::exportSegments(
        QUrl::fromLocalFile(in), audioOnly(8000), pieces,
        TavroMediaFormat{F::wav, C::pcm_s16le, 8000, L::mono, M::CBR, 0}, QUrl::fromLocalFile(name), {}));
    const auto probed = TestSupport::probeFile(name);
    QVERIFY(probed && probed->first("audio"));
    QVERIFY2(std::fabs(probed->duration - 1.5) <= 1.0 / 8000, qPrintable(QString::number(probed->duration)));
    QCOMPARE(leftovers(), QStringList());
}

void TestSegments::silenceIsFoundWhateverTheTags_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << "gaps.wav";
    QTest::newRow("forging tags") << "tagged.flac";
    QTest::newRow("Latin-1 title") << "latin.wav";
}

// Every fixture has its tone from 1 to 4 s and 6 to 8 s, so the sound ranges must match within
// 0.02 s however the tags or title bytes read. The progress callback returns false, letting the
// run go on, and must have been called at least once.
void TestSegments::silenceIsFoundWhateverTheTags()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    QFETCH(QString, file);
    int calls = 0;
    const Ranges ranges = TestSupport::await(
        FFMpegService::detectSilence(QUrl::fromLocalFile(m_engine.fixture(file)), -30, 0.5, [&calls](double) {
            ++calls;
            return false;
        }));
    QVERIFY2(near(ranges, {{1, 4}, {6, 8}}, 0.02), qPrintable(text(ranges)));
    QVERIFY(calls >= 1);
}

// gaps.wav lasts 10 s, so mono at 8000 Hz gives 80000 values, and its 0.5 tone is loud enough that
// the loudest value is scaled to exactly 1. Value 4000 lies at 0.5 s, inside the opening silence.
void TestSegments::samplesAreExtractedAndTheRawFileRemoved()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    const QList<float> values = TestSupport::await(
        FFMpegService::extractSamples(QUrl::fromLocalFile(m_engine.fixture("gaps.wav")), 8000, {}));
    QCOMPARE(values.size(), 80000);
    float loudest = 0;
    for (float v : values)
        loudest = std::max(loudest, std::fabs(v));
    QCOMPARE(loudest, 1.0f);
    // Silence before 1 s, sound after it.
    QCOMPARE(values[4000], 0.0f);
    // Two samples just after 1 s are checked, as one of them may fall near a zero crossing of the
    // 440 Hz tone.
    QVERIFY(std::fabs(values[8000 + 4]) > 0.01f || std::fabs(values[8000 + 6]) > 0.01f);
    QCOMPARE(leftovers(), QStringList());
}

// The failing tool's message names the tool, the input's file name and its standard error line.
// The waiting tool ends only when stopped: the progress callback asks to cancel once a rivire_*
// file exists, so removal is checked on a file that really was written.
void TestSegments::aFailedOrStoppedExtractionLeavesNoFile()
{
    // Fake tools that write part of the raw file (the argument before "-y"),
    // then fail, or wait to be stopped.
    const QString writePart = "for a; do raw=$last; last=$a; done; printf 'abc' > \"$raw\"; ";
    QTemporaryDir failing, waiting;
    QVERIFY(
        !TestSupport::writeScript(failing.path(), "ffmpeg", writePart + "echo broken >&2; exit 1").isEmpty());
    QVERIFY(!TestSupport::writeScript(waiting.path(), "ffmpeg", writePart + "exec sleep 30").isEmpty());
    const QUrl input = QUrl::fromLocalFile(m_engine.fixture("gaps.wav"));

    FFMpegService::setToolDirectory(failing.path());
    QString error = TestSupport::awaitError(FFMpegService::extractSamples(input, 8000, {}));
    QCOMPARE(error, QString("Tool execution failed: ffmpeg: gaps.wav: broken"));
    QCOMPARE(leftovers(), QStringList());

    FFMpegService::setToolDirectory(waiting.path());
    bool written = false;
    error = TestSupport::awaitError(FFMpegService::extractSamples(input, 8000, [&written](double) {
        written = !leftovers().isEmpty();
        return written;
    }));
    // Set back before the checks, so a failing check cannot leave later tests with the fake tool.
    FFMpegService::setToolDirectory(std::nullopt);
    QVERIFY(written);
    QCOMPARE(error, QString("Operation cancelled by user"));
    QCOMPARE(leftovers(), QStringList());
}

// The tool exits 0 without writing the raw file, so opening it fails; the error must be a
// PlatformError carrying QFile's own message, domain and OpenError code. Any other exception fails
// the test with its text, and no scratch file may remain.
void TestSegments::anUnreadableRawFileGivesTheSystemsReason()
{
    // A tool that succeeds without writing the raw file.
    QTemporaryDir silent;
    QVERIFY(!TestSupport::writeScript(silent.path(), "ffmpeg", "exit 0").isEmpty());
    FFMpegService::setToolDirectory(silent.path());
    std::optional<PlatformError> failure;
    try {
        TestSupport::await(
            FFMpegService::extractSamples(QUrl::fromLocalFile(m_engine.fixture("gaps.wav")), 8000, {}));
    } catch (const PlatformError& e) {
        failure = e;
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
    FFMpegService::setToolDirectory(std::nullopt);
    QVERIFY(failure);
    QCOMPARE(failure->message(), QString("No such file or directory"));
    QCOMPARE(failure->domain(), QString("QFile"));
    QCOMPARE(failure->code(), int(QFileDevice::OpenError));
    QCOMPARE(leftovers(), QStringList());
}

QTEST_GUILESS_MAIN(TestSegments)
#include "tst_segments.moc"
