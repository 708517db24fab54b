/*
 * Keeps one static table of properties for each codec: display name, the sample rates, channel
 * layouts, bitrate modes and bitrates it offers, whether it is lossless, its bit depth and a
 * factor. The accessors look the codec up through `properties` and return the field as stored, so
 * list order is the order callers receive. Endianness, float and Opus checks compare the codec
 * directly instead of using the table. The ffmpeg encoder name comes from the enum table's raw
 * text, except for the two Apple codecs.
 */
#include "TavroCodecID.h"

namespace TavroCodecIDs {
namespace {

using L = TavroChannelLayout;
using M = TavroBitrateMode;

// An empty `bitrateModes` or `bitrates` list means the codec offers none; `bitDepth` is 0 for
// every codec other than the four PCM ones.
struct CodecProperties {
    const char* displayName;
    QList<qint64> sampleRates;
    QList<TavroChannelLayout> channelLayouts;
    QList<TavroBitrateMode> bitrateModes;
    QList<qint64> bitrates;
    bool isLossless;
    int bitDepth;
    int factor;
};

const CodecProperties& properties(TavroCodecID codec)
{
    // Function statics: initialised on first use, whatever static initialiser asks first.
    static const QList<qint64> mpegRates{0, 44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};
    // Same values as `losslessRates` except that 22050/24000 and 11025/12000 appear in the other
    // order; since the lists are returned as stored, the two orders reach callers unchanged.
    static const QList<qint64> pcmRates{0,     44100, 48000, 96000, 88200, 32000,
                                        24000, 22050, 16000, 12000, 11025, 8000};
    static const QList<qint64> losslessRates{0,     44100, 48000, 96000, 88200, 32000,
                                             22050, 24000, 16000, 11025, 12000, 8000};
    static const QList<TavroChannelLayout> pcmLayouts{L::Auto,       L::mono,         L::stereo,
                                                      L::stereo_lfe, L::surround_5_1, L::surround_7_1};
    // Shared by libmp3lame, mp2 and libopus, which allow no layouts beyond stereo.
    static const QList<TavroChannelLayout> upToStereo{L::Auto, L::mono, L::stereo};
    static const QList<TavroBitrateMode> bothModes{M::CBR, M::VBR};
    // Shared by ac3 and eac3, which also share their sample rates, layouts and CBR-only mode.
    static const QList<qint64> ac3Bitrates{32000,  40000,  48000,  56000,  64000,  80000,  96000,
                                           112000, 128000, 160000, 192000, 224000, 256000, 320000,
                                           384000, 448000, 512000, 576000, 640000};
    static const CodecProperties libmp3lame{
        "MPEG audio layer 3 (lame)",
        mpegRates,
        upToStereo,
        bothModes,
        {320000, 288000, 256000, 224000, 192000, 160000, 128000, 96000, 64000, 32000},
        false,
        0,
        60};
    // The PCM entries differ only in name and depth (16 or 32); each has no bitrate modes or
    // bitrates and is marked lossless.
    static const CodecProperties pcm_s16be{
        "PCM signed 16-bit big-endian", pcmRates, pcmLayouts, {}, {}, true, 16, 90};
    static const CodecProperties pcm_s16le{
        "PCM signed 16-bit little-endian", pcmRates, pcmLayouts, {}, {}, true, 16, 90};
    static const CodecProperties pcm_f32le{
        "PCM 32-bit floating point little-endian", pcmRates, pcmLayouts, {}, {}, true, 32, 90};
    static const CodecProperties pcm_s32le{
        "PCM signed 32-bit little-endian", pcmRates, pcmLayouts, {}, {}, true, 32, 90};
    static const CodecProperties mp2{
        "MPEG audio layer 2",
        {0, 44100, 48000, 32000, 24000, 22050, 16000},
        upToStereo,
        {M::CBR},
        {384000, 352000, 320000, 288000, 256000, 224000, 192000, 160000, 128000, 96000},
        false,
        0,
        40};
    // Unlike alac_at, this list leaves out stereo_lfe.
    static const CodecProperties aac_at{
        "Advanced Audio Coding (Apple)",
        mpegRates,
        {L::Auto, L::mono, L::stereo, L::stereo_3_0, L::surround_5_1, L::surround_7_1},
        bothModes,
        {256000, 224000, 192000, 160000, 128000, 64000},
        false,
        0,
        65};
    // The only entry that offers every one of the seven layouts.
    static const CodecProperties alac_at{
        "Apple Lossless Audio Codec (Apple)",
        losslessRates,
        {L::Auto, L::mono, L::stereo, L::stereo_3_0, L::stereo_lfe, L::surround_5_1, L::surround_7_1},
        {},
        {},
        true,
        0,
        100};
    // Lossless but with a bit depth of 0, unlike the PCM entries.
    static const CodecProperties flac{
        "Free Lossless Audio Codec", losslessRates, pcmLayouts, {}, {}, true, 0, 100};
    static const CodecProperties libopus{
        "Opus (libopus)",
        {0, 48000, 24000, 16000, 12000, 8000},
        upToStereo,
        bothModes,
        {384000, 352000, 320000, 288000, 256000, 224000, 192000, 160000, 128000, 96000, 64000, 32000},
        false,
        0,
        50};
    static const QList<TavroChannelLayout> ac3Layouts{L::Auto, L::mono, L::stereo, L::stereo_lfe,
                                                      L::surround_5_1};
    static const CodecProperties ac3{
        "ATSC A/52A (AC-3)", {0, 44100, 48000, 32000}, ac3Layouts, {M::CBR}, ac3Bitrates, false, 0, 100};
    static const CodecProperties eac3{
        "ATSC A/52 E-AC-3", {0, 44100, 48000, 32000}, ac3Layouts, {M::CBR}, ac3Bitrates, false, 0, 100};
    static const CodecProperties libvorbis{"Vorbis (libvorbis)",
                                           mpegRates,
                                           {L::Auto, L::mono, L::stereo, L::stereo_3_0, L::stereo_lfe},
                                           bothModes,
                                           {320000, 288000, 256000, 224000, 192000, 160000, 128000, 96000},
                                           false,
                                           0,
                                           55};
    // libvorbis breaks out to the return after the switch, so any value outside the enumerators
    // also gets libvorbis's properties.
    switch (codec) {
    case TavroCodecID::libmp3lame:
        return libmp3lame;
    case TavroCodecID::pcm_s16be:
        return pcm_s16be;
    case TavroCodecID::pcm_s16le:
        return pcm_s16le;
    case TavroCodecID::pcm_f32le:
        return pcm_f32le;
    case TavroCodecID::pcm_s32le:
        return pcm_s32le;
    case TavroCodecID::mp2:
        return mp2;
    case TavroCodecID::aac_at:
        return aac_at;
    case TavroCodecID::alac_at:
        return alac_at;
    case TavroCodecID::flac:
        return flac;
    case TavroCodecID::libopus:
        return libopus;
    case TavroCodecID::ac3:
        return ac3;
    case TavroCodecID::eac3:
        return eac3;
    case TavroCodecID::libvorbis:
        break;
    }
    return libvorbis;
}

} // namespace

QString displayName(TavroCodecID codec)
{
    return QString::fromUtf8(properties(codec).displayName);
}

QList<qint64> sampleRates(TavroCodecID codec)
{
    return properties(codec).sampleRates;
}

QList<TavroChannelLayout> channelLayouts(TavroCodecID codec)
{
    return properties(codec).channelLayouts;
}

QList<TavroBitrateMode> bitrateModes(TavroCodecID codec)
{
    return properties(codec).bitrateModes;
}

QList<qint64> bitrates(TavroCodecID codec)
{
    return properties(codec).bitrates;
}

bool isLossless(TavroCodecID codec)
{
    return properties(codec).isLossless;
}

int bitDepth(TavroCodecID codec)
{
    return properties(codec).bitDepth;
}

bool isBigEndian(TavroCodecID codec)
{
    // Only pcm_s16be counts; every other codec, including the little-endian PCM ones, gives false.
    return codec == TavroCodecID::pcm_s16be;
}

bool isFloat(TavroCodecID codec)
{
    // Only pcm_f32le is float; pcm_s32le, which also has 32-bit depth, is not.
    return codec == TavroCodecID::pcm_f32le;
}

bool isOpus(TavroCodecID codec)
{
    return codec == TavroCodecID::libopus;
}

int factor(TavroCodecID codec)
{
    return properties(codec).factor;
}

QString ffmpegEncoderName(TavroCodecID codec)
{
    // The two Apple codecs map to ffmpeg's plain encoder names, so aac_at gives "aac"; every other
    // codec uses its raw text from `tavroCodecIDTable`.
    switch (codec) {
    case TavroCodecID::aac_at:
        return QStringLiteral("aac");
    case TavroCodecID::alac_at:
        return QStringLiteral("alac");
    default:
        return tavroCodecIDTable.rawValue(codec);
    }
}

} // namespace TavroCodecIDs
