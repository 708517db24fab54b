/*
 * Declares the four list-entry states and routes text, parsing, JSON and hashing through one
 * constexpr table. Each state's text is therefore written once, in that table.
 */
#pragma once

#include "TavroEnumTable.h"

#include <QString>

#include <optional>

// The processing state of a list entry.
enum class TavroTaskState { ready, waiting, processing, complete };

// The table needs every enumerator paired with its text; "TavroTaskState" is the name string
// passed to the table along with the pairs.
inline constexpr auto tavroTaskStateTable =
    makeEnumTable<TavroTaskState>("TavroTaskState", {
                                                        {TavroTaskState::ready, u"ready"},
                                                        {TavroTaskState::waiting, u"waiting"},
                                                        {TavroTaskState::processing, u"processing"},
                                                        {TavroTaskState::complete, u"complete"},
                                                    });
// Chosen by the enum type alone: the unnamed argument is never read and only selects this table.
constexpr const auto& tavroEnumTable(TavroTaskState)
{
    return tavroTaskStateTable;
}

inline QString rawValue(TavroTaskState state)
{
    return tavroTaskStateTable.rawValue(state);
}
// Exact match of "ready", "waiting", "processing" or "complete".
inline std::optional<TavroTaskState> taskStateFromRawValue(const QString& text)
{
    return tavroTaskStateTable.fromRawValue(text);
}

inline TavroJson::Json toJson(TavroTaskState state)
{
    return tavroTaskStateTable.toJson(state);
}
// Throws TavroJson::DecodingError for any other text.
inline TavroTaskState taskStateFromJson(const TavroJson::Json& json)
{
    return tavroTaskStateTable.fromJson(json);
}

// Makes TavroTaskState usable as a QHash or QSet key; the seed parameter follows Qt's qHash
// signature.
inline size_t qHash(TavroTaskState state, size_t seed = 0) noexcept
{
    return tavroTaskStateTable.hash(state, seed);
}
