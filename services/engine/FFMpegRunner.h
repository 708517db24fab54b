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

// How a run is followed and stopped, all on the main thread. ToolProgress is the
// progress-and-cancel callback of probing, measuring and the commands: called
// right after the tool starts and after every 0.2 s while it runs, with the
// elapsed time in steps of 0.2 s; answering true stops the tool. The stop token
// that runTool() also takes is the export run's: a stop requested on it ends the
// tool at once, without waiting for the callback's next call. ToolPosition hears
// each position ffmpeg's status line reports ("time=", in seconds into the
// media), and WorkProgress the share of a command's work done that those
// positions make, from 0 to 1: shares may repeat or, between two tool runs of
// one command, stand still; they never reach back.
using ToolProgress = std::function<bool(double elapsedSeconds)>;
using ToolPosition = std::function<void(double mediaSeconds)>;
using WorkProgress = std::function<void(double share)>;

// Runs ffmpeg and ffprobe as child processes and builds every command line the
// application uses on top of that.
namespace FFMpegService {

// The arguments every ffmpeg command line starts with.
const QStringList& baseArguments();

// Overrides where the tools are taken from; none by default.
std::optional<QString> toolDirectory();
void setToolDirectory(const std::optional<QString>& directory);

// The media time of the last complete status line in `lines` (ffmpeg's
// "size=... time=00:01:02.50 bitrate=..."); none when no line reports one.
std::optional<double> reportedTime(QStringView lines);

// The positions of one tool run over `duration` seconds of media as work done:
// `start` plus `weight` times the share of the media processed. Nothing when
// there is no `done` or the duration is not known.
ToolPosition workPositions(double duration, WorkProgress done, double start = 0, double weight = 1);
// One position callback that tells both `first` and `second`, either of which may be none.
ToolPosition bothPositions(ToolPosition first, ToolPosition second);

// A tool's diagnostics about the file at `path`, reduced to what a user can act
// on: ffmpeg's "[mp3 @ 0x...] " context prefixes and the path are left out,
// repeated lines kept once, and the reasons given with a context preferred to
// the closing "<path>: Invalid argument". Of a whole ffmpeg report only the
// lines after its banner, file descriptions and status lines count (loudnorm's
// JSON block never does); of more than five, the first two and the last three,
// each line and the whole cut to a few hundred characters. A hidden scratch file
// is named by the file it becomes. Empty when nothing is left.
QString toolReason(const QString& diagnostics, const QString& path);
// The same, where the command also named `otherPaths` (its output): they are
// given by their file names.
QString toolReason(const QString& diagnostics, const QString& path, const QStringList& otherPaths);

// What a failure to read the report of a run that succeeded says, for
// TavroError::parseOutput: "<tool>: <input's file name>: <reason lines>" as a
// failed run gives them. The whole report goes to the log.
QString unreadableReport(const QString& tool, const QStringList& arguments, const QByteArray& standardError);

// Runs `tool` ("ffmpeg" or "ffprobe") with `arguments` and the null device as
// standard input, and returns both outputs once it has exited with status 0.
// A stop requested on `stop` ends the tool at once, without a further call of
// `progress`; once requested before the start, nothing is started.
// `position` hears each position ffmpeg reports while it runs.
// Throws TavroError::toolNotExist, toolRunFailed ("<tool>: <input's file name>:
// <reason>", see toolReason; "<tool> exit <status>" or "<tool> was stopped by
// signal <n>" when the tool gave none, the latter also after its reasons; an
// output it could not make names the folder gone, the name its file system
// refuses, or the folder refusing new files), userCancelled, or PlatformError
// when it cannot be started. A failed run's standard error goes to the log
// without the tool's banner, up to its last 256 KiB. A tool that reports its
// output could not be written or closed fails whatever its exit status, with the
// system's reason.
// Must be awaited on the main thread.
QCoro::Task<ToolOutput> runTool(QString tool, QStringList arguments, ToolProgress progress = {},
                                std::stop_token stop = {}, ToolPosition position = {});

} // namespace FFMpegService
