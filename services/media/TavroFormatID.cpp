/*
 * Maps each output container to the name shown for it and to the encoders it may hold. The header
 * names the first encoder in each list as the default. In both functions opus_f breaks out to the
 * shared return after the switch. A value outside the nine enumerators therefore also gets the Ogg
 * Opus answers instead of falling off the end of the function.
 */
#include "TavroFormatID.h"

namespace TavroFormatIDs {

QString displayName(TavroFormatID format)
{
    switch (format) {
    case TavroFormatID::aiff:
        return QStringLiteral("Audio IFF");
    case TavroFormatID::mp2:
        return QStringLiteral("MP2 Audio");
    case TavroFormatID::mp3:
        return QStringLiteral("MP3 Audio");
    case TavroFormatID::m4a:
        return QStringLiteral("MP4 Audio");
    case TavroFormatID::flac_f:
        return QStringLiteral("FLAC Audio");
    case TavroFormatID::wav:
        return QStringLiteral("Waveform Audio");
    case TavroFormatID::oga:
        return QStringLiteral("Ogg Audio");
    case TavroFormatID::mka:
        return QStringLiteral("Matroska Audio");
    case TavroFormatID::opus_f:
        break;
    }
    return QStringLiteral("Ogg Opus");
}

QList<TavroCodecID> codecs(TavroFormatID format)
{
    using C = TavroCodecID;
    switch (format) {
    case TavroFormatID::aiff:
        return {C::pcm_s16be};
    case TavroFormatID::mp2:
        return {C::mp2};
    case TavroFormatID::mp3:
        return {C::libmp3lame};
    case TavroFormatID::m4a:
        return {C::aac_at, C::alac_at};
    case TavroFormatID::flac_f:
        return {C::flac};
    case TavroFormatID::wav:
        // WAV lists little-endian 16-bit first, then big-endian 16-bit, 32-bit integer and 32-bit
        // float.
        return {C::pcm_s16le, C::pcm_s16be, C::pcm_s32le, C::pcm_f32le};
    case TavroFormatID::oga:
        return {C::libvorbis, C::libopus, C::flac};
    case TavroFormatID::mka:
        // Matroska allows nine encoders with aac_at first, which makes it the default; pcm_s16le
        // is the only PCM variant listed here.
        return {C::aac_at, C::libmp3lame, C::ac3,     C::eac3,   C::libvorbis,
                C::flac,   C::pcm_s16le,  C::alac_at, C::libopus};
    case TavroFormatID::opus_f:
        break;
    }
    return {C::libopus};
}

} // namespace TavroFormatIDs
