/*
 * Tests FFMpegService's export path at two levels. The argument builders (stream maps,
 * loudness-tag clearing, gain filter text, bit rate, encoder choice, and what an export cannot
 * keep) are compared word for word with expected lists. applyGain and normalizeLoudness are also
 * run for real: their outputs are probed with ffprobe and measured with ffmpeg's astats. Slots
 * that run tools skip when ffmpeg or ffprobe is missing. Sources these slots generate are written
 * into the EngineFixture fixture folder, and results go to its output folder.
 */
#include "AudioFixtures.h"
#include "AudioMeters.h"
#include "EngineFixture.h"
#include "FileSizeLimit.h"
#include "MediaInfoSupport.h"
#include "TavroLogger.h"
#include "TestAwait.h"
#include "TestSupport.h"
#include "engine/FFMpegService.h"

#include <QtEndian>
#include <QtTest>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

using TestSupport::media;
using TestSupport::stream;
using TestSupport::words;

// Stream 0 as audio with only its codec name and bit rate set; the bit-rate rows pass it straight
// to audioBitRateArguments.
TavroStreamInfo audioStream(const char* codec, qint64 bitRate)
{
    TavroStreamInfo s = stream(0, TavroStreamType::audio);
    s.codecName = QString::fromLatin1(codec);
    s.bitRate = bitRate;
    return s;
}

// The first audio stream's bit rate as ffprobe reports it; 0 when it cannot.
qint64 probedBitRate(const QString& path)
{
    // A missing or non-numeric field becomes 0 through toLongLong, and the caller's exact
    // comparison with 192000 then fails.
    return TestSupport::probedStreamFields(path, {"bit_rate"}).value("bit_rate").toLongLong();
}

// The first audio stream's encoder and bits per sample as ffprobe reports them
// ("flac 24"); FLAC tells its depth in its raw bits, PCM in its sample size.
QString probedDepth(const QString& path)
{
    const QMap<QString, QString> fields =
        TestSupport::probedStreamFields(path, {"codec_name", "bits_per_sample", "bits_per_raw_sample"});
    const QString raw = fields.value(QStringLiteral("bits_per_raw_sample"));
    // bits_per_raw_sample wins only when it parses to a positive number; otherwise bits_per_sample
    // is used. So a raw value of 24 yields "flac 24" whatever the sample size says, and an empty
    // raw field falls back.
    const QString bits = raw.toInt() > 0 ? raw : fields.value(QStringLiteral("bits_per_sample"));
    return fields.value(QStringLiteral("codec_name")) + u' ' + bits;
}

TavroStreamInfo losslessStream(const char* codec, const char* sampleFormat, qint64 bits)
{
    // Bit rate 0, since the encoder rows never use a rate.
    TavroStreamInfo s = audioStream(codec, 0);
    s.sampleFormat = QString::fromLatin1(sampleFormat);
    s.bitsPerSample = bits;
    return s;
}

// What the system answers when a file is made at `path`: its error text, or
// empty when it could be made (and is removed again).
// The RMS level, in dBFS, of what mono `output` differs from mono `reference`
// turned by `gain` dB, both decoded to doubles by ffmpeg; -inf when the same.
std::optional<double> differenceLevel(const QString& reference, double gain, const QString& output)
{
    // The reference is turned by the gain. Both inputs are made mono doubles, amerge puts them
    // side by side as two channels, pan subtracts the output from the reference, and astats
    // measures what is left. A gain of -3 gives "volume=-3.0dB" here.
    const QString filter =
        QStringLiteral("[0:a]volume=%1dB,aformat=sample_fmts=dbl:channel_layouts=mono[r];[1:a]aformat=sample_"
                       "fmts=dbl:channel_layouts=mono[o];"
                       "[r][o]amerge=inputs=2,pan=mono|c0=c0-c1,astats=measure_perchannel=none")
            .arg(gain, 0, 'f', 1);
    // The null muxer writes no file; astats prints its figures on standard error, which is why
    // that stream is read.
    const QString report = QString::fromUtf8(TestSupport::toolStandardError(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"), reference,
         QStringLiteral("-i"), output, QStringLiteral("-filter_complex"), filter, QStringLiteral("-f"),
         QStringLiteral("null"), QStringLiteral("-")}));
    const auto levels = TestSupport::parseAstats(report);
    // nullopt when the astats report cannot be parsed, so the caller's QVERIFY fails rather than
    // comparing a made-up level.
    return levels ? std::optional<double>(levels->rms) : std::nullopt;
}

QString creationError(const QString& path)
{
    // O_EXCL makes the call fail on an existing path, so the text comes from a real attempt to
    // create the file. errno is read right away in the failure branch.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    // After a successful creation the file is removed, and the empty return makes the caller's
    // QVERIFY2 report that the fault could not be made.
    QFile::remove(path);
    return QString();
}

} // namespace

class TestGain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void arguments_data();
    void arguments();
    void metadataArguments_data();
    void metadataArguments();
    void withoutAudioNothingRuns();
    void gainFilterText_data();
    void gainFilterText();
    void bitRateReachesLossyEncoders_data();
    void bitRateReachesLossyEncoders();

    void rmsAndPeakExportsReachTarget_data();
    void rmsAndPeakExportsReachTarget();
    void keepsCoverVideoAndTags_data();
    void keepsCoverVideoAndTags();
    void opusWithCoverExports();
    void stopEndsTheRun();
    void lossyOutputKeepsTheSourceBitRate_data();
    void lossyOutputKeepsTheSourceBitRate();
    void encoderArguments_data();
    void encoderArguments();
    void whatAnExportCannotKeep_data();
    void whatAnExportCannotKeep();
    void losslessOutputKeepsTheSourceDepth_data();
    void losslessOutputKeepsTheSourceDepth();
    void compandedAndAdpcmKeepTheirQuality_data();
    void compandedAndAdpcmKeepTheirQuality();
    void wavOutputMayGrowIntoRf64();
    void failedExportGivesTheToolsReason_data();
    void failedExportGivesTheToolsReason();

private:
    TestSupport::EngineFixture m_engine;
    // music.wav as the engine imported it, once for all rows.
    std::optional<TavroMediaInfo> m_music;
    // The mean and max levels measured from music.wav, from which each row derives its gain.
    TavroVolumeMeasure m_musicVolume;
};

void TestGain::initTestCase()
{
    QString error;
    // Copies each named fixture into the engine's folders; error gets the reason when setUp fails.
    QVERIFY2(m_engine.setUp({"music.wav", "tone_cover.mp3", "tone_cover.m4a", "video.mp4", "tone_cover.opus"},
                            &error),
             qPrintable(error));
}

void TestGain::arguments_data()
{
    QTest::addColumn<TavroMediaInfo>("info");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("beforeInput"); // after the base arguments
    QTest::addColumn<QStringList>("maps");

    const auto audio = stream(0, TavroStreamType::audio);
    // An image with both dimensions known is mapped after the audio and copied as it is.
    QTest::newRow("mp3 with a 500x500 cover")
        << media({audio, stream(1, TavroStreamType::image, 500, 500)}) << QStringLiteral("/o/x.mp3")
        << QStringList() << words("-map 0:0 -map 0:1 -c:v copy");
    // Without dimensions, the picture is re-encoded to MJPEG at quality 2, and for this video-less
    // MP3 source the MJPEG decoder is also forced before -i.
    QTest::newRow("cover without size, no video")
        << media({audio, stream(1, TavroStreamType::image)}) << QStringLiteral("/o/x.mp3")
        << words("-c:v mjpeg") << words("-map 0:0 -map 0:1 -c:v mjpeg -q:v 2");
    // One zero dimension counts as no size, so the picture is re-encoded; no decoder is forced
    // before the input for this source.
    QTest::newRow("cover without width only")
        << media({audio, stream(1, TavroStreamType::image, 0, 300)}) << QStringLiteral("/o/x.m4a")
        << QStringList() << words("-map 0:0 -map 0:1 -c:v mjpeg -q:v 2");
    // Audio is mapped first, then the picture re-encoded, and the real video last with a second
    // "-c:v copy".
    QTest::newRow("video and cover: picture first, no input forcing")
        << media({stream(0, TavroStreamType::video, 640, 480), stream(1, TavroStreamType::audio),
                  stream(2, TavroStreamType::image)})
        << QStringLiteral("/o/x.mkv") << QStringList()
        << words("-map 0:1 -map 0:2 -c:v mjpeg -q:v 2 -map 0:0 -c:v copy");
    // The first audio stream in the list wins (index 3), not the lowest index, and the data stream
    // is never mapped.
    QTest::newRow("two audio streams: first only")
        << media({stream(3, TavroStreamType::audio), stream(1, TavroStreamType::audio),
                  stream(4, TavroStreamType::data)})
        << QStringLiteral("/o/x.flac") << QStringList() << words("-map 0:3");
    // The first image in the list (index 2) is mapped, not the one with index 1.
    QTest::newRow("two covers: first only")
        << media({audio, stream(2, TavroStreamType::image, 300, 300),
                  stream(1, TavroStreamType::image, 500, 500)})
        << QStringLiteral("/o/x.flac") << QStringList() << words("-map 0:0 -map 0:2 -c:v copy");
    // Ogg and Opus cannot carry a mapped picture: it is left out, input forcing too.
    QTest::newRow("opus output drops the cover")
        << media({audio, stream(1, TavroStreamType::image)}) << QStringLiteral("/o/x.opus") << QStringList()
        << words("-map 0:0");
    // A WAV output keeps only the audio map even when the cover has a size.
    QTest::newRow("wav output drops the cover")
        << media({audio, stream(1, TavroStreamType::image, 500, 500)}) << QStringLiteral("/o/x.wav")
        << QStringList() << words("-map 0:0");
    QTest::newRow("upper-case OGG drops the cover")
        << media({audio, stream(1, TavroStreamType::image, 500, 500)}) << QStringLiteral("/o/x.OGG")
        << QStringList() << words("-map 0:0");
    // Both ".aif" and ".mp3" keep the cover, and the case of the extension does not matter.
    QTest::newRow("aiff keeps the cover")
        << media({audio, stream(1, TavroStreamType::image, 500, 500)}) << QStringLiteral("/o/x.aif")
        << QStringList() << words("-map 0:0 -map 0:1 -c:v copy");
    // A .mov output drops the cover even though its size is known.
    QTest::newRow("mov output drops the cover")
        << media({audio, stream(1, TavroStreamType::image, 500, 500)}) << QStringLiteral("/o/x.mov")
        << QStringList() << words("-map 0:0");
    QTest::newRow("upper-case MP3 keeps the cover")
        << media({audio, stream(1, TavroStreamType::image, 500, 500)}) << QStringLiteral("/o/x.MP3")
        << QStringList() << words("-map 0:0 -map 0:1 -c:v copy");
    // A real video stream with a size is copied after the audio.
    QTest::newRow("mp4 keeps its video")
        << media({stream(0, TavroStreamType::video, 160, 120), stream(1, TavroStreamType::audio)})
        << QStringLiteral("/o/x.mp4") << QStringList() << words("-map 0:1 -map 0:0 -c:v copy");
}

void TestGain::arguments()
{
    QFETCH(TavroMediaInfo, info);
    QFETCH(QString, out);
    QFETCH(QStringList, beforeInput);
    QFETCH(QStringList, maps);
    // The space in the path stays inside one argument, because the arguments are a list and not a
    // shell line.
    const QUrl input = QUrl::fromLocalFile(QStringLiteral("/m/in put.mp3"));
    const QUrl output = QUrl::fromLocalFile(out);

    QCOMPARE(FFMpegService::streamMapArguments(info, output), maps);
    // In these rows, forcesMjpegInput is true exactly when the row expects words before -i.
    QCOMPARE(FFMpegService::forcesMjpegInput(info, output), !beforeInput.isEmpty());
    // A WAV may outgrow what a RIFF header states: it becomes RF64 then.
    const QStringList container = out.endsWith(".wav") ? words("-rf64 auto") : QStringList();
    // The expected order is: base arguments, forced input decoder, input, "-map_metadata 0", tag
    // clearing, maps, gain filter, RF64 option for WAV, and the output path last.
    const QStringList expected = FFMpegService::baseArguments() + beforeInput +
                                 QStringList{QStringLiteral("-i"), QStringLiteral("/m/in put.mp3"),
                                             QStringLiteral("-map_metadata"), QStringLiteral("0")} +
                                 FFMpegService::metadataArguments(output) + maps +
                                 QStringList{QStringLiteral("-filter:a"), QStringLiteral("volume=3.5dB")} +
                                 container + QStringList{out};
    // 3.46 dB becomes "volume=3.5dB", rounded to one decimal.
    QCOMPARE(FFMpegService::applyGainArguments(input, info, output, 3.46f), expected);
}

void TestGain::metadataArguments_data()
{
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("tail");
    QTest::newRow("mp3") << QStringLiteral("/o/x.mp3") << QStringList();
    QTest::newRow("ogg") << QStringLiteral("/o/x.ogg") << QStringList();
    // An AIFF output, whether named .aiff or .AIF, ends with "-write_id3v2 1" after the tag
    // clearing.
    QTest::newRow("aiff writes its ID3 tag") << QStringLiteral("/o/x.aiff") << words("-write_id3v2 1");
    QTest::newRow("upper-case AIF too") << QStringLiteral("/o/x.AIF") << words("-write_id3v2 1");
}

void TestGain::metadataArguments()
{
    QFETCH(QString, out);
    QFETCH(QStringList, tail);
    // Each loudness tag cleared in the container and in the audio stream.
    QStringList expected;
    // Seven keys at four words each give 28 words, in this key order, before any tail.
    for (const char* key :
         {"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK", "REPLAYGAIN_ALBUM_GAIN", "REPLAYGAIN_ALBUM_PEAK",
          "REPLAYGAIN_REFERENCE_LOUDNESS", "R128_TRACK_GAIN", "R128_ALBUM_GAIN"})
        expected << "-metadata" << QString::fromLatin1(key) + "="
                 << "-metadata:s:a:0" << QString::fromLatin1(key) + "=";
    QCOMPARE(FFMpegService::metadataArguments(QUrl::fromLocalFile(out)), expected + tail);
}

void TestGain::withoutAudioNothingRuns()
{
    const TavroMediaInfo info = media({stream(0, TavroStreamType::video)});
    const QUrl out = QUrl::fromLocalFile(QStringLiteral("/o/x.mp4"));
    // With no audio stream, building the maps throws TavroError.
    QVERIFY_THROWS_EXCEPTION(TavroError, FFMpegService::streamMapArguments(info, out));
    // A tool directory without tools: a run would fail differently.
    FFMpegService::setToolDirectory(QStringLiteral("/nonexistent"));
    // The expected message is the one about missing audio, not a missing tool, so applyGain must
    // check for audio before it looks for ffmpeg.
    const QString error = TestSupport::awaitError(
        FFMpegService::applyGain(QUrl::fromLocalFile(QStringLiteral("/m/x.mp4")), info, out, {}, 1.0f));
    // Resetting to nullopt puts back the default tool lookup for the slots that follow.
    FFMpegService::setToolDirectory(std::nullopt);
    QCOMPARE(error, QStringLiteral("No audio stream found in file"));
}

void TestGain::gainFilterText_data()
{
    QTest::addColumn<float>("gain");
    QTest::addColumn<QString>("text");
    QTest::newRow("rounds") << 3.46f << QStringLiteral("volume=3.5dB");
    // Whole and negative gains still carry one decimal, and 40.04 is cut to "40.0".
    QTest::newRow("negative whole") << -2.0f << QStringLiteral("volume=-2.0dB");
    QTest::newRow("zero") << 0.0f << QStringLiteral("volume=0.0dB");
    QTest::newRow("large") << 40.04f << QStringLiteral("volume=40.0dB");
}

void TestGain::gainFilterText()
{
    QFETCH(float, gain);
    QFETCH(QString, text);
    QCOMPARE(FFMpegService::gainFilter(gain), text);
    // A decimal comma would make ffmpeg refuse the filter.
    TAVRO_USE_GERMAN_LOCALE(LC_ALL);
    const QString localised = FFMpegService::gainFilter(gain);
    // The locale is reset before the comparison because a failing QCOMPARE returns from the slot
    // and would leave it German for the rows that follow.
    setlocale(LC_ALL, "C");
    QCOMPARE(localised, text);
}

void TestGain::bitRateReachesLossyEncoders_data()
{
    QTest::addColumn<TavroStreamInfo>("audio");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("mp3 at 192 kb/s") << audioStream("mp3", 192000) << words("-b:a 192k");
    // The rate is divided by 1000 and truncated: 127999 gives "127k", not "128k".
    QTest::newRow("aac, thousands truncated") << audioStream("aac", 127999) << words("-b:a 127k");
    QTest::newRow("lossy, unknown rate") << audioStream("vorbis", 0) << QStringList();
    // 999 b/s truncates to 0 k, so no rate option is given.
    QTest::newRow("lossy, no usable rate") << audioStream("opus", 999) << QStringList();
    // FLAC, PCM and ALAC rows never get a rate, whatever their stream reports.
    QTest::newRow("flac") << audioStream("flac", 900000) << QStringList();
    QTest::newRow("pcm") << audioStream("pcm_s16le", 1411200) << QStringList();
    QTest::newRow("alac") << audioStream("alac", 700000) << QStringList();
}

void TestGain::bitRateReachesLossyEncoders()
{
    QFETCH(TavroStreamInfo, audio);
    QFETCH(QStringList, expected);
    // A sized cover is added so the maps carry a picture too; it must not change where the rate
    // goes.
    const TavroMediaInfo info = media({audio, stream(1, TavroStreamType::image, 500, 500)});
    QCOMPARE(FFMpegService::audioBitRateArguments(info), expected);
    // Both writing commands name it last, as an output option.
    const QUrl input = QUrl::fromLocalFile(QStringLiteral("/m/in.mp3"));
    const QUrl output = QUrl::fromLocalFile(QStringLiteral("/o/out.mp3"));
    // For an .mp3 output no RF64 option comes in between, so the tail is the rate words and the
    // path.
    const QStringList tail = expected + QStringList{QStringLiteral("/o/out.mp3")};
    const QStringList gain = FFMpegService::applyGainArguments(input, info, output, 1.0f);
    QCOMPARE(gain.mid(gain.size() - tail.size()), tail);
    // Between the filter and the rate only the encoder that keeps the codec.
    const qsizetype filter = gain.indexOf(QStringLiteral("-filter:a"));
    // filter + 2 skips "-filter:a" and its value. The slice up to the tail must equal
    // audioCodecArguments for this output, so nothing else sits between them.
    QCOMPARE(gain.mid(filter + 2, gain.size() - tail.size() - filter - 2),
             FFMpegService::audioCodecArguments(info, output));
    const QStringList loudnorm = FFMpegService::applyLoudnormArguments(
        input, info, FFMpegService::MeasuredLoudness(), output, TavroLoudnessSettings::standard);
    QCOMPARE(loudnorm.mid(loudnorm.size() - tail.size()), tail);
    // The loudnorm command has the rate at most once, so it is never repeated elsewhere in the
    // line.
    QCOMPARE(loudnorm.count(QStringLiteral("-b:a")), expected.isEmpty() ? 0 : 1);
}

void TestGain::rmsAndPeakExportsReachTarget_data()
{
    QTest::addColumn<bool>("peak");
    QTest::addColumn<float>("target");
    QTest::addColumn<QString>("out");
    QTest::newRow("RMS to -20 dB, wav") << false << -20.0f << QStringLiteral("rms.wav");
    QTest::newRow("RMS to -30 dB, flac") << false << -30.0f << QStringLiteral("rms.flac");
    QTest::newRow("Peak to -1 dB, flac") << true << -1.0f << QStringLiteral("peak.flac");
    QTest::newRow("Peak to -6 dB, wav") << true << -6.0f << QStringLiteral("peak.wav");
}

void TestGain::rmsAndPeakExportsReachTarget()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    QFETCH(bool, peak);
    QFETCH(float, target);
    QFETCH(QString, out);
    const QUrl input = QUrl::fromLocalFile(m_engine.fixture("music.wav"));
    if (!m_music) {
        m_music = TestSupport::await(FFMpegService::probe(input));
        // Probing and measuring run once for all rows; every row uses the same music.wav.
        m_musicVolume = TestSupport::await(FFMpegService::measureVolume(input));
    }
    const TavroMediaInfo& info = *m_music;
    const TavroVolumeMeasure& measure = m_musicVolume;
    // The gain of the RMS and Peak methods: target minus the measured mean or maximum.
    const float gain = target - (peak ? measure.max : measure.mean);
    TestSupport::await(
        FFMpegService::applyGain(input, info, QUrl::fromLocalFile(m_engine.output(out)), {}, gain));

    const auto levels = TestSupport::measureAstats(m_engine.output(out));
    QVERIFY(levels);
    const double reached = peak ? levels->peak : levels->rms;
    // The reached RMS or peak must lie within 0.2 dB of the target; on failure the measured value
    // is printed.
    QVERIFY2(std::fabs(reached - target) <= 0.2, qPrintable(QString::number(reached)));
    const auto probed = TestSupport::probeFile(m_engine.output(out));
    QVERIFY(probed);
    // The output must be 44100 Hz stereo, so a gain-only export leaves rate and channels alone.
    QCOMPARE(probed->first(QStringLiteral("audio"))->sampleRate, 44100);
    QCOMPARE(probed->first(QStringLiteral("audio"))->channels, 2);
}

void TestGain::keepsCoverVideoAndTags_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::addColumn<bool>("cover");
    QTest::addColumn<bool>("video");
    QTest::newRow("mp3 keeps its cover and title")
        << QStringLiteral("tone_cover.mp3") << QStringLiteral("c.mp3") << true << false;
    QTest::newRow("m4a keeps its cover")
        << QStringLiteral("tone_cover.m4a") << QStringLiteral("c.m4a") << true << false;
    QTest::newRow("mp4 keeps its video")
        << QStringLiteral("video.mp4") << QStringLiteral("v.mp4") << false << true;
}

void TestGain::keepsCoverVideoAndTags()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    QFETCH(QString, in);
    QFETCH(QString, out);
    QFETCH(bool, cover);
    QFETCH(bool, video);
    const QString inPath = m_engine.fixture(in);
    const QUrl input = QUrl::fromLocalFile(inPath);
    const TavroMediaInfo info = TestSupport::await(FFMpegService::probe(input));
    TestSupport::await(
        FFMpegService::applyGain(input, info, QUrl::fromLocalFile(m_engine.output(out)), {}, 3.5f));

    const auto probed = TestSupport::probeFile(m_engine.output(out));
    QVERIFY(probed);
    QCOMPARE(probed->count(QStringLiteral("audio")), 1);
    const auto picture = probed->first(QStringLiteral("video"));
    // ffprobe lists both a cover and a real video as "video", so a picture stream must exist
    // exactly when either is expected.
    QCOMPARE(picture.has_value(), cover || video);
    if (picture)
        QCOMPARE(picture->attachedPicture, cover);
    if (cover) {
        // The cover comes out as a picture the engine finds again.
        const TavroMediaInfo again =
            TestSupport::await(FFMpegService::probe(QUrl::fromLocalFile(m_engine.output(out))));
        // probe is run on the output so the engine's own reader must find non-empty artwork there.
        QVERIFY(again.artwork && !again.artwork->isEmpty());
    }
    const auto source = TestSupport::probeFile(inPath);
    // The title is compared only when the source has one.
    if (source->tags.contains(QStringLiteral("title")))
        QCOMPARE(probed->tags.value(QStringLiteral("title")), source->tags.value(QStringLiteral("title")));
    // 3.5 dB louder, within what a lossy re-encode at the encoder's default bit
    // rate moves a quiet tone (measured: 3.05 dB for MP3 at 64 kb/s).
    const auto before = TestSupport::measureAstats(inPath);
    const auto after = TestSupport::measureAstats(m_engine.output(out));
    QVERIFY(before && after);
    // The gain is 3.5 dB, with 0.6 dB of room for the lossy re-encode.
    QVERIFY2(std::fabs(after->rms - before->rms - 3.5) <= 0.6,
             qPrintable(QString::number(after->rms - before->rms)));
}

void TestGain::opusWithCoverExports()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    const QUrl input = QUrl::fromLocalFile(m_engine.fixture("tone_cover.opus"));
    const TavroMediaInfo info = TestSupport::await(FFMpegService::probe(input));
    // The picture tag shows up as a cover stream that Ogg cannot take back.
    QVERIFY(info.hasImage());
    for (const char* name : {"cover.opus", "cover.oga"}) {
        const QString out = m_engine.output(QString::fromLatin1(name));
        TestSupport::await(FFMpegService::applyGain(input, info, QUrl::fromLocalFile(out), {}, -2.0f));
        const auto probed = TestSupport::probeFile(out);
        QVERIFY(probed);
        // For both .opus and .oga the output has exactly one stream, and it is audio.
        QCOMPARE(probed->streams.size(), 1);
        QCOMPARE(probed->streams.first().codecType, QStringLiteral("audio"));
    }
}

void TestGain::stopEndsTheRun()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    const QUrl input = QUrl::fromLocalFile(m_engine.fixture("music.wav"));
    const TavroMediaInfo info = TestSupport::await(FFMpegService::probe(input));
    int calls = 0;
    const QString error = TestSupport::awaitError(FFMpegService::applyGain(
        input, info, QUrl::fromLocalFile(m_engine.output(QStringLiteral("stopped.mp3"))),
        [&calls](double) {
            ++calls;
            return true;
        },
        1.0f));
    QCOMPARE(error, QStringLiteral("Operation cancelled by user"));
    // The run stops at the first progress report, so the callback is called only once.
    QCOMPARE(calls, 1);
}

void TestGain::lossyOutputKeepsTheSourceBitRate_data()
{
    QTest::addColumn<bool>("loudness");
    QTest::newRow("gain") << false;
    QTest::newRow("loudness") << true;
}

void TestGain::lossyOutputKeepsTheSourceBitRate()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    QFETCH(bool, loudness);
    // Above the encoder's default of 128 kb/s.
    const QString source = m_engine.fixture("music_192k.mp3");
    // The 192 kb/s source is encoded only when missing, so both rows and later runs reuse the same
    // file.
    if (!QFile::exists(source))
        QVERIFY(TestSupport::ffmpeg(
            {"-i", m_engine.fixture("music.wav"), "-c:a", "libmp3lame", "-b:a", "192k", source}));
    // The source must first prove to be 192 kb/s; otherwise the final check would show nothing.
    QCOMPARE(probedBitRate(source), 192000);
    const QUrl input = QUrl::fromLocalFile(source);
    const TavroMediaInfo info = TestSupport::await(FFMpegService::probe(input));
    const QString out =
        m_engine.output(loudness ? QStringLiteral("ebu_192k.mp3") : QStringLiteral("gain_192k.mp3"));
    if (loudness)
        TestSupport::await(FFMpegService::normalizeLoudness(input, info, QUrl::fromLocalFile(out), {},
                                                            TavroLoudnessSettings::standard));
    else
        TestSupport::await(FFMpegService::applyGain(input, info, QUrl::fromLocalFile(out), {}, -3.0f));
    // Both the gain path and the loudness path must keep the source's 192 kb/s.
    QCOMPARE(probedBitRate(out), 192000);
}

void TestGain::encoderArguments_data()
{
    QTest::addColumn<TavroStreamInfo>("audio");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("16-bit FLAC") << losslessStream("flac", "s16", 16) << "x.flac"
                                 << words("-c:a flac -sample_fmt s16");
    // A 24-bit FLAC is stored as s32, so the raw bit count is what keeps it 24-bit.
    QTest::newRow("24-bit FLAC") << losslessStream("flac", "s32", 24) << "x.flac"
                                 << words("-c:a flac -sample_fmt s32 -bits_per_raw_sample 24");
    // When PCM goes into FLAC, only the sample format is given and the container's FLAC encoder is
    // used.
    QTest::newRow("16-bit WAV to FLAC")
        << losslessStream("pcm_s16le", "s16", 16) << "x.flac" << words("-sample_fmt s16");
    // Neither 32-bit integer nor float PCM gets any FLAC options; the encoder decides on its own.
    QTest::newRow("32-bit WAV to FLAC: wider than the encoder")
        << losslessStream("pcm_s32le", "s32", 32) << "x.flac" << QStringList();
    QTest::newRow("float WAV to FLAC") << losslessStream("pcm_f32le", "flt", 32) << "x.flac" << QStringList();
    QTest::newRow("16-bit WAV") << losslessStream("pcm_s16le", "s16", 16) << "x.wav"
                                << words("-c:a pcm_s16le");
    QTest::newRow("24-bit WAV") << losslessStream("pcm_s24le", "s32", 24) << "x.WAV"
                                << words("-c:a pcm_s24le");
    // 20 bits have no PCM encoder of their own, so they round up to 24-bit PCM.
    QTest::newRow("20-bit FLAC to WAV")
        << losslessStream("flac", "s32", 20) << "x.wav" << words("-c:a pcm_s24le");
    QTest::newRow("32-bit WAV") << losslessStream("pcm_s32le", "s32", 32) << "x.wav"
                                << words("-c:a pcm_s32le");
    QTest::newRow("float WAV") << losslessStream("pcm_f32le", "flt", 32) << "x.wav"
                               << words("-c:a pcm_f32le");
    QTest::newRow("8-bit WAV") << losslessStream("pcm_u8", "u8", 8) << "x.wav" << words("-c:a pcm_u8");
    QTest::newRow("16-bit AIFF") << losslessStream("pcm_s16be", "s16", 16) << "x.aiff"
                                 << words("-c:a pcm_s16be");
    QTest::newRow("24-bit AIFF, short name")
        << losslessStream("pcm_s24be", "s32", 24) << "x.aif" << words("-c:a pcm_s24be");
    // The depth is kept but the byte order becomes AIFF's big-endian.
    QTest::newRow("little-endian PCM in AIFF's byte order")
        << losslessStream("pcm_s24le", "s32", 24) << "x.aiff" << words("-c:a pcm_s24be");
    // With no depth known, PCM keeps the encoder named by its codec.
    QTest::newRow("PCM depth unknown: its own encoder")
        << losslessStream("pcm_s16le", "", 0) << "x.wav" << words("-c:a pcm_s16le");
    // With no bit count, the planar s16p format still gives 16 bits, and so big-endian 16-bit PCM
    // for AIFF.
    QTest::newRow("planar 16-bit ALAC to AIFF, depth from the format")
        << losslessStream("alac", "s16p", 0) << "x.aiff" << words("-c:a pcm_s16be");
    QTest::newRow("depth unknown") << losslessStream("flac", "", 0) << "x.flac" << words("-c:a flac");
    QTest::newRow("16-bit ALAC") << losslessStream("alac", "s16p", 16) << "x.m4a"
                                 << words("-c:a alac -sample_fmt s16p");
    QTest::newRow("24-bit ALAC") << losslessStream("alac", "s32p", 24) << "x.m4a"
                                 << words("-c:a alac -sample_fmt s32p");
    QTest::newRow("FLAC in Matroska") << losslessStream("flac", "s32", 24) << "x.mka"
                                      << words("-c:a flac -sample_fmt s32 -bits_per_raw_sample 24");
    QTest::newRow("PCM in Matroska") << losslessStream("pcm_s24le", "s32", 24) << "x.mka"
                                     << words("-c:a pcm_s24le");
    QTest::newRow("WavPack") << losslessStream("wavpack", "s16p", 16) << "x.wv"
                             << words("-c:a wavpack -sample_fmt s16p");
    QTest::newRow("Opus in Ogg") << losslessStream("opus", "fltp", 0) << "x.ogg" << words("-c:a libopus");
    QTest::newRow("Vorbis in WebM") << losslessStream("vorbis", "fltp", 0) << "x.webm"
                                    << words("-c:a libvorbis");
    QTest::newRow("MP3 in WAV") << losslessStream("mp3", "fltp", 0) << "x.wav" << words("-c:a libmp3lame");
    // An empty list leaves the encoder to the container, for any codec the output type cannot
    // hold.
    QTest::newRow("a codec the container lacks: lossy, the container's default")
        << losslessStream("mp3", "fltp", 0) << "x.flac" << QStringList();
    QTest::newRow("FLAC named .mp3: the container's default")
        << losslessStream("flac", "s16", 16) << "x.mp3" << QStringList();
    QTest::newRow("24-bit WAV named .m4a: the container's default")
        << losslessStream("pcm_s24le", "s32", 24) << "x.m4a" << QStringList();
    QTest::newRow("no encoder: the container's default")
        << losslessStream("ape", "s16p", 16) << "x.ape" << QStringList();
    // A container not in the table is trusted to hold the codec, so the FLAC options are kept.
    QTest::newRow("a container the table lacks decides itself")
        << losslessStream("flac", "s16", 16) << "x.nut" << words("-c:a flac -sample_fmt s16");
    // Their bit count is the coded size; they stay coded as they were.
    QTest::newRow("A-law WAV") << losslessStream("pcm_alaw", "s16", 8) << "x.wav" << words("-c:a pcm_alaw");
    QTest::newRow("mu-law WAV") << losslessStream("pcm_mulaw", "s16", 8) << "x.wav"
                                << words("-c:a pcm_mulaw");
    QTest::newRow("IMA ADPCM WAV") << losslessStream("adpcm_ima_wav", "s16p", 4) << "x.wav"
                                   << words("-c:a adpcm_ima_wav");
    QTest::newRow("MS ADPCM WAV") << losslessStream("adpcm_ms", "s16", 4) << "x.wav"
                                  << words("-c:a adpcm_ms");
    // A-law into FLAC gets only the s16 sample format its decoder gives, not A-law.
    QTest::newRow("A-law to FLAC, decoded to s16")
        << losslessStream("pcm_alaw", "s16", 8) << "x.flac" << words("-sample_fmt s16");
    // mu-law into AIFF stays mu-law, as in WAV.
    QTest::newRow("mu-law to AIFF") << losslessStream("pcm_mulaw", "s16", 8) << "x.aiff"
                                    << words("-c:a pcm_mulaw");
    // Without a decoded format the ADPCM encoder is still kept.
    QTest::newRow("IMA ADPCM, decoded format unknown")
        << losslessStream("adpcm_ima_wav", "", 4) << "x.wav" << words("-c:a adpcm_ima_wav");
}

void TestGain::encoderArguments()
{
    QFETCH(TavroStreamInfo, audio);
    QFETCH(QString, out);
    QFETCH(QStringList, expected);
    const TavroMediaInfo info = media({audio});
    const QUrl output = QUrl::fromLocalFile(QStringLiteral("/o/") + out);
    QCOMPARE(FFMpegService::audioEncoderArguments(info, output), expected);
    // Both writing commands name them as output options, just before the output.
    const QUrl input = QUrl::fromLocalFile(QStringLiteral("/m/in.flac"));
    // The check ignores case because one row names its output "x.WAV".
    const QStringList container =
        out.endsWith(".wav", Qt::CaseInsensitive) ? words("-rf64 auto") : QStringList();
    const QStringList tail = expected + container + QStringList{output.toLocalFile()};
    const QStringList gain = FFMpegService::applyGainArguments(input, info, output, 1.0f);
    QCOMPARE(gain.mid(gain.size() - tail.size()), tail);
    // "-c:a" appears only as often as the expected options have it, so the command picks no
    // encoder anywhere else.
    QCOMPARE(gain.count(QStringLiteral("-c:a")), expected.count(QStringLiteral("-c:a")));
    const QStringList loudnorm = FFMpegService::applyLoudnormArguments(
        input, info, FFMpegService::MeasuredLoudness(), output, TavroLoudnessSettings::standard);
    // loudnorm gets no separate count check; it must end with the same options and path.
    QCOMPARE(loudnorm.mid(loudnorm.size() - tail.size()), tail);
}

void TestGain::whatAnExportCannotKeep_data()
{
    QTest::addColumn<TavroMediaInfo>("info");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("refusal");     // of a replacement; empty for none
    QTest::addColumn<QStringList>("changes"); // logged for an output folder's copy

    // Builds an audio stream with codec, long name, and optional title and language, which the
    // messages quote.
    const auto audio = [](qint64 index, const char* codec, const char* longName, const char* title = "",
                          const char* language = "") {
        TavroStreamInfo s = stream(index, TavroStreamType::audio);
        s.codecName = QString::fromLatin1(codec);
        s.codecLongName = QString::fromLatin1(longName);
        s.title = QString::fromLatin1(title);
        s.language = QString::fromLatin1(language);
        return s;
    };
    const TavroStreamInfo flac = audio(0, "flac", "FLAC (Free Lossless Audio Codec)");
    const TavroStreamInfo cover = stream(1, TavroStreamType::image, 500, 500);
    // A codec the container holds and a cover give neither a refusal nor a logged change.
    QTest::newRow("kept") << media({flac, cover}) << "a.flac" << QString() << QStringList();
    // The refusal names the source as passed ("a.flac") and the codec by its long-name prefix
    // before the parenthesis. The change names the codec it becomes.
    QTest::newRow("FLAC named .mp3")
        << media({flac}) << "a.mp3"
        << "a.flac holds FLAC audio, which a .mp3 file cannot keep; it was left as it is"
        << QStringList{"its FLAC audio becomes MP3, as a .mp3 file cannot keep it"};
    // The extension is quoted exactly as written in the output name.
    QTest::newRow("the extension as written")
        << media({flac}) << "a.MP3"
        << "a.flac holds FLAC audio, which a .MP3 file cannot keep; it was left as it is"
        << QStringList{"its FLAC audio becomes MP3, as a .MP3 file cannot keep it"};
    // With no encoder, the message names the container's default codec instead of a codec.
    QTest::newRow("no encoder, a container the table lacks")
        << media({audio(0, "ape", "Monkey's Audio")}) << "a.ape"
        << "a.flac holds Monkey's Audio audio, which a .ape file cannot keep; it was left as it is"
        << QStringList{
               "its Monkey's Audio audio becomes the .ape file's default codec, as a .ape file cannot "
               "keep it"};
    QTest::newRow("a container the table lacks, an encoder")
        << media({flac}) << "a.nut" << QString() << QStringList();
    // An empty codec name gives no refusal and no change.
    QTest::newRow("codec not named: nothing to tell")
        << media({audio(0, "", "")}) << "a.mp3" << QString() << QStringList();
    // A title is quoted and a language follows it. The cover is not counted among the three audio
    // streams.
    QTest::newRow("three audio streams")
        << media({flac, cover, audio(2, "flac", "FLAC", "Commentary", "eng"), audio(3, "flac", "FLAC")})
        << "a.mka"
        << "a.flac holds 3 audio streams; only the first would be adjusted, so it was left as it is"
        << QStringList{"its audio stream 2 (\"Commentary\", eng) is left out",
                       "its audio stream 3 is left out"};
    QTest::newRow("a stream with a language only")
        << media({flac, audio(1, "flac", "FLAC", "", "ger")}) << "a.mka"
        << "a.flac holds 2 audio streams; only the first would be adjusted, so it was left as it is"
        << QStringList{"its audio stream 1 (ger) is left out"};
    // The codec change is listed before the dropped stream, and only the codec is named in the
    // refusal.
    QTest::newRow("the codec told before the streams")
        << media({flac, audio(1, "flac", "FLAC", "Commentary")}) << "a.m4a"
        << "a.flac holds FLAC audio, which a .m4a file cannot keep; it was left as it is"
        << QStringList{"its FLAC audio becomes AAC, as a .m4a file cannot keep it",
                       "its audio stream 1 (\"Commentary\") is left out"};
}

void TestGain::whatAnExportCannotKeep()
{
    QFETCH(TavroMediaInfo, info);
    QFETCH(QString, out);
    QFETCH(QString, refusal);
    QFETCH(QStringList, changes);
    const QUrl output = QUrl::fromLocalFile(QStringLiteral("/o/") + out);
    // value_or turns "no refusal" into an empty string to match the row.
    QCOMPARE(FFMpegService::replacementRefusal(info, QStringLiteral("a.flac"), output).value_or(QString()),
             refusal);
    QCOMPARE(FFMpegService::exportChanges(info, output), changes);
}

void TestGain::losslessOutputKeepsTheSourceDepth_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("encoder"); // how the source is made
    QTest::addColumn<QString>("depth");       // as ffprobe reports source and outputs
    // Each source is encoded with these options; the depth is the text probedDepth returns for
    // source and outputs.
    QTest::newRow("16-bit FLAC") << "s16.flac" << words("-sample_fmt s16") << "flac 16";
    QTest::newRow("24-bit FLAC") << "s24.flac" << words("-sample_fmt s32 -bits_per_raw_sample 24")
                                 << "flac 24";
    QTest::newRow("16-bit WAV") << "s16.wav" << words("-c:a pcm_s16le") << "pcm_s16le 16";
    QTest::newRow("24-bit WAV") << "s24.wav" << words("-c:a pcm_s24le") << "pcm_s24le 24";
    QTest::newRow("16-bit AIFF") << "s16.aiff" << words("-c:a pcm_s16be") << "pcm_s16be 16";
    QTest::newRow("24-bit AIFF") << "s24.aiff" << words("-c:a pcm_s24be") << "pcm_s24be 24";
}

void TestGain::losslessOutputKeepsTheSourceDepth()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    QFETCH(QString, source);
    QFETCH(QStringList, encoder);
    QFETCH(QString, depth);
    // Stereo pink noise: a FLAC of it is as large as music makes it.
    const QString path = m_engine.fixture(source);
    // Five seconds of stereo pink noise at amplitude 0.3 and 44100 Hz, encoded with the row's
    // options into the fixture folder.
    QVERIFY(TestSupport::ffmpeg(
        QStringList{"-f", "lavfi", "-i", "anoisesrc=d=5:c=pink:a=0.3:r=44100", "-ac", "2"} + encoder +
        QStringList{path}));
    // The source must have the row's depth before the exports are judged by it.
    QCOMPARE(probedDepth(path), depth);
    const QUrl input = QUrl::fromLocalFile(path);
    const TavroMediaInfo info = TestSupport::await(FFMpegService::probe(input));

    const QString gained = m_engine.output(QStringLiteral("gain_") + source);
    TestSupport::await(FFMpegService::applyGain(input, info, QUrl::fromLocalFile(gained), {}, -3.0f));
    // The gain export must keep the source's codec and depth.
    QCOMPARE(probedDepth(gained), depth);
    const double growth = double(QFileInfo(gained).size()) / double(QFileInfo(path).size());
    // The gained file may be at most 30% larger than the source; for example, 1000 KB allows 1300
    // KB.
    QVERIFY2(growth <= 1.3, qPrintable(QString::number(growth)));

    const QString normalised = m_engine.output(QStringLiteral("ebu_") + source);
    TestSupport::await(FFMpegService::normalizeLoudness(input, info, QUrl::fromLocalFile(normalised), {},
                                                        TavroLoudnessSettings::standard));
    // The loudness export must keep the same depth as well.
    QCOMPARE(probedDepth(normalised), depth);
}

void TestGain::compandedAndAdpcmKeepTheirQuality_data()
{
    QTest::addColumn<QString>("codec");
    // Coding once more costs about -50 dBFS of error overall (measured), and at
    // -64 dBFS A-law's and mu-law's coarse lowest steps move the level by up
    // to 2.3 and 0.9 dB.
    QTest::addColumn<double>("maxError");       // dBFS
    QTest::addColumn<double>("quietTolerance"); // dB
    // After the -3 dB gain the quiet passage lies at -64 dBFS, where these tolerances apply; each
    // maxError is a ceiling in dBFS.
    QTest::newRow("A-law") << "pcm_alaw" << -45.0 << 3.0;
    QTest::newRow("mu-law") << "pcm_mulaw" << -45.0 << 1.5;
    QTest::newRow("IMA ADPCM") << "adpcm_ima_wav" << -44.0 << 0.5;
    QTest::newRow("MS ADPCM") << "adpcm_ms" << -43.0 << 0.5;
}

void TestGain::compandedAndAdpcmKeepTheirQuality()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    QFETCH(QString, codec);
    QFETCH(double, maxError);
    QFETCH(double, quietTolerance);
    // 2 s of a sine at -3 dBFS, then 2 s of one at -61 dBFS.
    const QString source = m_engine.fixture(codec + QStringLiteral(".wav"));
    // The two levels are written as linear amplitudes in the aevalsrc expression and coded
    // straight into the row's codec.
    QVERIFY(TestSupport::ffmpeg(
        {"-f", "lavfi", "-i", "aevalsrc=exprs='if(lt(t,2),0.70795,0.00089125)*sin(2*PI*1000*t)':s=44100:d=4",
         "-c:a", codec, source}));
    // The first word of probedDepth is the codec name; only that is compared here.
    QCOMPARE(probedDepth(source).section(u' ', 0, 0), codec);
    const QUrl input = QUrl::fromLocalFile(source);
    const TavroMediaInfo info = TestSupport::await(FFMpegService::probe(input));

    const QString output = m_engine.output(QStringLiteral("gain_") + codec + QStringLiteral(".wav"));
    TestSupport::await(FFMpegService::applyGain(input, info, QUrl::fromLocalFile(output), {}, -3.0f));
    // Coded as the source was, at its size, not as 16-bit PCM at twice or four times it.
    QCOMPARE(probedDepth(output).section(u' ', 0, 0), codec);
    const double growth = double(QFileInfo(output).size()) / double(QFileInfo(source).size());
    // The output must be under 10% larger than the source.
    QVERIFY2(growth < 1.1, qPrintable(QString::number(growth)));
    // Against the decoded source: no more than coding it once more costs.
    const auto error = differenceLevel(source, -3.0, output);
    QVERIFY(error);
    // The error must stay below the row's maxError; on failure the level is printed.
    QVERIFY2(*error < maxError, qPrintable(QString::number(*error)));
    // The quiet passage is still there, 3 dB down.
    const auto quietSource = TestSupport::measureAstatsBetween(source, 2.5, 3.5);
    const auto quietOutput = TestSupport::measureAstatsBetween(output, 2.5, 3.5);
    QVERIFY(quietSource && quietOutput);
    // A rounded-away quiet passage would measure as minus infinity.
    QVERIFY2(std::isfinite(quietOutput->rms), "the quiet passage became silence");
    // The quiet passage must lie 3 dB under the source, within the row's tolerance.
    QVERIFY2(std::fabs(quietOutput->rms - (quietSource->rms - 3.0)) <= quietTolerance,
             qPrintable(QStringLiteral("%1 from %2").arg(quietOutput->rms).arg(quietSource->rms)));
}

void TestGain::wavOutputMayGrowIntoRf64()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    // A small RF64 source, as some recorders write every file: ffprobe tells
    // it from a RIFF one by nothing, so every WAV output is written to grow
    // into RF64 past 4 GiB.
    const QString source = m_engine.fixture(QStringLiteral("rf64.wav"));
    QVERIFY(TestSupport::ffmpeg(
        {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-rf64", "always", source}));
    // The first four bytes prove the source really is RF64.
    QCOMPARE(TestSupport::readFile(source).left(4), QByteArray("RF64"));
    const QUrl input = QUrl::fromLocalFile(source);
    const TavroMediaInfo info = TestSupport::await(FFMpegService::probe(input));
    const QString output = m_engine.output(QStringLiteral("rf64.wav"));
    TestSupport::await(FFMpegService::applyGain(input, info, QUrl::fromLocalFile(output), {}, -3.0f));

    // Small, it stays a plain RIFF whose sizes are true, not pinned at
    // 0xFFFFFFFF; the room for the RF64 header that a file past 4 GiB takes on
    // is held by a 28-byte JUNK chunk right after "WAVE".
    const QByteArray bytes = TestSupport::readFile(output);
    // Reads a little-endian 32-bit field at the given byte offset.
    const auto le32 = [&bytes](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    QCOMPARE(bytes.left(4), QByteArray("RIFF"));
    // The RIFF size field counts every byte after its first eight, so a true size equals the file
    // size minus 8.
    QCOMPARE(qint64(le32(4)), qint64(bytes.size() - 8));
    QCOMPARE(bytes.mid(8, 4), QByteArray("WAVE"));
    QCOMPARE(bytes.mid(12, 4), QByteArray("JUNK"));
    // The JUNK chunk's size field at byte 16 must hold 28.
    QCOMPARE(le32(16), quint32(28));
    const qsizetype data = bytes.indexOf("data");
    QVERIFY(data > 0);
    // 2 s at 44100 samples of 2 bytes each gives a data size of 176400 bytes.
    QCOMPARE(qint64(le32(data + 4)), qint64(2 * 44100 * 2));
    const auto probed = TestSupport::probeFile(output);
    QVERIFY(probed);
    // The output must last two seconds, within 0.01 s.
    QVERIFY2(qAbs(probed->duration - 2.0) < 0.01, qPrintable(QString::number(probed->duration)));
}

void TestGain::failedExportGivesTheToolsReason_data()
{
    QTest::addColumn<QString>("fault");
    // Each fault yields a reason: the system's text for creating the file, or strerror of the
    // errno the fault causes.
    QTest::newRow("permission denied") << "permission";
    QTest::newRow("file name too long") << "long name";
    QTest::newRow("file size limit") << "size limit";
    // The export's own command line, forced over /dev/full: ffmpeg 5.1 fails
    // as on a full disk when it writes a WAV's trailer.
    QTest::newRow("no space left on device") << "full";
}

void TestGain::failedExportGivesTheToolsReason()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    QFETCH(QString, fault);
    const QUrl input = QUrl::fromLocalFile(m_engine.fixture("music.wav"));
    const TavroMediaInfo info = TestSupport::await(FFMpegService::probe(input));
    // The temporary folder holds the export, and its permissions are changed for the permission
    // fault.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString output = folder.filePath(QStringLiteral("music.flac"));
    QString reason; // the system's own words for the fault
    std::unique_ptr<TestSupport::FileSizeLimit> limit;
    QString error;
    if (fault == QLatin1String("permission")) {
        // Root passes a folder's permissions; sysfs refuses anyone a new file.
        if (::geteuid() == 0) {
            output = QStringLiteral("/sys/music.flac");
        } else {
            // Owner read and execute without write: creating music.flac in the folder fails.
            QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        // The reason is whatever the system says for this create, not a fixed text.
        reason = creationError(output);
    } else if (fault == QLatin1String("long name")) {
        // A 300-character name, which creationError must fail to create.
        output = folder.filePath(QString(300, u'x') + QStringLiteral(".flac"));
        reason = creationError(output);
    } else if (fault == QLatin1String("size limit")) {
        // The limit holds for this process too: the log must still be written.
        TavroLogger::shared().waitForIdle();
        const auto log = TavroLogger::shared().currentLogFileURL();
        const qint64 logSize = log ? QFileInfo(log->toLocalFile()).size() : 0;
        // The limit is the log size plus 128 KiB (131072 bytes). The log can still be written, and
        // the export fails once it writes past the limit.
        limit = std::make_unique<TestSupport::FileSizeLimit>(logSize + 128 * 1024);
        QVERIFY(limit->ok());
        reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    }
    // Made after the setup, so since() returns only log lines written by the export.
    const TestSupport::LogMark logMark;
    if (fault == QLatin1String("full")) {
        QStringList arguments = FFMpegService::applyGainArguments(
            input, info, QUrl::fromLocalFile(QStringLiteral("/dev/full")), -3);
        arguments.insert(arguments.size() - 1, QStringLiteral("-y"));
        arguments.insert(arguments.size() - 1, QStringLiteral("-f"));
        // Each insert goes before the last element, so the path stays last and the line ends "-y
        // -f wav /dev/full". -y lets ffmpeg write to a path that exists, and -f wav names a format
        // the path's lack of an extension cannot give.
        arguments.insert(arguments.size() - 1, QStringLiteral("wav"));
        // runTool runs this line as the export would, without applyGain's own steps.
        error = TestSupport::awaitError(FFMpegService::runTool(QStringLiteral("ffmpeg"), arguments));
        reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
    } else {
        error = TestSupport::awaitError(
            FFMpegService::applyGain(input, info, QUrl::fromLocalFile(output), {}, -3.0f));
    }
    // The limit and the permissions are restored before any check, because a failing check returns
    // early and QTemporaryDir needs write permission to remove the folder.
    limit.reset();
    QFile::setPermissions(folder.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY2(!reason.isEmpty(), "the fault could not be made");

    // The error's own form, the source by its name, and the tool's reason.
    QVERIFY2(error.startsWith(QStringLiteral("Tool execution failed: ffmpeg: music.wav: ")),
             qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // Without the banner, the account of the files, context prefixes or paths.
    for (const char* never :
         {"ffmpeg version", "configuration:", "Input #", "Output #", "Stream #", " @ 0x", "size=", "/"})
        QVERIFY2(!error.contains(QLatin1String(never)), qPrintable(never + (": " + error)));
    // The message must stay under 500 characters.
    QVERIFY2(error.size() < 500, qPrintable(error));
    // The report went to the log, once, without the tool's banner.
    const QString log = logMark.since();
    // The tool's report is logged exactly once with the "[ffmpeg] music.wav: " prefix.
    QCOMPARE(log.count(QStringLiteral("[ffmpeg] music.wav: ")), 1);
    QVERIFY2(log.contains(reason), qPrintable(log));
    // The log keeps the reason but not ffmpeg's banner or configuration.
    QVERIFY2(!log.contains(QStringLiteral("ffmpeg version")) &&
                 !log.contains(QStringLiteral("configuration:")),
             qPrintable(log));
}

QTEST_GUILESS_MAIN(TestGain)
#include "tst_gain.moc"
