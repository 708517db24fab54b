/*
 * Tests the ffmpeg-driven conversion service at two levels. Pure argument building is compared
 * word for word against expected command lines for the convert, encoder and trim commands. Real
 * runs of ffmpeg on fixture files have their outputs probed back with ffprobe and measured. The
 * engine fixture supplies fixtures, output paths and tool detection. initTestCase also synthesises
 * steady sine files at three sample rates, which the trim and table tests read. Tests that run
 * tools call the skip macro when haveTools is false, so the argument tests still run without
 * ffmpeg.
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

using TestSupport::media;
using TestSupport::probe;
using TestSupport::stream;
using TestSupport::words;

// The space checks that the path reaches ffmpeg as a single argument. Expected rows spell it
// in_put, and arguments() restores the space in each word.
const QUrl src = QUrl::fromLocalFile(QStringLiteral("/m/in put.wav"));
const QUrl out = QUrl::fromLocalFile(QStringLiteral("/o/out.mp3"));

// ffprobe's name for what each encoder writes.
QString decoderName(C codec)
{
    // These three encoders are named after their library, while ffprobe reports the stream format.
    // everyTablePairConverts relies on every other encoder's ffmpeg name being what ffprobe
    // reports.
    switch (codec) {
    case C::libmp3lame:
        return QStringLiteral("mp3");
    case C::libopus:
        return QStringLiteral("opus");
    case C::libvorbis:
        return QStringLiteral("vorbis");
    default:
        return TavroCodecIDs::ffmpegEncoderName(codec);
    }
}

} // namespace

// QTest data columns and QFETCH need these types registered as metatypes.
Q_DECLARE_METATYPE(TavroMediaFormat)
Q_DECLARE_METATYPE(TavroSegment)
Q_DECLARE_METATYPE(std::optional<TavroMediaInfo>)

class TestConvert : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void arguments_data();
    void arguments();
    void trimFilters_data();
    void trimFilters();
    void keptSampleRate_data();
    void keptSampleRate();
    void sameFileIsRefusedBeforeAnyRun_data();
    void sameFileIsRefusedBeforeAnyRun();

    void everyTablePairConverts_data();
    void everyTablePairConverts();
    void convertKeepsCoverAndTitle();
    void convertSetsRateAndLayout_data();
    void convertSetsRateAndLayout();
    void convertOverAnExistingOutputFails();
    void transcodeFollowsTheExtension();
    void trimCutsFadesAndScales();
    void trimKeepsRatesTheEncoderCannotTake_data();
    void trimKeepsRatesTheEncoderCannotTake();
    void stopEndsTheConversion();

private:
    // Shared by all tests: it holds the fixture files, the output folder and whether ffmpeg and
    // ffprobe were found.
    TestSupport::EngineFixture m_engine;
};

void TestConvert::initTestCase()
{
    QString error;
    // Any setup error becomes the failure message, which stops the whole test case.
    QVERIFY2(m_engine.setUp({"tone.wav", "tone_cover.mp3", "music.wav"}, &error), qPrintable(error));
    // Synthesising needs ffmpeg, so without the tools only the argument tests can run. The
    // amplitude 0.25 below is 20·log10(0.25) ≈ -12.04 dBFS, the level trimCutsFadesAndScales
    // checks.
    if (!m_engine.haveTools())
        return;
    // 6 s of a stereo 1 kHz sine peaking at -12 dBFS, and the same at 96 and 22.05 kHz.
    for (const char* rate : {"44100", "96000", "22050"})
        QVERIFY2(TestSupport::ffmpeg(
                     {"-f", "lavfi", "-i",
                      QStringLiteral("aevalsrc=0.25*sin(2*PI*1000*t)|0.25*sin(2*PI*1000*t):s=%1:d=6")
                          .arg(QString::fromLatin1(rate)),
                      m_engine.fixture("steady") + QString::fromLatin1(rate) + ".wav"},
                     &error),
                 qPrintable(error));
}

void TestConvert::arguments_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<TavroMediaInfo>("info");
    QTest::addColumn<TavroMediaFormat>("format");
    QTest::addColumn<TavroSegment>("segment");
    QTest::addColumn<QStringList>("expected"); // "BASE" stands for the base arguments

    const auto audio = stream(0, TavroStreamType::audio);
    // The cover stream has a size (600×600); rows with a sizeless image show the re-encode path
    // instead.
    const auto withCover = media({audio, stream(1, TavroStreamType::image, 600, 600)});
    // Only trim rows read the segment; the others pass a default one.
    const TavroSegment noSegment;
    // The default format is libmp3lame at 320k. The cover is mapped and copied before the audio
    // map, and output follows with no -y.
    QTest::newRow("convert: cover copied into the default format")
        << "convert" << withCover << TavroMediaFormat() << noSegment
        << words(
               "BASE -i /m/in_put.wav -map 0:1 -c:v copy -map_metadata 0 -map 0:0 -c:a libmp3lame -b:a 320k "
               "/o/out.mp3");
    // The format's 48000 rate and stereo layout become -ar and -channel_layout. The 320000 bitrate
    // is dropped for pcm, and the cover is not mapped for wav.
    QTest::newRow("convert: wav has no cover and no bitrate")
        << "convert" << withCover << TavroMediaFormat{F::wav, C::pcm_s16le, 48000, L::stereo, M::CBR, 320000}
        << noSegment
        << words("BASE -i /m/in_put.wav -map_metadata 0 -map 0:0 -c:a pcm_s16le -ar 48000 -channel_layout "
                 "stereo "
                 "/o/out.mp3");
    // mjpeg appears twice: before -i as the input decoder and after -map 0:1 as the encoder with
    // quality 2. A rate of 0 and the Auto layout add no -ar or -channel_layout.
    QTest::newRow("convert: a cover without size is re-encoded, the input read as mjpeg")
        << "convert" << media({audio, stream(1, TavroStreamType::image)})
        << TavroMediaFormat{F::flac_f, C::flac, 0, L::Auto, M::VBR, 0} << noSegment
        << words("BASE -c:v mjpeg -i /m/in_put.wav -map 0:1 -c:v mjpeg -q:v 2 -map_metadata 0 -map 0:0 -c:a "
                 "flac "
                 "/o/out.mp3");
    // For vorbis the quality option -q:a takes the place of -b:a, and no cover is mapped into ogg.
    QTest::newRow("convert: ogg takes no cover")
        << "convert" << withCover << TavroMediaFormat{F::oga, C::libvorbis, 0, L::Auto, M::VBR, 192000}
        << noSegment
        << words("BASE -i /m/in_put.wav -map_metadata 0 -map 0:0 -c:a libvorbis -q:a 6 /o/out.mp3");
    // encoderArguments gives only the mapping and codec part: no BASE, input or output path.
    QTest::newRow("encoder: libopus CBR")
        << "encoder" << withCover << TavroMediaFormat{F::opus_f, C::libopus, 0, L::Auto, M::CBR, 96000}
        << noSegment << words("-map_metadata 0 -map 0:0 -c:a libopus -vbr off -b:a 96k");
    QTest::newRow("encoder: libopus VBR")
        << "encoder" << withCover << TavroMediaFormat{F::opus_f, C::libopus, 0, L::Auto, M::VBR, 96000}
        << noSegment << words("-map_metadata 0 -map 0:0 -c:a libopus -compression_level 10 -b:a 96k");
    // The 5.1 layout is spelled 5.1(side) for ffmpeg.
    QTest::newRow("encoder: aac_at is the native aac")
        << "encoder" << media({audio})
        << TavroMediaFormat{F::m4a, C::aac_at, 0, L::surround_5_1, M::CBR, 256000} << noSegment
        << words("-map_metadata 0 -map 0:0 -c:a aac -channel_layout 5.1(side) -b:a 256k");
    QTest::newRow("encoder: aac_at VBR")
        << "encoder" << media({audio}) << TavroMediaFormat{F::m4a, C::aac_at, 0, L::Auto, M::VBR, 256000}
        << noSegment << words("-map_metadata 0 -map 0:0 -c:a aac -q:a 1.5");
    QTest::newRow("encoder: alac_at is the native alac, no bitrate")
        << "encoder" << withCover << TavroMediaFormat{F::m4a, C::alac_at, 0, L::Auto, M::CBR, 256000}
        << noSegment << words("-map 0:1 -c:v copy -map_metadata 0 -map 0:0 -c:a alac");
    // 127999 / 1000 = 127.999, written as 127k, not rounded up to 128k.
    QTest::newRow("encoder: the bitrate is truncated")
        << "encoder" << media({audio}) << TavroMediaFormat{F::mp3, C::libmp3lame, 0, L::Auto, M::CBR, 127999}
        << noSegment << words("-map_metadata 0 -map 0:0 -c:a libmp3lame -b:a 127k");
    QTest::newRow("encoder: lame VBR")
        << "encoder" << media({audio}) << TavroMediaFormat{F::mp3, C::libmp3lame, 0, L::mono, M::VBR, 127999}
        << noSegment << words("-map_metadata 0 -map 0:0 -c:a libmp3lame -channel_layout mono -q:a 2");
    // Without a media record no stream index is known, so there is no -map 0:0, yet the default
    // codec and 320k still apply.
    QTest::newRow("encoder: no media record")
        << "encoder-none" << TavroMediaInfo() << TavroMediaFormat() << noSegment
        << words("-map_metadata 0 -c:a libmp3lame -b:a 320k");

    // A cut from 1.5 s to 4.0 s: -ss 1.500 goes before the input, and -to 2.500 = 4.0 - 1.5
    // because asetpts restarts timestamps at zero. The fade-out asks for 10 s but only 2.5 s
    // exist, so it becomes st=0.000:d=2.500. Rate and channels come from the source stream, and
    // trim output ends with -y.
    const TavroSegment cut{1.5, 4.0, 1.0, true, 0.5, true, 10};
    QTest::newRow("trim: volume, fades, the source rate")
        << "trim" << withCover << TavroMediaFormat() << cut
        << words("-ss 1.500 BASE -vn -i /m/in_put.wav -to 2.500 -af "
                 "asetpts=PTS-STARTPTS,volume=0.0dB,afade=t=in:d=0.500,afade=t=out:st=0.000:d=2.500 -ar "
                 "44100 -ac 2 "
                 "-c:a libmp3lame -b:a 320k /o/out.mp3 -y");
    // Volume 0 is written as -60.0dB, the level of 0.001 (20·log10(0.001) = -60). The source's
    // 22050 rate is kept and mono gives -ac 1.
    QTest::newRow("trim: pcm at 22050, mono, no bitrate")
        << "trim" << media({stream(0, TavroStreamType::audio, 0, 0, 22050)})
        << TavroMediaFormat{F::wav, C::pcm_s16le, 0, L::mono, M::CBR, 0}
        << TavroSegment{0, 1, 0, false, 0, false, 0}
        << words("-ss 0.000 BASE -vn -i /m/in_put.wav -to 1.000 -af asetpts=PTS-STARTPTS,volume=-60.0dB -ar "
                 "22050 "
                 "-ac 1 -c:a pcm_s16le /o/out.mp3 -y");
    // With no media record the rate falls back to 44100. A segment with start equal to end gives
    // -to 0.000, and the fade-in of 1 s is clamped to 0.000. surround_5_1 gives -ac 6, and alac_at
    // is written as alac.
    QTest::newRow("trim: without audio 44100; alac")
        << "trim" << TavroMediaInfo() << TavroMediaFormat{F::m4a, C::alac_at, 0, L::surround_5_1, M::CBR, 0}
        << TavroSegment{2, 2, 1, true, 1, false, 0}
        << words("-ss 2.000 BASE -vn -i /m/in_put.wav -to 0.000 -af "
                 "asetpts=PTS-STARTPTS,volume=0.0dB,afade=t=in:d=0.000 -ar 44100 -ac 6 -c:a alac /o/out.mp3 "
                 "-y");
}

void TestConvert::arguments()
{
    QFETCH(QString, command);
    QFETCH(TavroMediaInfo, info);
    QFETCH(TavroMediaFormat, format);
    QFETCH(TavroSegment, segment);
    QFETCH(QStringList, expected);
    QStringList full;
    // Each BASE word expands to the whole base argument list at that position.
    for (const QString& word : expected)
        if (word == "BASE")
            full << FFMpegService::baseArguments();
        else
            full << QString(word).replace("in_put", "in put");
    // The command column picks the builder under test; any other value runs trim.
    if (command == "convert")
        QCOMPARE(FFMpegService::convertArguments(src, info, format, out), full);
    else if (command == "encoder")
        QCOMPARE(FFMpegService::encoderArguments(format, info), full);
    else if (command == "encoder-none")
        QCOMPARE(FFMpegService::encoderArguments(format, std::nullopt), full);
    else
        QCOMPARE(FFMpegService::trimArguments(src, info, segment, format, out), full);
}

void TestConvert::trimFilters_data()
{
    QTest::addColumn<TavroSegment>("segment");
    QTest::addColumn<QStringList>("filters");
    // 20·log10(0.001) = -60, so silence is floored at -60 dB instead of -inf.
    QTest::newRow("volume 0 counts as 0.001")
        << TavroSegment{0, 1, 0, false, 0, false, 0} << words("volume=-60.0dB");
    // NaN is treated like 0 and gets the same -60 dB floor.
    QTest::newRow("NaN volume counts as 0.001")
        << TavroSegment{0, 1, std::nan(""), false, 0, false, 0} << words("volume=-60.0dB");
    // 20·log10(0.99999) ≈ -0.0000869, which prints as -0.0: the sign survives the one-decimal
    // rounding.
    QTest::newRow("just below 1") << TavroSegment{0, 1, 0.99999, false, 0, false, 0}
                                  << words("volume=-0.0dB");
    // 20·log10(0.5) ≈ -6.02, printed to one decimal as -6.0; the double row is its mirror at +6.0.
    QTest::newRow("half") << TavroSegment{0, 1, 0.5, false, 0, false, 0} << words("volume=-6.0dB");
    QTest::newRow("double") << TavroSegment{0, 1, 2, false, 0, false, 0} << words("volume=6.0dB");
    // Fades that are switched on but have no positive length add no afade filter.
    QTest::newRow("fade-in on with no length")
        << TavroSegment{0, 1, 1, true, 0, true, -1} << words("volume=0.0dB");
    // Lengths are ignored when their fades are switched off.
    QTest::newRow("fade lengths off are ignored")
        << TavroSegment{0, 4, 1, false, 1, false, 1} << words("volume=0.0dB");
    // The segment is 14 - 10 = 4 s long, so a 1.5 s fade-out starts at 4 - 1.5 = 2.5 s, measured
    // from the segment's start.
    QTest::newRow("fade-out inside the range")
        << TavroSegment{10, 14, 1, true, 1.25, true, 1.5}
        << words("volume=0.0dB afade=t=in:d=1.250 afade=t=out:st=2.500:d=1.500");
}

void TestConvert::trimFilters()
{
    QFETCH(TavroSegment, segment);
    QFETCH(QStringList, filters);
    // The volume filter always comes first, followed by any fade filters in order.
    QCOMPARE(QStringList{FFMpegService::SegmentText::volumeFilter(segment.volume)} +
                 FFMpegService::SegmentText::fadeFilters(segment),
             filters);
}

void TestConvert::keptSampleRate_data()
{
    QTest::addColumn<C>("codec");
    QTest::addColumn<qint64>("formatRate");
    QTest::addColumn<qint64>("sourceRate"); // 0: no audio stream
    QTest::addColumn<qint64>("rate");
    // A nonzero format rate is used as given, even when the source has another rate.
    QTest::newRow("the format's rate wins") << C::libopus << qint64(44100) << qint64(48000) << qint64(44100);
    QTest::newRow("pcm keeps 22050") << C::pcm_s16le << qint64(0) << qint64(22050) << qint64(22050);
    QTest::newRow("flac keeps 192000") << C::flac << qint64(0) << qint64(192000) << qint64(192000);
    // These rows fit choosing the codec's nearest accepted rate. Opus takes 48000 for 44100, and
    // 20000 sits 4000 from both 16000 and 24000, so the tie goes up. lame caps 96000 at 48000, and
    // ac3 lifts 22050 to 32000.
    QTest::newRow("opus from 44100") << C::libopus << qint64(0) << qint64(44100) << qint64(48000);
    QTest::newRow("opus tie goes up") << C::libopus << qint64(0) << qint64(20000) << qint64(24000);
    QTest::newRow("lame from 96000") << C::libmp3lame << qint64(0) << qint64(96000) << qint64(48000);
    QTest::newRow("ac3 from 22050") << C::ac3 << qint64(0) << qint64(22050) << qint64(32000);
    QTest::newRow("aac keeps 44100") << C::aac_at << qint64(0) << qint64(44100) << qint64(44100);
    // Without an audio stream the rate falls back to 44100.
    QTest::newRow("no audio: 44100") << C::libmp3lame << qint64(0) << qint64(0) << qint64(44100);
}

void TestConvert::keptSampleRate()
{
    QFETCH(C, codec);
    QFETCH(qint64, formatRate);
    QFETCH(qint64, sourceRate);
    QFETCH(qint64, rate);
    TavroMediaFormat format;
    format.codecID = codec;
    format.sampleRate = formatRate;
    // A source rate of 0 stands for a record with no streams at all.
    const TavroMediaInfo info =
        sourceRate ? media({stream(2, TavroStreamType::audio, 0, 0, sourceRate)}) : TavroMediaInfo();
    QCOMPARE(FFMpegService::SegmentText::outputSampleRate(format, info), rate);
}

void TestConvert::sameFileIsRefusedBeforeAnyRun_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("spelling");
    // Three commands times three ways of naming the same file give nine rows.
    for (const char* command : {"convert", "transcode", "trim"})
        for (const char* spelling : {"dot", "symlink", "hardlink"})
            QTest::newRow(qPrintable(QString("%1 %2").arg(command, spelling))) << command << spelling;
}

void TestConvert::sameFileIsRefusedBeforeAnyRun()
{
    QFETCH(QString, command);
    QFETCH(QString, spelling);
    QTemporaryDir dir;
    const QString source = dir.filePath("a.wav");
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    // The default spelling reaches the source through a "." component, so comparing path strings
    // alone would miss it.
    QString target = dir.path() + "/./a.wav";
    if (spelling == "symlink") {
        target = dir.filePath("b.wav");
        QVERIFY(QFile::link(source, target));
    } else if (spelling == "hardlink") {
        target = dir.filePath("c.wav");
        // POSIX link() makes a second name for the same inode, unlike the symlink row.
        QVERIFY(::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0);
    }
    // A run would fail with "no such file" from this empty tool folder.
    FFMpegService::setToolDirectory(dir.filePath("tools"));
    const QUrl input = QUrl::fromLocalFile(source);
    const QUrl output = QUrl::fromLocalFile(target);
    const TavroMediaInfo info = media({stream(0, TavroStreamType::audio)});
    QString error;
    if (command == "convert")
        error = TestSupport::awaitError(FFMpegService::convert(input, info, TavroMediaFormat(), output, {}));
    else if (command == "transcode")
        error = TestSupport::awaitError(FFMpegService::transcode(input, output));
    else
        error = TestSupport::awaitError(
            FFMpegService::trim(input, info, TavroSegment{0, 1}, TavroMediaFormat(), output, {}));
    // The tool folder is reset so later tests find the real tools again.
    FFMpegService::setToolDirectory(std::nullopt);
    // The message names the output's own file name, for example a.wav for the dot spelling.
    QCOMPARE(error, "Output file already exists: " + QFileInfo(target).fileName());
    // The source still has its 4096 bytes, so nothing was written before the refusal.
    QCOMPARE(QFileInfo(source).size(), 4096);
}

void TestConvert::everyTablePairConverts_data()
{
    QTest::addColumn<F>("container");
    QTest::addColumn<C>("codec");
    // One row for each codec that each container lists, named by their raw table values.
    for (F container : tavroFormatIDTable.allCases())
        for (C codec : TavroFormatIDs::codecs(container))
            QTest::newRow(
                qPrintable(tavroFormatIDTable.rawValue(container) + " " + tavroCodecIDTable.rawValue(codec)))
                << container << codec;
}

void TestConvert::everyTablePairConverts()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    QFETCH(F, container);
    QFETCH(C, codec);
    // The table defaults of the pair, as the format chooser leaves them.
    TavroMediaFormat format{container,
                            codec,
                            TavroCodecIDs::sampleRates(codec).value(0),
                            TavroCodecIDs::channelLayouts(codec).value(0),
                            TavroCodecIDs::bitrateModes(codec).value(0),
                            TavroCodecIDs::bitrates(codec).value(0)};
    // The name is unique per pair, so rows do not collide in the output folder.
    const QString name =
        "pair_" + tavroCodecIDTable.rawValue(codec) + "." + tavroFormatIDTable.rawValue(container);
    // The 6 s stereo sine made in initTestCase, which is what the channel and duration checks
    // below expect.
    const QString in = m_engine.fixture("steady44100.wav");
    const QString error = TestSupport::awaitError(FFMpegService::convert(
        QUrl::fromLocalFile(in), probe(in), format, QUrl::fromLocalFile(m_engine.output(name)), {}));
    if (container == F::wav && codec == C::pcm_s16be) {
        // The only pair of the tables that no ffmpeg can write: the tool's reason reaches the caller.
        QVERIFY2(error.startsWith("Tool execution failed: ffmpeg: ") &&
                     error.contains("pcm_s16be not supported in WAVE format"),
                 qPrintable(error));
        return;
    }
    // right(600) keeps the end of a long error, where ffmpeg's own message ends up.
    QVERIFY2(error.isEmpty(), qPrintable(error.right(600)));
    const auto probed = TestSupport::probeFile(m_engine.output(name));
    QVERIFY(probed && probed->first("audio"));
    QCOMPARE(probed->first("audio")->codecName, decoderName(codec));
    QCOMPARE(probed->first("audio")->channels, 2); // Auto keeps the source's layout
    // The output must last 6 s within 0.1 s.
    QVERIFY2(std::fabs(probed->duration - 6.0) < 0.1, qPrintable(QString::number(probed->duration)));
}

void TestConvert::convertKeepsCoverAndTitle()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    // The fixture carries a cover and the title Tone, as the checks below show.
    const QString in = m_engine.fixture("tone_cover.mp3");
    const QString name = m_engine.output("cover.m4a");
    // A callback that returns false lets the conversion go on; stopEndsTheConversion returns true
    // to stop it.
    int calls = 0;
    TestSupport::await(FFMpegService::convert(QUrl::fromLocalFile(in), probe(in),
                                              TavroMediaFormat{F::m4a, C::aac_at, 0, L::Auto, M::CBR, 192000},
                                              QUrl::fromLocalFile(name), [&calls](double) {
                                                  ++calls;
                                                  return false;
                                              }));
    const auto probed = TestSupport::probeFile(name);
    QVERIFY(probed);
    QCOMPARE(probed->first("audio")->codecName, QString("aac"));
    // ffprobe reports the cover as a video stream marked as an attached picture.
    QVERIFY(probed->first("video") && probed->first("video")->attachedPicture);
    QCOMPARE(probed->tags.value("title"), QString("Tone"));
    QVERIFY(calls >= 1);
    // The engine finds the cover again.
    QVERIFY(probe(name).artwork.has_value());
}

void TestConvert::convertSetsRateAndLayout_data()
{
    QTest::addColumn<TavroMediaFormat>("format");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<qint64>("channels");
    QTest::addColumn<QString>("layout"); // empty where the container keeps none
    QTest::addColumn<qint64>("kbps");    // 0: not checked
    // The format's 48000 replaces the source rate; wav keeps no layout, so it is not checked.
    QTest::newRow("wav 48 kHz stereo")
        << TavroMediaFormat{F::wav, C::pcm_s16le, 48000, L::stereo, M::CBR, 0} << "wav"
        << "pcm_s16le" << qint64(48000) << qint64(2) << "" << qint64(0);
    // A rate of 0 keeps music.wav's 44100, while the layout is forced to six channels.
    QTest::newRow("wav 5.1(side)") << TavroMediaFormat{F::wav, C::pcm_s16le, 0, L::surround_5_1, M::CBR, 0}
                                   << "wav"
                                   << "pcm_s16le" << qint64(44100) << qint64(6) << "5.1(side)" << qint64(0);
    // The m4a row checks channels only, since its layout column is empty.
    QTest::newRow("aac 5.1(side)") << TavroMediaFormat{F::m4a, C::aac_at, 0, L::surround_5_1, M::CBR, 256000}
                                   << "m4a"
                                   << "aac" << qint64(44100) << qint64(6) << "" << qint64(0);
    // The only rows with a bitrate check are this one at 64 kbps and the Opus row at 96.
    QTest::newRow("lame mono 22.05 kHz 64k")
        << TavroMediaFormat{F::mp3, C::libmp3lame, 22050, L::mono, M::CBR, 64000} << "mp3"
        << "mp3" << qint64(22050) << qint64(1) << "mono" << qint64(64);
    QTest::newRow("opus CBR 96k") << TavroMediaFormat{F::opus_f, C::libopus, 48000, L::stereo, M::CBR, 96000}
                                  << "opus"
                                  << "opus" << qint64(48000) << qint64(2) << "stereo" << qint64(96);
    QTest::newRow("alac 7.1(wide)") << TavroMediaFormat{F::m4a, C::alac_at, 0, L::surround_7_1, M::CBR, 0}
                                    << "m4a"
                                    << "alac" << qint64(44100) << qint64(8) << "7.1(wide)" << qint64(0);
    QTest::newRow("flac 2.1 at 96 kHz")
        << TavroMediaFormat{F::flac_f, C::flac, 96000, L::stereo_lfe, M::CBR, 0} << "flac"
        << "flac" << qint64(96000) << qint64(3) << "2.1" << qint64(0);
}

void TestConvert::convertSetsRateAndLayout()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    QFETCH(TavroMediaFormat, format);
    QFETCH(QString, extension);
    QFETCH(QString, codec);
    QFETCH(qint64, rate);
    QFETCH(qint64, channels);
    QFETCH(QString, layout);
    QFETCH(qint64, kbps);
    const QString in = m_engine.fixture("music.wav");
    // The data tag, with spaces replaced by underscores, keeps each row's output file apart.
    const QString name = m_engine.output(
        QString("layout_%1.%2").arg(QString(QTest::currentDataTag()).replace(' ', '_'), extension));
    TestSupport::await(
        FFMpegService::convert(QUrl::fromLocalFile(in), probe(in), format, QUrl::fromLocalFile(name), {}));
    const auto probed = TestSupport::probeFile(name);
    QVERIFY(probed && probed->first("audio"));
    QCOMPARE(probed->first("audio")->codecName, codec);
    QCOMPARE(probed->first("audio")->sampleRate, rate);
    QCOMPARE(probed->first("audio")->channels, channels);
    if (!layout.isEmpty())
        QCOMPARE(TestSupport::probedChannelLayout(name), layout);
    // music.wav lasts 8 s, and every format must keep that within 0.1 s.
    QVERIFY2(std::fabs(probed->duration - 8.0) < 0.1, qPrintable(QString::number(probed->duration)));
    if (kbps) {
        // The whole file's rate: the encoder's bitrate plus a little container.
        const double bits = QFileInfo(name).size() * 8.0 / probed->duration / 1000.0;
        QVERIFY2(bits > kbps * 0.95 && bits < kbps * 1.1, qPrintable(QString::number(bits)));
    }
}

void TestConvert::convertOverAnExistingOutputFails()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    const QString in = m_engine.fixture("tone.wav");
    // Writes 7 bytes that must survive the refused conversion.
    const QString name = m_engine.output("existing.mp3");
    {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    // No overwrite option: ffmpeg refuses instead of waiting at its prompt.
    const QString error = TestSupport::awaitError(FFMpegService::convert(
        QUrl::fromLocalFile(in), probe(in), TavroMediaFormat(), QUrl::fromLocalFile(name), {}));
    QVERIFY2(error.startsWith("Tool execution failed: ffmpeg: ") && error.contains("already exists"),
             qPrintable(error));
    // Still the 7 bytes of "keep me", so ffmpeg did not touch the file.
    QCOMPARE(QFileInfo(name).size(), 7);
}

void TestConvert::transcodeFollowsTheExtension()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    // Only the .flac extension chooses the codec here; no format is passed.
    const QString name = m_engine.output("transcoded.flac");
    TestSupport::await(FFMpegService::transcode(QUrl::fromLocalFile(m_engine.fixture("music.wav")),
                                                QUrl::fromLocalFile(name)));
    const auto probed = TestSupport::probeFile(name);
    QVERIFY(probed);
    QCOMPARE(probed->first("audio")->codecName, QString("flac"));
    // The stereo source stays stereo.
    QCOMPARE(probed->first("audio")->channels, 2);
}

void TestConvert::trimCutsFadesAndScales()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    const QString in = m_engine.fixture("steady44100.wav");
    const QString name = m_engine.output("trimmed.wav");
    // 1.5 s to 4.0 s at half the level, with half-second fades at both ends.
    TestSupport::await(FFMpegService::trim(
        QUrl::fromLocalFile(in), probe(in), TavroSegment{1.5, 4.0, 0.5, true, 0.5, true, 0.5},
        TavroMediaFormat{F::wav, C::pcm_s16le, 48000, L::Auto, M::CBR, 0}, QUrl::fromLocalFile(name), {}));
    const auto probed = TestSupport::probeFile(name);
    QVERIFY(probed);
    QCOMPARE(probed->first("audio")->codecName, QString("pcm_s16le"));
    QCOMPARE(probed->first("audio")->sampleRate, 48000);
    QCOMPARE(probed->first("audio")->channels, 2);
    // 4.0 - 1.5 = 2.5 s, exact to one sample at 48 kHz.
    QVERIFY2(std::fabs(probed->duration - 2.5) <= 1.0 / 48000,
             qPrintable(QString::number(probed->duration, 'f', 6)));

    // -12 dBFS less 6 dB in the middle; both ends ramp from and to silence.
    const auto middle = TestSupport::measureAstatsBetween(name, 0.75, 1.75);
    const auto head = TestSupport::measureAstatsBetween(name, 0.0, 0.05);
    const auto tail = TestSupport::measureAstatsBetween(name, 2.45, 2.5);
    const auto halfIn = TestSupport::measureAstatsBetween(name, 0.2, 0.3);
    QVERIFY(middle && head && tail && halfIn);
    // Gain 0.5 is about -6 dB on the -12.04 dBFS sine, so the peak should be near -18.04.
    QVERIFY2(std::fabs(middle->peak - (-12.04 - 6.0)) < 0.2, qPrintable(QString::number(middle->peak)));
    // The first and last 50 ms sit at the quiet ends of the ramps, at least 20 dB under the
    // middle.
    QVERIFY2(head->rms < middle->rms - 20, qPrintable(QString::number(head->rms)));
    QVERIFY2(tail->rms < middle->rms - 20, qPrintable(QString::number(tail->rms)));
    // Halfway through the linear fade-in the level is about half (-6 dB).
    QVERIFY2(std::fabs(halfIn->rms - middle->rms + 6.0) < 1.5,
             qPrintable(QString::number(halfIn->rms - middle->rms)));
}

void TestConvert::trimKeepsRatesTheEncoderCannotTake_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<TavroMediaFormat>("format");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<qint64>("rate");
    QTest::newRow("opus from 44.1 kHz")
        << "steady44100.wav" << TavroMediaFormat{F::opus_f, C::libopus, 0, L::Auto, M::CBR, 128000} << "opus"
        << qint64(48000);
    // The default format encodes with lame.
    QTest::newRow("lame from 96 kHz") << "steady96000.wav" << TavroMediaFormat() << "mp3" << qint64(48000);
    QTest::newRow("ac3 from 22.05 kHz")
        << "steady22050.wav" << TavroMediaFormat{F::mka, C::ac3, 0, L::Auto, M::CBR, 192000} << "mka"
        << qint64(32000);
    QTest::newRow("flac keeps 96 kHz")
        << "steady96000.wav" << TavroMediaFormat{F::flac_f, C::flac, 0, L::Auto, M::CBR, 0} << "flac"
        << qint64(96000);
}

void TestConvert::trimKeepsRatesTheEncoderCannotTake()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    QFETCH(QString, source);
    QFETCH(TavroMediaFormat, format);
    QFETCH(QString, extension);
    QFETCH(qint64, rate);
    const QString in = m_engine.fixture(source);
    // The name is made from the rate and the extension; the two 48000 rows differ in extension.
    const QString name = m_engine.output("rate_" + QString::number(rate) + "." + extension);
    // A one-second cut from 1 s at unity gain, with the other segment fields left at their
    // defaults.
    TestSupport::await(FFMpegService::trim(QUrl::fromLocalFile(in), probe(in), TavroSegment{1, 2, 1}, format,
                                           QUrl::fromLocalFile(name), {}));
    const auto probed = TestSupport::probeFile(name);
    QVERIFY(probed && probed->first("audio"));
    QCOMPARE(probed->first("audio")->sampleRate, rate);
    QCOMPARE(probed->first("audio")->channels, 2);
}

void TestConvert::stopEndsTheConversion()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    const QString in = m_engine.fixture("music.wav");
    int calls = 0;
    const QString error = TestSupport::awaitError(
        FFMpegService::convert(QUrl::fromLocalFile(in), probe(in), TavroMediaFormat(),
                               QUrl::fromLocalFile(m_engine.output("stopped.mp3")), [&calls](double) {
                                   ++calls;
                                   // Returning true asks to stop at the first progress report, so
                                   // the callback runs once and the caller gets the cancel error.
                                   return true;
                               }));
    QCOMPARE(error, QString("Operation cancelled by user"));
    QCOMPARE(calls, 1);
}

QTEST_GUILESS_MAIN(TestConvert)
#include "tst_convert.moc"
