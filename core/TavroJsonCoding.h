#pragma once

#include "TavroJson.h"

#include <QList>

#include <concepts>

// How a value type reads and writes its JSON form, for the generic code that
// stores any value (persistence, lists): records through their own
// `toJson()`/`fromJson()`, a few plain types directly, and lists element by element.
template <typename T> struct TavroJsonCoding {
    static TavroJson::Json encode(const T& value) { return value.toJson(); }
    static T decode(const TavroJson::Json& json) { return T::fromJson(json); }
};

template <typename T>
requires std::same_as<T, QString> || std::same_as<T, bool> || std::same_as<T, double> ||
    std::same_as<T, qint64> || std::same_as<T, QUuid> || std::same_as<T, QUrl> || std::same_as<T, QByteArray>
struct TavroJsonCoding<T> {
    static TavroJson::Json encode(const T& value) { return TavroJson::Json(value); }
    static T decode(const TavroJson::Json& json) { return TavroJson::get<T>(json); }
};

template <> struct TavroJsonCoding<float> {
    static TavroJson::Json encode(float value) { return TavroJson::fromFloat(value); }
    static float decode(const TavroJson::Json& json) { return TavroJson::get<float>(json); }
};

template <typename T> struct TavroJsonCoding<QList<T>> {
    static TavroJson::Json encode(const QList<T>& values)
    {
        TavroJson::Json array = TavroJson::Json::array();
        for (const T& value : values)
            array.push_back(TavroJsonCoding<T>::encode(value));
        return array;
    }
    static QList<T> decode(const TavroJson::Json& json)
    {
        if (!json.is_array())
            TavroJson::throwTypeMismatch("array", json);
        QList<T> values;
        values.reserve(static_cast<qsizetype>(json.size()));
        for (std::size_t i = 0; i < json.size(); ++i) {
            try {
                values.append(TavroJsonCoding<T>::decode(json[i]));
            } catch (const TavroJson::DecodingError& e) {
                throw e.nested(QStringLiteral("Index %1").arg(i));
            }
        }
        return values;
    }
};

// A required field read through TavroJsonCoding, with the key added to the coding
// path of any error.
template <typename T> T tavroDecodeField(const TavroJson::Json& object, const char* key)
{
    const TavroJson::Json& value = TavroJson::member(object, key);
    try {
        return TavroJsonCoding<T>::decode(value);
    } catch (const TavroJson::DecodingError& e) {
        throw e.nested(QString::fromUtf8(key));
    }
}
