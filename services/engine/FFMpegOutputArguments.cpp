#include "FFMpegOutputArguments.h"

#include "TavroError.h"
#include "TavroPaths.h"

#include <QHash>
#include <QRegularExpression>

#include <utility>

namespace FFMpegService {
namespace {

// The kind and width of a stream's samples.
struct SampleDepth {
    bool floating = false;
    int bits = 0; // 0 when unknown
};

// Samples stored as they are, of any width and byte order. A-law, mu-law and
// the ADPCMs code them instead.
bool isLinearPcm(const QString& codec)
{
    static const QRegularExpression linear(
        QStringLiteral("^pcm_[suf](?:8|16|24|32|64)(?:le|be)?(?:_planar)?$"));
    return linear.match(codec).hasMatch();
}

// Whether the stream's bit count is the width of its samples: linear PCM,
// FLAC and ALAC. A-law, mu-law and ADPCM count the bits of their coded form (8
// or 4), narrower than the 16 bits they decode to.
bool bitsAreTheSampleWidth(const TavroStreamInfo& audio)
{
    // PCM of other names, and the lossless codecs.
    static const QRegularExpression others(QStringLiteral("^(?:pcm_(?:s24daud|lxf|dvd|bluray)|flac|alac)$"));
    const QString codec = audio.codecName.toLower();
    return isLinearPcm(codec) || others.match(codec).hasMatch();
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

QString extensionOf(const QUrl& output)
{
    return TavroPaths::pathExtension(output.path()).toLower();
}

// What an output container holds, as ffmpeg 5.1's muxers take it.
struct Container {
    // The file name extensions that choose it.
    QStringList extensions;
    // The audio codecs it keeps, as ffprobe names them. Left out: pairings its
    // muxer takes but few readers know (FLAC or Vorbis in WAV, Vorbis in MP4).
    QStringList codecs;
    // What its default encoder writes.
    QString defaultCodec;
    // Whether it states linear PCM in one byte order, so that the encoder is
    // chosen by the depth: 'l' little-endian (8 bits unsigned), 'b' big-endian
    // (8 bits signed), else the source's own PCM encoder.
    char pcmOrder = 0;
};

const Container* containerFor(const QString& extension)
{
    const auto words = [](const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };
    static const QList<Container> containers{
        {words("mp3"), words("mp3"), QStringLiteral("MP3")},
        {words("mp2 m2a mpa"), words("mp2"), QStringLiteral("MP2")},
        {words("m4a m4b m4v"), words("aac alac ac3"), QStringLiteral("AAC")},
        {words("mp4"), words("aac alac mp3 mp2 ac3 eac3 opus"), QStringLiteral("AAC")},
        {words("mov"),
         words("aac alac mp3 mp2 ac3 eac3 pcm_s16le pcm_s16be pcm_s24le pcm_s24be pcm_s32le pcm_s32be "
               "pcm_f32le pcm_f32be pcm_f64le pcm_f64be pcm_u8 pcm_s8 pcm_alaw pcm_mulaw adpcm_ima_qt "
               "adpcm_ms adpcm_ima_wav gsm"),
         QStringLiteral("AAC")},
        {words("3gp"), words("aac"), QStringLiteral("AMR")},
        {words("aac adts"), words("aac"), QStringLiteral("AAC")},
        {words("ac3"), words("ac3"), QStringLiteral("AC-3")},
        {words("eac3"), words("eac3"), QStringLiteral("E-AC-3")},
        {words("flac"), words("flac"), QStringLiteral("FLAC")},
        {words("ogg"), words("vorbis opus flac speex"), QStringLiteral("Vorbis")},
        {words("oga"), words("vorbis opus flac speex"), QStringLiteral("FLAC")},
        {words("opus"), words("opus"), QStringLiteral("Opus")},
        {words("spx"), words("speex"), QStringLiteral("Speex")},
        {words("webm"), words("opus vorbis"), QStringLiteral("Opus")},
        {words("mka mkv"),
         words("aac ac3 eac3 alac flac mp2 mp3 opus vorbis tta wavpack wmav1 wmav2 pcm_s16le pcm_s24le "
               "pcm_s32le pcm_f32le pcm_f64le pcm_u8 pcm_s16be pcm_s24be pcm_s32be pcm_alaw pcm_mulaw "
               "adpcm_ms adpcm_ima_wav speex gsm_ms"),
         QStringLiteral("Vorbis")},
        {words("wav w64"),
         words("pcm_u8 pcm_s16le pcm_s24le pcm_s32le pcm_f32le pcm_f64le pcm_alaw pcm_mulaw adpcm_ms "
               "adpcm_ima_wav adpcm_yamaha adpcm_g722 adpcm_g726 gsm_ms mp3 mp2 ac3"),
         QStringLiteral("PCM"), 'l'},
        {words("aif aiff aifc afc"),
         words("pcm_s8 pcm_s16be pcm_s24be pcm_s32be pcm_f32be pcm_f64be pcm_alaw pcm_mulaw adpcm_ima_qt"),
         QStringLiteral("PCM"), 'b'},
        {words("au"),
         words("pcm_s8 pcm_s16be pcm_s24be pcm_s32be pcm_f32be pcm_f64be pcm_alaw pcm_mulaw adpcm_g722"),
         QStringLiteral("PCM"), 'b'},
        {words("caf"),
         words("alac flac mp3 mp2 ac3 opus pcm_s8 pcm_s16le pcm_s16be pcm_s24le pcm_s24be pcm_s32le "
               "pcm_s32be pcm_f32le pcm_f32be pcm_f64le pcm_f64be pcm_alaw pcm_mulaw adpcm_ima_qt "
               "adpcm_ima_wav adpcm_ms gsm gsm_ms"),
         QStringLiteral("PCM")},
        {words("wma asf wmv"), words("wmav1 wmav2 mp3"), QStringLiteral("WMA")},
        {words("wv"), words("wavpack"), QStringLiteral("WavPack")},
        {words("tta"), words("tta"), QStringLiteral("TTA")},
    };
    for (const Container& container : containers)
        if (container.extensions.contains(extension))
            return &container;
    return nullptr;
}

// The encoder of a codec in Debian's ffmpeg 5.1, where it has one that is not
// experimental (DTS, TrueHD and MLP need a "-strict" of their own).
std::optional<QString> encoderOf(const QString& codec)
{
    static const QHash<QString, QString> renamed{
        {QStringLiteral("mp3"), QStringLiteral("libmp3lame")},
        {QStringLiteral("opus"), QStringLiteral("libopus")},
        {QStringLiteral("vorbis"), QStringLiteral("libvorbis")},
        {QStringLiteral("speex"), QStringLiteral("libspeex")},
        {QStringLiteral("gsm"), QStringLiteral("libgsm")},
        {QStringLiteral("gsm_ms"), QStringLiteral("libgsm_ms")},
        {QStringLiteral("adpcm_g722"), QStringLiteral("g722")},
        {QStringLiteral("adpcm_g726"), QStringLiteral("g726")},
        {QStringLiteral("adpcm_g726le"), QStringLiteral("g726le")},
    };
    static const QStringList sameName =
        QStringLiteral(
            "aac ac3 eac3 alac flac mp2 tta wavpack wmav1 wmav2 pcm_alaw pcm_mulaw adpcm_ms adpcm_ima_wav "
            "adpcm_ima_qt adpcm_yamaha adpcm_swf")
            .split(QLatin1Char(' '));
    if (const auto it = renamed.constFind(codec); it != renamed.constEnd())
        return *it;
    if (sameName.contains(codec) || isLinearPcm(codec))
        return codec;
    return std::nullopt;
}

// The PCM encoder for a depth in a container of one byte order ('l' or 'b');
// none beyond 32 bits of integers, which those containers cannot state.
std::optional<QString> pcmEncoder(const SampleDepth& depth, char order)
{
    const QString ending = order == 'l' ? QStringLiteral("le") : QStringLiteral("be");
    if (depth.floating)
        return QStringLiteral("pcm_f%1").arg(depth.bits) + ending;
    // WAV's 8-bit PCM is unsigned, AIFF's and AU's signed.
    if (depth.bits <= 8)
        return order == 'l' ? QStringLiteral("pcm_u8") : QStringLiteral("pcm_s8");
    if (depth.bits > 32)
        return std::nullopt;
    // Rounded up to the next width PCM has: a 20-bit source is kept in 24 bits.
    const int bits = depth.bits <= 16 ? 16 : depth.bits <= 24 ? 24 : 32;
    return QStringLiteral("pcm_s%1").arg(bits) + ending;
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

double audioDuration(const TavroMediaInfo& mediaInfo)
{
    const auto audio = mediaInfo.firstStream(TavroStreamType::audio);
    if (audio && audio->duration > 0)
        return audio->duration;
    const qsizetype audioStreams = mediaInfo.streamCount(TavroStreamType::audio);
    return audioStreams == 1 && mediaInfo.format.duration > 0 ? mediaInfo.format.duration : 0.0;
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

std::optional<QString> keptAudioEncoder(const TavroMediaInfo& mediaInfo, const QUrl& output)
{
    const auto audio = mediaInfo.firstStream(TavroStreamType::audio);
    if (!audio || audio->codecName.isEmpty())
        return std::nullopt;
    const QString codec = audio->codecName.toLower();
    const Container* container = containerFor(extensionOf(output));
    std::optional<QString> encoder = encoderOf(codec);
    QString written = codec;
    const SampleDepth depth = depthOf(*audio);
    if (container && container->pcmOrder && isLinearPcm(codec) && depth.bits > 0) {
        encoder = pcmEncoder(depth, container->pcmOrder);
        written = encoder.value_or(QString()); // a PCM encoder writes the codec of its name
    }
    if (!encoder || (container && !container->codecs.contains(written)))
        return std::nullopt;
    return encoder;
}

QString audioCodecText(const TavroMediaInfo& mediaInfo)
{
    const auto audio = mediaInfo.firstStream(TavroStreamType::audio);
    if (!audio)
        return {};
    // "FLAC (Free Lossless Audio Codec)" is FLAC.
    const QString name = audio->codecLongName.section(QStringLiteral(" ("), 0, 0).trimmed();
    return name.isEmpty() ? audio->codecName : name;
}

QStringList audioCodecArguments(const TavroMediaInfo& mediaInfo, const QUrl& output)
{
    const auto encoder = keptAudioEncoder(mediaInfo, output);
    if (!encoder || isLinearPcm(*encoder))
        return {};
    return {QStringLiteral("-c:a"), *encoder};
}

QStringList sampleFormatArguments(const TavroMediaInfo& mediaInfo, const QUrl& output)
{
    const auto audio = mediaInfo.firstStream(TavroStreamType::audio);
    if (!audio)
        return {};
    const SampleDepth depth = depthOf(*audio);
    const QString extension = extensionOf(output);
    QString encoder = keptAudioEncoder(mediaInfo, output).value_or(QString());
    if (encoder.isEmpty()) {
        // Another codec: the container's default encoder, of which FLAC and
        // PCM can still keep a lossless source's depth.
        if (!audio->isLossless() || depth.bits <= 0)
            return {};
        if (extension == QLatin1String("flac"))
            encoder = QStringLiteral("flac");
        else if (extension == QLatin1String("wav"))
            encoder = pcmEncoder(depth, 'l').value_or(QString());
        else if (extension == QLatin1String("aiff") || extension == QLatin1String("aif"))
            encoder = pcmEncoder(depth, 'b').value_or(QString());
    }
    if (isLinearPcm(encoder))
        return {QStringLiteral("-c:a"), encoder};
    if (encoder == QLatin1String("flac")) {
        // The encoder takes s16 and s32 and writes at most 24 bits.
        if (depth.bits <= 0 || depth.floating || depth.bits > 24)
            return {};
        if (depth.bits <= 16)
            return {QStringLiteral("-sample_fmt"), QStringLiteral("s16")};
        return {QStringLiteral("-sample_fmt"), QStringLiteral("s32"), QStringLiteral("-bits_per_raw_sample"),
                QStringLiteral("24")};
    }
    // These take the formats their decoders give: ALAC s16p or s32p (24 bits),
    // WavPack and TTA from u8 to s32.
    static const QStringList formatsAsDecoded{QStringLiteral("alac"), QStringLiteral("wavpack"),
                                              QStringLiteral("tta")};
    if (formatsAsDecoded.contains(encoder) && !audio->sampleFormat.isEmpty())
        return {QStringLiteral("-sample_fmt"), audio->sampleFormat.toLower()};
    return {};
}

QStringList audioEncoderArguments(const TavroMediaInfo& mediaInfo, const QUrl& output)
{
    return audioCodecArguments(mediaInfo, output) + audioBitRateArguments(mediaInfo) +
           sampleFormatArguments(mediaInfo, output);
}

QStringList containerArguments(const QUrl& output)
{
    // "auto" leaves room for the RF64 header and writes it only when needed.
    if (extensionOf(output) == QLatin1String("wav"))
        return {QStringLiteral("-rf64"), QStringLiteral("auto")};
    return {};
}

std::optional<QString> replacementRefusal(const TavroMediaInfo& mediaInfo, const QString& name,
                                          const QUrl& output)
{
    const auto audio = mediaInfo.firstStream(TavroStreamType::audio);
    // A codec that probing did not name cannot be told apart from another.
    if (audio && !audio->codecName.isEmpty() && !keptAudioEncoder(mediaInfo, output))
        return QStringLiteral("%1 holds %2 audio, which a .%3 file cannot keep; it was left as it is")
            .arg(name, audioCodecText(mediaInfo), TavroPaths::pathExtension(output.path()));
    const qsizetype audioStreams = mediaInfo.streamCount(TavroStreamType::audio);
    if (audioStreams > 1)
        return QStringLiteral(
                   "%1 holds %2 audio streams; only the first would be adjusted, so it was left as it is")
            .arg(name, QString::number(audioStreams));
    return std::nullopt;
}

QStringList exportChanges(const TavroMediaInfo& mediaInfo, const QUrl& output)
{
    QStringList changes;
    const auto audio = mediaInfo.firstStream(TavroStreamType::audio);
    if (!audio)
        return changes;
    const QString extension = TavroPaths::pathExtension(output.path());
    if (!audio->codecName.isEmpty() && !keptAudioEncoder(mediaInfo, output)) {
        const Container* container = containerFor(extension.toLower());
        changes << QStringLiteral("its %1 audio becomes %2, as a .%3 file cannot keep it")
                       .arg(audioCodecText(mediaInfo),
                            container ? container->defaultCodec
                                      : QStringLiteral("the .%1 file's default codec").arg(extension),
                            extension);
    }
    bool first = true;
    for (const TavroStreamInfo& stream : mediaInfo.streams) {
        if (stream.type != TavroStreamType::audio)
            continue;
        if (std::exchange(first, false))
            continue;
        QStringList about;
        if (!stream.title.isEmpty())
            about << QStringLiteral("\"%1\"").arg(stream.title);
        if (!stream.language.isEmpty())
            about << stream.language;
        const QString told =
            about.isEmpty() ? QString() : QStringLiteral(" (") + about.join(QStringLiteral(", ")) + u')';
        changes
            << QStringLiteral("its audio stream %1%2 is left out").arg(QString::number(stream.index), told);
    }
    return changes;
}

} // namespace FFMpegService
