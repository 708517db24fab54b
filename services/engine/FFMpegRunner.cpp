#include "FFMpegRunner.h"

#include "TavroError.h"
#include "TavroLogger.h"
#include "engine/ToolLocator.h"
#include "engine/ToolProcess.h"
#include "kept/TavroPartialFileLedger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStringDecoder>
#include <QTimer>
#include <QUuid>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace FFMpegService {
namespace {

QMutex toolDirectoryMutex;
std::optional<QString> toolDirectoryValue;

// ffmpeg's notes that never give a reason: status lines, the closing totals,
// and "Last message repeated" (indented, but no part of the account below).
bool isStatus(const QString& line)
{
    static const QRegularExpression status(QStringLiteral(
        "^(?:size=|frame=|video:\\S+ audio:\\S+ subtitle:|\\s*Last message repeated \\d+ times)"));
    return status.match(line).hasMatch();
}

// A line of ffmpeg's account of the files, which never gives a reason: the
// banner, and the description of inputs, outputs and stream mapping (whose
// other lines are indented).
bool opensAccount(const QString& line)
{
    static const QRegularExpression account(QStringLiteral(
        "^(?:\\s|ffmpeg version |ffprobe version |Input #|Output #|Stream mapping:|Press \\[q\\])"));
    return !isStatus(line) && account.match(line).hasMatch();
}

// A line of a JSON report, such as loudnorm's block: never a reason, and its
// indented members must not pass for ffmpeg's account of the files.
bool isJsonReport(const QString& line)
{
    static const QRegularExpression member(QStringLiteral("^\\s*\"[^\"]*\"\\s*:\\s*\"[^\"]*\",?\\s*$"));
    const QString trimmed = line.trimmed();
    return trimmed == QLatin1String("{") || trimmed == QLatin1String("}") || member.match(line).hasMatch();
}

// The banner ffmpeg and ffprobe open with: their version, compiler, configuration
// and library versions. About 3 KB per run, and never about the file.
bool isBanner(QStringView line)
{
    static const QRegularExpression banner(QStringLiteral(
        "^(?:ff(?:mpeg|probe) version |  built with |  configuration: |  lib[a-z]+ +\\d+\\. *\\d+\\.)"));
    return banner.match(line).hasMatch();
}

// Reasons are shown in alerts and rows: a few lines of a few hundred characters.
constexpr qsizetype reasonLineLimit = 320; // a file name of 255 bytes and its reason
constexpr qsizetype reasonLimit = 640;

QString shortened(QString text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype cut = limit - 1;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    text.truncate(cut);
    return text + QChar(0x2026);
}

// ffmpeg's closing words for any failure; a reason only when there is no other.
bool isGenericClosing(const QString& line)
{
    return line == QLatin1String("Conversion failed!");
}

// The lines of `bytes` that are valid UTF-8: a line that is not cannot be shown.
QString readableLines(const QByteArray& bytes)
{
    QStringList lines;
    for (const QByteArray& line : bytes.split('\n')) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(line);
        if (!decoder.hasError())
            lines.append(text);
    }
    return lines.join(QLatin1Char('\n'));
}

// The file a command reads: its first input, or none.
QString inputPath(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("-i"));
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

// Every other file a command names: outputs, further inputs. The application
// hands tools absolute paths only.
QStringList otherPaths(const QStringList& arguments, const QString& input)
{
    QStringList paths;
    for (const QString& argument : arguments)
        if (argument.startsWith(QLatin1Char('/')) && argument != input && !paths.contains(argument))
            paths.append(argument);
    return paths;
}

// What the log keeps of a tool's standard error: all of it but the banner, up
// to the last 256 KiB (a damaged file can make ffmpeg report every frame).
QString loggedText(const QByteArray& standardError)
{
    constexpr qsizetype limit = 256 * 1024;
    const QByteArray kept = standardError.right(limit);
    QString text;
    if (kept.size() < standardError.size())
        text = QStringLiteral("[%1 bytes before left out]\n").arg(standardError.size() - kept.size());
    const QString whole = QString::fromUtf8(kept);
    qsizetype start = 0;
    while (start < whole.size()) {
        qsizetype end = whole.indexOf(QLatin1Char('\n'), start);
        end = end < 0 ? whole.size() : end + 1;
        const QStringView line = QStringView(whole).sliced(start, end - start);
        if (!isBanner(line))
            text += line;
        start = end;
    }
    return text;
}

// The file a command writes: its last argument, when that is a path of its
// own, and not the null device.
QString outputPath(const QStringList& arguments, const QString& input)
{
    if (arguments.isEmpty())
        return {};
    const QString& last = arguments.last();
    if (!last.startsWith(QLatin1Char('/')) || last == input || last == QLatin1String("/dev/null"))
        return {};
    return last;
}

// Whether `folder` takes a new file of a plain name: a hidden one, removed at once.
bool takesAPlainName(const QString& folder)
{
    const QString probe = QDir(folder).filePath(
        QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp"));
    const QByteArray name = QFile::encodeName(probe);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(name.constData());
    return true;
}

// When ffmpeg could not make its output ("<path>: <reason>", and no file
// there), what the user can act on, naming the file and folder they know: the
// folder gone, a name the folder's file system refuses (a FAT disk refuses
// "what?.mp3") when it takes a plain one, or the folder refusing new files. An
// output of a kind ffmpeg cannot write is never opened, and not its case.
std::optional<QString> unmadeOutput(const QString& diagnostics, const QString& output)
{
    if (output.isEmpty() || QFileInfo(output).exists() ||
        diagnostics.contains(QLatin1String("Unable to find a suitable output format")))
        return std::nullopt;
    const QString prefix = output + QStringLiteral(": ");
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    QString reason;
    for (const QString& line : diagnostics.split(lineBreaks, Qt::SkipEmptyParts))
        if (line.startsWith(prefix)) {
            reason = shortened(line.mid(prefix.size()).trimmed(), reasonLineLimit);
            break;
        }
    if (reason.isEmpty())
        return std::nullopt;
    const QString name = QFileInfo(TavroPartialFileLedger::finalPath(output)).fileName();
    const QFileInfo folder(QFileInfo(output).absolutePath());
    if (!folder.isDir())
        return QStringLiteral("%1 could not be written, as its folder \u201c%2\u201d is gone: %3")
            .arg(name, folder.fileName(), reason);
    if (takesAPlainName(folder.filePath()))
        return QStringLiteral(
                   "the file system of the folder \u201c%1\u201d refused the name \u201c%2\u201d: %3")
            .arg(folder.fileName(), name, reason);
    return QStringLiteral("%1 could not be written in the folder \u201c%2\u201d: %3")
        .arg(name, folder.fileName(), reason);
}

// "<input's file name>: ", or nothing for a command without an input.
QString subjectOf(const QString& input)
{
    return input.isEmpty() ? QString() : QFileInfo(input).fileName() + QStringLiteral(": ");
}

void logReport(const QString& tool, const QString& subject, const QString& outcome,
               const QByteArray& standardError)
{
    TavroLogger::shared().warn(QStringLiteral("[") + tool + QStringLiteral("] ") + subject + outcome +
                               QStringLiteral(", standard error:\n") + loggedText(standardError));
}

// The failure of a run, as "<tool>: <input's file name>: <reason>". The reason
// is the system's, when the tool could not write its output (`writeError`), else
// the tool's own reason lines (toolReason), saying when a signal ended it; the
// whole standard error goes to the log instead.
TavroError failureOf(const QString& tool, const QStringList& arguments, const QByteArray& standardError,
                     const QProcess& process, const std::optional<QString>& writeError = std::nullopt)
{
    const QString input = inputPath(arguments);
    const QString subject = subjectOf(input);
    if (writeError) {
        logReport(tool, subject, QStringLiteral("could not write its output"), standardError);
        return TavroError::toolRunFailed(tool + QStringLiteral(": ") + subject + *writeError);
    }
    const bool signalled = process.exitStatus() == QProcess::CrashExit;
    const QString status =
        signalled ? tool + QStringLiteral(" was stopped by signal ") + QString::number(process.exitCode())
                  : tool + QStringLiteral(" exit ") + QString::number(process.exitCode());
    const QString diagnostics = readableLines(standardError);
    QString reason = unmadeOutput(diagnostics, outputPath(arguments, input))
                         .value_or(toolReason(diagnostics, input, otherPaths(arguments, input)));
    if (reason.isEmpty())
        reason = status;
    else if (signalled)
        reason += QLatin1Char(' ') + status;

    logReport(tool, subject, status, standardError);
    return TavroError::toolRunFailed(tool + QStringLiteral(": ") + subject + reason);
}

// ffmpeg may exit with status 0 after its output could not be written out in
// full (a full disk while it writes the trailer): the reason of the first such
// report, as the system words it ("No space left on device"). Only ffmpeg's own
// report lines count, which start the line after any "[mp3 @ 0x...] " contexts:
// the input's tags are shown indented, and a title may read "Error closing file
// x: Disk quota exceeded".
std::optional<QString> outputWriteError(const QByteArray& standardError)
{
    static const QRegularExpression failure(QStringLiteral(
        "^(?:\\[[^\\]]* @ 0x[0-9a-fA-F]+\\]\\s*)*"
        "(?:Error writing trailer of |Error closing file |av_interleaved_write_frame\\(\\)).*: "
        "([^:]+)$"));
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    for (const QString& line : QString::fromUtf8(standardError).split(lineBreaks, Qt::SkipEmptyParts))
        if (const auto match = failure.match(line); match.hasMatch())
            return shortened(match.captured(1).trimmed(), reasonLineLimit);
    return std::nullopt;
}

} // namespace

const QStringList& baseArguments()
{
    static const QStringList arguments{
        QStringLiteral("-fflags"),    QStringLiteral("+genpts+discardcorrupt"), QStringLiteral("-err_detect"),
        QStringLiteral("ignore_err"), QStringLiteral("-max_error_rate"),        QStringLiteral("1.0"),
    };
    return arguments;
}

std::optional<double> reportedTime(QStringView lines)
{
    static const QRegularExpression time(
        QStringLiteral("\\btime=(-?)(\\d+):(\\d{2}):(\\d{2}(?:\\.\\d+)?)(?:\\s|$)"));
    static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n]"));
    std::optional<double> last;
    for (const QStringView line : lines.split(lineBreak)) {
        // Only status lines: a tag shown in the input's description may read alike.
        const QStringView trimmed = line.trimmed();
        if (!trimmed.startsWith(u"size=") && !trimmed.startsWith(u"frame="))
            continue;
        const auto match = time.match(trimmed);
        if (!match.hasMatch())
            continue;
        const double seconds = match.capturedView(2).toDouble() * 3600 +
                               match.capturedView(3).toDouble() * 60 + match.capturedView(4).toDouble();
        last = match.capturedView(1).isEmpty() ? seconds : -seconds;
    }
    return last;
}

ToolPosition workPositions(double duration, WorkProgress done, double start, double weight)
{
    if (!done || !(duration > 0))
        return {};
    return [done = std::move(done), duration, start, weight](double seconds) {
        done(start + weight * std::clamp(seconds / duration, 0.0, 1.0));
    };
}

ToolPosition bothPositions(ToolPosition first, ToolPosition second)
{
    if (!first || !second)
        return first ? first : second;
    return [first = std::move(first), second = std::move(second)](double seconds) {
        first(seconds);
        second(seconds);
    };
}

QString toolReason(const QString& diagnostics, const QString& path)
{
    return toolReason(diagnostics, path, {});
}

QString toolReason(const QString& diagnostics, const QString& path, const QStringList& otherPaths)
{
    static const QRegularExpression context(QStringLiteral("^\\[[^\\]]* @ 0x[0-9a-fA-F]+\\]\\s*"));
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    // A path inside another (".../a.flac" in ".../a.flac.tmp") is named before it.
    QStringList paths = otherPaths;
    if (!path.isEmpty())
        paths.append(path);
    paths.removeAll(QString());
    std::sort(paths.begin(), paths.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });

    QStringList lines = diagnostics.split(lineBreaks, Qt::SkipEmptyParts);
    lines.removeIf(isJsonReport);
    // Reasons follow ffmpeg's account of the run: what comes before its last
    // piece describes the files, or is a remark made while opening them.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (opensAccount(lines[i])) {
            lines.remove(0, i + 1);
            break;
        }
    }
    QStringList detailed;
    QStringList closing;
    QSet<QString> seen;
    for (QString line : std::as_const(lines)) {
        if (isStatus(line))
            continue;
        bool hadContext = false;
        for (auto match = context.match(line); match.hasMatch(); match = context.match(line)) {
            line.remove(0, match.capturedLength());
            hadContext = true;
        }
        const bool aboutTheFile = !path.isEmpty() && line.startsWith(path + QStringLiteral(": "));
        if (aboutTheFile)
            line.remove(0, path.size() + 2);
        // A hidden scratch file is named by the file it becomes.
        for (const QString& other : std::as_const(paths))
            line.replace(other, QFileInfo(TavroPartialFileLedger::finalPath(other)).fileName());
        line = shortened(line.trimmed(), reasonLineLimit);
        QStringList& into = (hadContext || !aboutTheFile) && !isGenericClosing(line) ? detailed : closing;
        if (!line.isEmpty() && !seen.contains(line)) {
            seen.insert(line);
            into.append(line);
        }
    }
    // A cause comes first, and ffmpeg gives up last; what lies between (a
    // damaged file's complaints, one per frame) is left to the log.
    QStringList& reasons = detailed.isEmpty() ? closing : detailed;
    if (reasons.size() > 5)
        reasons = reasons.mid(0, 2) + QStringList{QStringLiteral("\u2026")} + reasons.mid(reasons.size() - 3);
    return shortened(reasons.join(QStringLiteral(" ")), reasonLimit);
}

QString unreadableReport(const QString& tool, const QStringList& arguments, const QByteArray& standardError)
{
    const QString input = inputPath(arguments);
    const QString subject = subjectOf(input);
    logReport(tool, subject, QStringLiteral("report not understood"), standardError);
    const QString reason = toolReason(readableLines(standardError), input, otherPaths(arguments, input));
    if (reason.isEmpty())
        return input.isEmpty() ? tool : tool + QStringLiteral(": ") + QFileInfo(input).fileName();
    return tool + QStringLiteral(": ") + subject + reason;
}

std::optional<QString> toolDirectory()
{
    QMutexLocker lock(&toolDirectoryMutex);
    return toolDirectoryValue;
}

void setToolDirectory(const std::optional<QString>& directory)
{
    QMutexLocker lock(&toolDirectoryMutex);
    toolDirectoryValue = directory;
}

QCoro::Task<ToolOutput> runTool(QString tool, QStringList arguments, ToolProgress progress,
                                std::stop_token stop, ToolPosition position)
{
    const QString executable = ToolLocator::find(tool, toolDirectory());
    if (stop.stop_requested())
        throw TavroError::userCancelled();

    const ToolProcess::Handle child = ToolProcess::make();
    QProcess& process = *child;
    process.setProgram(executable);
    process.setArguments(arguments);
    // With a position to report, standard error is read as it comes: status
    // lines are split by "\r", and one may arrive in pieces.
    QByteArray standardError;
    qsizetype unread = 0; // where the line not yet complete starts
    QMetaObject::Connection reading;
    if (position)
        reading = QObject::connect(&process, &QProcess::readyReadStandardError, &process, [&] {
            standardError += process.readAllStandardError();
            // Only what came since the last complete line is looked at.
            qsizetype end = standardError.size() - 1;
            while (end >= unread && standardError[end] != '\r' && standardError[end] != '\n')
                --end;
            if (end < unread)
                return;
            const QString lines = QString::fromUtf8(standardError.constData() + unread, end + 1 - unread);
            unread = end + 1;
            if (const auto seconds = reportedTime(lines))
                position(*seconds);
        });
    // The connection goes before the buffers it writes to.
    const auto disconnect = qScopeGuard([&reading] { QObject::disconnect(reading); });
    process.start(QIODevice::ReadOnly);
    // A start ends in Running or NotRunning, so one change of state settles it.
    // QCoro's waitForStarted() awaits started() alone and would never wake
    // on a start that fails.
    if (process.state() == QProcess::Starting)
        co_await qCoro(&process, &QProcess::stateChanged);
    if (child->failedToStart())
        throw PlatformError(process.errorString(), QStringLiteral("QProcess"),
                            static_cast<int>(process.error()));

    if ((progress || stop.stop_possible()) && process.state() == QProcess::Running) {
        // The 0.2 s pause between two polls. It is cut short when the tool exits,
        // so a finished run is noticed at once, and when a stop is requested, so
        // the tool is told to end at once instead of at the next poll.
        QTimer pause;
        pause.setSingleShot(true);
        QObject::connect(&process, &QProcess::finished, &pause, [&pause] { pause.start(0); });
        // A stop may be requested on another thread: the timer is restarted on its own.
        const std::stop_callback wakeOnStop(
            stop, [&pause] { QMetaObject::invokeMethod(&pause, [&pause] { pause.start(0); }); });

        double elapsed = 0.0;
        for (;;) {
            bool stopNow = stop.stop_requested();
            if (!stopNow && progress)
                stopNow = progress(elapsed) || stop.stop_requested();
            if (stopNow) {
                // A child stuck in I/O must not hang the stop: SIGKILL after 5 s.
                process.terminate();
                if (process.state() != QProcess::NotRunning &&
                    !(co_await qCoro(&process, &QProcess::finished, 5s)).has_value()) {
                    process.kill();
                    if (process.state() != QProcess::NotRunning)
                        co_await qCoro(&process, &QProcess::finished);
                }
                throw TavroError::userCancelled();
            }
            if (process.state() != QProcess::Running)
                break;
            // Without a callback there is nothing to poll: only an exit or a stop wakes it.
            pause.start(progress ? 200ms : std::chrono::milliseconds(std::numeric_limits<int>::max()));
            co_await pause;
            if (process.state() != QProcess::Running)
                break;
            // Woken by a stop: ended at the top of the loop, without a poll.
            if (!stop.stop_requested())
                elapsed += 0.2;
        }
    }
    progress = nullptr;
    // No timeout: a loudness pass on a long file runs for minutes.
    if (process.state() != QProcess::NotRunning)
        co_await qCoro(&process, &QProcess::finished);

    QObject::disconnect(reading);
    position = nullptr;
    ToolOutput output{process.readAllStandardOutput(), standardError + process.readAllStandardError()};
    if (const auto writeError = outputWriteError(output.standardError))
        throw failureOf(tool, arguments, output.standardError, process, writeError);
    if (!child->succeeded())
        throw failureOf(tool, arguments, output.standardError, process);
    co_return output;
}

} // namespace FFMpegService
