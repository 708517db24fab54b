#pragma once

#include "TavroJson.h"
#include "engine/FFMpegRunner.h"
#include "media/TavroFormatInfo.h"
#include "media/TavroMediaInfo.h"
#include "media/TavroStreamInfo.h"

#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

class TavroPartialFileLedger;

// Probing with ffprobe: streams, container and cover picture.
namespace FFMpegService {

// ffprobe's fixed arguments: quiet, JSON, format and streams.
const QStringList& probeArguments();

// Streams, container and cover picture of a file. When the first ffprobe run or
// its parse fails, logs a warning and tries once more with audio streams only
// (then without cover). Throws TavroError::noAudioStream, jsonParse, the runner's
// errors (a failed ffprobe run with its reason and the file's name) or a
// DecodingError of the JSON reader. `progress` reaches every tool run; when it
// stops one, the probe ends with TavroError::userCancelled. The cover is written
// under `ledger` (the application's when none is given).
QCoro::Task<TavroMediaInfo> probe(QUrl url, ToolProgress progress = {},
                                  std::shared_ptr<TavroPartialFileLedger> ledger = {});
// Streams and container of a file in one ffprobe run: without its cover and
// without a second try. Throws like `probe`.
QCoro::Task<TavroMediaInfo> probeStreams(QUrl url, ToolProgress progress = {});
// The bytes of the cover `picture` of `url`, copied as stored through a
// temporary folder listed in `ledger` (the application's when none is given)
// while ffmpeg writes it; none when it cannot be extracted. Throws only
// TavroError::userCancelled, when `progress` stops the tool.
QCoro::Task<std::optional<QByteArray>> extractCover(QUrl url, TavroStreamInfo picture,
                                                    ToolProgress progress = {},
                                                    std::shared_ptr<TavroPartialFileLedger> ledger = {});

// ffprobe's JSON (standard output) without artwork; throws like `probe`.
TavroMediaInfo parseProbeOutput(const QByteArray& standardOutput);
// One element of "streams"; none for a stream without a usable type or index.
std::optional<TavroStreamInfo> parseStream(const TavroJson::Json& stream);
TavroFormatInfo parseFormat(const TavroJson::Json& format);
// The value under `key`, else under its snake_case form ("codecName" -> "codec_name").
const TavroJson::Json* lookupValue(const QString& key, const TavroJson::Json& object);
// A JSON number, or a text that is wholly a C-locale number; else the default.
double doubleValue(const TavroJson::Json* value, double defaultValue);
// A JSON number that is exactly an integer, or a text of sign and digits; else the default.
qint64 intValue(const TavroJson::Json* value, qint64 defaultValue);
// "30000/1001" -> (30000, 1001); anything but two integers gives (0, 0).
std::pair<qint64, qint64> parseFrameRate(const QString& text);

} // namespace FFMpegService
