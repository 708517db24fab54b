#pragma once

#include "TavroDefaults.h"
#include "TavroError.h"
#include "TavroJsonCoding.h"
#include "TavroTypeName.h"

#include <QString>

#include <exception>
#include <optional>

// JSON values kept in the user defaults under a caller's key, optionally sealed
// by TavroEncryption. Reports by result and never throws: a failure prints one
// line to standard output naming the operation and the value's type, and gives
// the error's description in `failure` when the caller asks for it (to show it).
// The caller loads with the `encrypted` flag it saved with; the flag is not stored.
namespace TavroPersistence {

namespace detail {
// Compact JSON bytes; throws when the value has no JSON form (a non-finite number).
QByteArray encodeJson(const TavroJson::Json& json);
QByteArray seal(const QByteArray& bytes);
QByteArray open(const QByteArray& bytes);
// Prints the failure line and gives the error's description.
QString reportFailure(const char* operation, const QString& typeName, const std::exception& error);
} // namespace detail

// The value stored under `key`; nothing when there is none (silently) or when it
// cannot be opened or decoded (with a printed line). The entry stays as it is.
template <typename T>
std::optional<T> load(const QString& key, bool encrypted, TavroDefaults& defaults = TavroDefaults::standard(),
                      QString* failure = nullptr)
{
    const std::optional<QByteArray> stored = defaults.data(key);
    if (!stored)
        return std::nullopt;
    try {
        const QByteArray json = encrypted ? detail::open(*stored) : *stored;
        return TavroJsonCoding<T>::decode(TavroJson::parse(json));
    } catch (const std::exception& e) {
        const QString reason = detail::reportFailure("load", TavroTypeName<T>::name(), e);
        if (failure)
            *failure = reason;
        return std::nullopt;
    }
}

// The loaded value, or `defaultValue` when load() gives nothing.
template <typename T>
T load(const QString& key, const T& defaultValue, bool encrypted,
       TavroDefaults& defaults = TavroDefaults::standard())
{
    return load<T>(key, encrypted, defaults).value_or(defaultValue);
}

// Stores the value's JSON (sealed when `encrypted`) under `key`. True once the
// settings file holds it; on any failure prints a line, keeps the former entry
// and gives false.
template <typename T>
bool save(const T& value, const QString& key, bool encrypted,
          TavroDefaults& defaults = TavroDefaults::standard(), QString* failure = nullptr)
{
    const auto fail = [&](const std::exception& e) {
        const QString reason = detail::reportFailure("save", TavroTypeName<T>::name(), e);
        if (failure)
            *failure = reason;
        return false;
    };
    QByteArray bytes;
    try {
        bytes = detail::encodeJson(TavroJsonCoding<T>::encode(value));
        if (encrypted)
            bytes = detail::seal(bytes);
    } catch (const std::exception& e) {
        return fail(e);
    }
    if (!defaults.setData(bytes, key))
        return fail(PlatformError(
            QStringLiteral("The settings file %1 could not be written.").arg(defaults.fileName())));
    return true;
}

void remove(const QString& key, TavroDefaults& defaults = TavroDefaults::standard());

} // namespace TavroPersistence
