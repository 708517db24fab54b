#pragma once

#include "TavroEnumTable.h"
#include "media/TavroCodecID.h"

#include <QList>
#include <QString>

// An output container; the raw text is its file extension. `flac_f` and
// `opus_f` are written "flac" and "opus".
enum class TavroFormatID { aiff, mp2, mp3, m4a, flac_f, wav, oga, mka, opus_f };

inline constexpr auto tavroFormatIDTable =
    makeEnumTable<TavroFormatID>("TavroFormatID", {
                                                      {TavroFormatID::aiff, u"aiff"},
                                                      {TavroFormatID::mp2, u"mp2"},
                                                      {TavroFormatID::mp3, u"mp3"},
                                                      {TavroFormatID::m4a, u"m4a"},
                                                      {TavroFormatID::flac_f, u"flac"},
                                                      {TavroFormatID::wav, u"wav"},
                                                      {TavroFormatID::oga, u"oga"},
                                                      {TavroFormatID::mka, u"mka"},
                                                      {TavroFormatID::opus_f, u"opus"},
                                                  });
constexpr const auto& tavroEnumTable(TavroFormatID)
{
    return tavroFormatIDTable;
}

namespace TavroFormatIDs {

QString displayName(TavroFormatID format);
// The encoders the container allows; the first is its default.
QList<TavroCodecID> codecs(TavroFormatID format);

} // namespace TavroFormatIDs

inline size_t qHash(TavroFormatID format, size_t seed = 0) noexcept
{
    return tavroFormatIDTable.hash(format, seed);
}
