#pragma once

#include "TavroJson.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <type_traits>

// One case of an enumeration with its raw text.
template <typename E> struct TavroEnumCase {
    E value;
    QStringView raw;
};

// The raw texts of an enumeration, in declaration order: the text it is stored,
// shown and passed on as. Conversion both ways is exact and case-sensitive; the
// hash is the raw text's, as equality of raw texts is equality of cases; the
// JSON form is the raw text, and any other text fails to decode.
//
// An enumeration takes part by declaring its table and a lookup function found
// next to it, which makes TavroJson::get and `json[key] = value` work for it:
//
//   inline constexpr auto gainTypeTable = makeEnumTable<GainType>("GainType", {...});
//   constexpr const auto& tavroEnumTable(GainType) { return gainTypeTable; }
template <typename E, std::size_t N> class TavroEnumTable {
public:
    constexpr TavroEnumTable(const char* typeName, const TavroEnumCase<E> (&cases)[N]) : m_typeName(typeName)
    {
        for (std::size_t i = 0; i < N; ++i)
            m_cases[i] = cases[i];
    }

    // The type's name as decoding errors give it.
    constexpr const char* typeName() const { return m_typeName; }

    constexpr std::array<E, N> allCases() const
    {
        std::array<E, N> values{};
        for (std::size_t i = 0; i < N; ++i)
            values[i] = m_cases[i].value;
        return values;
    }

    constexpr QStringView rawView(E value) const
    {
        for (const TavroEnumCase<E>& entry : m_cases)
            if (entry.value == value)
                return entry.raw;
        return {};
    }
    QString rawValue(E value) const { return rawView(value).toString(); }

    std::optional<E> fromRawValue(QStringView text) const
    {
        for (const TavroEnumCase<E>& entry : m_cases)
            if (entry.raw == text)
                return entry.value;
        return std::nullopt;
    }

    size_t hash(E value, size_t seed = 0) const noexcept { return qHash(rawView(value), seed); }

    TavroJson::Json toJson(E value) const { return TavroJson::Json(rawValue(value)); }
    // Throws TavroJson::DecodingError for a value that is not one of the raw texts.
    E fromJson(const TavroJson::Json& json) const
    {
        const QString text = TavroJson::get<QString>(json);
        if (const auto value = fromRawValue(text))
            return *value;
        throw TavroJson::DecodingError(TavroJson::DecodingError::Kind::dataCorrupted, {},
                                       QStringLiteral("Cannot initialize ") + QString::fromUtf8(m_typeName) +
                                           QStringLiteral(" from invalid String value ") + text);
    }

private:
    const char* m_typeName;
    std::array<TavroEnumCase<E>, N> m_cases{};
};

// The table of `E`, with N taken from the list: makeEnumTable<E>("E", {{E::a, u"a"}, ...}).
template <typename E, std::size_t N>
constexpr TavroEnumTable<E, N> makeEnumTable(const char* typeName, const TavroEnumCase<E> (&cases)[N])
{
    return TavroEnumTable<E, N>(typeName, cases);
}

// An enumeration with a table of raw texts.
template <typename E>
concept TavroRawEnum = std::is_enum_v<E> && requires(E value)
{
    {
        tavroEnumTable(value).rawView(value)
        } -> std::same_as<QStringView>;
};

namespace nlohmann {
template <typename E> struct adl_serializer<E, std::enable_if_t<TavroRawEnum<E>>> {
    template <typename J> static void to_json(J& j, E value) { j = tavroEnumTable(value).rawValue(value); }
};
} // namespace nlohmann
