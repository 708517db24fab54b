/*
 * Maps each stream kind to its JSON text and back, hashes a kind by that text, and decodes a JSON
 * string into a kind, throwing dataCorrupted for any text other than the five.
 */
#include "TavroStreamType.h"

#include <QHash>

namespace TavroStreamTypes {

QString rawValue(TavroStreamType type)
{
    // The unknown case breaks out to the shared final return, as does a value outside the listed
    // cases.
    switch (type) {
    case TavroStreamType::audio:
        return QStringLiteral("audio");
    case TavroStreamType::video:
        return QStringLiteral("video");
    case TavroStreamType::data:
        return QStringLiteral("data");
    case TavroStreamType::image:
        return QStringLiteral("image");
    case TavroStreamType::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

std::optional<TavroStreamType> fromRawValue(QStringView text)
{
    // A linear search over allCases with an exact, case-sensitive match, so "Audio" gives nullopt.
    for (TavroStreamType type : allCases)
        if (text == rawValue(type))
            return type;
    return std::nullopt;
}

} // namespace TavroStreamTypes

size_t qHash(TavroStreamType type, size_t seed) noexcept
{
    return qHash(TavroStreamTypes::rawValue(type), seed);
}

namespace TavroJson {

template <> TavroStreamType get<TavroStreamType>(const Json& value)
{
    const QString text = get<QString>(value);
    if (const auto type = TavroStreamTypes::fromRawValue(text))
        return *type;
    // The message ends with the text that failed, such as "Audio"; the text "unknown" decodes to
    // the unknown case and does not land here.
    throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                        QStringLiteral("Cannot initialize TavroStreamType from invalid String value ") +
                            text);
}

} // namespace TavroJson
