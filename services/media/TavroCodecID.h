#pragma once

#include "TavroEnumTable.h"
#include "media/TavroBitrateMode.h"
#include "media/TavroChannelLayout.h"

#include <QList>
#include <QString>

// An audio encoder of the output formats; case and raw text are ffmpeg's
// encoder name. The lists say what the encoder allows, the first entry being
// the default.
enum class TavroCodecID {
    libmp3lame,
    pcm_s16be,
    pcm_s16le,
    pcm_f32le,
    pcm_s32le,
    mp2,
    aac_at,
    alac_at,
    flac,
    libopus,
    ac3,
    eac3,
    libvorbis,
};

inline constexpr auto tavroCodecIDTable =
    makeEnumTable<TavroCodecID>("TavroCodecID", {
                                                    {TavroCodecID::libmp3lame, u"libmp3lame"},
                                                    {TavroCodecID::pcm_s16be, u"pcm_s16be"},
                                                    {TavroCodecID::pcm_s16le, u"pcm_s16le"},
                                                    {TavroCodecID::pcm_f32le, u"pcm_f32le"},
                                                    {TavroCodecID::pcm_s32le, u"pcm_s32le"},
                                                    {TavroCodecID::mp2, u"mp2"},
                                                    {TavroCodecID::aac_at, u"aac_at"},
                                                    {TavroCodecID::alac_at, u"alac_at"},
                                                    {TavroCodecID::flac, u"flac"},
                                                    {TavroCodecID::libopus, u"libopus"},
                                                    {TavroCodecID::ac3, u"ac3"},
                                                    {TavroCodecID::eac3, u"eac3"},
                                                    {TavroCodecID::libvorbis, u"libvorbis"},
                                                });
constexpr const auto& tavroEnumTable(TavroCodecID)
{
    return tavroCodecIDTable;
}

namespace TavroCodecIDs {

QString displayName(TavroCodecID codec);
// In Hz; 0 keeps the source's rate.
QList<qint64> sampleRates(TavroCodecID codec);
QList<TavroChannelLayout> channelLayouts(TavroCodecID codec);
// Empty for lossless encoders.
QList<TavroBitrateMode> bitrateModes(TavroCodecID codec);
// In bits per second; empty for lossless encoders.
QList<qint64> bitrates(TavroCodecID codec);
bool isLossless(TavroCodecID codec);
// 16 or 32 for PCM, else 0.
int bitDepth(TavroCodecID codec);
bool isBigEndian(TavroCodecID codec);
bool isFloat(TavroCodecID codec);
bool isOpus(TavroCodecID codec);
// A whole number per encoder that nothing reads.
int factor(TavroCodecID codec);

// The encoder name given to this ffmpeg: the platform encoders aac_at and
// alac_at are not built here and become the native aac and alac; stored forms
// and tables keep the raw texts.
QString ffmpegEncoderName(TavroCodecID codec);

} // namespace TavroCodecIDs

inline size_t qHash(TavroCodecID codec, size_t seed = 0) noexcept
{
    return tavroCodecIDTable.hash(codec, seed);
}
