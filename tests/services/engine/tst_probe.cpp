/*
 * Tests how FFMpegService probes media with ffprobe. One group feeds JSON texts straight to
 * parseProbeOutput, parseStream, parseFormat and the number and frame-rate helpers, so those cases
 * need no tools. Another group runs the asynchronous probe on fixture files through an
 * EngineFixture whose tool directory holds logging ffprobe and ffmpeg wrappers; each of those
 * tests reads the logged command lines to count and check the runs. init resets the tool directory
 * and clears the call log before every test, which matters for tests that point the service at
 * their own fake scripts. Warnings are checked by counting matching lines in the shared log before
 * and after a call.
 */
#include "AudioFixtures.h"
#include "EngineFixture.h"
#include "TavroPaths.h"
#include "TestAwait.h"
#include "TestSupport.h"
#include "engine/FFMpegService.h"

#include <QtTest>

#include <cmath>
#include <limits>

using TavroJson::Json;

namespace {

// ffprobe's output with the given stream objects (JSON texts) and format object.
QByteArray probeJson(const QList<QByteArray>& streams, const QByteArray& format = "{}")
{
    // Builds the top-level object by joining texts, so each entry must already be a complete JSON
    // object; for {plainAudio} with the default format the result is {"streams": [ ... ],
    // "format": {}}.
    QByteArray json = "{\"streams\": [" + QByteArrayList(streams).join(", ") + "]";
    // An empty format leaves the key out entirely, which parseFormatFields uses to check the
    // default TavroFormatInfo when ffprobe prints no format.
    if (!format.isEmpty())
        json += ", \"format\": " + format;
    return json + "}";
}

// Smallest stream parseStream keeps as audio: an integer index and a text codec_type, enough that
// parseProbeOutput does not fail for want of audio.
const QByteArray plainAudio = R"({"index": 0, "codec_type": "audio", "codec_name": "pcm_s16le"})";

// Counts warning lines that mention text in the whole accumulated test log; callers compare a
// count taken before a probe with one taken after, because earlier tests may have logged the same
// line.
int warnLinesContaining(const QString& text)
{
    const QString log = TestSupport::currentLog();
    int count = 0;
    // A line counts only when it carries both the [WARN] marker and the text, so the same message
    // at another level is ignored.
    for (const QString& line : log.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("[WARN]")) && line.contains(text))
            ++count;
    return count;
}

} // namespace

class TestProbe : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void parseTypicalOutput();
    void parseStreamFields_data();
    void parseStreamFields();
    void parseFormatFields();
    void parseFailures_data();
    void parseFailures();
    void lookupValueFallsBackToSnakeCase();
    void doubleValues_data();
    void doubleValues();
    void intValues_data();
    void intValues();
    void frameRates_data();
    void frameRates();
    void numbersIgnoreTheUserLocale();
    void sampleDepths_data();
    void sampleDepths();
    void streamTitleAndLanguage_data();
    void streamTitleAndLanguage();
    void toolReasons_data();
    void toolReasons();

    void probeExtractsCover_data();
    void probeExtractsCover();
    void probeVideoFileRunsNoExtraction();
    void probeWithoutAudioRetriesAudioOnlyOnce();
    void retryAfterFailedFirstRunGivesNoArtwork();
    void unreadableFileNamesItsReason_data();
    void unreadableFileNamesItsReason();
    void unreadableOutputNamesToolAndFile_data();
    void unreadableOutputNamesToolAndFile();
    void olderStoredRecordEqualsAFreshProbe_data();
    void olderStoredRecordEqualsAFreshProbe();

private:
    // Holds the copied fixture files and the tool directory with logging wrappers; shared by all
    // tests and set up once in initTestCase.
    TestSupport::EngineFixture m_engine;
};

void TestProbe::initTestCase()
{
    QString error;
    // The fixture files listed here are the ones the tool-driven tests open through
    // m_engine.fixture; a failed setup aborts the whole test case with its message.
    QVERIFY2(
        m_engine.setUp({"tone_cover.mp3", "tone_cover.m4a", "tone_2covers.flac", "video.mp4", "noaudio.mp4"},
                       &error, true),
        qPrintable(error));
}

void TestProbe::init()
{
    // Some tests point the service at a temporary folder of fake tools, so each test starts by
    // pointing it back at the fixture's tools.
    FFMpegService::setToolDirectory(m_engine.toolsPath());
    // Clearing the log makes loggedCalls hold only the runs of the current test, so the call
    // counts checked below start from zero.
    TestSupport::clearLoggedCalls(m_engine.toolsPath());
}

void TestProbe::parseTypicalOutput()
{
    // Shaped like ffprobe 5.1's output for an MP3 with a cover: numbers as texts.
    const QByteArray json = R"json({
      "streams": [
        {"index": 0, "codec_name": "mp3", "codec_long_name": "MP3 (MPEG audio layer 3)", "codec_type": "audio",
         "sample_fmt": "fltp", "sample_rate": "44100", "channels": 2, "channel_layout": "stereo",
         "r_frame_rate": "0/0", "avg_frame_rate": "0/0", "duration": "3.056327", "bit_rate": "128000",
         "disposition": {"default": 0, "attached_pic": 0}},
        {"index": 1, "codec_name": "mjpeg", "codec_long_name": "Motion JPEG", "codec_type": "video",
         "width": 500, "height": 500, "coded_width": 500, "coded_height": 500,
         "r_frame_rate": "90000/1", "avg_frame_rate": "0/0", "duration": "3.056327",
         "disposition": {"default": 0, "attached_pic": 1}, "tags": {"comment": "Cover (front)"}}
      ],
      "format": {"filename": "/x/tone.mp3", "nb_streams": 2, "format_name": "mp3",
                 "format_long_name": "MP2/3 (MPEG audio layer 2/3)", "duration": "3.056327",
                 "size": "3000000000", "bit_rate": "131274", "tags": {"title": "Tone", "encoder": "Lavf59"}}
    })json";
    const TavroMediaInfo info = FFMpegService::parseProbeOutput(json);
    QCOMPARE(info.streams.size(), 2);
    // Parsing alone extracts no picture, so artwork stays empty even though the second stream is
    // an attached picture.
    QVERIFY(!info.artwork);
    const TavroStreamInfo& audio = info.streams[0];
    QCOMPARE(audio.index, 0);
    QCOMPARE(audio.type, TavroStreamType::audio);
    QCOMPARE(audio.codecName, QStringLiteral("mp3"));
    QCOMPARE(audio.codecLongName, QStringLiteral("MP3 (MPEG audio layer 3)"));
    // sample_rate arrives as the text "44100" and is converted to a number, while channels arrives
    // as a JSON number.
    QCOMPARE(audio.sampleRate, 44100);
    QCOMPARE(audio.channels, 2);
    QCOMPARE(audio.channelLayout, QStringLiteral("stereo"));
    QCOMPARE(audio.bitRate, 128000);
    QCOMPARE(audio.duration, 3.056327);
    QCOMPARE(audio.frameRateNum, 0);
    const TavroStreamInfo& cover = info.streams[1];
    // disposition.attached_pic of 1 turns the mjpeg video stream into an image stream.
    QCOMPARE(cover.type, TavroStreamType::image);
    QCOMPARE(cover.width, 500);
    QCOMPARE(cover.codedHeight, 500);
    // avg_frame_rate wins over r_frame_rate even when it is 0/0.
    QCOMPARE(cover.frameRateNum, 0);
    QCOMPARE(cover.frameRateDen, 0);
    QCOMPARE(info.format.formatName, QStringLiteral("mp3"));
    QCOMPARE(info.format.formatLongName, QStringLiteral("MP2/3 (MPEG audio layer 2/3)"));
    // 3000000000 is beyond the 32-bit int range, so size must be parsed as a 64-bit value.
    QCOMPARE(info.format.size, Q_INT64_C(3000000000));
    QCOMPARE(info.format.duration, 3.056327);
    QCOMPARE(info.format.tags.value(QStringLiteral("title")), QStringLiteral("Tone"));
    // Both format tags, title and encoder, are kept, not only the known ones.
    QCOMPARE(info.format.tags.size(), 2);
}

void TestProbe::parseStreamFields_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("type");
    QTest::addColumn<qint64>("index");
    QTest::addColumn<qint64>("sampleRate");
    QTest::addColumn<qint64>("bitRate");
    QTest::addColumn<double>("duration");
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("frameRateNum");
    QTest::addColumn<qint64>("frameRateDen");

    // Zero defaults stand for fields the parser leaves unset, so a row lists its values only up to
    // its last non-zero one.
    const auto row = [](const char* name, const char* json, bool kept, const char* type, qint64 index = 0,
                        qint64 rate = 0, qint64 bitRate = 0, double duration = 0, qint64 width = 0,
                        qint64 num = 0, qint64 den = 0) {
        QTest::newRow(name) << QByteArray(json) << kept << QString::fromLatin1(type) << index << rate
                            << bitRate << duration << width << num << den;
    };
    // Number fields accept both texts and JSON numbers; the rows below show that N/A, a missing
    // key or a fractional bit rate leave the field at 0 instead of dropping the stream.
    row("sample rate as text", R"({"index":2,"codec_type":"audio","sample_rate":"44100"})", true, "audio", 2,
        44100);
    row("sample rate as number", R"({"index":0,"codec_type":"audio","sample_rate":48000})", true, "audio", 0,
        48000);
    row("missing bit rate", R"({"index":0,"codec_type":"audio"})", true, "audio");
    row("bit rate N/A", R"({"index":0,"codec_type":"audio","bit_rate":"N/A"})", true, "audio");
    row("bit rate with point", R"({"index":0,"codec_type":"audio","bit_rate":"128000.5"})", true, "audio");
    row("duration N/A", R"({"index":0,"codec_type":"audio","duration":"N/A"})", true, "audio");
    row("duration as number", R"({"index":0,"codec_type":"audio","duration":2.5})", true, "audio", 0, 0, 0,
        2.5);
    // 01:02:03.5 is 1*3600 + 2*60 + 3.5 = 3723.5 seconds; the tag is read only when the stream has
    // no duration of its own, as the next row shows.
    row("duration from Matroska's tag",
        R"({"index":0,"codec_type":"audio","tags":{"DURATION":"01:02:03.500000000"}})", true, "audio", 0, 0,
        0, 3723.5);
    row("duration over the tag",
        R"({"index":0,"codec_type":"audio","duration":"2.5","tags":{"DURATION":"0:00:05"}})", true, "audio",
        0, 0, 0, 2.5);
    // A tag text not in hours:minutes:seconds form leaves the duration at 0 without dropping the
    // stream.
    row("tag that is no time", R"({"index":0,"codec_type":"audio","tags":{"DURATION":"5 s"}})", true,
        "audio");
    // codec_type is matched without regard to case.
    row("codec type upper case", R"({"index":0,"codec_type":"AUDIO"})", true, "audio");
    row("data stream", R"({"index":4,"codec_type":"data"})", true, "data", 4);
    // Subtitle and attachment streams, and streams without a text codec_type or a non-negative
    // integer index, give no stream at all, so their other columns are not read.
    row("subtitle dropped", R"({"index":3,"codec_type":"subtitle"})", false, "");
    row("attachment dropped", R"({"index":3,"codec_type":"attachment"})", false, "");
    row("no codec type", R"({"index":3})", false, "");
    row("codec type not text", R"({"index":3,"codec_type":1})", false, "");
    row("index as text dropped", R"({"index":"1","codec_type":"audio"})", false, "");
    row("missing index dropped", R"({"codec_type":"audio"})", false, "");
    row("negative index dropped", R"({"index":-2,"codec_type":"audio"})", false, "");
    row("video", R"({"index":1,"codec_type":"video","width":160,"avg_frame_rate":"25/1"})", true, "video", 1,
        0, 0, 0, 160, 25, 1);
    // Only an integer attached_pic of 1 turns video into image; 0 or the text "1" leave it video.
    row("attached picture", R"({"index":1,"codec_type":"video","disposition":{"attached_pic":1}})", true,
        "image", 1);
    row("attached_pic 0 is video", R"({"index":1,"codec_type":"video","disposition":{"attached_pic":0}})",
        true, "video", 1);
    row("attached_pic as text is video",
        R"({"index":1,"codec_type":"video","disposition":{"attached_pic":"1"}})", true, "video", 1);
    // width must be a JSON number; the text "160" leaves it at 0 even though sample_rate accepts
    // text.
    row("width as text not accepted", R"({"index":1,"codec_type":"video","width":"160"})", true, "video", 1);
    // A text avg_frame_rate is used even when it is 0/0, so r_frame_rate's 25/1 is ignored;
    // r_frame_rate is read only when avg_frame_rate is missing or not a text.
    row("avg 0/0 used over r",
        R"({"index":1,"codec_type":"video","avg_frame_rate":"0/0","r_frame_rate":"25/1"})", true, "video", 1);
    row("r used without avg", R"({"index":1,"codec_type":"video","r_frame_rate":"30000/1001"})", true,
        "video", 1, 0, 0, 0, 0, 30000, 1001);
    row("r used when avg not text",
        R"({"index":1,"codec_type":"video","avg_frame_rate":25,"r_frame_rate":"24/1"})", true, "video", 1, 0,
        0, 0, 0, 24, 1);
    // The camelCase key is tried before its snake_case form, so sampleRate 22050 wins over
    // sample_rate 8000, and bitRate is read from a number.
    row("camelCase keys read first",
        R"({"index":0,"codec_type":"audio","sampleRate":"22050","sample_rate":"8000","bitRate":64000})", true,
        "audio", 0, 22050, 64000);
}

void TestProbe::parseStreamFields()
{
    QFETCH(QByteArray, stream);
    QFETCH(bool, kept);
    // parseStream returns an optional; an empty one means the stream is dropped.
    const auto parsed = FFMpegService::parseStream(TavroJson::parse(stream));
    QCOMPARE(parsed.has_value(), kept);
    // Dropped rows carry an empty type and zero values, which are not checked.
    if (!kept)
        return;
    QFETCH(QString, type);
    QFETCH(qint64, index);
    QFETCH(qint64, sampleRate);
    QFETCH(qint64, bitRate);
    QFETCH(double, duration);
    QFETCH(qint64, width);
    QFETCH(qint64, frameRateNum);
    QFETCH(qint64, frameRateDen);
    // The type is compared by its raw text value, which lets the column be a plain string such as
    // "image".
    QCOMPARE(TavroStreamTypes::rawValue(parsed->type), type);
    QCOMPARE(parsed->index, index);
    QCOMPARE(parsed->sampleRate, sampleRate);
    QCOMPARE(parsed->bitRate, bitRate);
    QCOMPARE(parsed->duration, duration);
    QCOMPARE(parsed->width, width);
    QCOMPARE(parsed->frameRateNum, frameRateNum);
    QCOMPARE(parsed->frameRateDen, frameRateDen);
}

void TestProbe::parseFormatFields()
{
    // Streams keep ffprobe's indexes, gaps included, when one is dropped.
    const TavroMediaInfo gaps = FFMpegService::parseProbeOutput(
        probeJson({R"({"index":0,"codec_type":"video"})", R"({"index":1,"codec_type":"subtitle"})",
                   R"({"index":2,"codec_type":"audio"})"}));
    // Only the video and audio streams are kept, two of the three.
    QCOMPARE(gaps.streams.size(), 2);
    QCOMPARE(gaps.streams[1].index, 2);

    // No "format" key, or one of another shape: the default format.
    QCOMPARE(FFMpegService::parseProbeOutput(probeJson({plainAudio}, QByteArray())).format,
             TavroFormatInfo());
    // A format that is an array rather than an object is treated like a missing one.
    QCOMPARE(FFMpegService::parseProbeOutput(probeJson({plainAudio}, "[]")).format, TavroFormatInfo());

    const auto format = [](const char* json) { return FFMpegService::parseFormat(TavroJson::parse(json)); };
    // N/A texts give 0 for size and duration instead of an error.
    QCOMPARE(format(R"({"size":"N/A","duration":"N/A"})").size, 0);
    QCOMPARE(format(R"({"size":"N/A","duration":"N/A"})").duration, 0.0);
    QCOMPARE(format(R"({"size":4096,"duration":1.5})").size, 4096);
    // The camelCase key wins here as in parseStream.
    QCOMPARE(format(R"({"formatName":"direct","format_name":"snake"})").formatName, QStringLiteral("direct"));
    // One tag that is not a text drops all tags.
    QVERIFY(format(R"({"tags":{"title":"T","track":3}})").tags.isEmpty());
    // Tags that are not an object also give an empty map.
    QVERIFY(format(R"({"tags":["title"]})").tags.isEmpty());
    QCOMPARE(format(R"({"tags":{"title":"T","artist":"A"}})").tags.size(), 2);
}

void TestProbe::parseFailures_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("message");
    // Messages are compared as whole texts, so a change of wording in FFMpegService must be copied
    // here.
    const QString notObject = QStringLiteral("Failed to parse JSON: ffprobe output is not a JSON dictionary");
    const QString noAudio = QStringLiteral("No audio stream found in file");
    // Output that does not parse as JSON gives this text, with U+2019 apostrophes, instead of the
    // not-a-dictionary message.
    const QString notJson =
        QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format.");
    QTest::newRow("top-level array") << QByteArray("[]") << notObject;
    QTest::newRow("top-level text") << QByteArray("\"x\"") << notObject;
    QTest::newRow("not JSON") << QByteArray("{\n\n") << notJson;
    QTest::newRow("empty output") << QByteArray() << notJson;
    // A parsed object without usable streams is reported as having no audio, not as malformed
    // output.
    QTest::newRow("missing file shape") << QByteArray("{\n\n}") << noAudio;
    QTest::newRow("no streams key") << QByteArray(R"({"format":{}})") << noAudio;
    QTest::newRow("streams not an array")
        << QByteArray(R"({"streams":{"index":0,"codec_type":"audio"}})") << noAudio;
    // An array that is not wholly objects counts as no streams at all.
    QTest::newRow("streams with a non-object")
        << QByteArray(R"({"streams":[{"index":0,"codec_type":"audio"}, 5]})") << noAudio;
    // Streams that parse but hold no audio, or whose audio is dropped for lacking an index, fail
    // the same way.
    QTest::newRow("only video") << probeJson({R"({"index":0,"codec_type":"video"})"}) << noAudio;
    QTest::newRow("audio without index") << probeJson({R"({"codec_type":"audio"})"}) << noAudio;
}

void TestProbe::parseFailures()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, message);
    // parseProbeOutput reports failure by throwing; localizedDescription turns the caught
    // exception into the user-facing text compared here.
    try {
        FFMpegService::parseProbeOutput(output);
        // Reached only when no exception was thrown, which fails the row.
        QFAIL("no error");
    } catch (const std::exception& e) {
        QCOMPARE(localizedDescription(e), message);
    }
}

void TestProbe::lookupValueFallsBackToSnakeCase()
{
    const Json object =
        TavroJson::parse(R"({"codec_name":"snake","sampleRate":1,"sample_rate":2,"x_y_z":3})");
    // The object has no codecName key, so the snake_case codec_name is found.
    QCOMPARE(*FFMpegService::lookupValue(QStringLiteral("codecName"), object), Json("snake"));
    QCOMPARE(*FFMpegService::lookupValue(QStringLiteral("sampleRate"), object), Json(1));
    // Each upper-case letter becomes an underscore plus its lower-case form: xYZ maps to x_y_z.
    QCOMPARE(*FFMpegService::lookupValue(QStringLiteral("xYZ"), object), Json(3));
    // Neither bitRate nor bit_rate exists, so the result is a null pointer.
    QVERIFY(!FFMpegService::lookupValue(QStringLiteral("bitRate"), object));
    // A value that is not an object gives a null pointer rather than an error.
    QVERIFY(!FFMpegService::lookupValue(QStringLiteral("codecName"), Json::array()));
}

void TestProbe::doubleValues_data()
{
    QTest::addColumn<QByteArray>("json"); // empty: no value
    QTest::addColumn<double>("expected");
    // Sentinel returned for each value that is not a clean number, so the rows can tell failure
    // apart from 0.
    const double def = -7.0;
    QTest::newRow("number") << QByteArray("5.5") << 5.5;
    QTest::newRow("integer number") << QByteArray("3") << 3.0;
    // Texts are parsed whole: exponent and inf forms are accepted, while surrounding blanks, a
    // comma decimal, N/A or an empty text give the default.
    QTest::newRow("text") << QByteArray("\"5.041633\"") << 5.041633;
    QTest::newRow("exponent text") << QByteArray("\"1e3\"") << 1000.0;
    QTest::newRow("inf text") << QByteArray("\"inf\"") << std::numeric_limits<double>::infinity();
    QTest::newRow("N/A") << QByteArray("\"N/A\"") << def;
    QTest::newRow("leading blank") << QByteArray("\" 5\"") << def;
    QTest::newRow("trailing blank") << QByteArray("\"5 \"") << def;
    QTest::newRow("comma decimal") << QByteArray("\"5,5\"") << def;
    QTest::newRow("empty text") << QByteArray("\"\"") << def;
    QTest::newRow("boolean") << QByteArray("true") << def;
    QTest::newRow("null") << QByteArray("null") << def;
    QTest::newRow("missing") << QByteArray() << def;
}

void TestProbe::doubleValues()
{
    QFETCH(QByteArray, json);
    QFETCH(double, expected);
    // An empty row stands for a missing key: doubleValue then gets nullptr, not a pointer to a
    // JSON null.
    const Json value = json.isEmpty() ? Json() : TavroJson::parse(json);
    QCOMPARE(FFMpegService::doubleValue(json.isEmpty() ? nullptr : &value, -7.0), expected);
}

void TestProbe::intValues_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("expected");
    const qint64 def = -7;
    QTest::newRow("number") << QByteArray("44100") << qint64(44100);
    QTest::newRow("text") << QByteArray("\"44100\"") << qint64(44100);
    // Texts may carry a plus or minus sign; a lone sign or a leading blank gives the default.
    QTest::newRow("plus sign") << QByteArray("\"+5\"") << qint64(5);
    QTest::newRow("minus sign") << QByteArray("\"-5\"") << qint64(-5);
    // A float number is accepted only when it is whole and fits qint64: 2.0 gives 2, while 1.5
    // gives the default.
    QTest::newRow("whole float number") << QByteArray("2.0") << qint64(2);
    QTest::newRow("beyond 32 bits") << QByteArray("\"5000000000\"") << Q_INT64_C(5000000000);
    // Both qint64 limits are accepted; one past the maximum gives the default whether written as
    // text, as an integer number or as the float 2^63.
    QTest::newRow("max") << QByteArray("9223372036854775807") << std::numeric_limits<qint64>::max();
    QTest::newRow("min text") << QByteArray("\"-9223372036854775808\"") << std::numeric_limits<qint64>::min();
    QTest::newRow("overflow text") << QByteArray("\"9223372036854775808\"") << def;
    QTest::newRow("overflow number") << QByteArray("9223372036854775808") << def;
    QTest::newRow("2^63 as float") << QByteArray("9.223372036854775808e18") << def;
    QTest::newRow("fraction number") << QByteArray("1.5") << def;
    QTest::newRow("fraction text") << QByteArray("\"1.5\"") << def;
    QTest::newRow("N/A") << QByteArray("\"N/A\"") << def;
    QTest::newRow("empty") << QByteArray("\"\"") << def;
    QTest::newRow("sign only") << QByteArray("\"-\"") << def;
    QTest::newRow("blank") << QByteArray("\" 5\"") << def;
    QTest::newRow("boolean") << QByteArray("true") << def;
    QTest::newRow("missing") << QByteArray() << def;
}

void TestProbe::intValues()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, expected);
    const Json value = json.isEmpty() ? Json() : TavroJson::parse(json);
    QCOMPARE(FFMpegService::intValue(json.isEmpty() ? nullptr : &value, -7), expected);
}

void TestProbe::frameRates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("num");
    QTest::addColumn<qint64>("den");
    // The text is split on '/' with empty pieces skipped, and exactly two pieces must remain:
    // /25//1/ leaves 25 and 1, while 25/1/1 leaves three and fails.
    QTest::newRow("ntsc") << QStringLiteral("30000/1001") << qint64(30000) << qint64(1001);
    QTest::newRow("0/0") << QStringLiteral("0/0") << qint64(0) << qint64(0);
    // Any failure gives 0/0 rather than an error.
    QTest::newRow("no slash") << QStringLiteral("25") << qint64(0) << qint64(0);
    QTest::newRow("three pieces") << QStringLiteral("25/1/1") << qint64(0) << qint64(0);
    QTest::newRow("empty pieces dropped") << QStringLiteral("/25//1/") << qint64(25) << qint64(1);
    QTest::newRow("signs") << QStringLiteral("-1/+2") << qint64(-1) << qint64(2);
    QTest::newRow("not digits") << QStringLiteral("a/b") << qint64(0) << qint64(0);
    // Each piece must parse as an integer with an optional sign, so 29.97 or a piece beyond qint64
    // gives 0/0.
    QTest::newRow("decimal") << QStringLiteral("29.97/1") << qint64(0) << qint64(0);
    QTest::newRow("overflow") << QStringLiteral("99999999999999999999/1") << qint64(0) << qint64(0);
    QTest::newRow("empty") << QString() << qint64(0) << qint64(0);
}

void TestProbe::frameRates()
{
    QFETCH(QString, text);
    QFETCH(qint64, num);
    QFETCH(qint64, den);
    // The result is compared as a numerator and denominator pair.
    QCOMPARE(FFMpegService::parseFrameRate(text), std::make_pair(num, den));
}

void TestProbe::numbersIgnoreTheUserLocale()
{
    // Switches LC_ALL to a German locale, whose decimal separator is a comma, so a conversion that
    // followed the C locale settings would misread "5.041633".
    TAVRO_USE_GERMAN_LOCALE(LC_ALL);
    const Json text("5.041633");
    const double value = FFMpegService::doubleValue(&text, 0);
    // The C locale is restored before comparing, so a failing QCOMPARE does not leave later tests
    // in the German locale.
    setlocale(LC_ALL, "C");
    QCOMPARE(value, 5.041633);
}

void TestProbe::probeExtractsCover_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("cover");
    // Number of image streams the probe should report for the file.
    QTest::addColumn<int>("pictures");
    QTest::newRow("mp3 with jpeg") << QStringLiteral("tone_cover.mp3") << QStringLiteral("cover.jpg") << 1;
    // The picture is copied as stored: PNG bytes, whatever the temporary name says.
    QTest::newRow("m4a with png") << QStringLiteral("tone_cover.m4a") << QStringLiteral("cover.png") << 1;
    // With two pictures, only the first one's bytes become the artwork.
    QTest::newRow("flac with two, first kept")
        << QStringLiteral("tone_2covers.flac") << QStringLiteral("cover.jpg") << 2;
}

void TestProbe::probeExtractsCover()
{
    // These tests need the real tools behind the logging wrappers and are skipped without them.
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    QFETCH(QString, file);
    QFETCH(QString, cover);
    QFETCH(int, pictures);
    const TavroMediaInfo info =
        TestSupport::await(FFMpegService::probe(QUrl::fromLocalFile(m_engine.fixture(file))));
    // Each fixture lists its audio stream first.
    QCOMPARE(info.streams.first().type, TavroStreamType::audio);
    QCOMPARE(info.streams.first().sampleRate, 44100);
    // Counts image streams by adding each comparison's bool as 0 or 1.
    int images = 0;
    for (const TavroStreamInfo& s : info.streams)
        images += s.type == TavroStreamType::image;
    QCOMPARE(images, pictures);
    QVERIFY(info.artwork);
    QCOMPARE(*info.artwork, TestSupport::readFile(m_engine.fixture(cover)));

    const QStringList calls = TestSupport::loggedCalls(m_engine.toolsPath());
    // One ffprobe run for the metadata and one ffmpeg run copying the picture.
    QCOMPARE(calls.size(), 2);
    // The logged line holds ffprobe's arguments and then the absolute input path, hence the
    // trailing slash.
    QVERIFY(
        calls[0].startsWith(QStringLiteral("ffprobe -err_detect ignore_err -v quiet -of json -show_format "
                                           "-show_streams -i /")));
    // The picture's copy: nothing between the input and the mapping.
    const QString copy = QStringLiteral("ffmpeg ") + FFMpegService::baseArguments().join(' ') +
                         QStringLiteral(" -i ") + m_engine.fixture(file) +
                         QStringLiteral(" -map 0:1 -c:v copy ");
    // The output name ends in cover.jpg in every row, including the PNG picture from the m4a.
    QVERIFY2(calls[1].startsWith(copy) && calls[1].endsWith(QStringLiteral("/cover.jpg")),
             qPrintable(calls[1]));
    // The temporary picture is gone.
    QCOMPARE(QDir(QDir::tempPath()).entryList({QStringLiteral("*.jpg")}, QDir::Files), QStringList());
}

void TestProbe::probeVideoFileRunsNoExtraction()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    const TavroMediaInfo info = TestSupport::await(
        FFMpegService::probe(QUrl::fromLocalFile(m_engine.fixture(QStringLiteral("video.mp4")))));
    // The video fixture has no attached picture, so only the ffprobe run is logged and no copy is
    // made.
    QVERIFY(info.hasVideo() && info.hasAudio() && !info.hasImage());
    QCOMPARE(info.firstStream(TavroStreamType::video)->width, 160);
    // avg_frame_rate 25/1 is shown as a rate with three decimals.
    QCOMPARE(info.firstStream(TavroStreamType::video)->frameRateText(), QStringLiteral("25.000 fps"));
    QVERIFY(!info.artwork);
    QCOMPARE(TestSupport::loggedCalls(m_engine.toolsPath()).size(), 1);
}

void TestProbe::probeWithoutAudioRetriesAudioOnlyOnce()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    // Exact warning the service logs when the full probe finds no audio, before it retries with
    // audio streams only.
    const QString line = QStringLiteral("[ffprobe] Full probe failed for noaudio.mp4, retrying audio-only: "
                                        "No audio stream found in file");
    // Counted before the call because the log persists across tests.
    const int before = warnLinesContaining(line);
    const QString error = TestSupport::awaitError(
        FFMpegService::probe(QUrl::fromLocalFile(m_engine.fixture(QStringLiteral("noaudio.mp4")))));
    // The retry also finds no audio, and its error is the one reported.
    QCOMPARE(error, QStringLiteral("No audio stream found in file"));
    QCOMPARE(warnLinesContaining(line), before + 1);
    const QStringList calls = TestSupport::loggedCalls(m_engine.toolsPath());
    // Two ffprobe runs and no more: the retry is made once.
    QCOMPARE(calls.size(), 2);
    // The retry puts -select_streams a in front of the usual arguments.
    QVERIFY2(calls[1].startsWith(QStringLiteral("ffprobe -select_streams a -err_detect ignore_err -v quiet")),
             qPrintable(calls[1]));
}

void TestProbe::retryAfterFailedFirstRunGivesNoArtwork()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    // An ffprobe that fails once (status 3, a diagnostic on stderr), then works.
    QTemporaryDir flaky;
    QVERIFY(flaky.isValid());
    // makeLoggingTools fills the folder with wrappers; the ffprobe wrapper is then replaced by the
    // script below.
    QVERIFY(TestSupport::makeLoggingTools(flaky.path()));
    const QString real = *TestSupport::systemTool(QStringLiteral("ffprobe"));
    // The marker file records the first run: that run logs its call, creates the marker, prints
    // broken on stderr and exits with status 3; later runs log and hand over to the system
    // ffprobe.
    TestSupport::writeScript(
        flaky.path(), QStringLiteral("ffprobe"),
        QStringLiteral("echo \"ffprobe $*\" >> \"%1/calls.log\"\n"
                       "if [ ! -e \"%1/failed\" ]; then touch \"%1/failed\"; echo broken >&2; "
                       "exit 3; fi\nexec \"%2\" \"$@\"")
            .arg(flaky.path(), real));
    FFMpegService::setToolDirectory(flaky.path());
    const int before = warnLinesContaining(QStringLiteral("Full probe failed for tone_cover.mp3"));
    const TavroMediaInfo info = TestSupport::await(
        FFMpegService::probe(QUrl::fromLocalFile(m_engine.fixture(QStringLiteral("tone_cover.mp3")))));
    // Audio only, and no picture extracted after a second try.
    QCOMPARE(info.streams.size(), 1);
    QVERIFY(info.hasAudio());
    QVERIFY(!info.artwork);
    // The warning carries the first run's failure: the tool name, the file name and the stderr
    // text after Tool execution failed.
    QCOMPARE(warnLinesContaining(
                 QStringLiteral("[ffprobe] Full probe failed for tone_cover.mp3, retrying "
                                "audio-only: Tool execution failed: ffprobe: tone_cover.mp3: broken")),
             before + 1);
    const QStringList calls = TestSupport::loggedCalls(flaky.path());
    QCOMPARE(calls.size(), 2);
    // The retry selected audio only, so no cover stream was found and no ffmpeg run is logged.
    QVERIFY(calls.filter(QStringLiteral("ffmpeg")).isEmpty());
}

void TestProbe::unreadableFileNamesItsReason_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::addColumn<QString>("fakeOutput"); // empty: the real ffprobe
    QTest::addColumn<QString>("reason");
    // The first rows run the real ffprobe through the logging wrapper; the last uses a fake that
    // prints a reason on stderr.
    QTest::newRow("not audio") << "bad.wav" << QByteArray("not audio at all") << QString()
                               << "Invalid data found when processing input";
    QTest::newRow("empty") << "empty.wav" << QByteArray("") << QString()
                           << "Invalid data found when processing input";
    // A null QByteArray means no file is written, unlike the empty row above, which writes an
    // empty file.
    QTest::newRow("missing") << "gone.mp3" << QByteArray() << QString() << "No such file or directory";
    // Text with an audio extension: ffmpeg's context prefix and the path go.
    QTest::newRow("text named mp3")
        << "notes.mp3" << QByteArray("Shopping list: milk, eggs, bread and some more words\n").repeated(40)
        << QString() << "notes.mp3: Failed to read frame size: Could not seek to";
    // A reason that does not name the file gets the name in front.
    QTest::newRow("reason without the name") << "quiet.wav" << QByteArray("x") << "broken"
                                             << "quiet.wav: broken";
}

void TestProbe::unreadableFileNamesItsReason()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, fakeOutput);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(name);
    // isNull tells the missing-file row from the empty-file row, since both hold no bytes.
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    if (!fakeOutput.isEmpty()) {
        // The fake replaces the tool directory only for this row; init restores it for the next
        // one.
        TestSupport::writeScript(folder.path(), QStringLiteral("ffprobe"),
                                 QStringLiteral("echo '%1' >&2; exit 1").arg(fakeOutput));
        FFMpegService::setToolDirectory(folder.path());
    }
    const QString error = TestSupport::awaitError(FFMpegService::probe(QUrl::fromLocalFile(path)));
    // Each failure shares this prefix, followed by the file name and the reason.
    QVERIFY2(error.startsWith(QStringLiteral("Tool execution failed: ffprobe: ")), qPrintable(error));
    QVERIFY2(error.contains(name) && error.contains(reason), qPrintable(error));
    // With the real tool two runs are logged, each ending in -v error so that ffprobe writes its
    // error messages to stderr.
    if (fakeOutput.isEmpty()) {
        const QStringList calls = TestSupport::loggedCalls(m_engine.toolsPath());
        QCOMPARE(calls.size(), 2);
        for (const QString& call : calls)
            QVERIFY2(call.endsWith(QStringLiteral(" -v error")), qPrintable(call));
    }
}

void TestProbe::unreadableOutputNamesToolAndFile_data()
{
    QTest::addColumn<QString>("body"); // of a fake ffprobe that succeeds
    QTest::addColumn<QString>("message");
    // These fake ffprobes exit with status 0, so the failures come from reading their output, not
    // from the run.
    QTest::newRow("no output") << "exit 0"
                               << "Failed to parse JSON: ffprobe printed nothing for Song.flac";
    // Output of only blank lines counts as printing nothing.
    QTest::newRow("blank output") << "echo; echo"
                                  << "Failed to parse JSON: ffprobe printed nothing for Song.flac";
    // Random bytes encoded as base64 give text that is not JSON.
    QTest::newRow("garbage") << "head -c 3000 /dev/urandom | base64"
                             << "Failed to parse JSON: ffprobe\u2019s output for Song.flac is not JSON";
    QTest::newRow("JSON cut short")
        << "printf '{\"streams\": ['"
        << "Failed to parse JSON: ffprobe\u2019s output for Song.flac is not JSON";
}

void TestProbe::unreadableOutputNamesToolAndFile()
{
    QFETCH(QString, body);
    QFETCH(QString, message);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Song.flac is not created; the fake script ignores its arguments.
    TestSupport::writeScript(folder.path(), QStringLiteral("ffprobe"), body);
    FFMpegService::setToolDirectory(folder.path());
    const QUrl song = QUrl::fromLocalFile(folder.filePath("Song.flac"));
    QCOMPARE(TestSupport::awaitError(FFMpegService::probe(song)), message);
    // The single run an export's check of its output makes says the same.
    QCOMPARE(TestSupport::awaitError(FFMpegService::probeStreams(song)), message);
}

void TestProbe::olderStoredRecordEqualsAFreshProbe_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sampleFormat");
    // Sample format a fresh probe reports: s16 for the FLAC, fltp for the MP3.
    QTest::newRow("flac") << QStringLiteral("tone_2covers.flac") << QStringLiteral("s16");
    QTest::newRow("mp3") << QStringLiteral("tone_cover.mp3") << QStringLiteral("fltp");
}

void TestProbe::olderStoredRecordEqualsAFreshProbe()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    QFETCH(QString, file);
    QFETCH(QString, sampleFormat);
    const TavroMediaInfo fresh =
        TestSupport::await(FFMpegService::probe(QUrl::fromLocalFile(m_engine.fixture(file))));
    QCOMPARE(fresh.streams.first().sampleFormat, sampleFormat);
    // Stored before the sample format and depth were kept: neither key is there.
    Json older = fresh.toJson();
    // older["streams"] is iterated by reference, so erasing changes the record itself.
    for (Json& stream : older["streams"]) {
        stream.erase("sampleFormat");
        stream.erase("bitsPerSample");
    }
    // Going through dump and parse puts the record through the same text path as a stored one.
    const TavroMediaInfo stored = TavroMediaInfo::fromJson(TavroJson::parse(TavroJson::dump(older)));
    QCOMPARE(stored.streams.first().sampleFormat, QString());
    // Equality and hash ignore the sample format the older record lacks, so it still matches the
    // fresh probe.
    QCOMPARE(stored, fresh);
    QCOMPARE(qHash(stored), qHash(fresh));
    // A record that keeps the keys brings the sample format back.
    QCOMPARE(TavroMediaInfo::fromJson(fresh.toJson()).streams.first().sampleFormat, sampleFormat);
}

void TestProbe::sampleDepths_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("sampleFormat");
    QTest::addColumn<qint64>("bits");
    // bits_per_raw_sample, here the text "24", is preferred over bits_per_sample 0 as the depth.
    QTest::newRow("24-bit FLAC decodes to s32") << QByteArray(R"("sample_fmt": "s32", "bits_per_sample": 0,
        "bits_per_raw_sample": "24")") << "s32" << qint64(24);
    // When the raw bits are N/A, bits_per_sample 16 is used.
    QTest::newRow("16-bit PCM has no raw bits") << QByteArray(R"("sample_fmt": "s16", "bits_per_sample": 16,
        "bits_per_raw_sample": "N/A")") << "s16" << qint64(16);
    QTest::newRow("lossy") << QByteArray(R"("sample_fmt": "fltp", "bits_per_sample": 0)") << "fltp"
                           << qint64(0);
    // An empty row adds no keys, giving an empty sample format and a depth of 0.
    QTest::newRow("not told") << QByteArray() << "" << qint64(0);
}

void TestProbe::sampleDepths()
{
    QFETCH(QByteArray, stream);
    QFETCH(QString, sampleFormat);
    QFETCH(qint64, bits);
    // Base stream; the row's keys are appended before the closing brace.
    QByteArray json = R"({"index": 0, "codec_type": "audio", "codec_name": "flac")";
    if (!stream.isEmpty())
        json += ", " + stream;
    json += "}";
    const auto parsed = FFMpegService::parseStream(TavroJson::parse(json));
    QVERIFY(parsed);
    QCOMPARE(parsed->sampleFormat, sampleFormat);
    QCOMPARE(parsed->bitsPerSample, bits);
}

void TestProbe::streamTitleAndLanguage_data()
{
    QTest::addColumn<QByteArray>("tags");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("language");
    QTest::newRow("both") << QByteArray(R"({"title":"Commentary","language":"eng"})") << "Commentary"
                          << "eng";
    // Upper-case TITLE and LANGUAGE keys are read too.
    QTest::newRow("Matroska's upper-case keys")
        << QByteArray(R"({"TITLE":"Director","LANGUAGE":"ger"})") << "Director"
        << "ger";
    // The und code is treated as no language.
    QTest::newRow("undetermined language is none") << QByteArray(R"({"language":"und"})") << ""
                                                   << "";
    // Values that are not texts leave both fields empty.
    QTest::newRow("not texts") << QByteArray(R"({"title":1,"language":["eng"]})") << ""
                               << "";
    QTest::newRow("no tags") << QByteArray() << ""
                             << "";
}

void TestProbe::streamTitleAndLanguage()
{
    QFETCH(QByteArray, tags);
    QFETCH(QString, title);
    QFETCH(QString, language);
    QByteArray json = R"({"index": 1, "codec_type": "audio")";
    if (!tags.isEmpty())
        json += R"(, "tags": )" + tags;
    json += "}";
    const auto parsed = FFMpegService::parseStream(TavroJson::parse(json));
    QVERIFY(parsed);
    QCOMPARE(parsed->title, title);
    QCOMPARE(parsed->language, language);
}

void TestProbe::toolReasons_data()
{
    QTest::addColumn<QString>("diagnostics");
    QTest::addColumn<QString>("reason");
    // Also passed as the file to toolReason, so it can be cut from the diagnostics.
    const QString path = QStringLiteral("/home/me/Music/notes.mp3");
    // A line with a bracketed context prefix is preferred; the prefix is dropped, and the closing
    // "path: reason" line is not used.
    QTest::newRow("context preferred to the closing line")
        << "[mp3 @ 0x55a3e55872c0] Failed to read frame size: Could not seek to 1083.\n" + path +
               ": Invalid argument\n"
        << "Failed to read frame size: Could not seek to 1083.";
    // Without a context line, the path prefix is taken off the closing line.
    QTest::newRow("closing line alone") << path + ": No such file or directory\n"
                                        << "No such file or directory";
    // Repeated messages appear once, CR LF endings are handled, and different messages are joined
    // with a space.
    QTest::newRow("repeats kept once") << "[mp3float @ 0x1] Header missing\r\n[mp3float @ 0x2] Header "
                                          "missing\n[mp3 @ 0x3] moov atom not found\n"
                                       << "Header missing moov atom not found";
    // A full path inside a message is cut down to the file name.
    QTest::newRow("path inside a reason") << "Error opening " + path + " for reading\n"
                                          << "Error opening notes.mp3 for reading";
    QTest::newRow("no context, no path") << "broken\n"
                                         << "broken";
    // Diagnostics of only empty lines give an empty reason.
    QTest::newRow("nothing") << "\n\n"
                             << "";
}

void TestProbe::toolReasons()
{
    QFETCH(QString, diagnostics);
    QFETCH(QString, reason);
    // The second argument is the input path that the diagnostics may mention.
    QCOMPARE(FFMpegService::toolReason(diagnostics, QStringLiteral("/home/me/Music/notes.mp3")), reason);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestProbe)
#include "tst_probe.moc"
