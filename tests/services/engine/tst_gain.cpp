#include "AudioFixtures.h"
#include "AudioMeters.h"
#include "EngineFixture.h"
#include "FFMpegService.h"
#include "MediaInfoSupport.h"
#include "TestAwait.h"
#include "TestSupport.h"

#include <QtTest>

#include <cmath>

namespace {

using TestSupport::media;
using TestSupport::stream;
using TestSupport::words;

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
    return TestSupport::probedStreamFields(path, {"bit_rate"}).value("bit_rate").toLongLong();
}

// The first audio stream's encoder and bits per sample as ffprobe reports them
// ("flac 24"); FLAC tells its depth in its raw bits, PCM in its sample size.
QString probedDepth(const QString& path)
{
    const QMap<QString, QString> fields =
        TestSupport::probedStreamFields(path, {"codec_name", "bits_per_sample", "bits_per_raw_sample"});
    const QString raw = fields.value(QStringLiteral("bits_per_raw_sample"));
    const QString bits = raw.toInt() > 0 ? raw : fields.value(QStringLiteral("bits_per_sample"));
    return fields.value(QStringLiteral("codec_name")) + u' ' + bits;
}

TavroStreamInfo losslessStream(const char* codec, const char* sampleFormat, qint64 bits)
{
    TavroStreamInfo s = audioStream(codec, 0);
    s.sampleFormat = QString::fromLatin1(sampleFormat);
    s.bitsPerSample = bits;
    return s;
}

} // namespace

class TestGain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void arguments_data();
    void arguments();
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
    void sampleFormatArguments_data();
    void sampleFormatArguments();
    void losslessOutputKeepsTheSourceDepth_data();
    void losslessOutputKeepsTheSourceDepth();

private:
    TestSupport::EngineFixture m_engine;
    // music.wav as the engine imported it, once for all rows.
    std::optional<TavroMediaInfo> m_music;
    TavroVolumeMeasure m_musicVolume;
};

void TestGain::initTestCase()
{
    QString error;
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
    QTest::newRow("mp3 with a 500x500 cover")
        << media({audio, stream(1, TavroStreamType::image, 500, 500)}) << QStringLiteral("/o/x.mp3")
        << QStringList() << words("-map 0:0 -map 0:1 -c:v copy");
    QTest::newRow("cover without size, no video")
        << media({audio, stream(1, TavroStreamType::image)}) << QStringLiteral("/o/x.mp3")
        << words("-c:v mjpeg") << words("-map 0:0 -map 0:1 -c:v mjpeg -q:v 2");
    QTest::newRow("cover without width only")
        << media({audio, stream(1, TavroStreamType::image, 0, 300)}) << QStringLiteral("/o/x.m4a")
        << QStringList() << words("-map 0:0 -map 0:1 -c:v mjpeg -q:v 2");
    QTest::newRow("video and cover: picture first, no input forcing")
        << media({stream(0, TavroStreamType::video, 640, 480), stream(1, TavroStreamType::audio),
                  stream(2, TavroStreamType::image)})
        << QStringLiteral("/o/x.mkv") << QStringList()
        << words("-map 0:1 -map 0:2 -c:v mjpeg -q:v 2 -map 0:0 -c:v copy");
    QTest::newRow("two audio streams: first only")
        << media({stream(3, TavroStreamType::audio), stream(1, TavroStreamType::audio),
                  stream(4, TavroStreamType::data)})
        << QStringLiteral("/o/x.flac") << QStringList() << words("-map 0:3");
    QTest::newRow("two covers: first only")
        << media({audio, stream(2, TavroStreamType::image, 300, 300),
                  stream(1, TavroStreamType::image, 500, 500)})
        << QStringLiteral("/o/x.flac") << QStringList() << words("-map 0:0 -map 0:2 -c:v copy");
    // Ogg and Opus cannot carry a mapped picture: it is left out, input forcing too.
    QTest::newRow("opus output drops the cover")
        << media({audio, stream(1, TavroStreamType::image)}) << QStringLiteral("/o/x.opus") << QStringList()
        << words("-map 0:0");
    QTest::newRow("wav output drops the cover")
        << media({audio, stream(1, TavroStreamType::image, 500, 500)}) << QStringLiteral("/o/x.wav")
        << QStringList() << words("-map 0:0");
    QTest::newRow("upper-case OGG drops the cover")
        << media({audio, stream(1, TavroStreamType::image, 500, 500)}) << QStringLiteral("/o/x.OGG")
        << QStringList() << words("-map 0:0");
    QTest::newRow("upper-case MP3 keeps the cover")
        << media({audio, stream(1, TavroStreamType::image, 500, 500)}) << QStringLiteral("/o/x.MP3")
        << QStringList() << words("-map 0:0 -map 0:1 -c:v copy");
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
    const QUrl input = QUrl::fromLocalFile(QStringLiteral("/m/in put.mp3"));
    const QUrl output = QUrl::fromLocalFile(out);

    QCOMPARE(FFMpegService::streamMapArguments(info, output), maps);
    QCOMPARE(FFMpegService::forcesMjpegInput(info, output), !beforeInput.isEmpty());
    const QStringList expected =
        FFMpegService::baseArguments() + beforeInput +
        QStringList{QStringLiteral("-i"), QStringLiteral("/m/in put.mp3"), QStringLiteral("-map_metadata"),
                    QStringLiteral("0")} +
        maps + QStringList{QStringLiteral("-filter:a"), QStringLiteral("volume=3.5dB"), out};
    QCOMPARE(FFMpegService::applyGainArguments(input, info, output, 3.46f), expected);
}

void TestGain::withoutAudioNothingRuns()
{
    const TavroMediaInfo info = media({stream(0, TavroStreamType::video)});
    const QUrl out = QUrl::fromLocalFile(QStringLiteral("/o/x.mp4"));
    QVERIFY_THROWS_EXCEPTION(TavroError, FFMpegService::streamMapArguments(info, out));
    // A tool directory without tools: a run would fail differently.
    FFMpegService::setToolDirectory(QStringLiteral("/nonexistent"));
    const QString error = TestSupport::awaitError(
        FFMpegService::applyGain(QUrl::fromLocalFile(QStringLiteral("/m/x.mp4")), info, out, {}, 1.0f));
    FFMpegService::setToolDirectory(std::nullopt);
    QCOMPARE(error, QStringLiteral("No audio stream found in file"));
}

void TestGain::gainFilterText_data()
{
    QTest::addColumn<float>("gain");
    QTest::addColumn<QString>("text");
    QTest::newRow("rounds") << 3.46f << QStringLiteral("volume=3.5dB");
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
    if (setlocale(LC_ALL, "de_DE.UTF-8")) {
        const QString localised = FFMpegService::gainFilter(gain);
        setlocale(LC_ALL, "C");
        QCOMPARE(localised, text);
    }
}

void TestGain::bitRateReachesLossyEncoders_data()
{
    QTest::addColumn<TavroStreamInfo>("audio");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("mp3 at 192 kb/s") << audioStream("mp3", 192000) << words("-b:a 192k");
    QTest::newRow("aac, thousands truncated") << audioStream("aac", 127999) << words("-b:a 127k");
    QTest::newRow("lossy, unknown rate") << audioStream("vorbis", 0) << QStringList();
    QTest::newRow("lossy, no usable rate") << audioStream("opus", 999) << QStringList();
    QTest::newRow("flac") << audioStream("flac", 900000) << QStringList();
    QTest::newRow("pcm") << audioStream("pcm_s16le", 1411200) << QStringList();
    QTest::newRow("alac") << audioStream("alac", 700000) << QStringList();
}

void TestGain::bitRateReachesLossyEncoders()
{
    QFETCH(TavroStreamInfo, audio);
    QFETCH(QStringList, expected);
    const TavroMediaInfo info = media({audio, stream(1, TavroStreamType::image, 500, 500)});
    QCOMPARE(FFMpegService::audioBitRateArguments(info), expected);
    // Both writing commands name it last, as an output option.
    const QUrl input = QUrl::fromLocalFile(QStringLiteral("/m/in.mp3"));
    const QUrl output = QUrl::fromLocalFile(QStringLiteral("/o/out.mp3"));
    const QStringList tail = expected + QStringList{QStringLiteral("/o/out.mp3")};
    const QStringList gain = FFMpegService::applyGainArguments(input, info, output, 1.0f);
    QCOMPARE(gain.mid(gain.size() - tail.size()), tail);
    QCOMPARE(gain.at(gain.size() - tail.size() - 2), QStringLiteral("-filter:a"));
    const QStringList loudnorm = FFMpegService::applyLoudnormArguments(
        input, info, FFMpegService::MeasuredLoudness(), output, TavroLoudnessSettings::standard);
    QCOMPARE(loudnorm.mid(loudnorm.size() - tail.size()), tail);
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
    QVERIFY2(std::fabs(reached - target) <= 0.2, qPrintable(QString::number(reached)));
    const auto probed = TestSupport::probeFile(m_engine.output(out));
    QVERIFY(probed);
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
    QCOMPARE(picture.has_value(), cover || video);
    if (picture)
        QCOMPARE(picture->attachedPicture, cover);
    if (cover) {
        // The cover comes out as a picture the engine finds again.
        const TavroMediaInfo again =
            TestSupport::await(FFMpegService::probe(QUrl::fromLocalFile(m_engine.output(out))));
        QVERIFY(again.artwork && !again.artwork->isEmpty());
    }
    const auto source = TestSupport::probeFile(inPath);
    if (source->tags.contains(QStringLiteral("title")))
        QCOMPARE(probed->tags.value(QStringLiteral("title")), source->tags.value(QStringLiteral("title")));
    // 3.5 dB louder, within what a lossy re-encode at the encoder's default bit
    // rate moves a quiet tone (measured: 3.05 dB for MP3 at 64 kb/s).
    const auto before = TestSupport::measureAstats(inPath);
    const auto after = TestSupport::measureAstats(m_engine.output(out));
    QVERIFY(before && after);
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
    if (!QFile::exists(source))
        QVERIFY(TestSupport::ffmpeg(
            {"-i", m_engine.fixture("music.wav"), "-c:a", "libmp3lame", "-b:a", "192k", source}));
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
    QCOMPARE(probedBitRate(out), 192000);
}

void TestGain::sampleFormatArguments_data()
{
    QTest::addColumn<TavroStreamInfo>("audio");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("16-bit FLAC") << losslessStream("flac", "s16", 16) << "x.flac" << words("-sample_fmt s16");
    QTest::newRow("24-bit FLAC") << losslessStream("flac", "s32", 24) << "x.flac"
                                 << words("-sample_fmt s32 -bits_per_raw_sample 24");
    QTest::newRow("16-bit WAV to FLAC")
        << losslessStream("pcm_s16le", "s16", 16) << "x.flac" << words("-sample_fmt s16");
    QTest::newRow("32-bit WAV to FLAC: wider than the encoder")
        << losslessStream("pcm_s32le", "s32", 32) << "x.flac" << QStringList();
    QTest::newRow("float WAV to FLAC") << losslessStream("pcm_f32le", "flt", 32) << "x.flac" << QStringList();
    QTest::newRow("16-bit WAV") << losslessStream("pcm_s16le", "s16", 16) << "x.wav"
                                << words("-c:a pcm_s16le");
    QTest::newRow("24-bit WAV") << losslessStream("pcm_s24le", "s32", 24) << "x.WAV"
                                << words("-c:a pcm_s24le");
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
    QTest::newRow("planar 16-bit, depth from the format")
        << losslessStream("alac", "s16p", 0) << "x.aiff" << words("-c:a pcm_s16be");
    QTest::newRow("depth unknown") << losslessStream("flac", "", 0) << "x.flac" << QStringList();
    QTest::newRow("an encoder without a depth choice")
        << losslessStream("alac", "s32p", 24) << "x.m4a" << QStringList();
    QTest::newRow("lossy keeps its bit rate instead")
        << losslessStream("mp3", "fltp", 0) << "x.wav" << QStringList();
}

void TestGain::sampleFormatArguments()
{
    QFETCH(TavroStreamInfo, audio);
    QFETCH(QString, out);
    QFETCH(QStringList, expected);
    const TavroMediaInfo info = media({audio});
    const QUrl output = QUrl::fromLocalFile(QStringLiteral("/o/") + out);
    QCOMPARE(FFMpegService::sampleFormatArguments(info, output), expected);
    // Both writing commands name it as an output option, just before the output.
    const QUrl input = QUrl::fromLocalFile(QStringLiteral("/m/in.flac"));
    const QStringList tail = expected + QStringList{output.toLocalFile()};
    const QStringList gain = FFMpegService::applyGainArguments(input, info, output, 1.0f);
    QCOMPARE(gain.mid(gain.size() - tail.size()), tail);
    const QStringList loudnorm = FFMpegService::applyLoudnormArguments(
        input, info, FFMpegService::MeasuredLoudness(), output, TavroLoudnessSettings::standard);
    QCOMPARE(loudnorm.mid(loudnorm.size() - tail.size()), tail);
}

void TestGain::losslessOutputKeepsTheSourceDepth_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("encoder"); // how the source is made
    QTest::addColumn<QString>("depth");       // as ffprobe reports source and outputs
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
    QVERIFY(TestSupport::ffmpeg(
        QStringList{"-f", "lavfi", "-i", "anoisesrc=d=5:c=pink:a=0.3:r=44100", "-ac", "2"} + encoder +
        QStringList{path}));
    QCOMPARE(probedDepth(path), depth);
    const QUrl input = QUrl::fromLocalFile(path);
    const TavroMediaInfo info = TestSupport::await(FFMpegService::probe(input));

    const QString gained = m_engine.output(QStringLiteral("gain_") + source);
    TestSupport::await(FFMpegService::applyGain(input, info, QUrl::fromLocalFile(gained), {}, -3.0f));
    QCOMPARE(probedDepth(gained), depth);
    const double growth = double(QFileInfo(gained).size()) / double(QFileInfo(path).size());
    QVERIFY2(growth <= 1.3, qPrintable(QString::number(growth)));

    const QString normalised = m_engine.output(QStringLiteral("ebu_") + source);
    TestSupport::await(FFMpegService::normalizeLoudness(input, info, QUrl::fromLocalFile(normalised), {},
                                                        TavroLoudnessSettings::standard));
    QCOMPARE(probedDepth(normalised), depth);
}

QTEST_GUILESS_MAIN(TestGain)
#include "tst_gain.moc"
