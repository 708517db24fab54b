/*
 * Converts between Qt values and the strict JSON forms declared in the header, and builds the
 * DecodingError every failed read throws. Each get<T> first checks the JSON type, since a null
 * becomes valueNotFound through throwTypeMismatch and any other type becomes typeMismatch. It then
 * validates the content, where a bad value is dataCorrupted. The errors start with an empty coding
 * path, and callers such as field() extend it with nested() as the error travels outward.
 */
#include "TavroJson.h"

#include "TavroNumbers.h"

#include <cmath>

namespace TavroJson {

// what() carries the same text as description(), so code that catches plain std::exception still
// sees the message.
DecodingError::DecodingError(Kind kind, QStringList codingPath, QString description)
    : std::runtime_error(description.toStdString()), m_kind(kind), m_codingPath(std::move(codingPath)),
      m_description(std::move(description))
{
}

QString DecodingError::localizedDescription() const
{
    // The switch has no default, so any kind not handled above falls to the "correct format"
    // wording.
    switch (m_kind) {
    case Kind::keyNotFound:
    case Kind::valueNotFound:
        return QStringLiteral("The data couldn\u2019t be read because it is missing.");
    case Kind::typeMismatch:
    case Kind::dataCorrupted:
        break;
    }
    return QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format.");
}

DecodingError DecodingError::nested(const QString& key) const
{
    QStringList path = m_codingPath;
    // Prepending means the outermost key ends up first once each enclosing level has rethrown, as
    // in ["items", "Index 0", "url"].
    path.prepend(key);
    return DecodingError(m_kind, path, m_description);
}

Json fromDate(const QDateTime& date)
{
    // For example, a date at 978307200500 ms since the Unix epoch gives 0.5 seconds.
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0 - static_cast<double>(referenceDateOffset);
}

QDateTime toDate(double secondsSinceReference)
{
    // Rounding to whole milliseconds undoes the small error of the double arithmetic, so 0.5 maps
    // back to exactly 978307200500 ms.
    const double ms = std::round((secondsSinceReference + static_cast<double>(referenceDateOffset)) * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
}

Json fromFloat(float value)
{
    if (!std::isfinite(value))
        return static_cast<double>(value); // written as null by the JSON writer
    // Going through the shortest text makes 0.1f store as the double 0.1 rather than the float's
    // full binary expansion.
    return *TavroNumbers::parseCDouble(TavroNumbers::shortestFloat(value));
}

Json parse(const QByteArray& bytes)
{
    try {
        return Json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const nlohmann::json::exception&) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            QStringLiteral("The given data was not valid JSON."));
    }
}

QByteArray dump(const Json& value)
{
    // The arguments give compact output with non-ASCII characters kept, and invalid UTF-8 is
    // replaced with U+FFFD instead of throwing.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void throwTypeMismatch(const char* expected, const Json& value)
{
    const bool isNull = value.is_null();
    // A null reads as missing, so its localizedDescription says "missing" rather than "wrong
    // format".
    throw DecodingError(isNull ? DecodingError::Kind::valueNotFound : DecodingError::Kind::typeMismatch, {},
                        QStringLiteral("Expected %1 but found %2 instead.")
                            .arg(QString::fromUtf8(expected), QString::fromUtf8(value.type_name())));
}

const Json& member(const Json& object, const char* key)
{
    if (!object.is_object())
        throwTypeMismatch("object", object);
    const auto it = object.find(key);
    if (it == object.end())
        throw DecodingError(
            DecodingError::Kind::keyNotFound, {QString::fromUtf8(key)},
            QStringLiteral("No value associated with key \"%1\".").arg(QString::fromUtf8(key)));
    return *it;
}

std::optional<long double> wholeNumber(const Json& value)
{
    // Only floating values reach here, because getInteger handles JSON integers first; 3.0 gives
    // 3, while 3.5 or infinity gives nothing.
    if (!value.is_number_float())
        return std::nullopt;
    const double d = value.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d)
        return std::nullopt;
    return static_cast<long double>(d);
}

template <> bool get<bool>(const Json& value)
{
    if (!value.is_boolean())
        throwTypeMismatch("boolean", value);
    return value.get<bool>();
}

template <> double get<double>(const Json& value)
{
    if (!value.is_number())
        throwTypeMismatch("number", value);
    return value.get<double>();
}

template <> float get<float>(const Json& value)
{
    if (!value.is_number())
        throwTypeMismatch("number", value);
    const double d = value.get<double>();
    // A finite value beyond the float range, such as 1e39, is rejected rather than silently
    // becoming infinity.
    if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        throw DecodingError(
            DecodingError::Kind::dataCorrupted, {},
            QStringLiteral("Number %1 does not fit in Float.").arg(QString::fromStdString(value.dump())));
    return static_cast<float>(d);
}

template <> QString get<QString>(const Json& value)
{
    if (!value.is_string())
        throwTypeMismatch("string", value);
    return QString::fromStdString(value.get_ref<const std::string&>());
}

template <> QUuid get<QUuid>(const Json& value)
{
    const QString text = get<QString>(value);
    const QUuid uuid = QUuid::fromString(text);
    // The length check admits only the bare 36-character form, rejecting the braced text that
    // QUuid::fromString also accepts.
    if (uuid.isNull() || text.size() != 36)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    return uuid;
}

template <> QUrl get<QUrl>(const Json& value)
{
    const QString text = get<QString>(value);
    const QUrl url(text, QUrl::StrictMode);
    // The empty-text check is needed because an empty QUrl still counts as valid.
    if (text.isEmpty() || !url.isValid())
        throw DecodingError(DecodingError::Kind::dataCorrupted, {}, QStringLiteral("Invalid URL string."));
    return url;
}

template <> QByteArray get<QByteArray>(const Json& value)
{
    const QString text = get<QString>(value);
    // With AbortOnBase64DecodingErrors, any character outside the Base64 alphabet makes the result
    // empty, which the check below turns into an error.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            QStringLiteral("Encountered Data is not valid Base64."));
    return *decoded;
}

template <> QDateTime get<QDateTime>(const Json& value)
{
    // This reads a number of seconds since the 2001 reference date, the same form fromDate writes.
    return toDate(get<double>(value));
}

} // namespace TavroJson
