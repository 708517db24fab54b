/*
 * Queries, labels and serialises a probe result. Stream lookups scan the list in order, so the
 * first match is the earliest stream of that type. fromJson rebuilds each stream and wraps any
 * decoding failure first with the element's index, then with "streams", so the error names its
 * path. qHash walks the same streams, container and picture that equality compares.
 */
#include "TavroMediaInfo.h"

#include "TavroNumbers.h"

#include <QHash>

#include <algorithm>

std::optional<TavroStreamInfo> TavroMediaInfo::firstStream(TavroStreamType type) const
{
    // Returns a copy of the first match. hasStream, and through it hasAudio, hasVideo and
    // hasImage, depend only on whether one exists.
    for (const TavroStreamInfo& stream : streams)
        if (stream.type == type)
            return stream;
    return std::nullopt;
}

qsizetype TavroMediaInfo::streamCount(TavroStreamType type) const
{
    return std::count_if(streams.cbegin(), streams.cend(),
                         [type](const TavroStreamInfo& stream) { return stream.type == type; });
}

QString TavroMediaInfo::sampleRateText(qint64 hertz)
{
    if (hertz <= 0)
        return QStringLiteral("Auto");
    // Whole kilohertz print without decimals, e.g. 48000 as "48 kHz".
    if (hertz % 1000 == 0)
        return QString::number(hertz / 1000) + QStringLiteral(" kHz");
    // The decimals are the fewest that keep every non-zero digit. Example: 44100 is divisible by
    // 100, giving 1 decimal, "44.1 kHz". 22050 is divisible only by 10, giving 2, "22.05 kHz".
    // 11025 gives 3, "11.025 kHz".
    const int decimals = hertz % 100 == 0 ? 1 : hertz % 10 == 0 ? 2 : 3;
    return TavroNumbers::formatFixed(static_cast<double>(hertz) / 1000.0, decimals) + QStringLiteral(" kHz");
}

TavroJson::Json TavroMediaInfo::toJson() const
{
    TavroJson::Json json = TavroJson::Json::object();
    TavroJson::Json streamsJson = TavroJson::Json::array();
    for (const TavroStreamInfo& stream : streams)
        streamsJson.push_back(stream.toJson());
    json["streams"] = std::move(streamsJson);
    json["format"] = format.toJson();
    if (artwork)
        json["artwork"] = *artwork;
    return json;
}

TavroMediaInfo TavroMediaInfo::fromJson(const TavroJson::Json& json)
{
    TavroMediaInfo info;
    const TavroJson::Json& streamsJson = TavroJson::member(json, "streams");
    try {
        if (!streamsJson.is_array())
            TavroJson::throwTypeMismatch("array", streamsJson);
        for (std::size_t i = 0; i < streamsJson.size(); ++i) {
            try {
                info.streams.append(TavroStreamInfo::fromJson(streamsJson[i]));
            } catch (const TavroJson::DecodingError& e) {
                throw e.nested(QStringLiteral("Index %1").arg(i));
            }
        }
    } catch (const TavroJson::DecodingError& e) {
        throw e.nested(QStringLiteral("streams"));
    }
    info.format = TavroJson::field<TavroFormatInfo>(json, "format");
    // A missing "artwork" key leaves artwork absent instead of failing, matching toJson leaving it
    // out.
    info.artwork = TavroJson::optionalField<QByteArray>(json, "artwork");
    return info;
}

size_t qHash(const TavroMediaInfo& info, size_t seed) noexcept
{
    // The count goes in first, so lists of different lengths diverge before their elements are
    // folded in.
    seed = qHashMulti(seed, info.streams.size());
    for (const TavroStreamInfo& stream : info.streams)
        seed = qHash(stream, seed);
    seed = qHash(info.format, seed);
    // An absent picture must hash apart from an empty one.
    seed = qHashMulti(seed, info.artwork.has_value());
    if (info.artwork)
        seed = qHash(*info.artwork, seed);
    return seed;
}
