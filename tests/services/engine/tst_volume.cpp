/*
 * Tests volume measurement in FFMpegService: turning volumedetect output into a
 * TavroVolumeMeasure, the measure's defaults, texts, histogram lookup, JSON form and equality, the
 * argument list for a run, and real ffmpeg runs on generated fixtures. The parsing and value tests
 * need no tool. The run tests rely on initTestCase having found ffmpeg and built the fixtures into
 * m_fixtures, and skip otherwise. Failure tests check the error's kind or message prefix, the
 * tool's reason, and what reached the log since a mark.
 */
#include "AudioFixtures.h"
#include "TestAwait.h"
#include "TestSupport.h"
#include "engine/FFMpegService.h"

#include <QStringDecoder>
#include <QtTest>

#include <cmath>
#include <limits>

using TavroJson::Json;

namespace {

// volumedetect's block as ffmpeg 5.1 prints it, after a banner and progress lines.
const QByteArray typicalOutput =
    "ffmpeg version 5.1 Copyright (c) 2000-2022 the FFmpeg developers\n"
    "  Metadata:\n    title           : mean_volume: 99 dB Parsed_volumedetect_0 fake\n"
    "size=N/A time=00:00:01.00 bitrate=N/A speed=N/A    \r"
    "size=N/A time=00:01:00.00 bitrate=N/A speed= 900x    \r\n"
    "video:0kB audio:5168kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: unknown\n"
    "[Parsed_volumedetect_0 @ 0x55d5c1a2b3c0] n_samples: 2646000\n"
    "[Parsed_volumedetect_0 @ 0x55d5c1a2b3c0] mean_volume: -21.3 dB\n"
    "[Parsed_volumedetect_0 @ 0x55d5c1a2b3c0] max_volume: -0.5 dB\n"
    "[Parsed_volumedetect_0 @ 0x55d5c1a2b3c0] histogram_0db: 12\n"
    "[Parsed_volumedetect_0 @ 0x55d5c1a2b3c0] histogram_1db: 153\n";

// With a stateless decoder, an incomplete sequence at the end of the bytes counts as an error
// rather than being kept back for more input; latin1TagDoesNotFail uses this to prove its fixture
// really produces bad UTF-8.
bool isValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes); // decodes only when converted
    return !decoder.hasError() && !text.isNull();
}

} // namespace

// QtTest runs the private slots in declaration order, and each _data slot supplies the rows for
// the slot of the same name without the suffix.
class TestVolume : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void parse_data();
    void parse();
    void parseIgnoresTheUserLocale();
    void missingLevelFailsWithWholeText_data();
    void missingLevelFailsWithWholeText();
    void intValueAfterMarker_data();
    void intValueAfterMarker();

    void measureDefaultsAndTexts();
    void histogramCount();
    void jsonRoundTrip();
    void jsonRejectsMalformed();
    void equalityAndHash();

    void arguments();
    void measureTone();
    void measuresTheFirstAudioStream();
    void latin1TagDoesNotFail();
    void failingRunThrowsRunnerError();
    void failuresGiveTheToolsReason_data();
    void failuresGiveTheToolsReason();

private:
    // Holds the generated audio fixtures for the whole suite; QTemporaryDir removes it when the
    // test object is destroyed.
    QTemporaryDir m_fixtures;
    // Set only after the fixtures were built, so every test that runs ffmpeg checks it and skips
    // when it is false.
    bool m_haveTools = false;
};

// A missing ffmpeg is not a failure: initTestCase returns early, so the parsing tests still run
// and the tool tests skip.
void TestVolume::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    if (!TestSupport::systemTool(QStringLiteral("ffmpeg")))
        return;
    QString error;
    QVERIFY2(
        TestSupport::makeFixtures(m_fixtures.path(), {"tone.wav", "two_audio.mka", "latin1.wav"}, &error),
        qPrintable(error));
    m_haveTools = true;
}

void TestVolume::cleanupTestCase()
{
    // The tool directory is a setting of the service itself, not of this object, so it is reset to
    // its default once the suite ends.
    FFMpegService::setToolDirectory(std::nullopt);
}

void TestVolume::parse_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<qint64>("samples");
    QTest::addColumn<float>("mean");
    QTest::addColumn<float>("max");
    QTest::addColumn<QString>("histogram"); // "key=count,..."

    // The metadata line holds both "mean_volume: 99 dB" and the filter name, yet the expected mean
    // is -21.3, so only lines that start with the filter's tag count.
    QTest::newRow("typical, banner line ignored") << typicalOutput << qint64(2646000) << -21.3f << -0.5f
                                                  << QStringLiteral("histogram_0db=12,histogram_1db=153");
    // Every line ends in a lone carriage return here, as ffmpeg's progress lines already do.
    QByteArray cr = typicalOutput;
    cr.replace('\n', '\r');
    QTest::newRow("carriage-return line ends")
        << cr << qint64(2646000) << -21.3f << -0.5f << QStringLiteral("histogram_0db=12,histogram_1db=153");
    QByteArray unicodeBreaks = typicalOutput;
    unicodeBreaks.replace('\n', "\xe2\x80\xa8"); // U+2028
    QTest::newRow("line separator U+2028") << unicodeBreaks << qint64(2646000) << -21.3f << -0.5f
                                           << QStringLiteral("histogram_0db=12,histogram_1db=153");
    // The marker being present is enough to avoid the missing-level error; the unreadable number
    // gives 0.
    QTest::newRow("mean not a number counts as seen")
        << QByteArray("[Parsed_volumedetect_0 @ 0x1] mean_volume: abc dB\n"
                      "[Parsed_volumedetect_0 @ 0x1] max_volume: -3.0 dB\n")
        << qint64(0) << 0.0f << -3.0f << QString();
    // "-inf" must become negative float infinity, not a parse failure.
    QTest::newRow("silence and infinity")
        << QByteArray("[Parsed_volumedetect_0 @ 0x1] mean_volume: -91.0 dB\n"
                      "[Parsed_volumedetect_0 @ 0x1] max_volume: -inf dB\n")
        << qint64(0) << -91.0f << -std::numeric_limits<float>::infinity() << QString();
    // Each repeated key overwrites the earlier one, so the single histogram entry ends up as 9,
    // not 1.
    QTest::newRow("later line replaces earlier")
        << QByteArray("[Parsed_volumedetect_0 @ 0x1] mean_volume: -1.0 dB\n"
                      "[Parsed_volumedetect_0 @ 0x1] max_volume: -2.0 dB\n"
                      "[Parsed_volumedetect_0 @ 0x1] histogram_3db: 1\n"
                      "[Parsed_volumedetect_0 @ 0x1] mean_volume: -5.5 dB\n"
                      "[Parsed_volumedetect_0 @ 0x1] histogram_3db: 9\n"
                      "[Parsed_volumedetect_0 @ 0x1] max_volume: -4.5 dB\n")
        << qint64(0) << -5.5f << -4.5f << QStringLiteral("histogram_3db=9");
    // A non-numeric n_samples leaves the total at 0 and does not fail the parse.
    QTest::newRow("bad sample count gives 0")
        << QByteArray("[Parsed_volumedetect_0 @ 0x1] n_samples: many\n"
                      "[Parsed_volumedetect_0 @ 0x1] mean_volume: -1.0 dB\n"
                      "[Parsed_volumedetect_0 @ 0x1] max_volume: 0.0 dB\n")
        << qint64(0) << -1.0f << 0.0f << QString();
    // The astats lines carry the same markers with -9 dB, but neither of them may win over the
    // volumedetect values.
    QTest::newRow("lines of other filters ignored")
        << QByteArray("[Parsed_astats_0 @ 0x1] mean_volume: -9.0 dB\n"
                      "[Parsed_volumedetect_0 @ 0x1] mean_volume: -1.0 dB\n"
                      "[Parsed_volumedetect_0 @ 0x1] max_volume: 0.0 dB\n"
                      "[Parsed_astats_0 @ 0x1] max_volume: -9.0 dB\n")
        << qint64(0) << -1.0f << 0.0f << QString();
    // Invalid UTF-8 (a Latin-1 tag echoed in the banner) is replaced, not refused.
    QTest::newRow("invalid UTF-8 elsewhere")
        << QByteArray("    title           : Caf\xe9\n" + typicalOutput) << qint64(2646000) << -21.3f << -0.5f
        << QStringLiteral("histogram_0db=12,histogram_1db=153");
}

// The histogram is flattened into "key=count" pairs in the container's iteration order, so the
// expected string fixes that order as well.
void TestVolume::parse()
{
    QFETCH(QByteArray, output);
    QFETCH(qint64, samples);
    QFETCH(float, mean);
    QFETCH(float, max);
    QFETCH(QString, histogram);
    const TavroVolumeMeasure m = FFMpegService::parseVolumeDetect(output);
    QCOMPARE(m.totalSamples, samples);
    QCOMPARE(m.mean, mean);
    QCOMPARE(m.max, max);
    QStringList pairs;
    for (auto it = m.histogram.cbegin(); it != m.histogram.cend(); ++it)
        pairs << it.key() + QLatin1Char('=') + QString::number(it.value());
    QCOMPARE(pairs.join(QLatin1Char(',')), histogram);
}

// A German locale uses a comma as the decimal separator, so both the parse of "-21.3" and rmsText
// must ignore the process locale.
void TestVolume::parseIgnoresTheUserLocale()
{
    TAVRO_USE_GERMAN_LOCALE(LC_ALL);
    const TavroVolumeMeasure m = FFMpegService::parseVolumeDetect(typicalOutput);
    const QString rms = m.rmsText();
    // The locale is restored before the first QCOMPARE, because a failing compare returns from the
    // slot and would leave the German locale in place for later tests.
    setlocale(LC_ALL, "C");
    QCOMPARE(m.mean, -21.3f);
    QCOMPARE(m.max, -0.5f);
    QCOMPARE(rms, QStringLiteral("RMS -21.3 dB"));
}

// Each row lacks a real mean or max line; in "only a banner line" the filter name and the marker
// sit on lines that do not start with the filter's tag.
void TestVolume::missingLevelFailsWithWholeText_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("max but no mean") << QByteArray(
        "banner\n[Parsed_volumedetect_0 @ 0x1] max_volume: -0.5 dB\n");
    QTest::newRow("mean but no max") << QByteArray("[Parsed_volumedetect_0 @ 0x1] mean_volume: -20.5 dB\n");
    QTest::newRow("only a banner line") << QByteArray("title : Parsed_volumedetect_0\nmean_volume: -1 dB\n");
    QTest::newRow("empty") << QByteArray();
}

void TestVolume::missingLevelFailsWithWholeText()
{
    QFETCH(QByteArray, output);
    try {
        FFMpegService::parseVolumeDetect(output);
        QFAIL("no error");
    } catch (const TavroError& e) {
        QCOMPARE(e.kind(), TavroError::Kind::parseOutput);
        // The error carries the entire output, decoded as UTF-8, after a fixed prefix; for the
        // empty row the message is only the prefix.
        QCOMPARE(e.message(), QStringLiteral("Failed to parse tool output: ") + QString::fromUtf8(output));
    }
}

// The value is the text after the first marker, trimmed of blanks and tabs; anything that is not a
// whole qint64 gives 0. In "a: 1: 2" the rest is "1: 2", which fails, and 9223372036854775808 is
// one more than the qint64 maximum.
void TestVolume::intValueAfterMarker_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<qint64>("value");
    QTest::newRow("plain") << QStringLiteral("x n_samples: 42") << qint64(42);
    QTest::newRow("blanks and tab") << QStringLiteral("a:\t 42 \t") << qint64(42);
    QTest::newRow("sign") << QStringLiteral("a: -42") << qint64(-42);
    QTest::newRow("first marker") << QStringLiteral("a: 1: 2") << qint64(0);
    QTest::newRow("no marker") << QStringLiteral("a 42") << qint64(0);
    QTest::newRow("decimal") << QStringLiteral("a: 4.2") << qint64(0);
    QTest::newRow("overflow") << QStringLiteral("a: 9223372036854775808") << qint64(0);
}

void TestVolume::intValueAfterMarker()
{
    QFETCH(QString, line);
    QFETCH(qint64, value);
    QCOMPARE(FFMpegService::intValue(u":", line), value);
}

void TestVolume::measureDefaultsAndTexts()
{
    // A default measure does not read as zero: the mean is -16 dB and the max is -5 dB, and both
    // texts show one decimal.
    const TavroVolumeMeasure m;
    QCOMPARE(m.totalSamples, 0);
    QCOMPARE(m.mean, -16.0f);
    QCOMPARE(m.max, -5.0f);
    QVERIFY(m.histogram.isEmpty());
    QCOMPARE(m.rmsText(), QStringLiteral("RMS -16.0 dB"));
    QCOMPARE(m.peakText(), QStringLiteral("Peak -5.0 dB"));
    TavroVolumeMeasure n;
    n.mean = -18.04f;
    n.max = -0.05f;
    QCOMPARE(n.rmsText(), QStringLiteral("RMS -18.0 dB"));
    // -0.05f is stored a little below -0.05, so rounding to one decimal gives -0.1 rather than
    // -0.0.
    QCOMPARE(n.peakText(), QStringLiteral("Peak -0.1 dB"));
}

// The key looked up is "histogram_<n>db" using the magnitude of n, so -2 finds the same entry as
// 2; a missing key and the most negative qint64 both give nullopt.
void TestVolume::histogramCount()
{
    TavroVolumeMeasure m;
    m.histogram = {{QStringLiteral("histogram_2db"), 7}, {QStringLiteral("histogram_0db"), 1}};
    QCOMPARE(m.histogramCount(2), std::optional<qint64>(7));
    QCOMPARE(m.histogramCount(-2), std::optional<qint64>(7));
    QCOMPARE(m.histogramCount(0), std::optional<qint64>(1));
    QCOMPARE(m.histogramCount(3), std::nullopt);
    QCOMPARE(m.histogramCount(std::numeric_limits<qint64>::min()), std::nullopt);
}

void TestVolume::jsonRoundTrip()
{
    TavroVolumeMeasure m;
    m.totalSamples = 2646000;
    m.mean = -21.3f;
    m.max = -0.5f;
    m.histogram = {{QStringLiteral("histogram_0db"), 12}, {QStringLiteral("histogram_1db"), 153}};
    const QByteArray text = TavroJson::dump(m.toJson());
    // Keys in field order; floats in their shortest form.
    QCOMPARE(text, QByteArray(R"({"totalSamples":2646000,"mean":-21.3,"max":-0.5,)"
                              R"("histogram":{"histogram_0db":12,"histogram_1db":153}})"));
    // The round trip must give back an equal measure, so -21.3f has to survive being printed in
    // its shortest form and read back.
    QCOMPARE(TavroVolumeMeasure::fromJson(TavroJson::parse(text)), m);
}

void TestVolume::jsonRejectsMalformed()
{
    const Json good = TavroVolumeMeasure().toJson();
    // Each of the four keys is required; dropping any one of them must throw instead of falling
    // back to a default.
    for (const char* key : {"totalSamples", "mean", "max", "histogram"}) {
        Json missing = good;
        missing.erase(key);
        QVERIFY_THROWS_EXCEPTION(TavroJson::DecodingError, TavroVolumeMeasure::fromJson(missing));
    }
    Json badCount = good;
    // Numbers written as strings are rejected for histogram counts and for the mean alike.
    badCount["histogram"]["histogram_0db"] = "12";
    QVERIFY_THROWS_EXCEPTION(TavroJson::DecodingError, TavroVolumeMeasure::fromJson(badCount));
    Json badMean = good;
    badMean["mean"] = "-1";
    QVERIFY_THROWS_EXCEPTION(TavroJson::DecodingError, TavroVolumeMeasure::fromJson(badMean));
}

void TestVolume::equalityAndHash()
{
    TavroVolumeMeasure a;
    TavroVolumeMeasure b;
    // 0.0 and -0.0 compare equal as floats, so the measures must be equal and their hashes must
    // agree too, or hashed containers would treat them as different keys.
    a.max = 0.0f;
    b.max = -0.0f;
    QCOMPARE(a, b);
    QCOMPARE(qHash(a), qHash(b));
    b.histogram.insert(QStringLiteral("histogram_0db"), 1);
    QVERIFY(a != b);
}

void TestVolume::arguments()
{
    // The leading "-a" in the file name tests that the path is passed as the value of -i, where
    // ffmpeg cannot read it as an option.
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/music/-a song.flac"));
    const QStringList expected =
        FFMpegService::baseArguments() +
        QStringList{QStringLiteral("-vn"),          QStringLiteral("-map"),
                    QStringLiteral("0:a:0"),        QStringLiteral("-filter:a"),
                    QStringLiteral("volumedetect"), QStringLiteral("-f"),
                    QStringLiteral("null"),         QStringLiteral("/dev/null"),
                    QStringLiteral("-i"),           QStringLiteral("/music/-a song.flac")};
    QCOMPARE(FFMpegService::measureVolumeArguments(file), expected);
}

void TestVolume::measureTone()
{
    if (!m_haveTools)
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg is needed");
    // lavfi's sine peaks at -18 dBFS, -30 after the fixture's -12 dB; its RMS is 3 dB lower.
    const TavroVolumeMeasure m = TestSupport::await(
        FFMpegService::measureVolume(QUrl::fromLocalFile(m_fixtures.filePath(QStringLiteral("tone.wav")))));
    QCOMPARE(m.totalSamples, 132300);
    // Levels are allowed 0.3 dB of slack, and a failure prints the measure's own text.
    QVERIFY2(std::fabs(m.mean - -33.0f) <= 0.3f, qPrintable(m.rmsText()));
    QVERIFY2(std::fabs(m.max - -30.1f) <= 0.3f, qPrintable(m.peakText()));
    QVERIFY(!m.histogram.isEmpty());
}

void TestVolume::measuresTheFirstAudioStream()
{
    if (!m_haveTools)
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg is needed");
    // Left to itself ffmpeg would pick the louder stereo stream; exports change the first.
    const TavroVolumeMeasure m = TestSupport::await(FFMpegService::measureVolume(
        QUrl::fromLocalFile(m_fixtures.filePath(QStringLiteral("two_audio.mka")))));
    // The tolerance here is 0.5 dB, wider than in the tone test.
    QVERIFY2(std::fabs(m.max - -48.1f) <= 0.5f, qPrintable(m.peakText()));
}

void TestVolume::latin1TagDoesNotFail()
{
    if (!m_haveTools)
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg is needed");
    const QString path = m_fixtures.filePath(QStringLiteral("latin1.wav"));
    // The fixture must really make ffmpeg's standard error invalid UTF-8.
    QVERIFY(
        !isValidUtf8(TestSupport::toolStandardError(QStringLiteral("ffmpeg"), {QStringLiteral("-i"), path})));
    const TavroVolumeMeasure m = TestSupport::await(FFMpegService::measureVolume(QUrl::fromLocalFile(path)));
    QVERIFY2(std::fabs(m.max - -30.1f) <= 0.3f, qPrintable(m.peakText()));
}

void TestVolume::failingRunThrowsRunnerError()
{
    if (!m_haveTools)
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg is needed");
    const QString error = TestSupport::awaitError(FFMpegService::measureVolume(
        QUrl::fromLocalFile(m_fixtures.filePath(QStringLiteral("missing.wav")))));
    // A missing input must surface as a runner failure that names ffmpeg and the file.
    QVERIFY2(error.startsWith(QStringLiteral("Tool execution failed: ffmpeg: ")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("missing.wav")), qPrintable(error));
}

void TestVolume::failuresGiveTheToolsReason_data()
{
    QTest::addColumn<QString>("name");
    // For "no samples" the null content is ignored, because the test body generates that file with
    // ffmpeg.
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::addColumn<QString>("message");    // how the error starts
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing.wav" << QByteArray()
                             << "Tool execution failed: ffmpeg: missing.wav: "
                             << "No such file or directory";
    // The text is repeated 80 times so the file is large enough for ffmpeg to try, and fail, to
    // read it as MP3.
    QTest::newRow("text named mp3") << "notes.mp3" << QByteArray("Shopping list: milk, eggs\n").repeated(80)
                                    << "Tool execution failed: ffmpeg: notes.mp3: "
                                    << "Failed to read frame size: Could not seek to";
    // A WAV header without samples: ffmpeg succeeds, and volumedetect is silent.
    QTest::newRow("no samples") << "nothing.wav" << QByteArray()
                                << "Failed to parse tool output: ffmpeg: nothing.wav: "
                                << "Output file is empty";
}

void TestVolume::failuresGiveTheToolsReason()
{
    if (!m_haveTools)
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg is needed");
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(name);
    // A one-second sine cut to zero duration gives a file that ffmpeg accepts but that has no
    // samples; the other rows write their content unless it is null.
    if (name == QLatin1String("nothing.wav"))
        QVERIFY(TestSupport::ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-t", "0", path}));
    else if (!content.isNull())
        QVERIFY(TestSupport::writeFile(path, content));
    // The mark is taken before the run, so since() returns only what this measurement logged.
    const TestSupport::LogMark logMark;
    const QString error = TestSupport::awaitError(FFMpegService::measureVolume(QUrl::fromLocalFile(path)));
    QVERIFY2(error.startsWith(message) && error.contains(reason), qPrintable(error));
    // These fragments come from ffmpeg's banner, stream listing and filter prefixes; none of them
    // may leak into the error text.
    for (const char* never : {"ffmpeg version", "configuration:", "Input #", "Output #", "Stream #", " @ 0x"})
        QVERIFY2(!error.contains(QLatin1String(never)), qPrintable(never + (": " + error)));
    // The error names the file by its bare name only, never by the temporary folder it sits in.
    QVERIFY2(!error.contains(folder.path()), qPrintable(error));
    // The report is in the log once, without the tool's banner.
    const QString logged = logMark.since();
    // Exactly one log line carries the tool's report for this file, so the failure is neither
    // dropped nor logged twice.
    QCOMPARE(logged.count(QStringLiteral("[ffmpeg] ") + name + QStringLiteral(": ")), 1);
    QVERIFY2(!logged.contains(QStringLiteral("ffmpeg version")) &&
                 !logged.contains(QStringLiteral("configuration:")),
             qPrintable(logged));
}

// Runs the suite without a GUI application; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestVolume)
#include "tst_volume.moc"
