/*
 * Converts TavroTaskState to and from its text and a JSON string. Parsing tries each state's text
 * in turn. JSON decoding reads a string first and throws DecodingError when no state matches it.
 */
#include "TavroTaskState.h"

QString toRaw(TavroTaskState state)
{
    switch (state) {
    case TavroTaskState::ready:
        return QStringLiteral("ready");
    case TavroTaskState::waiting:
        return QStringLiteral("waiting");
    case TavroTaskState::processing:
        return QStringLiteral("processing");
    case TavroTaskState::complete:
        return QStringLiteral("complete");
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

std::optional<TavroTaskState> taskStateFromRaw(const QString& text)
{
    // The comparison is exact and case-sensitive, so "Ready" or " ready" gives nullopt.
    for (auto state : {TavroTaskState::ready, TavroTaskState::waiting, TavroTaskState::processing,
                       TavroTaskState::complete})
        if (toRaw(state) == text)
            return state;
    return std::nullopt;
}

TavroJson::Json toJson(TavroTaskState state)
{
    return toRaw(state);
}

TavroTaskState taskStateFromJson(const TavroJson::Json& json)
{
    const QString text = TavroJson::get<QString>(json);
    if (const auto state = taskStateFromRaw(text))
        return *state;
    // The message ends with the rejected text, so the bad value shows in the error.
    throw TavroJson::DecodingError(
        TavroJson::DecodingError::Kind::dataCorrupted, {},
        QStringLiteral("Cannot initialize TavroTaskState from invalid String value ") + text);
}
