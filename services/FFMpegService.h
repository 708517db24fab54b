#pragma once

#include "MeasuredLoudness.h"
#include "TavroFormatInfo.h"
#include "TavroJson.h"
#include "TavroMediaInfo.h"
#include "TavroStreamInfo.h"
#include "TavroVolumeMeasure.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

// What a tool wrote, undecoded.
struct ToolOutput {
    QByteArray standardOutput;
    QByteArray standardError;
};

// Called on the main thread right after a tool starts and after every 0.2 s
// while it runs, with the elapsed time in steps of 0.2 s; answering true stops it.
using ToolProgress = std::function<bool(double elapsedSeconds)>;

// Runs ffmpeg and ffprobe as child processes and builds every command line the
// application uses on top of that.
namespace FFMpegService {

// The arguments every ffmpeg command line starts with.
const QStringList& baseArguments();

// Overrides where the tools are taken from; none by default.
std::optional<QString> toolDirectory();
void setToolDirectory(const std::optional<QString>& directory);

// Runs `tool` ("ffmpeg" or "ffprobe") with `arguments` and the null device as
// standard input, and returns both outputs once it has exited with status 0.
// Throws TavroError::toolNotExist, toolRunFailed (tool name, ": ", its whole
// standard error), userCancelled, or PlatformError when it cannot be started.
// Must be awaited on the main thread.
QCoro::Task<ToolOutput> runTool(QString tool, QStringList arguments, ToolProgress progress = {});

// --- Probing ----------------------------------------------------------------

// ffprobe's fixed arguments: quiet, JSON, format and streams.
const QStringList& probeArguments();

// Streams, container and cover picture of a file. When the first ffprobe run or
// its parse fails, logs a warning and tries once more with audio streams only
// (then without cover). Throws TavroError::noAudioStream, jsonParse, the runner's
// errors or a DecodingError of the JSON reader.
QCoro::Task<TavroMediaInfo> probe(QUrl url);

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

// --- Volume measurement -------------------------------------------------------

// A tool's text split at every newline character: line feed, carriage return
// (ffmpeg's progress lines), VT, FF, NEL, U+2028 and U+2029.
QStringList outputLines(const QString& text);

// volumedetect over the first audio stream; nothing is written.
QStringList measureVolumeArguments(const QUrl& url);
// Cannot be cancelled. Throws the runner's errors or TavroError::parseOutput.
QCoro::Task<TavroVolumeMeasure> measureVolume(QUrl url);
// ffmpeg's standard error. Invalid UTF-8 is replaced, not refused: a Latin-1 tag
// or file name echoed in ffmpeg's banner must not fail a valid file. Throws
// TavroError::parseOutput with the whole text when the mean or the max is missing.
TavroVolumeMeasure parseVolumeDetect(const QByteArray& standardError);
// The integer after the first `after` in `line`, trimmed; 0 when there is none.
qint64 intValue(QStringView after, QStringView line);

// --- Gain ---------------------------------------------------------------------

// Whether the output's container (by extension) can carry a cover picture.
// Ogg, Opus, WAV and the like cannot: the picture is then left out.
bool containerHoldsPicture(const QUrl& output);
// Whether the input's video decoder is to be forced to mjpeg: a picture without
// size, no video, and an output that keeps the picture.
bool forcesMjpegInput(const TavroMediaInfo& mediaInfo, const QUrl& output);
// "-map" arguments: the first audio stream, the first cover picture (when the
// output can hold it) and the first video stream. Throws noAudioStream without audio.
QStringList streamMapArguments(const TavroMediaInfo& mediaInfo, const QUrl& output);
// "volume=3.5dB"
QString gainFilter(float gain);
QStringList applyGainArguments(const QUrl& input, const TavroMediaInfo& mediaInfo, const QUrl& output,
                               float gain);
// Writes a copy of `input` with `gain` dB to `output` (which must not exist;
// its extension picks the format). A failed or stopped run leaves its partial
// output for the caller.
QCoro::Task<void> applyGain(QUrl input, TavroMediaInfo mediaInfo, QUrl output, ToolProgress progress,
                            float gain);

// --- Loudness normalisation ---------------------------------------------------

QString loudnormMeasureFilter(float integrated, float range, float peak);
QString loudnormApplyFilter(const MeasuredLoudness& measured, float integrated, float range, float peak);
QStringList measureLoudnessArguments(const QUrl& input, float integrated, float range, float peak);
QStringList applyLoudnormArguments(const QUrl& input, const TavroMediaInfo& mediaInfo,
                                   const MeasuredLoudness& measured, const QUrl& output, float integrated,
                                   float range, float peak);

// Two-pass EBU R128 normalisation presented as one run: the elapsed time handed
// to `progress` runs on from pass 1 into pass 2, and a stop ends whichever pass
// runs. Pass 2 never starts after a failed pass 1.
QCoro::Task<void> normalizeLoudness(QUrl input, TavroMediaInfo mediaInfo, QUrl output, ToolProgress progress,
                                    float integrated, float range, float peak);
// Pass 1: analyses the first audio stream and reads loudnorm's JSON block.
QCoro::Task<MeasuredLoudness> measureLoudness(QUrl input, ToolProgress progress, float integrated,
                                              float range, float peak);
// Pass 2: applies loudnorm in linear mode with the measured values.
QCoro::Task<void> applyLoudnorm(QUrl input, TavroMediaInfo mediaInfo, MeasuredLoudness measured, QUrl output,
                                ToolProgress progress, float integrated, float range, float peak);
// The JSON block after the first "Parsed_loudnorm" line, bracketed prefixes
// removed. Throws TavroError::parseOutput with the whole text when there is no marker.
QString parseLoudnormOutput(const QByteArray& standardError);

} // namespace FFMpegService
