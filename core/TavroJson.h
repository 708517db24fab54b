#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <limits>
#include <optional>
#include <stdexcept>
#include <type_traits>

// The JSON form of stored values: keys in field order (ordered_json), UUIDs as
// upper-case text, URLs as absolute text, bytes as Base64, dates as seconds since
// 2001-01-01T00:00:00Z and floats as the shortest text that reads back the same.
// Decoding is strict: a missing key or a value of the wrong type fails.
namespace TavroJson {

using Json = nlohmann::ordered_json;

// A value that does not fit the expected form.
class DecodingError : public std::runtime_error {
public:
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

    DecodingError(Kind kind, QStringList codingPath, QString description);

    Kind kind() const { return m_kind; }
    QStringList codingPath() const { return m_codingPath; }
    QString description() const { return m_description; }
    // The platform's general wording for a value that cannot be read.
    QString localizedDescription() const;

    // The same error one level further down the coding path.
    DecodingError nested(const QString& key) const;

private:
    Kind m_kind;
    QStringList m_codingPath;
    QString m_description;
};

// Seconds between the Unix epoch and 2001-01-01T00:00:00Z.
inline constexpr qint64 referenceDateOffset = 978307200;

Json fromDate(const QDateTime& date);
QDateTime toDate(double secondsSinceReference);

// A float as the double whose shortest text equals the float's shortest text.
Json fromFloat(float value);

// Parses JSON text; throws DecodingError (dataCorrupted) when it is not JSON.
Json parse(const QByteArray& bytes);
// Compact UTF-8 text.
QByteArray dump(const Json& value);

[[noreturn]] void throwTypeMismatch(const char* expected, const Json& value);

// Strict conversion of one JSON value.
template <typename T> T get(const Json& value);

// The member of an object; throws keyNotFound (or typeMismatch when not an object).
const Json& member(const Json& object, const char* key);

// A required field, with the key added to the coding path of any error.
template <typename T> T field(const Json& object, const char* key)
{
    const Json& value = member(object, key);
    try {
        return get<T>(value);
    } catch (const DecodingError& e) {
        throw e.nested(QString::fromUtf8(key));
    }
}

// An optional field: absent or null gives nothing, a wrong type still fails.
template <typename T> std::optional<T> optionalField(const Json& object, const char* key)
{
    if (!object.is_object())
        throwTypeMismatch("object", object);
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    try {
        return get<T>(*it);
    } catch (const DecodingError& e) {
        throw e.nested(QString::fromUtf8(key));
    }
}

// --- conversions -----------------------------------------------------------

template <> bool get<bool>(const Json& value);
template <> double get<double>(const Json& value);
template <> float get<float>(const Json& value);
template <> QString get<QString>(const Json& value);
template <> QUuid get<QUuid>(const Json& value);
template <> QUrl get<QUrl>(const Json& value);
template <> QByteArray get<QByteArray>(const Json& value);
template <> QDateTime get<QDateTime>(const Json& value);

// Integers: JSON integers, or a floating value that is a whole number in range.
std::optional<long double> wholeNumber(const Json& value);

template <typename T>
requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)T getInteger(const Json& value)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto v = value.get<std::uint64_t>();
            if (v <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return static_cast<T>(v);
        } else {
            const auto v = value.get<std::int64_t>();
            if (v >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
                (v < 0 ||
                 static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
                return static_cast<T>(v);
        }
        throw DecodingError(
            DecodingError::Kind::dataCorrupted, {},
            QStringLiteral("Number %1 does not fit.").arg(QString::fromStdString(value.dump())));
    }
    if (const auto whole = wholeNumber(value)) {
        if (*whole >= static_cast<long double>(std::numeric_limits<T>::min()) &&
            *whole <= static_cast<long double>(std::numeric_limits<T>::max()))
            return static_cast<T>(*whole);
    }
    if (value.is_number())
        throw DecodingError(
            DecodingError::Kind::dataCorrupted, {},
            QStringLiteral("Number %1 does not fit.").arg(QString::fromStdString(value.dump())));
    throwTypeMismatch("integer", value);
}

template <> inline qint64 get<qint64>(const Json& value)
{
    return getInteger<qint64>(value);
}
template <> inline int get<int>(const Json& value)
{
    return getInteger<int>(value);
}
template <> inline quint32 get<quint32>(const Json& value)
{
    return getInteger<quint32>(value);
}
template <> inline quint64 get<quint64>(const Json& value)
{
    return getInteger<quint64>(value);
}

// Maps with text keys are JSON objects; see getMap.
template <typename T> inline constexpr bool isTextKeyedMap = false;
template <typename V> inline constexpr bool isTextKeyedMap<QMap<QString, V>> = true;

template <typename V> QMap<QString, V> getMap(const Json& value);

// Records provide `static T fromJson(const Json&)`; a QMap<QString, V> is read by
// getMap; enumerations with a table of raw texts (TavroEnumTable.h) read their raw text.
template <typename T> T get(const Json& value)
{
    if constexpr (isTextKeyedMap<T>)
        return getMap<typename T::mapped_type>(value);
    else if constexpr (std::is_enum_v<T>)
        return tavroEnumTable(T{}).fromJson(value);
    else
        return T::fromJson(value);
}

} // namespace TavroJson

// Writing Qt values straight into a Json: `json["title"] = title;`.
namespace nlohmann {

template <> struct adl_serializer<QString> {
    template <typename J> static void to_json(J& j, const QString& s) { j = s.toStdString(); }
    template <typename J> static void from_json(const J& j, QString& s) { s = TavroJson::get<QString>(j); }
};

template <> struct adl_serializer<QUuid> {
    template <typename J> static void to_json(J& j, const QUuid& u)
    {
        j = u.toString(QUuid::WithoutBraces).toUpper().toStdString();
    }
    template <typename J> static void from_json(const J& j, QUuid& u) { u = TavroJson::get<QUuid>(j); }
};

template <> struct adl_serializer<QUrl> {
    template <typename J> static void to_json(J& j, const QUrl& u)
    {
        j = u.toString(QUrl::FullyEncoded).toStdString();
    }
    template <typename J> static void from_json(const J& j, QUrl& u) { u = TavroJson::get<QUrl>(j); }
};

template <> struct adl_serializer<QByteArray> {
    template <typename J> static void to_json(J& j, const QByteArray& b) { j = b.toBase64().toStdString(); }
    template <typename J> static void from_json(const J& j, QByteArray& b)
    {
        b = TavroJson::get<QByteArray>(j);
    }
};

} // namespace nlohmann

namespace TavroJson {

// A map with text keys as a JSON object: its keys in the map's (sorted) order,
// each value written as Json writes it.
template <typename V> Json fromMap(const QMap<QString, V>& map)
{
    Json object = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object[it.key().toStdString()] = it.value();
    return object;
}

// A JSON object as a map, each value read strictly with get<V>; the key of a
// value that fails is added to the coding path.
template <typename V> QMap<QString, V> getMap(const Json& value)
{
    if (!value.is_object())
        throwTypeMismatch("object", value);
    QMap<QString, V> map;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        try {
            map.insert(key, get<V>(it.value()));
        } catch (const DecodingError& e) {
            throw e.nested(key);
        }
    }
    return map;
}

} // namespace TavroJson
