#pragma once

#include "TavroJson.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

// The processing state of a list entry.
enum class TavroTaskState { ready, waiting, processing, complete };

QString toRaw(TavroTaskState state);
// Exact match of "ready", "waiting", "processing" or "complete".
std::optional<TavroTaskState> taskStateFromRaw(const QString& text);

TavroJson::Json toJson(TavroTaskState state);
// Throws TavroJson::DecodingError for any other text.
TavroTaskState taskStateFromJson(const TavroJson::Json& json);

namespace TavroJson {
// So records can read a state with field<TavroTaskState>().
template <> inline TavroTaskState get<TavroTaskState>(const Json& value)
{
    return taskStateFromJson(value);
}
} // namespace TavroJson

inline size_t qHash(TavroTaskState state, size_t seed = 0)
{
    return qHash(toRaw(state), seed);
}
