/*
 * Derives display values from a probed stream and serialises it. comparedFields ties the fifteen
 * core fields in one place. operator== and qHash both use it, so they always agree. The sample
 * format, bit depth, title and language are carried through JSON but left out of both. toJson
 * writes those four only when set, and fromJson defaults them when missing.
 */
#include "TavroStreamInfo.h"

#include "TavroNumbers.h"

#include <QHash>

#include <tuple>

bool TavroStreamInfo::isLossless() const
{
    // Lowercasing makes the test case-insensitive. Because it is a substring match, "pcm_s24le"
    // counts, and so would any other name merely containing one of the four markers.
    const QString name = codecName.toLower();
    for (const char* marker : {"pcm", "flac", "alac", "ape"})
        if (name.contains(QLatin1String(marker)))
            return true;
    return false;
}

QString TavroStreamInfo::channelText() const
{
    // The layout name wins. Without one, 2 channels give "2ch", and an unknown count of 0 gives
    // "0ch".
    if (!channelLayout.isEmpty())
        return channelLayout;
    return QString::number(channels) + QStringLiteral("ch");
}

std::optional<double> TavroStreamInfo::frameRate() const
{
    // Checking both parts keeps the division from yielding infinity or NaN when ffprobe reports no
    // rate.
    if (frameRateNum == 0 || frameRateDen == 0)
        return std::nullopt;
    return static_cast<double>(frameRateNum) / static_cast<double>(frameRateDen);
}

QString TavroStreamInfo::frameRateText() const
{
    // Example: 30000 over 1001 is 29.97002997…, shown to three decimals as "29.970 fps".
    if (const auto rate = frameRate())
        return TavroNumbers::formatFixed(*rate, 3) + QStringLiteral(" fps");
    return QStringLiteral("Unknown");
}

TavroJson::Json TavroStreamInfo::toJson() const
{
    TavroJson::Json json = TavroJson::Json::object();
    json["index"] = index;
    json["type"] = type;
    json["codecName"] = codecName;
    json["codecLongName"] = codecLongName;
    json["duration"] = duration;
    json["sampleRate"] = sampleRate;
    json["channels"] = channels;
    json["channelLayout"] = channelLayout;
    json["bitRate"] = bitRate;
    json["width"] = width;
    json["height"] = height;
    json["codedWidth"] = codedWidth;
    json["codedHeight"] = codedHeight;
    json["frameRateDen"] = frameRateDen;
    json["frameRateNum"] = frameRateNum;
    // An empty string or a zero depth is left out. Reading back then gives the same empty or zero
    // value, so the round trip keeps these fields unchanged.
    if (!sampleFormat.isEmpty())
        json["sampleFormat"] = sampleFormat;
    if (bitsPerSample != 0)
        json["bitsPerSample"] = bitsPerSample;
    if (!title.isEmpty())
        json["title"] = title;
    if (!language.isEmpty())
        json["language"] = language;
    return json;
}

TavroStreamInfo TavroStreamInfo::fromJson(const TavroJson::Json& json)
{
    using TavroJson::field;
    TavroStreamInfo stream;
    stream.index = field<qint64>(json, "index");
    stream.type = field<TavroStreamType>(json, "type");
    stream.codecName = field<QString>(json, "codecName");
    stream.codecLongName = field<QString>(json, "codecLongName");
    stream.duration = field<double>(json, "duration");
    stream.sampleRate = field<qint64>(json, "sampleRate");
    stream.channels = field<qint64>(json, "channels");
    stream.channelLayout = field<QString>(json, "channelLayout");
    stream.bitRate = field<qint64>(json, "bitRate");
    stream.width = field<qint64>(json, "width");
    stream.height = field<qint64>(json, "height");
    stream.codedWidth = field<qint64>(json, "codedWidth");
    stream.codedHeight = field<qint64>(json, "codedHeight");
    stream.frameRateDen = field<qint64>(json, "frameRateDen");
    stream.frameRateNum = field<qint64>(json, "frameRateNum");
    // value_or supplies exactly the values that toJson omits: empty strings and 0.
    stream.sampleFormat = TavroJson::optionalField<QString>(json, "sampleFormat").value_or(QString());
    stream.bitsPerSample = TavroJson::optionalField<qint64>(json, "bitsPerSample").value_or(0);
    stream.title = TavroJson::optionalField<QString>(json, "title").value_or(QString());
    stream.language = TavroJson::optionalField<QString>(json, "language").value_or(QString());
    return stream;
}

namespace {

auto comparedFields(const TavroStreamInfo& s)
{
    // A field added to the struct takes part in equality and hashing only if it is listed here.
    return std::tie(s.index, s.type, s.codecName, s.codecLongName, s.duration, s.sampleRate, s.channels,
                    s.channelLayout, s.bitRate, s.width, s.height, s.codedWidth, s.codedHeight,
                    s.frameRateDen, s.frameRateNum);
}

} // namespace

bool operator==(const TavroStreamInfo& a, const TavroStreamInfo& b)
{
    return comparedFields(a) == comparedFields(b);
}

// Qt's qHash(double) already maps -0 to 0, which equality needs.
size_t qHash(const TavroStreamInfo& s, size_t seed) noexcept
{
    // std::apply unpacks the tied references into qHashMulti, hashing the fields in the order
    // listed above.
    return std::apply([seed](const auto&... field) { return qHashMulti(seed, field...); }, comparedFields(s));
}
