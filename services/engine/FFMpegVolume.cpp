/*
 * Measures the level of a source's first audio stream with ffmpeg's volumedetect filter and reads
 * the report back. measureVolume builds the arguments, runs ffmpeg through runTool and hands its
 * standard error to parseVolumeDetect. That function splits the text with outputLines and keeps
 * only the filter's own lines, taking their numbers with level and intValue. A report without mean
 * or max becomes a parseOutput error naming the command and its output.
 */
#include "FFMpegVolume.h"

#include "TavroError.h"
#include "TavroNumbers.h"
#include "TavroPaths.h"

#include <QRegularExpression>

namespace FFMpegService {
namespace {

// The first blank-separated piece after the line's first ":" as a float; 0 when
// there is none or it is not a number.
float level(const QString& line)
{
    // For "[Parsed_volumedetect_0 @ x] mean_volume: -23.4 dB" the rest is "-23.4 dB", the piece is
    // "-23.4" and the result is -23.4.
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return 0;
    const QString rest = line.mid(colon + 1).trimmed();
    // Stopping at the first blank drops the unit, so "dB" never reaches the parser.
    qsizetype end = 0;
    while (end < rest.size() && !rest.at(end).isSpace())
        ++end;
    return TavroNumbers::parseCFloat(QStringView(rest).left(end)).value_or(0.0f);
}

} // namespace

QStringList outputLines(const QString& text)
{
    // Static, so the pattern is compiled once and shared by every call.
    static const QRegularExpression newline(
        QStringLiteral("[\\n\\x{0B}\\x{0C}\\r\\x{85}\\x{2028}\\x{2029}]"));
    return text.split(newline);
}

QStringList measureVolumeArguments(const QUrl& url)
{
    // The input comes last, so every option here belongs to the null output.
    // "-map 0:a:0" measures the stream the exports change, not ffmpeg's default pick.
    return baseArguments() + QStringList{QStringLiteral("-vn"),          QStringLiteral("-map"),
                                         QStringLiteral("0:a:0"),        QStringLiteral("-filter:a"),
                                         QStringLiteral("volumedetect"), QStringLiteral("-f"),
                                         QStringLiteral("null"),         QStringLiteral("/dev/null"),
                                         QStringLiteral("-i"),           TavroPaths::toolPath(url)};
}

QCoro::Task<TavroVolumeMeasure> measureVolume(QUrl url, ToolProgress progress, ToolPosition position)
{
    const QString tool = QStringLiteral("ffmpeg");
    const QStringList arguments = measureVolumeArguments(url);
    // A default stop_token has no stop state, so no stop can ever be requested through it.
    const std::stop_token unstoppable; // a stop comes through `progress`
    const ToolOutput output =
        co_await runTool(tool, arguments, std::move(progress), unstoppable, std::move(position));
    try {
        // Only parseOutput is caught; the runner's errors, including userCancelled, pass through
        // unchanged.
        co_return parseVolumeDetect(output.standardError);
    } catch (const TavroError& error) {
        // A file without samples: ffmpeg succeeds and volumedetect says nothing.
        if (error.kind() != TavroError::Kind::parseOutput)
            throw;
    }
    // Reached only when parsing failed. The whole-text error is replaced by a report that also
    // names the tool and its arguments.
    throw TavroError::parseOutput(unreadableReport(tool, arguments, output.standardError));
}

TavroVolumeMeasure parseVolumeDetect(const QByteArray& standardError)
{
    const QString text = QString::fromUtf8(standardError);
    TavroVolumeMeasure measure;
    bool meanSeen = false;
    bool maxSeen = false;
    const QString colon = QStringLiteral(":");
    for (const QString& line : outputLines(text)) {
        // Lines without the filter's tag are skipped, so a tag or file name echoed by ffmpeg
        // cannot supply values.
        if (!line.contains(QLatin1String("Parsed_volumedetect_0")))
            continue;
        if (line.contains(QLatin1String("n_samples"))) {
            measure.totalSamples = intValue(colon, line);
        } else if (line.contains(QLatin1String("mean_volume"))) {
            measure.mean = level(line);
            meanSeen = true;
        } else if (line.contains(QLatin1String("max_volume"))) {
            measure.max = level(line);
            maxSeen = true;
        } else if (const qsizetype start = line.indexOf(QLatin1String("histogram_")); start >= 0) {
            const qsizetype end = line.indexOf(QLatin1Char(':'), start);
            // With no colon after the key, a length of -1 takes the rest of the line.
            const QString key = line.mid(start, end < 0 ? -1 : end - start).trimmed();
            measure.histogram.insert(key, intValue(colon, line));
        }
    }
    // n_samples and the histogram may be absent and keep their defaults; only mean and max are
    // required.
    if (!meanSeen || !maxSeen)
        throw TavroError::parseOutput(text);
    return measure;
}

qint64 intValue(QStringView after, QStringView line)
{
    const qsizetype at = line.indexOf(after);
    if (at < 0)
        return 0;
    // The text after the match is trimmed and parsed in the C locale: ": 441000" gives 441000, and
    // a text that does not parse gives 0.
    return TavroNumbers::parseCInt64(line.mid(at + after.size()).trimmed()).value_or(0);
}

} // namespace FFMpegService
