/*
 * Tests two-pass loudness normalisation with ffmpeg's loudnorm filter. Pass 1 runs the measuring
 * filter, which prints a JSON block on stderr. parseLoudnormOutput cuts that block out and
 * MeasuredLoudness::fromJson reads it. Pass 2 feeds the values back as measured_* options with
 * linear=true. Pure tests cover the settings type, the filter and argument strings, and block
 * extraction; fake ffmpeg shell scripts in temporary folders cover pass order, elapsed-time
 * callbacks, stopping and error texts; tests needing real ffmpeg and ffprobe use fixtures prepared
 * once by the engine fixture and are skipped without the tools.
 */
#include "AudioFixtures.h"
#include "AudioMeters.h"
#include "EngineFixture.h"
#include "MediaInfoSupport.h"
#include "TestAwait.h"
#include "TestSupport.h"
#include "engine/FFMpegService.h"
#include "media/TavroLoudnessSettings.h"

#include <QtTest>

#include <cmath>
#include <limits>

using FFMpegService::MeasuredLoudness;
using TavroJson::Json;

namespace {

// The end of a real first pass (ffmpeg 5.1): progress lines ended by "\r", the
// marker line, then the block without prefixes.
const QByteArray passOneOutput =
    "Input #0, wav, from '/tmp/music.wav':\n"
    "  Duration: 00:00:08.00, bitrate: 1411 kb/s\n"
    "Output #0, null, to '/dev/null':\n"
    "  Stream #0:0: Audio: pcm_s16le, 192000 Hz, stereo, s16, 6144 kb/s\n"
    "size=N/A time=00:00:00.00 bitrate=N/A speed=N/A    \r"
    "size=N/A time=00:00:08.00 bitrate=N/A speed=  24x    \n"
    "video:0kB audio:6000kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: unknown\n"
    "[Parsed_loudnorm_0 @ 0x55d34d2c67c0] \n"
    "{\n"
    "\t\"input_i\" : \"-30.55\",\n"
    "\t\"input_tp\" : \"-15.92\",\n"
    "\t\"input_lra\" : \"1.30\",\n"
    "\t\"input_thresh\" : \"-40.89\",\n"
    "\t\"output_i\" : \"-16.30\",\n"
    "\t\"output_tp\" : \"-2.53\",\n"
    "\t\"output_lra\" : \"1.20\",\n"
    "\t\"output_thresh\" : \"-26.30\",\n"
    "\t\"normalization_type\" : \"dynamic\",\n"
    "\t\"target_offset\" : \"0.30\"\n"
    "}\n";

// The text parseLoudnormOutput must return for passOneOutput: the lines from "{" to "}" joined
// with no line breaks and with their tabs kept, so "{" meets the first tab and "\"0.30\"" meets
// "}".
const QString passOneJson = QStringLiteral(
    "{\t\"input_i\" : \"-30.55\",\t\"input_tp\" : \"-15.92\",\t\"input_lra\" : \"1.30\",\t\"input_thresh\" : "
    "\"-40.89\",\t\"output_i\" : \"-16.30\",\t\"output_tp\" : \"-2.53\",\t\"output_lra\" : \"1.20\",\t"
    "\"output_thresh\" : \"-26.30\",\t\"normalization_type\" : \"dynamic\",\t\"target_offset\" : \"0.30\"}");

// Every line after the marker with a "[...] " prefix, as some builds print it.
QByteArray withPrefixes(const QByteArray& output)
{
    // The trailing "\n" of the input leaves an empty last element. The isEmpty check skips it, so
    // join gives back the same line ends with no lone prefix at the end.
    QList<QByteArray> lines = output.split('\n');
    const qsizetype marker = lines.indexOf("[Parsed_loudnorm_0 @ 0x55d34d2c67c0] ");
    for (qsizetype i = marker + 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            lines[i] = "[Parsed_loudnorm_0 @ 0x55d34d2c67c0] " + lines[i];
    return lines.join('\n');
}

// Fills only the five input values that pass 2 writes into its filter, plus a fixed normalization
// type. The output_* fields keep MeasuredLoudness's defaults.
MeasuredLoudness measured(float i, float tp, float lra, float thresh, float offset)
{
    MeasuredLoudness m;
    m.inputI = i;
    m.inputTP = tp;
    m.inputLRA = lra;
    m.inputThresh = thresh;
    m.targetOffset = offset;
    m.normalizationType = QStringLiteral("dynamic");
    return m;
}

} // namespace

namespace {

// A fake ffmpeg in `folder`: pass 1 prints the block and then sleeps `passOneSleep`
// seconds (0: exits at once and leaves the file "done"); pass 2 sleeps 5 s.
void writeFakeFfmpeg(const QString& folder, const char* passOneSleep)
{
    // The block goes into a file so the script can cat it byte for byte, including the "\r"
    // progress line ends.
    QFile block(folder + QStringLiteral("/block.txt"));
    QVERIFY(block.open(QIODevice::WriteOnly));
    block.write(passOneOutput);
    block.close();
    // Every call is appended to calls.log for loggedCalls. Only the pass-1 filter contains
    // print_format=json, so that case picks out pass 1 and any other call sleeps 5 s. "exec sleep"
    // makes the sleep the tool process itself, so ending that process ends the pass. Both %1 and
    // %2 are filled by the one arg(folder, sleep) call.
    TestSupport::writeScript(
        folder, QStringLiteral("ffmpeg"),
        QStringLiteral("echo \"$*\" >> \"%1/calls.log\"\n"
                       "case \"$*\" in *print_format=json*) cat \"%1/block.txt\" >&2\n"
                       "  if [ %2 = 0 ]; then touch \"%1/done\"; exit 0; fi\n  exec sleep %2;; esac\n"
                       "exec sleep 5")
            .arg(folder, QString::fromLatin1(passOneSleep)));
}

using TestSupport::audioOnly;

} // namespace

// QTest runs each private slot as a test in declaration order, feeding each from its matching
// _data slot row by row. initTestCase runs once before all of them, and init runs before each one.
class TestLoudness : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void settingsValues();
    void settingsJson();
    void settingsEqualityAndHash();

    void measureFilter_data();
    void measureFilter();
    void applyFilter_data();
    void applyFilter();
    void filtersIgnoreTheUserLocale();
    void passArguments();
    void passTwoWithoutAudioRunsNothing();
    void passTwoRefusesAMeasurementThatIsNotFinite_data();
    void passTwoRefusesAMeasurementThatIsNotFinite();

    void extractBlock_data();
    void extractBlock();
    void extractWithoutMarkerFails();
    void readMeasured_data();
    void readMeasured();
    void readMeasuredFailures_data();
    void readMeasuredFailures();

    void elapsedTimeRunsOnAcrossPasses();
    void stopDuringPassOneStartsNoPassTwo();
    void stopDuringPassTwo();
    void failedPassOneStartsNoPassTwo();
    void unreadableReportNamesToolAndFile_data();
    void unreadableReportNamesToolAndFile();

    void normalisesToTarget_data();
    void normalisesToTarget();
    void keepsSampleRateInDynamicMode();
    void keepsCover();
    void passOneMeasuresTheFirstAudioStream();
    void realStopDuringPassOne();
    void silentOrShortFileStartsNoPassTwo_data();
    void silentOrShortFileStartsNoPassTwo();

    void failedPassesGiveTheToolsReason_data();
    void failedPassesGiveTheToolsReason();

private:
    // Prepared once in initTestCase. Supplies fixture and output paths, the tools folder, and
    // haveTools(), which the real-tool tests check before running.
    TestSupport::EngineFixture m_engine;
};

void TestLoudness::initTestCase()
{
    QString error;
    // A false return stops the whole run, with the fixture's own error text as the message.
    QVERIFY2(m_engine.setUp({"music.wav", "tone.wav", "tone_cover.mp3", "two_audio.mka"}, &error, true),
             qPrintable(error));
}

void TestLoudness::init()
{
    // Restores the default tool lookup before every test, so a folder set by one test (a fake
    // script or "/nonexistent") never reaches the next one.
    FFMpegService::setToolDirectory(std::nullopt);
}

void TestLoudness::settingsValues()
{
    const TavroLoudnessSettings plain;
    QCOMPARE(plain.integrated, -24.0f);
    QCOMPARE(plain.range, 7.0f);
    QCOMPARE(plain.peak, -2.0f);
    QCOMPARE(plain.threshold, 0.0f);
    // The two presets differ from each other only in integrated loudness. They differ from the
    // default-constructed value in integrated only (-16 or -14 against -24).
    QCOMPARE(TavroLoudnessSettings::standard, (TavroLoudnessSettings{-16.0f, 7.0f, -2.0f, 0.0f}));
    QCOMPARE(TavroLoudnessSettings::streaming, (TavroLoudnessSettings{-14.0f, 7.0f, -2.0f, 0.0f}));
}

void TestLoudness::settingsJson()
{
    const TavroLoudnessSettings s{-23.5f, 11.0f, -1.5f, -70.0f};
    const QByteArray text = TavroJson::dump(s.toJson());
    // Whole-number floats are written with one decimal, as "11.0" and "-70.0", and the keys appear
    // in declaration order.
    QCOMPARE(text, QByteArray(R"({"integrated":-23.5,"range":11.0,"peak":-1.5,"threshold":-70.0})"));
    QCOMPARE(TavroLoudnessSettings::fromJson(TavroJson::parse(text)), s);
    // Key order does not matter on reading; every key is required and a number.
    QCOMPARE(TavroLoudnessSettings::fromJson(
                 TavroJson::parse(R"({"threshold":0,"peak":-2,"range":7,"integrated":-16})")),
             TavroLoudnessSettings::standard);
    // For each key, two cases must throw DecodingError: a copy with that key removed, and a copy
    // holding the text "-1" instead of a number.
    for (const char* key : {"integrated", "range", "peak", "threshold"}) {
        Json missing = s.toJson();
        missing.erase(key);
        QVERIFY_THROWS_EXCEPTION(TavroJson::DecodingError, TavroLoudnessSettings::fromJson(missing));
        Json text = s.toJson();
        text[key] = "-1";
        QVERIFY_THROWS_EXCEPTION(TavroJson::DecodingError, TavroLoudnessSettings::fromJson(text));
    }
}

void TestLoudness::settingsEqualityAndHash()
{
    TavroLoudnessSettings a{-16.0f, 7.0f, -2.0f, 0.0f};
    TavroLoudnessSettings b{-16.0f, 7.0f, -2.0f, -0.0f};
    // -0.0f and 0.0f compare equal, so their hashes must match too, or equal settings could land
    // in different hash buckets.
    QCOMPARE(a, b);
    QCOMPARE(qHash(a), qHash(b));
    b.range = 8.0f;
    // A change in any one field, here range from 7 to 8, makes the values unequal.
    QVERIFY(a != b);
}

void TestLoudness::measureFilter_data()
{
    QTest::addColumn<float>("integrated");
    QTest::addColumn<float>("range");
    QTest::addColumn<float>("peak");
    QTest::addColumn<QString>("filter");
    // The filter orders the values I, TP, LRA, which differs from the integrated, range, peak
    // order of the arguments. Whole numbers get one decimal ("-16.0"), and print_format=json marks
    // the measuring pass.
    QTest::newRow("standard") << -16.0f << 7.0f << -2.0f
                              << QStringLiteral(
                                     "loudnorm=I=-16.0:TP=-2.0:LRA=7.0:dual_mono=true:print_format=json");
    QTest::newRow("-14/11/-1") << -14.0f << 11.0f << -1.0f
                               << QStringLiteral(
                                      "loudnorm=I=-14.0:TP=-1.0:LRA=11.0:dual_mono=true:print_format=json");
    // Fractions are written in shortest form: 7.3f gives "7.3", not the float's full binary
    // expansion.
    QTest::newRow("fractions") << -23.5f << 7.3f << -1.5f
                               << QStringLiteral(
                                      "loudnorm=I=-23.5:TP=-1.5:LRA=7.3:dual_mono=true:print_format=json");
}

void TestLoudness::measureFilter()
{
    QFETCH(float, integrated);
    QFETCH(float, range);
    QFETCH(float, peak);
    QFETCH(QString, filter);
    // Only three values are given, so the threshold plays no part in the measuring filter.
    QCOMPARE(FFMpegService::loudnormMeasureFilter({integrated, range, peak}), filter);
}

void TestLoudness::applyFilter_data()
{
    QTest::addColumn<MeasuredLoudness>("values");
    QTest::addColumn<QString>("filter");
    // Targets come first, then the measurements in the order I, LRA, TP, thresh, offset, in
    // shortest form (-33.97, not more digits), and linear=true always closes the string.
    QTest::newRow("typical") << measured(-23.45f, -4.2f, 6.1f, -33.97f, 0.3f)
                             << QStringLiteral(
                                    "loudnorm=I=-16.0:TP=-2.0:LRA=7.0:dual_mono=true:measured_I=-23.45:"
                                    "measured_LRA=6.1:measured_TP=-4.2:measured_thresh=-33.97:"
                                    "offset=0.3:linear=true");
    // Whole numbers gain ".0", and a negative zero offset keeps its sign as "-0.0".
    QTest::newRow("whole numbers and zero")
        << measured(-30.0f, 0.0f, 1.0f, -40.0f, -0.0f)
        << QStringLiteral("loudnorm=I=-16.0:TP=-2.0:LRA=7.0:dual_mono=true:"
                          "measured_I=-30.0:measured_LRA=1.0:measured_TP=0.0:"
                          "measured_thresh=-40.0:offset=-0.0:linear=true");
    // The string builder itself accepts infinities and writes them as "inf" and "-inf". Refusing
    // them is left to applyLoudnorm, tested further down.
    QTest::newRow("silence reaches ffmpeg as inf")
        << measured(-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0.0f,
                    -70.0f, std::numeric_limits<float>::infinity())
        << QStringLiteral("loudnorm=I=-16.0:TP=-2.0:LRA=7.0:dual_mono=true:measured_I=-inf:measured_LRA=0.0:"
                          "measured_TP=-inf:measured_thresh=-70.0:offset=inf:linear=true");
}

void TestLoudness::applyFilter()
{
    QFETCH(MeasuredLoudness, values);
    QFETCH(QString, filter);
    QCOMPARE(FFMpegService::loudnormApplyFilter(values, {-16.0f, 7.0f, -2.0f}), filter);
}

void TestLoudness::filtersIgnoreTheUserLocale()
{
    // A German locale writes decimal commas, so a locale-dependent formatter would give "-23,5"
    // and a locale-dependent parser would misread "-30.55".
    TAVRO_USE_GERMAN_LOCALE(LC_ALL);
    const QString filter = FFMpegService::loudnormApplyFilter(measured(-23.45f, -4.2f, 6.1f, -33.97f, 0.3f),
                                                              {-23.5f, 7.0f, -1.5f});
    const MeasuredLoudness read = MeasuredLoudness::fromJson(
        TavroJson::parse(FFMpegService::parseLoudnormOutput(passOneOutput).toUtf8()));
    // Both values are produced under the German locale, and the locale is set back to "C" before
    // any check runs.
    setlocale(LC_ALL, "C");
    QVERIFY2(filter.startsWith(
                 QStringLiteral("loudnorm=I=-23.5:TP=-1.5:LRA=7.0:dual_mono=true:measured_I=-23.45:")),
             qPrintable(filter));
    QCOMPARE(read.inputI, -30.55f);
}

void TestLoudness::passArguments()
{
    const QUrl input = QUrl::fromLocalFile(QStringLiteral("/m/in.mp3"));
    // Pass 1 starts from the shared base arguments, puts -vn before the input, maps only the first
    // audio stream ("0:a:0") and discards the output through the null muxer into /dev/null, so the
    // run only measures.
    QStringList passOne = FFMpegService::baseArguments();
    passOne << QStringLiteral("-vn") << QStringLiteral("-i") << QStringLiteral("/m/in.mp3")
            << QStringLiteral("-af")
            << QStringLiteral("loudnorm=I=-16.0:TP=-2.0:LRA=7.0:dual_mono=true:print_format=json")
            << QStringLiteral("-map") << QStringLiteral("0:a:0") << QStringLiteral("-f")
            << QStringLiteral("null") << QStringLiteral("/dev/null");
    QCOMPARE(FFMpegService::measureLoudnessArguments(input, {-16.0f, 7.0f, -2.0f}), passOne);

    // Stream indices 0 and 1 become the "-map 0:0" and "-map 0:1" arguments of pass 2, and the
    // audio stream's 48000 becomes the "-ar" value.
    TavroStreamInfo audio;
    audio.index = 0;
    audio.type = TavroStreamType::audio;
    audio.sampleRate = 48000;
    TavroStreamInfo cover;
    cover.index = 1;
    cover.type = TavroStreamType::image; // no size: re-encoded, input forced to mjpeg
    TavroMediaInfo info;
    info.streams = {audio, cover};
    const MeasuredLoudness m = measured(-24.02f, -3.0f, 5.0f, -34.0f, 0.1f);
    const QString filter = FFMpegService::loudnormApplyFilter(m, {-16.0f, 7.0f, -2.0f});
    QStringList passTwo = FFMpegService::baseArguments();
    // For an mp3 output with a cover, the expected pass 2 puts "-c:v mjpeg" before the input,
    // resamples to the source rate, copies metadata from input 0, adds the output-specific
    // metadata arguments, maps each stream by index and re-encodes the cover as mjpeg at quality
    // 2.
    passTwo << QStringLiteral("-c:v") << QStringLiteral("mjpeg") << QStringLiteral("-i")
            << QStringLiteral("/m/in.mp3") << QStringLiteral("-af") << filter << QStringLiteral("-ar")
            << QStringLiteral("48000") << QStringLiteral("-map_metadata") << QStringLiteral("0")
            << FFMpegService::metadataArguments(QUrl::fromLocalFile(QStringLiteral("/o/out.mp3")))
            << QStringLiteral("-map") << QStringLiteral("0:0") << QStringLiteral("-map")
            << QStringLiteral("0:1") << QStringLiteral("-c:v") << QStringLiteral("mjpeg")
            << QStringLiteral("-q:v") << QStringLiteral("2") << QStringLiteral("/o/out.mp3");
    QCOMPARE(FFMpegService::applyLoudnormArguments(
                 input, info, m, QUrl::fromLocalFile(QStringLiteral("/o/out.mp3")), {-16.0f, 7.0f, -2.0f}),
             passTwo);
    // Confirms the filter built from m, with its -24.02 measurement, is what appears after "-af".
    QVERIFY(filter.contains(QStringLiteral(":measured_I=-24.02:")));

    // Unknown sample rate still gives "-ar 0"; an Opus output leaves the cover out.
    info.streams[0].sampleRate = 0;
    // With the Opus output, both "-c:v mjpeg" options and the cover's "-map 0:1" are absent. "-ar"
    // stays, with 0 taken straight from the stream.
    QStringList opus = FFMpegService::baseArguments();
    opus << QStringLiteral("-i") << QStringLiteral("/m/in.mp3") << QStringLiteral("-af") << filter
         << QStringLiteral("-ar") << QStringLiteral("0") << QStringLiteral("-map_metadata")
         << QStringLiteral("0")
         << FFMpegService::metadataArguments(QUrl::fromLocalFile(QStringLiteral("/o/out.opus")))
         << QStringLiteral("-map") << QStringLiteral("0:0") << QStringLiteral("/o/out.opus");
    QCOMPARE(FFMpegService::applyLoudnormArguments(
                 input, info, m, QUrl::fromLocalFile(QStringLiteral("/o/out.opus")), {-16.0f, 7.0f, -2.0f}),
             opus);
}

// When the media info lists no audio stream, applyLoudnorm fails before any tool starts. The
// "/nonexistent" tool folder means that any real start would give a different message.
void TestLoudness::passTwoWithoutAudioRunsNothing()
{
    TavroStreamInfo video;
    video.type = TavroStreamType::video;
    TavroMediaInfo info;
    info.streams = {video};
    FFMpegService::setToolDirectory(QStringLiteral("/nonexistent"));
    // The arguments are: input, media info, a default measurement, output, an empty progress
    // callback and the three targets.
    const QString error = TestSupport::awaitError(FFMpegService::applyLoudnorm(
        QUrl::fromLocalFile(QStringLiteral("/m/v.mp4")), info, MeasuredLoudness(),
        QUrl::fromLocalFile(QStringLiteral("/o/v.mp4")), {}, -16.0f, 7.0f, -2.0f));
    QCOMPARE(error, QStringLiteral("No audio stream found in file"));
}

void TestLoudness::passTwoRefusesAMeasurementThatIsNotFinite_data()
{
    // Each row makes exactly one value infinite or NaN and keeps the rest finite, so every field's
    // check is proved on its own.
    constexpr float inf = std::numeric_limits<float>::infinity();
    QTest::addColumn<MeasuredLoudness>("values");
    QTest::newRow("silence") << measured(-inf, -inf, 0.0f, -70.0f, inf);
    QTest::newRow("integrated only") << measured(-inf, -3.0f, 5.0f, -34.0f, 0.1f);
    QTest::newRow("true peak") << measured(-24.0f, -inf, 5.0f, -34.0f, 0.1f);
    QTest::newRow("range not a number") << measured(-24.0f, -3.0f, std::nanf(""), -34.0f, 0.1f);
    QTest::newRow("threshold") << measured(-24.0f, -3.0f, 5.0f, -inf, 0.1f);
    QTest::newRow("offset") << measured(-24.0f, -3.0f, 5.0f, -34.0f, inf);
}

void TestLoudness::passTwoRefusesAMeasurementThatIsNotFinite()
{
    QFETCH(MeasuredLoudness, values);
    // A tool directory without tools: a run would fail differently.
    FFMpegService::setToolDirectory(QStringLiteral("/nonexistent"));
    const QString error = TestSupport::awaitError(FFMpegService::applyLoudnorm(
        QUrl::fromLocalFile(QStringLiteral("/m/in.wav")), audioOnly(), values,
        QUrl::fromLocalFile(QStringLiteral("/o/out.wav")), {}, -16.0f, 7.0f, -2.0f));
    // The same message a real silent or too-short file gives in silentOrShortFileStartsNoPassTwo,
    // so both paths report alike.
    QCOMPARE(error, QStringLiteral("Data is empty: too short or silent to measure loudness"));
}

void TestLoudness::extractBlock_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("block");
    QTest::newRow("real pass 1") << passOneOutput << passOneJson;
    // Some ffmpeg builds print a "[...] " prefix on each line after the marker, and the block must
    // come out the same.
    QTest::newRow("bracketed prefixes") << withPrefixes(passOneOutput) << passOneJson;
    // Every line end becomes "\r\n", and the "\r" must not reach the extracted block.
    QByteArray crlf = passOneOutput;
    crlf.replace("\n", "\r\n");
    QTest::newRow("CRLF line ends") << crlf << passOneJson;
    // A byte that is not valid UTF-8 before the marker must not disturb the extraction.
    QTest::newRow("invalid UTF-8 in the banner")
        << QByteArray("  title : Caf\xe9\n" + passOneOutput) << passOneJson;
    // Collection ends at the first line that closes the block, so a second object after it is
    // dropped.
    QTest::newRow("stops after the first closing brace")
        << QByteArray("[Parsed_loudnorm_0 @ 0x1] \n{\n\"a\" : \"1\"\n}\n{\"b\" : 2}\n")
        << QStringLiteral("{\"a\" : \"1\"}");
    // With no closing brace, every line after the marker is joined, down to the final "end".
    QTest::newRow("no closing brace: all following lines")
        << QByteArray("[Parsed_loudnorm_0 @ 0x1] \n{\n\"a\" : \"1\"\nend")
        << QStringLiteral("{\"a\" : \"1\"end");
    // A marker with nothing after it gives an empty block rather than an error.
    QTest::newRow("marker on the last line") << QByteArray("x\n[Parsed_loudnorm_0 @ 0x1] ") << QString();
    // Only one leading bracketed prefix is removed per line, so "[b] " is kept.
    QTest::newRow("only the first prefix is removed")
        << QByteArray("[Parsed_loudnorm_0 @ 0x1] \n[a] [b] {}\n") << QStringLiteral("[b] {}");
}

void TestLoudness::extractBlock()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, block);
    QCOMPARE(FFMpegService::parseLoudnormOutput(output), block);
}

void TestLoudness::extractWithoutMarkerFails()
{
    // The output contains no loudnorm marker line at all.
    const QByteArray output = "ffmpeg version 5.1\nno block here\r\n";
    try {
        FFMpegService::parseLoudnormOutput(output);
        QFAIL("no error");
    } catch (const TavroError& e) {
        // The message is the fixed prefix followed by the whole tool output decoded as UTF-8, with
        // its "\r\n" kept.
        QCOMPARE(e.message(), QStringLiteral("Failed to parse tool output: ") + QString::fromUtf8(output));
    }
}

void TestLoudness::readMeasured_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<float>("inputI");
    QTest::addColumn<float>("targetOffset");
    QTest::addColumn<QString>("type");
    // Values may be JSON strings, as ffmpeg prints them, or JSON numbers. A missing target_offset
    // reads as 0.
    QTest::newRow("texts") << passOneJson.toUtf8() << -30.55f << 0.3f << QStringLiteral("dynamic");
    QTest::newRow("-24.02 as text") << QByteArray(R"({"input_i":"-24.02","normalization_type":"linear"})")
                                    << -24.02f << 0.0f << QStringLiteral("linear");
    QTest::newRow("numbers") << QByteArray(R"({"input_i":-24.5,"target_offset":1,"normalization_type":"x"})")
                             << -24.5f << 1.0f << QStringLiteral("x");
    // Text that is not a clean number gives 0, including "1.5 " with its trailing space. The empty
    // normalization type is compared against QString(), which QCOMPARE treats as equal to an empty
    // string.
    QTest::newRow("not a number gives 0")
        << QByteArray(R"({"input_i":"abc","target_offset":"1.5 ","normalization_type":""})") << 0.0f << 0.0f
        << QString();
    // The texts "inf" and "-inf" become real infinities, the same values a silent file produces.
    QTest::newRow("inf texts") << QByteArray(
                                      R"({"input_i":"-inf","target_offset":"inf","normalization_type":"d"})")
                               << -std::numeric_limits<float>::infinity()
                               << std::numeric_limits<float>::infinity() << QStringLiteral("d");
    // 1e300 is far beyond the largest float (about 3.4e38), and it reads as 0 rather than as
    // infinity.
    QTest::newRow("too large for a float gives 0")
        << QByteArray(R"({"input_i":1e300,"normalization_type":"d"})") << 0.0f << 0.0f << QStringLiteral("d");
    QTest::newRow("missing keys give 0")
        << QByteArray(R"({"normalization_type":"d"})") << 0.0f << 0.0f << QStringLiteral("d");
}

void TestLoudness::readMeasured()
{
    QFETCH(QByteArray, json);
    QFETCH(float, inputI);
    QFETCH(float, targetOffset);
    QFETCH(QString, type);
    const MeasuredLoudness m = MeasuredLoudness::fromJson(TavroJson::parse(json));
    QCOMPARE(m.inputI, inputI);
    QCOMPARE(m.targetOffset, targetOffset);
    QCOMPARE(m.normalizationType, type);
    // Only the row with the full real block checks the remaining input and output fields.
    if (json == passOneJson.toUtf8()) {
        QCOMPARE(m.inputTP, -15.92f);
        QCOMPARE(m.inputLRA, 1.3f);
        QCOMPARE(m.inputThresh, -40.89f);
        QCOMPARE(m.outputI, -16.3f);
        QCOMPARE(m.outputTP, -2.53f);
        QCOMPARE(m.outputLRA, 1.2f);
        QCOMPARE(m.outputThresh, -26.3f);
    }
}

void TestLoudness::readMeasuredFailures_data()
{
    QTest::addColumn<QByteArray>("json");
    // An empty block, malformed JSON, a top-level array, a missing normalization_type and a
    // non-text normalization_type all throw. Per the rows above, normalization_type is the only
    // key whose absence is an error.
    QTest::newRow("empty block") << QByteArray();
    QTest::newRow("malformed") << QByteArray("{\"input_i\" : ");
    QTest::newRow("array") << QByteArray("[]");
    QTest::newRow("no normalization_type") << QByteArray(R"({"input_i":"-24.02"})");
    QTest::newRow("normalization_type not a text") << QByteArray(R"({"normalization_type":1})");
}

void TestLoudness::readMeasuredFailures()
{
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(TavroJson::DecodingError, MeasuredLoudness::fromJson(TavroJson::parse(json)));
}

void TestLoudness::elapsedTimeRunsOnAcrossPasses()
{
    // A fake ffmpeg: pass 1 prints a block, each pass takes about 1 s.
    QTemporaryDir fake;
    QVERIFY(fake.isValid());
    QFile block(fake.filePath(QStringLiteral("block.txt")));
    QVERIFY(block.open(QIODevice::WriteOnly));
    block.write(passOneOutput);
    block.close();
    // Each call sleeps 1 s. Only the measuring pass prints the block, and the script exits
    // normally, so both passes succeed.
    TestSupport::writeScript(
        fake.path(), QStringLiteral("ffmpeg"),
        QStringLiteral("echo \"$*\" >> \"%1/calls.log\"\n"
                       "case \"$*\" in *print_format=json*) cat \"%1/block.txt\" >&2;; esac\n"
                       "exec sleep 1")
            .arg(fake.path()));
    FFMpegService::setToolDirectory(fake.path());
    QList<double> values;
    // The callback receives the elapsed seconds, and returning false means "keep going".
    TestSupport::await(FFMpegService::normalizeLoudness(
        QUrl::fromLocalFile(QStringLiteral("/m/in.wav")), audioOnly(),
        QUrl::fromLocalFile(fake.filePath(QStringLiteral("out.wav"))),
        [&values](double elapsed) {
            values << elapsed;
            return false;
        },
        -16.0f, 7.0f, -2.0f));
    // Exactly two tool runs, and the second one carries the value measured by the first.
    QCOMPARE(TestSupport::loggedCalls(fake.path()).size(), 2);
    QVERIFY(TestSupport::loggedCalls(fake.path()).at(1).contains(QStringLiteral("measured_I=-30.55:")));

    // Pass 1 reports 0, 0.2, ... L; pass 2 starts again at L and runs on.
    QVERIFY2(values.size() >= 3, qPrintable(QString::number(values.size())));
    QCOMPARE(values.first(), 0.0);
    // A step of 0 counts as a repeat; every other step must be 0.2. For example, 0, 0.2, ..., 1.0,
    // 1.0, 1.2 has one repeat, where pass 2 reports the last pass-1 value again.
    int repeats = 0;
    for (qsizetype i = 1; i < values.size(); ++i) {
        const double step = values[i] - values[i - 1];
        if (std::fabs(step) < 1e-9)
            ++repeats;
        else
            QVERIFY2(std::fabs(step - 0.2) < 1e-9, qPrintable(QString::number(step)));
    }
    QCOMPARE(repeats, 1);
}

void TestLoudness::stopDuringPassOneStartsNoPassTwo()
{
    QTemporaryDir fake;
    QVERIFY(fake.isValid());
    // Pass 1 prints the block and then sleeps 5 s, so only a stop can end it early.
    writeFakeFfmpeg(fake.path(), "5");
    FFMpegService::setToolDirectory(fake.path());
    int calls = 0;
    QElapsedTimer timer;
    timer.start();
    // Only the first answer is a stop: a pass 2 started anyway would run to its end.
    const QString error = TestSupport::awaitError(FFMpegService::normalizeLoudness(
        QUrl::fromLocalFile(QStringLiteral("/m/in.wav")), audioOnly(),
        QUrl::fromLocalFile(fake.filePath(QStringLiteral("out.wav"))), [&](double) { return ++calls == 1; },
        -16.0f, 7.0f, -2.0f));
    QCOMPARE(error, QStringLiteral("Operation cancelled by user"));
    // No call follows the stop.
    QCOMPARE(calls, 1);
    // linear=true appears only in the pass-2 filter, so its absence from the log shows pass 2
    // never started.
    QVERIFY(TestSupport::loggedCalls(fake.path()).filter(QStringLiteral("linear=true")).isEmpty());
    // Well under pass 1's 5-second sleep, so the running pass was ended rather than waited for.
    QVERIFY(timer.elapsed() < 4000);
}

void TestLoudness::stopDuringPassTwo()
{
    QTemporaryDir fake;
    QVERIFY(fake.isValid());
    // With "0", pass 1 prints the block, creates "done" and exits at once with success.
    writeFakeFfmpeg(fake.path(), "0");
    FFMpegService::setToolDirectory(fake.path());
    const QString done = fake.filePath(QStringLiteral("done"));
    QElapsedTimer timer;
    timer.start();
    // Pass 1 has ended once "done" exists, so the stop reaches pass 2.
    const QString error = TestSupport::awaitError(FFMpegService::normalizeLoudness(
        QUrl::fromLocalFile(QStringLiteral("/m/in.wav")), audioOnly(),
        QUrl::fromLocalFile(fake.filePath(QStringLiteral("out.wav"))),
        [&](double) { return QFile::exists(done); }, -16.0f, 7.0f, -2.0f));
    QCOMPARE(error, QStringLiteral("Operation cancelled by user"));
    QVERIFY(QFile::exists(done));
    // The 5-second pass 2 was ended, not waited for.
    QVERIFY(timer.elapsed() < 4000);
}

// Pass 1 exits with status 1 after printing a reason to stderr.
void TestLoudness::failedPassOneStartsNoPassTwo()
{
    QTemporaryDir fake;
    QVERIFY(fake.isValid());
    TestSupport::writeScript(
        fake.path(), QStringLiteral("ffmpeg"),
        QStringLiteral(
            "echo \"$*\" >> \"%1/calls.log\"\necho '/m/in.wav: No such file or directory' >&2\nexit 1")
            .arg(fake.path()));
    FFMpegService::setToolDirectory(fake.path());
    TavroStreamInfo audio;
    audio.type = TavroStreamType::audio;
    TavroMediaInfo info;
    info.streams = {audio};
    const QString error = TestSupport::awaitError(FFMpegService::normalizeLoudness(
        QUrl::fromLocalFile(QStringLiteral("/m/in.wav")), info,
        QUrl::fromLocalFile(QStringLiteral("/o/out.wav")), {}, -16.0f, 7.0f, -2.0f));
    // The error names the tool and keeps only the file name, "in.wav", of the path "/m/in.wav"
    // printed by the tool.
    QCOMPARE(error, QStringLiteral("Tool execution failed: ffmpeg: in.wav: No such file or directory"));
    // Only the failed pass 1 ran.
    QCOMPARE(TestSupport::loggedCalls(fake.path()).size(), 1);
}

void TestLoudness::unreadableReportNamesToolAndFile_data()
{
    QTest::addColumn<QString>("report"); // of a pass 1 that succeeds
    QTest::newRow("no block") << "size=N/A time=00:00:05.00 bitrate=N/A";
    QTest::newRow("a block cut short") << "[Parsed_loudnorm_0 @ 0x55d1] \n{\n\t\"input_i\" : \"-23.0\",";
    QTest::newRow("a block of garbage") << "[Parsed_loudnorm_0 @ 0x55d1] \n{ x7#q }";
}

void TestLoudness::unreadableReportNamesToolAndFile()
{
    QFETCH(QString, report);
    QTemporaryDir fake;
    QVERIFY(fake.isValid());
    QVERIFY(TestSupport::writeFile(fake.filePath("report"), report.toUtf8()));
    // The script prints the report to stderr and exits with cat's status, so the run itself
    // succeeds and only the reading of its output fails.
    TestSupport::writeScript(fake.path(), QStringLiteral("ffmpeg"),
                             QStringLiteral("cat '%1' >&2").arg(fake.filePath("report")));
    FFMpegService::setToolDirectory(fake.path());
    const QString error = TestSupport::awaitError(FFMpegService::measureLoudness(
        QUrl::fromLocalFile(QStringLiteral("/m/in.wav")), {}, -16.0f, 7.0f, -2.0f));
    // The failure names the tool and the file name, not the full input path.
    QVERIFY2(error.startsWith(QStringLiteral("Failed to parse tool output: ffmpeg: in.wav")),
             qPrintable(error));
}

void TestLoudness::normalisesToTarget_data()
{
    QTest::addColumn<float>("target");
    QTest::addColumn<QString>("out");
    QTest::newRow("-16 LUFS, flac") << -16.0f << QStringLiteral("ebu16.flac");
    QTest::newRow("-23 LUFS, wav") << -23.0f << QStringLiteral("ebu23.wav");
}

void TestLoudness::normalisesToTarget()
{
    // Real ffmpeg and ffprobe are needed; without them this and the following real-tool tests are
    // skipped.
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    QFETCH(float, target);
    QFETCH(QString, out);
    const QUrl input = QUrl::fromLocalFile(m_engine.fixture(QStringLiteral("music.wav")));
    const TavroMediaInfo info = TestSupport::await(FFMpegService::probe(input));
    const TavroLoudnessSettings settings{target, 7.0f, -2.0f, 0.0f};
    QList<double> values;
    // A progress callback that never asks to stop.
    TestSupport::await(FFMpegService::normalizeLoudness(
        input, info, QUrl::fromLocalFile(m_engine.output(out)),
        [&values](double elapsed) {
            values << elapsed;
            return false;
        },
        settings.integrated, settings.range, settings.peak));
    // The callback was called at least once.
    QVERIFY(!values.isEmpty());

    const auto loudness = TestSupport::measureEbur128(m_engine.output(out));
    QVERIFY(loudness);
    // Integrated loudness must land within 0.5 LU of the target, and the true peak at most 0.5 dB
    // above the -2 dB limit.
    QVERIFY2(std::fabs(loudness->integrated - target) <= 0.5,
             qPrintable(QString::number(loudness->integrated)));
    QVERIFY2(loudness->truePeak <= -2.0 + 0.5, qPrintable(QString::number(loudness->truePeak)));
    const auto probed = TestSupport::probeFile(m_engine.output(out));
    QVERIFY(probed);
    // The output must be at 44100 Hz with two channels.
    QCOMPARE(probed->first(QStringLiteral("audio"))->sampleRate, 44100);
    QCOMPARE(probed->first(QStringLiteral("audio"))->channels, 2);
}

void TestLoudness::keepsSampleRateInDynamicMode()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    // A steady tone has no loudness range, so loudnorm leaves linear mode and
    // works at 192 kHz; "-ar" brings the output back to the source rate.
    const QUrl input = QUrl::fromLocalFile(m_engine.fixture(QStringLiteral("tone.wav")));
    const TavroMediaInfo info = TestSupport::await(FFMpegService::probe(input));
    const QString out = m_engine.output(QStringLiteral("tone16.wav"));
    TestSupport::await(
        FFMpegService::normalizeLoudness(input, info, QUrl::fromLocalFile(out), {}, -16.0f, 7.0f, -2.0f));
    const auto probed = TestSupport::probeFile(out);
    QVERIFY(probed);
    QCOMPARE(probed->first(QStringLiteral("audio"))->sampleRate, 44100);
}

void TestLoudness::keepsCover()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    const QUrl input = QUrl::fromLocalFile(m_engine.fixture(QStringLiteral("tone_cover.mp3")));
    const TavroMediaInfo info = TestSupport::await(FFMpegService::probe(input));
    const QString out = m_engine.output(QStringLiteral("cover16.mp3"));
    TestSupport::await(
        FFMpegService::normalizeLoudness(input, info, QUrl::fromLocalFile(out), {}, -16.0f, 7.0f, -2.0f));
    const auto probed = TestSupport::probeFile(out);
    QVERIFY(probed);
    // Exactly one audio stream and a video stream flagged as attached picture in the output. The
    // "title" tag read from it must be "Tone".
    QCOMPARE(probed->count(QStringLiteral("audio")), 1);
    QVERIFY(probed->first(QStringLiteral("video")) &&
            probed->first(QStringLiteral("video"))->attachedPicture);
    QCOMPARE(probed->tags.value(QStringLiteral("title")), QStringLiteral("Tone"));
}

void TestLoudness::passOneMeasuresTheFirstAudioStream()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    // Left to itself ffmpeg would analyse the louder second stream (about -24 LUFS);
    // pass 2 changes the first one (about -51 LUFS).
    const QUrl input = QUrl::fromLocalFile(m_engine.fixture(QStringLiteral("two_audio.mka")));
    const MeasuredLoudness m =
        TestSupport::await(FFMpegService::measureLoudness(input, {}, -16.0f, 7.0f, -2.0f));
    // -40 lies between the two streams' levels, so a value below it shows the first stream was
    // measured.
    QVERIFY2(m.inputI < -40.0f, qPrintable(QString::number(m.inputI)));
}

void TestLoudness::realStopDuringPassOne()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    // Unlike the tests above, this one runs the real tools from the engine's tools folder, whose
    // calls are logged. The log is cleared first so only this run's calls are checked.
    FFMpegService::setToolDirectory(m_engine.toolsPath());
    TestSupport::clearLoggedCalls(m_engine.toolsPath());
    const QUrl input = QUrl::fromLocalFile(m_engine.fixture(QStringLiteral("music.wav")));
    // A media info built by hand, with one 44100 Hz audio stream, instead of probing the file.
    TavroStreamInfo audio;
    audio.type = TavroStreamType::audio;
    audio.sampleRate = 44100;
    TavroMediaInfo info;
    info.streams = {audio};
    const QString out = m_engine.output(QStringLiteral("stopped.wav"));
    int answers = 0;
    // Only the first answer is a stop: a pass 2 started anyway would write the file.
    const QString error = TestSupport::awaitError(FFMpegService::normalizeLoudness(
        input, info, QUrl::fromLocalFile(out), [&answers](double) { return ++answers == 1; }, -16.0f, 7.0f,
        -2.0f));
    QCOMPARE(error, QStringLiteral("Operation cancelled by user"));
    QCOMPARE(answers, 1);
    QVERIFY(TestSupport::loggedCalls(m_engine.toolsPath()).filter(QStringLiteral("linear=true")).isEmpty());
    // No output file exists, so nothing was written.
    QVERIFY(!QFile::exists(out));
}

void TestLoudness::silentOrShortFileStartsNoPassTwo_data()
{
    QTest::addColumn<QString>("source"); // a lavfi source
    // anullsrc gives 2 s of pure silence; the sine lasts only 0.3 s, shorter than the 400 ms
    // measuring block of the second row's name.
    QTest::newRow("silent") << "anullsrc=r=44100:cl=stereo:d=2";
    QTest::newRow("shorter than one 400 ms block") << "sine=f=1000:r=44100:d=0.3";
}

void TestLoudness::silentOrShortFileStartsNoPassTwo()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    QFETCH(QString, source);
    // The same fixture name serves every row, so the file is removed and regenerated from the
    // row's own source.
    const QString file = m_engine.fixture(QStringLiteral("unmeasurable.wav"));
    QFile::remove(file);
    QVERIFY(TestSupport::ffmpeg({"-f", "lavfi", "-i", source, file}));
    FFMpegService::setToolDirectory(m_engine.toolsPath());
    TestSupport::clearLoggedCalls(m_engine.toolsPath());
    const QUrl input = QUrl::fromLocalFile(file);
    const TavroMediaInfo info = TestSupport::await(FFMpegService::probe(input));
    // The log is cleared again after probe, so only calls made by normalizeLoudness are counted.
    TestSupport::clearLoggedCalls(m_engine.toolsPath());
    const QString out = m_engine.output(QStringLiteral("unmeasurable.wav"));
    const QString error = TestSupport::awaitError(FFMpegService::normalizeLoudness(
        input, info, QUrl::fromLocalFile(out), {}, TavroLoudnessSettings::standard));
    QCOMPARE(error, QStringLiteral("Data is empty: too short or silent to measure loudness"));
    const QStringList calls = TestSupport::loggedCalls(m_engine.toolsPath());
    // A single call, the measuring pass, so pass 2 never started.
    QCOMPARE(calls.size(), 1);
    QVERIFY(calls.first().contains(QStringLiteral("print_format=json")));
    QVERIFY(!QFile::exists(out));
}

void TestLoudness::failedPassesGiveTheToolsReason_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<float>("integrated");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("reason");
    // The rows cover an integrated target outside the range loudnorm accepts, an input that is a
    // text file and not audio, and an output name too long for pass 2 to create.
    QTest::newRow("pass 1: a target the filter refuses")
        << "tone.wav" << -200.0f << "out.wav"
        << "Value -200.000000 for parameter 'I' out of range [-70 - -5]";
    QTest::newRow("pass 1: not audio") << "notes.mp3" << -16.0f << "out.mp3"
                                       << "Failed to read frame size: Could not seek to";
    QTest::newRow("pass 2: a name too long") << "tone.wav" << -16.0f << QString(300, u'x') + ".wav"
                                             << "File name too long";
}

void TestLoudness::failedPassesGiveTheToolsReason()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    QFETCH(QString, input);
    QFETCH(float, integrated);
    QFETCH(QString, output);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString source = m_engine.fixture(input);
    TavroMediaInfo info = audioOnly();
    // notes.mp3 is a text file written in the temporary folder, not a fixture. It is not probed,
    // and the audio-only info lets the run reach pass 1.
    if (input == QLatin1String("notes.mp3")) {
        source = folder.filePath(input);
        QVERIFY(TestSupport::writeFile(source, QByteArray("Shopping list: milk, eggs\n").repeated(80)));
    } else {
        info = TestSupport::await(FFMpegService::probe(QUrl::fromLocalFile(source)));
    }
    // The mark taken here makes since() return only log text written after this point.
    const TestSupport::LogMark logMark;
    const QString error = TestSupport::awaitError(FFMpegService::normalizeLoudness(
        QUrl::fromLocalFile(source), info, QUrl::fromLocalFile(folder.filePath(output)), {},
        TavroLoudnessSettings{integrated, 7.0f, -2.0f, 0.0f}));
    // The error must start with the tool, then the input's file name, and must contain the tool's
    // own reason.
    QVERIFY2(
        error.startsWith(QStringLiteral("Tool execution failed: ffmpeg: ") + input + QStringLiteral(": ")) &&
            error.contains(reason),
        qPrintable(error));
    // The error must carry no banner, configuration, input, output or stream lines, no " @ 0x"
    // filter address, and no "/", so no full path.
    for (const char* never :
         {"ffmpeg version", "configuration:", "Input #", "Output #", "Stream #", " @ 0x", "/"})
        QVERIFY2(!error.contains(QLatin1String(never)), qPrintable(never + (": " + error)));
    // The report is in the log once, without the tool's banner.
    const QString logged = logMark.since();
    // The tool's report appears in the log exactly once, prefixed "[ffmpeg] " and the input file
    // name.
    QCOMPARE(logged.count(QStringLiteral("[ffmpeg] ") + input + QStringLiteral(": ")), 1);
    QVERIFY2(!logged.contains(QStringLiteral("ffmpeg version")) &&
                 !logged.contains(QStringLiteral("configuration:")),
             qPrintable(logged));
}

// Supplies main() with a QCoreApplication and no GUI. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestLoudness)
#include "tst_loudness.moc"
