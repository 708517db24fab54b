#include "FFMpegOutputArguments.h"

#include "TavroError.h"
#include "TavroPaths.h"

#include <QHash>
#include <QRegularExpression>

namespace FFMpegService {
namespace {

// The kind and width of a stream's samples.
struct SampleDepth {
    bool floating = false;
    int bits = 0; // 0 when unknown
};

// Whether the stream's bit count is the width of its samples: linear PCM,
// FLAC and ALAC. A-law, mu-law and ADPCM count the bits of their coded form (8
// or 4), narrower than the 16 bits they decode to.
bool bitsAreTheSampleWidth(const TavroStreamInfo& audio)
{
    static const QRegularExpression linear(QStringLiteral(
        "^(?:pcm_(?:[suf](?:8|16|24|32|64)(?:le|be)?(?:_planar)?|s24daud|lxf|dvd|bluray)|flac|alac)$"));
    return linear.match(audio.codecName.toLower()).hasMatch();
}

bool isAiff(const QUrl& output)
{
    static const QStringList extensions{QStringLiteral("aif"), QStringLiteral("aiff"), QStringLiteral("aifc"),
                                        QStringLiteral("afc")};
    return extensions.contains(TavroPaths::pathExtension(output.path()), Qt::CaseInsensitive);
}

SampleDepth depthOf(const TavroStreamInfo& audio)
{
    // Planar or packed does not matter here: "s16p" holds what "s16" does.
    QString format = audio.sampleFormat.toLower();
    if (format.endsWith(QLatin1Char('p')))
        format.chop(1);
    static const QHash<QString, SampleDepth> formats{
        {QStringLiteral("u8"), {false, 8}},   {QStringLiteral("s16"), {false, 16}},
        {QStringLiteral("s32"), {false, 32}}, {QStringLiteral("s64"), {false, 64}},
        {QStringLiteral("flt"), {true, 32}},  {QStringLiteral("dbl"), {true, 64}},
    };
    SampleDepth depth = formats.value(format);
    // "s32" carries 24-bit files too; the stream's own bit count is the truth
    // where it counts samples. Other codecs keep the format they decode to.
    if (!depth.floating && audio.bitsPerSample > 0 && bitsAreTheSampleWidth(audio))
        depth.bits = static_cast<int>(audio.bitsPerSample);
    return depth;
}

} // namespace

bool containerHoldsPicture(const QUrl& output)
{
    // Muxers that write a mapped cover picture (AIFF through its ID3 tag). Ogg,
    // opus, wav and the raw audio formats refuse it and the whole export would
    // fail; QuickTime's muxer drops it without a word.
    static const QStringList extensions{
        QStringLiteral("mp3"), QStringLiteral("m4a"),  QStringLiteral("m4b"), QStringLiteral("mp4"),
        QStringLiteral("m4v"), QStringLiteral("flac"), QStringLiteral("mka"), QStringLiteral("mkv"),
    };
    return isAiff(output) ||
           extensions.contains(TavroPaths::pathExtension(output.path()), Qt::CaseInsensitive);
}

bool forcesMjpegInput(const TavroMediaInfo& mediaInfo, const QUrl& output)
{
    const auto picture = mediaInfo.firstStream(TavroStreamType::image);
    return picture && picture->width == 0 && picture->height == 0 && !mediaInfo.hasVideo() &&
           containerHoldsPicture(output);
}

double workDuration(const TavroMediaInfo& mediaInfo)
{
    if (mediaInfo.format.duration > 0)
        return mediaInfo.format.duration;
    const auto audio = mediaInfo.firstStream(TavroStreamType::audio);
    return audio && audio->duration > 0 ? audio->duration : 0.0;
}

QStringList streamMapArguments(const TavroMediaInfo& mediaInfo, const QUrl& output)
{
    const auto audio = mediaInfo.firstStream(TavroStreamType::audio);
    if (!audio)
        throw TavroError::noAudioStream();
    const auto map = [](const TavroStreamInfo& stream) {
        return QStringList{QStringLiteral("-map"), QStringLiteral("0:") + QString::number(stream.index)};
    };
    QStringList arguments = map(*audio);
    if (const auto picture = mediaInfo.firstStream(TavroStreamType::image);
        picture && containerHoldsPicture(output)) {
        arguments << map(*picture) << QStringLiteral("-c:v");
        // A picture without a known size cannot be copied reliably.
        if (picture->width <= 0)
            arguments << QStringLiteral("mjpeg") << QStringLiteral("-q:v") << QStringLiteral("2");
        else
            arguments << QStringLiteral("copy");
    }
    if (const auto video = mediaInfo.firstStream(TavroStreamType::video))
        arguments << map(*video) << QStringLiteral("-c:v") << QStringLiteral("copy");
    return arguments;
}

const QStringList& loudnessTagKeys()
{
    static const QStringList keys{
        QStringLiteral("REPLAYGAIN_TRACK_GAIN"),
        QStringLiteral("REPLAYGAIN_TRACK_PEAK"),
        QStringLiteral("REPLAYGAIN_ALBUM_GAIN"),
        QStringLiteral("REPLAYGAIN_ALBUM_PEAK"),
        QStringLiteral("REPLAYGAIN_REFERENCE_LOUDNESS"),
        QStringLiteral("R128_TRACK_GAIN"),
        QStringLiteral("R128_ALBUM_GAIN"),
    };
    return keys;
}

QStringList metadataArguments(const QUrl& output)
{
    // ffmpeg matches the keys in any case; MP3's TXXX frames and M4A's
    // freeform atoms reach it under the same names.
    QStringList arguments;
    for (const QString& key : loudnessTagKeys())
        arguments << QStringLiteral("-metadata") << key + QLatin1Char('=')
                  << QStringLiteral("-metadata:s:a:0") << key + QLatin1Char('=');
    // Without it the AIFF muxer writes four text chunks and nothing else.
    if (isAiff(output))
        arguments << QStringLiteral("-write_id3v2") << QStringLiteral("1");
    return arguments;
}

QStringList audioBitRateArguments(const TavroMediaInfo& mediaInfo)
{
    const auto audio = mediaInfo.firstStream(TavroStreamType::audio);
    // Below 1000 b/s the rate is no usable figure: "0k" would ask for the lowest rate.
    if (!audio || audio->isLossless() || audio->bitRate < 1000)
        return {};
    return {QStringLiteral("-b:a"), QString::number(audio->bitRate / 1000) + QLatin1Char('k')};
}

QStringList sampleFormatArguments(const TavroMediaInfo& mediaInfo, const QUrl& output)
{
    const auto audio = mediaInfo.firstStream(TavroStreamType::audio);
    if (!audio || !audio->isLossless())
        return {};
    const SampleDepth depth = depthOf(*audio);
    if (depth.bits <= 0)
        return {};
    const QString extension = TavroPaths::pathExtension(output.path()).toLower();
    if (extension == QLatin1String("flac")) {
        // The encoder takes s16 and s32 and writes at most 24 bits.
        if (depth.floating || depth.bits > 24)
            return {};
        if (depth.bits <= 16)
            return {QStringLiteral("-sample_fmt"), QStringLiteral("s16")};
        return {QStringLiteral("-sample_fmt"), QStringLiteral("s32"), QStringLiteral("-bits_per_raw_sample"),
                QStringLiteral("24")};
    }
    const bool wav = extension == QLatin1String("wav");
    const bool aiff = extension == QLatin1String("aiff") || extension == QLatin1String("aif");
    if (!wav && !aiff)
        return {};
    QString codec;
    if (depth.floating) {
        codec = QStringLiteral("pcm_f%1").arg(depth.bits);
    } else if (depth.bits <= 8) {
        // WAV's 8-bit PCM is unsigned, AIFF's signed.
        codec = wav ? QStringLiteral("pcm_u8") : QStringLiteral("pcm_s8");
        return {QStringLiteral("-c:a"), codec};
    } else {
        // Rounded up to the next width PCM has: a 20-bit source is kept in 24 bits.
        if (depth.bits > 32)
            return {};
        const int bits = depth.bits <= 16 ? 16 : depth.bits <= 24 ? 24 : 32;
        codec = QStringLiteral("pcm_s%1").arg(bits);
    }
    codec += wav ? QStringLiteral("le") : QStringLiteral("be");
    return {QStringLiteral("-c:a"), codec};
}

QStringList audioEncoderArguments(const TavroMediaInfo& mediaInfo, const QUrl& output)
{
    return audioBitRateArguments(mediaInfo) + sampleFormatArguments(mediaInfo, output);
}

} // namespace FFMpegService
