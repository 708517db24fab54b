#pragma once

#include "TavroJson.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The kind of a probed stream. "image" is an attached picture such as cover art.
enum class TavroStreamType { audio, video, data, image, unknown };

namespace TavroStreamTypes {

// Every case in declaration order.
inline constexpr std::array<TavroStreamType, 5> allCases{TavroStreamType::audio, TavroStreamType::video,
                                                         TavroStreamType::data, TavroStreamType::image,
                                                         TavroStreamType::unknown};

QString rawValue(TavroStreamType type);
// Only the five raw texts, exactly; anything else gives nothing (not `unknown`).
std::optional<TavroStreamType> fromRawValue(QStringView text);

} // namespace TavroStreamTypes

// Hashes the raw text, as equality goes by it.
size_t qHash(TavroStreamType type, size_t seed = 0) noexcept;

// Coded in JSON as its raw text; another text fails to decode.
namespace TavroJson {
template <> TavroStreamType get<TavroStreamType>(const Json& value);
} // namespace TavroJson

namespace nlohmann {
template <> struct adl_serializer<TavroStreamType> {
    template <typename J> static void to_json(J& j, TavroStreamType type)
    {
        j = TavroStreamTypes::rawValue(type);
    }
};
} // namespace nlohmann
