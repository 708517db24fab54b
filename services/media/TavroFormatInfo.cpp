/*
 * Formats a probed container's duration and size for display and converts the record to and from
 * JSON. qHash uses the same fields that the defaulted equality compares. It folds in the tag count
 * and then every key and value in map order, so equal records hash alike.
 */
#include "TavroFormatInfo.h"

#include "TavroNumbers.h"

#include <QHash>

#include <cmath>

QString TavroFormatInfo::formatDuration(double seconds)
{
    // Converting NaN, infinity or a value beyond 64 bits to an integer is undefined.
    if (!std::isfinite(seconds) || std::fabs(seconds * 1000.0) >= 9.2e18)
        seconds = 0;
    // The guard's 9.2e18 bound sits just under the qint64 maximum of about 9.22e18, so the
    // millisecond cast fits. whole truncates toward zero, while millis keeps the fraction.
    // Example: 3725.678 gives 3725 / 3600 = 1 hour, 125 / 60 = 2 minutes, 3725 % 60 = 5 seconds,
    // and 3725678 % 1000 / 10 = 67 hundredths, so "1:02:05.67".
    const auto whole = static_cast<qint64>(seconds);
    const auto millis = static_cast<qint64>(seconds * 1000.0);
    return QString::number(whole / 3600) + QLatin1Char(':') +
           QString::asprintf("%02lld:%02lld.%02lld", static_cast<long long>(whole % 3600 / 60),
                             static_cast<long long>(whole % 60), static_cast<long long>(millis % 1000 / 10));
}

QString TavroFormatInfo::formatSize(qint64 bytes)
{
    constexpr qint64 kb = 1024;
    constexpr qint64 mb = kb * 1024;
    constexpr qint64 gb = mb * 1024;
    const auto value = static_cast<double>(bytes);
    // Negative sizes also take this branch and print as plain bytes.
    if (bytes < kb)
        return QString::number(bytes) + QStringLiteral(" Bytes");
    if (bytes < mb)
        return TavroNumbers::formatFixed(value / kb, 2) + QStringLiteral(" KB");
    if (bytes < gb)
        return TavroNumbers::formatFixed(value / mb, 2) + QStringLiteral(" MB");
    // Example: 1536 bytes is past kb but below mb, so it becomes 1536 / 1024 = 1.5, shown as "1.50
    // KB".
    return TavroNumbers::formatFixed(value / gb, 2) + QStringLiteral(" GB");
}

TavroJson::Json TavroFormatInfo::toJson() const
{
    TavroJson::Json json = TavroJson::Json::object();
    json["formatName"] = formatName;
    json["formatLongName"] = formatLongName;
    json["duration"] = duration;
    json["size"] = size;
    json["tags"] = TavroJson::fromMap(tags);
    return json;
}

TavroFormatInfo TavroFormatInfo::fromJson(const TavroJson::Json& json)
{
    using TavroJson::field;
    TavroFormatInfo format;
    format.formatName = field<QString>(json, "formatName");
    format.formatLongName = field<QString>(json, "formatLongName");
    format.duration = field<double>(json, "duration");
    format.size = field<qint64>(json, "size");
    format.tags = field<QMap<QString, QString>>(json, "tags");
    return format;
}

size_t qHash(const TavroFormatInfo& f, size_t seed) noexcept
{
    seed = qHashMulti(seed, f.formatName, f.formatLongName, f.duration, f.size, f.tags.size());
    for (auto it = f.tags.cbegin(); it != f.tags.cend(); ++it)
        seed = qHashMulti(seed, it.key(), it.value());
    return seed;
}
