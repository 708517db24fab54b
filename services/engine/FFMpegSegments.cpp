/*
 * Builds and runs the ffmpeg commands for exporting segments, finding silence and extracting a
 * waveform, and turns what ffmpeg writes into results. exportSegments validates the segments and
 * builds one filter graph that trims each segment from the first audio input, restarts its
 * timestamps, applies its volume and fades, and concatenates the pieces. The graph goes on the
 * command line, or in a temporary script file when its UTF-8 form exceeds maxInlineGraphBytes.
 * detectSilence reads silencedetect's lines from standard error and returns the ranges between
 * silences. extractSamples has ffmpeg write mono 16-bit little-endian PCM to a temporary file,
 * then reads and normalises it on a worker thread.
 */
#include "FFMpegSegments.h"

#include "TavroError.h"
#include "TavroNumbers.h"
#include "TavroPaths.h"
#include "engine/FFMpegConvert.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <qcoro/qcorofuture.h>

#include <cmath>
#include <cstdlib>

namespace FFMpegService {
namespace {

// The tool name every command here passes to runTool.
const QString ffmpeg = QStringLiteral("ffmpeg");

// A file in the temporary folder, removed on every way out of the scope.
class TemporaryFile {
public:
    // Only names the file: the temporary folder, the prefix, an upper-case UUID and the extension.
    // Nothing is created until a tool or a write opens the path.
    TemporaryFile(const QString& prefix, const QString& extension)
        : m_path(QDir(QDir::tempPath())
                     .filePath(prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                               extension))
    {
    }
    // Removes whatever was written at the path, or nothing if the file was never made; the outcome
    // of the removal is not checked.
    ~TemporaryFile() { QFile::remove(m_path); }
    // Not copyable, so no two objects ever remove the same file.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// The first number after `marker` in `line`, up to the next blank or tab.
std::optional<double> numberAfter(const QString& line, QLatin1StringView marker)
{
    // Example: with marker "silence_end: ", the line "[silencedetect @ 0x1] silence_end: 12.5 |
    // silence_duration: 2.1" gives the pieces "12.5", "|", … and so 12.5.
    const qsizetype at = line.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
    const QStringList pieces = line.mid(at + marker.size()).split(blanks, Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    // None when the first piece is not a C-locale number.
    return TavroNumbers::parseCDouble(pieces.first());
}

// Unparsable pieces of a duration count as zero instead of failing it.
double numberOrZero(const QString& text)
{
    return TavroNumbers::parseCDouble(text).value_or(0.0);
}

} // namespace

// Each segment needs a finite start and end with end > start; the error names the first bad one by
// its 1-based position. Order and overlap are not checked.
void checkSegments(const QList<TavroSegment>& segments)
{
    if (segments.isEmpty())
        throw TavroError::dataIsEmpty(QStringLiteral("No segments to export"));
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const TavroSegment& segment = segments[i];
        if (!std::isfinite(segment.start) || !std::isfinite(segment.end) || segment.end <= segment.start)
            throw TavroError::dataIsEmpty(QStringLiteral("Segment %1 has no length").arg(i + 1));
    }
}

QString segmentGraph(const QList<TavroSegment>& segments)
{
    QStringList parts;
    QString labels;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const TavroSegment& segment = segments[i];
        // Segment i's output label is "[ai]"; concat takes the labels in list order.
        const QString label = QStringLiteral("[a") + QString::number(i) + QLatin1Char(']');
        // Example: a segment from 1 to 2.5 s gives
        // "[0:a]atrim=start=1.000:end=2.500,asetpts=PTS-STARTPTS,<volume>" followed by its fades.
        // asetpts restarts each piece at zero so concat can join them back to back.
        QStringList filters{
            QStringLiteral("[0:a]atrim=start=") + TavroNumbers::formatFixed(segment.start, 3) +
                QStringLiteral(":end=") + TavroNumbers::formatFixed(segment.end, 3),
            QStringLiteral("asetpts=PTS-STARTPTS"), SegmentText::volumeFilter(segment.volume)};
        filters << SegmentText::fadeFilters(segment);
        parts << filters.join(QLatin1Char(',')) + label;
        labels += label;
    }
    // For two segments this ends "[a0][a1]concat=n=2:v=0:a=1[out]", an audio-only join whose
    // output is what "-map [out]" selects.
    parts << labels + QStringLiteral("concat=n=") + QString::number(segments.size()) +
                 QStringLiteral(":v=0:a=1[out]");
    return parts.join(QLatin1Char(';'));
}

// A non-empty graphScript replaces the inline graph with the script's path; "-vn" keeps video
// streams such as a cover out of the input.
QStringList exportSegmentsArguments(const QUrl& input, const TavroMediaInfo& mediaInfo, const QString& graph,
                                    const TavroMediaFormat& format, const QUrl& output,
                                    const QString& graphScript)
{
    QStringList arguments = baseArguments();
    arguments << QStringLiteral("-vn") << QStringLiteral("-i") << TavroPaths::toolPath(input);
    if (graphScript.isEmpty())
        arguments << QStringLiteral("-filter_complex") << graph;
    else
        arguments << QStringLiteral("-filter_complex_script") << graphScript;
    arguments << QStringLiteral("-map") << QStringLiteral("[out]");
    arguments << SegmentText::encoderOptions(format, mediaInfo);
    arguments << TavroPaths::toolPath(output) << QStringLiteral("-y");
    return arguments;
}

QCoro::Task<void> exportSegments(QUrl input, TavroMediaInfo mediaInfo, QList<TavroSegment> segments,
                                 TavroMediaFormat format, QUrl output, ToolProgress progress)
{
    checkSegments(segments);
    refuseOutputOverInput(input, output);
    const QString graph = segmentGraph(segments);
    const QByteArray graphBytes = graph.toUtf8();
    // Named locals, not temporaries inside co_await: GCC 12 mishandles those.
    if (graphBytes.size() <= maxInlineGraphBytes) {
        const QStringList arguments = exportSegmentsArguments(input, mediaInfo, graph, format, output);
        co_await runTool(ffmpeg, arguments, std::move(progress));
        co_return;
    }
    // Removed when the coroutine ends, including after a failed write, a failed run or a stop.
    const TemporaryFile script(QStringLiteral("rivire_filter_"), QStringLiteral(".txt"));
    QFile file(script.path());
    // A short write or failed flush is reported with the file's own error text.
    if (!file.open(QIODevice::WriteOnly) || file.write(graphBytes) != graphBytes.size() || !file.flush())
        throw PlatformError(file.errorString(), QStringLiteral("QFile"));
    // Closed before ffmpeg opens the script.
    file.close();
    const QStringList arguments =
        exportSegmentsArguments(input, mediaInfo, graph, format, output, script.path());
    co_await runTool(ffmpeg, arguments, std::move(progress));
}

// Example: noise −30 and minDuration 0.5 give "silencedetect=n=-30.0dB:d=0.500". The null muxer
// writes nothing, so the results exist only on standard error.
QStringList detectSilenceArguments(const QUrl& input, double noise, double minDuration)
{
    return baseArguments() +
           QStringList{QStringLiteral("-vn"),
                       QStringLiteral("-i"),
                       TavroPaths::toolPath(input),
                       QStringLiteral("-af"),
                       QStringLiteral("silencedetect=n=") + TavroNumbers::formatFixed(noise, 1) +
                           QStringLiteral("dB:d=") + TavroNumbers::formatFixed(minDuration, 3),
                       QStringLiteral("-f"),
                       QStringLiteral("null"),
                       QStringLiteral("-")};
}

// Returns the complement of the detected silences. Example: duration 60, starts [0, 20], ends [5,
// 25]: the start at 0 adds no leading range, then (5, 20) and (25, 60). A silence that has a start
// but no end cuts the last range at that start.
QList<TavroTimeRange> soundRanges(const QByteArray& standardError)
{
    // Invalid UTF-8 (a Latin-1 tag) is replaced, not fatal: every number is ASCII.
    // A carriage return separates the first pause line from the progress text.
    static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]"));
    const QStringList lines = QString::fromUtf8(standardError).split(lineBreaks);
    QList<double> starts, ends;
    std::optional<double> total;
    for (const QString& line : lines) {
        // Tag lines are indented by four or more blanks: only the filter's own
        // lines and the input dump's duration line are believed.
        if (line.startsWith(QLatin1StringView("[silencedetect @ "))) {
            if (const auto start = numberAfter(line, QLatin1StringView("silence_start: ")))
                starts << *start;
            if (const auto end = numberAfter(line, QLatin1StringView("silence_end: ")))
                ends << *end;
        } else if (!total && line.startsWith(QLatin1StringView("  Duration: "))) {
            // mid(12) drops "  Duration: "; the text before the first comma, such as
            // "00:03:12.48", is parsed. Only the first Duration line counts.
            total = parseDuration(line.mid(12).section(QLatin1Char(','), 0, 0).trimmed());
        }
    }
    const double length = total.value_or(0.0);

    // With no silence at all, the whole file is one range, which is (0, 0) when no duration was
    // found.
    if (starts.isEmpty())
        return {{0.0, length}};
    QList<TavroTimeRange> ranges;
    if (starts.first() > 0.01)
        ranges.append({0.0, starts.first()});
    for (qsizetype i = 0; i < ends.size(); ++i) {
        const double end = i + 1 < starts.size() ? starts[i + 1] : length;
        if (end - ends[i] > 0.01)
            ranges.append({ends[i], end});
    }
    // When every gap is 0.01 s or shorter, the whole length is returned rather than nothing.
    if (ranges.isEmpty() && length > 0)
        ranges.append({0.0, length});
    return ranges;
}

// Example: "01:02:03.25" gives 3600 + 120 + 3 + 25/10² = 3723.25. Dividing by the power of ten for
// the digit count makes ".5" 0.5 and ".05" 0.05. Any text without exactly three colon-separated
// pieces gives 0.
double parseDuration(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char(':'));
    if (pieces.size() != 3)
        return 0;
    const QStringList seconds = pieces[2].split(QLatin1Char('.'));
    double result = numberOrZero(pieces[0]) * 3600 + numberOrZero(pieces[1]) * 60 + numberOrZero(seconds[0]);
    if (seconds.size() >= 2)
        result += numberOrZero(seconds[1]) / std::pow(10.0, static_cast<double>(seconds[1].size()));
    return result;
}

QCoro::Task<QList<TavroTimeRange>> detectSilence(QUrl input, double noise, double minDuration,
                                                 ToolProgress progress)
{
    const QStringList arguments = detectSilenceArguments(input, noise, minDuration);
    const ToolOutput output = co_await runTool(ffmpeg, arguments, std::move(progress));
    co_return soundRanges(output.standardError);
}

// The raw path is only named beforehand, so "-y" lets ffmpeg create or replace it.
QStringList extractSamplesArguments(const QUrl& input, qint64 sampleRate, const QString& rawPath)
{
    return baseArguments() + QStringList{QStringLiteral("-i"),
                                         TavroPaths::toolPath(input),
                                         QStringLiteral("-f"),
                                         QStringLiteral("s16le"),
                                         QStringLiteral("-acodec"),
                                         QStringLiteral("pcm_s16le"),
                                         QStringLiteral("-ac"),
                                         QStringLiteral("1"),
                                         QStringLiteral("-ar"),
                                         QString::number(sampleRate),
                                         rawPath,
                                         QStringLiteral("-y")};
}

QList<float> samplesFromBytes(const QByteArray& bytes)
{
    const qsizetype count = bytes.size() / 2;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    QList<float> samples;
    samples.reserve(count);
    int loudest = 0;
    for (qsizetype i = 0; i < count; ++i) {
        // Widened first: the magnitude of -32768 does not fit 16 bits.
        const int sample = qFromLittleEndian<qint16>(data + 2 * i);
        loudest = std::max(loudest, std::abs(sample));
        samples.append(static_cast<float>(sample) / 32768.0f);
    }
    const float peak = static_cast<float>(loudest) / 32768.0f;
    if (peak >= 0.01f)
        for (float& sample : samples)
            sample /= peak;
    return samples;
}

QCoro::Task<QList<float>> extractSamples(QUrl input, qint64 sampleRate, ToolProgress progress)
{
    // Removed also when the run fails or is stopped: nobody else knows its name.
    const TemporaryFile raw(QStringLiteral("rivire_samples_"), QStringLiteral(".raw"));
    const QStringList arguments = extractSamplesArguments(input, sampleRate, raw.path());
    co_await runTool(ffmpeg, arguments, std::move(progress));
    // Read and converted off the main thread: an hour of audio is hundreds of megabytes.
    struct ReadFailure {
        QString reason;
        QFileDevice::FileError code;
    };
    struct Read {
        QList<float> samples;
        std::optional<ReadFailure> failure;
    };
    const QString path = raw.path();
    // Captures the path by value; raw, a local of the coroutine, keeps the file until after the
    // await.
    QFuture<Read> reading = QtConcurrent::run([path] {
        QFile file(path);
        // Failures come back as data instead of being thrown on the worker thread, and are
        // rethrown here on the awaiting side.
        if (!file.open(QIODevice::ReadOnly))
            return Read{{}, ReadFailure{file.errorString(), file.error()}};
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return Read{{}, ReadFailure{file.errorString(), file.error()}};
        return Read{samplesFromBytes(bytes), std::nullopt};
    });
    Read read = co_await reading;
    // The read's own error, as every other failed file operation reports it.
    if (read.failure)
        throw PlatformError(read.failure->reason, QStringLiteral("QFile"),
                            static_cast<int>(read.failure->code));
    co_return std::move(read.samples);
}

} // namespace FFMpegService
