#include "FFMpegProbe.h"

#include "TavroError.h"
#include "TavroFileUtilities.h"
#include "TavroLogger.h"
#include "TavroNumbers.h"
#include "TavroPaths.h"
#include "kept/TavroPartialFileLedger.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QRegularExpression>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace FFMpegService {
namespace {

using TavroJson::Json;

// A JSON number that is exactly a 64-bit integer; texts do not count.
std::optional<qint64> exactInteger(const Json* value)
{
    if (!value || !value->is_number())
        return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(v);
    }
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    const double d = value->get<double>();
    // 2^63 itself is out of range; -2^63 is in.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<QString> text(const Json* value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string&>());
}

// A direct lookup, for the keys that are written in lower case.
const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A tag's text, its key in any case ("TITLE" in a Matroska file); empty when missing.
QString tagText(const Json& tags, const char* key)
{
    if (!tags.is_object())
        return {};
    for (auto it = tags.begin(); it != tags.end(); ++it)
        if (QString::fromStdString(it.key()).compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return text(&it.value()).value_or(QString()).trimmed();
    return {};
}

// The "DURATION" tag's "H:MM:SS.fffffffff" in seconds.
std::optional<double> tagDuration(const Json& tags)
{
    static const QRegularExpression form(QStringLiteral("^(\\d+):(\\d{1,2}):(\\d{1,2}(?:\\.\\d+)?)$"));
    const QRegularExpressionMatch match = form.match(tagText(tags, "duration"));
    if (!match.hasMatch())
        return std::nullopt;
    const auto hours = TavroNumbers::parseCDouble(match.captured(1));
    const auto minutes = TavroNumbers::parseCDouble(match.captured(2));
    const auto seconds = TavroNumbers::parseCDouble(match.captured(3));
    if (!hours || !minutes || !seconds)
        return std::nullopt;
    return *hours * 3600 + *minutes * 60 + *seconds;
}

TavroStreamType streamType(const QString& codecType, const Json& stream)
{
    const QString type = codecType.toLower();
    if (type == QLatin1String("audio"))
        return TavroStreamType::audio;
    if (type == QLatin1String("data"))
        return TavroStreamType::data;
    if (type == QLatin1String("video")) {
        const Json* disposition = member(stream, "disposition");
        if (disposition && disposition->is_object()) {
            const auto attached = exactInteger(member(*disposition, "attached_pic"));
            if (attached && *attached > 0)
                return TavroStreamType::image;
        }
        return TavroStreamType::video;
    }
    return TavroStreamType::unknown;
}

// "-i", the path and "-v error": the later "-v error" wins over the fixed
// arguments' "-v quiet", so standard output stays the same JSON and a failure
// brings the tool's reason along.
QStringList inputArguments(const QUrl& url)
{
    return {QStringLiteral("-i"), TavroPaths::toolPath(url), QStringLiteral("-v"), QStringLiteral("error")};
}

// ffprobe's output read; an empty or garbled one is refused naming the tool and
// the file, where the JSON reader's own words name neither.
TavroMediaInfo parsedOutput(const ToolOutput& output, const QUrl& url)
{
    try {
        return parseProbeOutput(output.standardOutput);
    } catch (const TavroJson::DecodingError&) {
        const QString name = TavroPaths::lastPathComponent(url);
        if (output.standardOutput.trimmed().isEmpty())
            throw TavroError::jsonParse(QStringLiteral("ffprobe printed nothing for ") + name);
        throw TavroError::jsonParse(QStringLiteral("ffprobe\u2019s output for %1 is not JSON").arg(name));
    }
}

std::shared_ptr<TavroPartialFileLedger> ledgerOrShared(std::shared_ptr<TavroPartialFileLedger> ledger)
{
    return ledger ? std::move(ledger) : TavroPartialFileLedger::shared();
}

} // namespace

const QStringList& probeArguments()
{
    static const QStringList arguments{
        QStringLiteral("-err_detect"),  QStringLiteral("ignore_err"),    QStringLiteral("-v"),
        QStringLiteral("quiet"),        QStringLiteral("-of"),           QStringLiteral("json"),
        QStringLiteral("-show_format"), QStringLiteral("-show_streams"),
    };
    return arguments;
}

QCoro::Task<TavroMediaInfo> probe(QUrl url, ToolProgress progress,
                                  std::shared_ptr<TavroPartialFileLedger> ledger)
{
    TavroMediaInfo info;
    std::exception_ptr firstError;
    try {
        info = co_await probeStreams(url, progress);
    } catch (const TavroError& error) {
        if (error.kind() == TavroError::Kind::userCancelled)
            throw; // stopped, not failed: nothing to retry
        firstError = std::current_exception();
    } catch (...) {
        firstError = std::current_exception();
    }

    if (firstError) {
        TavroLogger::shared().log(
            QStringLiteral("[ffprobe] Full probe failed for ") + TavroPaths::lastPathComponent(url) +
                QStringLiteral(", retrying audio-only: ") + localizedDescription(firstError),
            TavroLogger::Level::warn);
        // ffprobe has no "-vn"; selecting the audio streams is its audio-only form.
        QStringList audioOnly{QStringLiteral("-select_streams"), QStringLiteral("a")};
        audioOnly << probeArguments() << inputArguments(url);
        const QString ffprobe = QStringLiteral("ffprobe");
        const ToolOutput output = co_await runTool(ffprobe, audioOnly, progress);
        co_return parsedOutput(output, url);
    }

    if (const auto picture = info.firstStream(TavroStreamType::image)) {
        // Named locals, not temporaries inside co_await: GCC 12 mishandles those.
        const TavroStreamInfo cover = *picture;
        std::optional<QByteArray> artwork = co_await extractCover(url, cover, progress, ledger);
        info.artwork = std::move(artwork);
    }
    co_return info;
}

QCoro::Task<TavroMediaInfo> probeStreams(QUrl url, ToolProgress progress)
{
    const QString ffprobe = QStringLiteral("ffprobe");
    const QStringList arguments = probeArguments() + inputArguments(url);
    const ToolOutput output = co_await runTool(ffprobe, arguments, std::move(progress));
    co_return parsedOutput(output, url);
}

QCoro::Task<std::optional<QByteArray>> extractCover(QUrl url, TavroStreamInfo picture, ToolProgress progress,
                                                    std::shared_ptr<TavroPartialFileLedger> ledger)
{
    // The picture is copied as stored; a failure only means no artwork. It is
    // written into a new folder of its own, listed before ffmpeg starts, so that
    // a crash leaves nothing in the temporary folder for good.
    const QString folder = TavroPaths::toolPath(TavroFileUtilities::tempFileURL(QString()));
    if (!QDir().mkdir(folder))
        co_return std::nullopt;
    const auto partialFiles = ledgerOrShared(std::move(ledger));
    // Listed before ffmpeg can write there, without waiting on the main thread
    // behind other queued ledger writes.
    QFuture<bool> listed = partialFiles->recordInBackground(folder);
    co_await listed;
    const QString picturePath = QDir(folder).filePath(QStringLiteral("cover.jpg"));
    // Not inputArguments(): ffmpeg needs no "-v error", as the runner finds the
    // reason of a failure in its whole report.
    QStringList extract = baseArguments();
    extract << QStringLiteral("-i") << TavroPaths::toolPath(url) << QStringLiteral("-map")
            << QStringLiteral("0:") + QString::number(picture.index) << QStringLiteral("-c:v")
            << QStringLiteral("copy") << picturePath;
    const QString ffmpeg = QStringLiteral("ffmpeg");
    std::optional<QByteArray> artwork;
    bool stopped = false;
    try {
        co_await runTool(ffmpeg, extract, std::move(progress));
        QFile file(picturePath);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            if (file.error() == QFileDevice::NoError)
                artwork = bytes;
        }
    } catch (const TavroError& error) {
        stopped = error.kind() == TavroError::Kind::userCancelled;
    } catch (...) {
    }
    // Listed until it is gone, so that the next start tries again.
    if (QDir(folder).removeRecursively())
        partialFiles->strike(folder);
    if (stopped)
        throw TavroError::userCancelled();
    co_return artwork;
}

TavroMediaInfo parseProbeOutput(const QByteArray& standardOutput)
{
    const Json json = TavroJson::parse(standardOutput);
    if (!json.is_object())
        throw TavroError::jsonParse(QStringLiteral("ffprobe output is not a JSON dictionary"));

    TavroMediaInfo info;
    const Json* streams = member(json, "streams");
    if (streams && streams->is_array() &&
        std::all_of(streams->begin(), streams->end(), [](const Json& s) { return s.is_object(); })) {
        for (const Json& element : *streams)
            if (auto stream = parseStream(element))
                info.streams.append(*stream);
    }
    const Json* format = member(json, "format");
    if (format && format->is_object())
        info.format = parseFormat(*format);

    if (!info.hasAudio())
        throw TavroError::noAudioStream();
    return info;
}

std::optional<TavroStreamInfo> parseStream(const Json& stream)
{
    const auto codecType = text(member(stream, "codec_type"));
    if (!codecType)
        return std::nullopt;
    TavroStreamInfo info;
    info.index = exactInteger(member(stream, "index")).value_or(-1);
    info.type = streamType(*codecType, stream);
    if (info.type == TavroStreamType::unknown || info.index < 0)
        return std::nullopt;

    const auto string = [&](const char* key) {
        return text(lookupValue(QString::fromLatin1(key), stream)).value_or(QString());
    };
    const auto integer = [&](const char* key) {
        return intValue(lookupValue(QString::fromLatin1(key), stream), 0);
    };
    const auto numberOnly = [&](const char* key) {
        return exactInteger(lookupValue(QString::fromLatin1(key), stream)).value_or(0);
    };
    info.codecName = string("codecName");
    info.codecLongName = string("codecLongName");
    info.duration = doubleValue(lookupValue(QStringLiteral("duration"), stream), 0);
    const Json* tags = member(stream, "tags");
    // Matroska states a stream's length only in its tags.
    if (info.duration <= 0 && tags)
        info.duration = tagDuration(*tags).value_or(0);
    if (tags) {
        info.title = tagText(*tags, "title");
        info.language = tagText(*tags, "language");
        if (info.language.compare(QLatin1String("und"), Qt::CaseInsensitive) == 0)
            info.language.clear(); // undetermined
    }
    info.sampleRate = integer("sampleRate");
    info.channels = integer("channels");
    info.channelLayout = string("channelLayout");
    info.bitRate = integer("bitRate");
    info.width = numberOnly("width");
    info.height = numberOnly("height");
    info.codedWidth = numberOnly("codedWidth");
    info.codedHeight = numberOnly("codedHeight");
    info.sampleFormat = string("sampleFmt");
    // A FLAC or 24-bit PCM decodes to "s32": the raw bits tell what the file holds.
    info.bitsPerSample = integer("bitsPerRawSample");
    if (info.bitsPerSample <= 0)
        info.bitsPerSample = std::max<qint64>(0, integer("bitsPerSample"));

    auto rate = text(member(stream, "avg_frame_rate"));
    if (!rate)
        rate = text(member(stream, "r_frame_rate"));
    if (rate)
        std::tie(info.frameRateNum, info.frameRateDen) = parseFrameRate(*rate);
    return info;
}

TavroFormatInfo parseFormat(const Json& format)
{
    TavroFormatInfo info;
    info.formatName = text(lookupValue(QStringLiteral("formatName"), format)).value_or(QString());
    info.formatLongName = text(lookupValue(QStringLiteral("formatLongName"), format)).value_or(QString());
    info.size = intValue(lookupValue(QStringLiteral("size"), format), 0);
    info.duration = doubleValue(lookupValue(QStringLiteral("duration"), format), 0);
    if (const Json* tags = member(format, "tags")) {
        try {
            info.tags = TavroJson::get<QMap<QString, QString>>(*tags);
        } catch (const TavroJson::DecodingError&) {
            // Not an object, or one value that is not a text: no tags at all.
        }
    }
    return info;
}

const Json* lookupValue(const QString& key, const Json& object)
{
    if (!object.is_object())
        return nullptr;
    if (const auto it = object.find(key.toStdString()); it != object.end())
        return &*it;
    static const QRegularExpression upper(QStringLiteral("([A-Z])"));
    const QString snake = QString(key).replace(upper, QStringLiteral("_\\1")).toLower();
    if (const auto it = object.find(snake.toStdString()); it != object.end())
        return &*it;
    return nullptr;
}

double doubleValue(const Json* value, double defaultValue)
{
    if (!value)
        return defaultValue;
    if (value->is_number())
        return value->get<double>();
    if (const auto string = text(value))
        return TavroNumbers::parseCDouble(*string).value_or(defaultValue);
    return defaultValue;
}

qint64 intValue(const Json* value, qint64 defaultValue)
{
    if (const auto number = exactInteger(value))
        return *number;
    if (const auto string = text(value))
        return TavroNumbers::parseCInt64(*string).value_or(defaultValue);
    return defaultValue;
}

std::pair<qint64, qint64> parseFrameRate(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return {0, 0};
    const auto numerator = TavroNumbers::parseCInt64(pieces[0]);
    const auto denominator = TavroNumbers::parseCInt64(pieces[1]);
    if (!numerator || !denominator)
        return {0, 0};
    return {*numerator, *denominator};
}

} // namespace FFMpegService
