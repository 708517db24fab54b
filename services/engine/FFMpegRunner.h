#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stop_token>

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
// A stop requested on `stop` ends the tool at once, between two polls, without
// a call of `progress`; once requested before the start, nothing is started.
// Throws TavroError::toolNotExist, toolRunFailed (tool name, ": ", its whole
// standard error), userCancelled, or PlatformError when it cannot be started.
// Must be awaited on the main thread.
QCoro::Task<ToolOutput> runTool(QString tool, QStringList arguments, ToolProgress progress = {},
                                std::stop_token stop = {});

} // namespace FFMpegService
