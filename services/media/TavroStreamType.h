#pragma once

#include "TavroEnumTable.h"

#include <QString>
#include <QStringView>

#include <optional>

// The kind of a probed stream. "image" is an attached picture such as cover art.
// Coded in JSON as its raw text; another text fails to decode.
enum class TavroStreamType { audio, video, data, image, unknown };

inline constexpr auto tavroStreamTypeTable =
    makeEnumTable<TavroStreamType>("TavroStreamType", {
                                                          {TavroStreamType::audio, u"audio"},
                                                          {TavroStreamType::video, u"video"},
                                                          {TavroStreamType::data, u"data"},
                                                          {TavroStreamType::image, u"image"},
                                                          {TavroStreamType::unknown, u"unknown"},
                                                      });
constexpr const auto& tavroEnumTable(TavroStreamType)
{
    return tavroStreamTypeTable;
}

namespace TavroStreamTypes {

// Every case in declaration order.
inline constexpr auto allCases = tavroStreamTypeTable.allCases();

inline QString rawValue(TavroStreamType type)
{
    return tavroStreamTypeTable.rawValue(type);
}
// Only the five raw texts, exactly; anything else gives nothing (not `unknown`).
inline std::optional<TavroStreamType> fromRawValue(QStringView text)
{
    return tavroStreamTypeTable.fromRawValue(text);
}

} // namespace TavroStreamTypes

// Hashes the raw text, as equality goes by it.
inline size_t qHash(TavroStreamType type, size_t seed = 0) noexcept
{
    return tavroStreamTypeTable.hash(type, seed);
}
