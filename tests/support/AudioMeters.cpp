/*
 * Measures audio files with ffmpeg's own astats and ebur128 filters and with ffprobe, then reads
 * the numbers out of their text. runAudioFilter collects what ffmpeg prints on standard error,
 * lastSection cuts that report down to its final summary, and valueAfter pulls one labelled number
 * from it; the measure functions chain these steps. probedStreamFields runs ffprobe itself and
 * splits its key=value lines. A missing tool, section or value gives an empty result rather than a
 * made-up number.
 */
#include "AudioMeters.h"

#include "TavroNumbers.h"
#include "TestSupport.h"

#include <QProcess>
#include <QRegularExpression>

namespace TestSupport {

namespace {

// A level as the filters print it: a decimal number, or "-inf" for silence.
const QString number = QStringLiteral("(-?[0-9.]+|-inf)");

// The value after `label` in `text`, when it is there and reads as a number.
std::optional<double> valueAfter(const QString& text, const QString& label, const QString& unit = {})
{
    // The pattern is the escaped label, any whitespace, the captured number and, when a unit is
    // given, one space and the unit. For example, label "I:" and unit "LUFS" on "I: -23.0 LUFS"
    // capture "-23.0". Only the first match in `text` counts.
    const auto match = QRegularExpression(QRegularExpression::escape(label) + QStringLiteral("\\s+") +
                                          number + (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit))
                           .match(text);
    return match.hasMatch() ? TavroNumbers::parseCDouble(match.captured(1)) : std::nullopt;
}

// The text from the last `heading` on, where the filter's summary stands.
std::optional<QString> lastSection(const QString& report, const QString& heading)
{
    // The last occurrence is used so that earlier lines with the same heading do not match. The
    // section runs from there to the end of the report.
    const qsizetype at = report.lastIndexOf(heading);
    if (at < 0)
        return std::nullopt;
    return report.mid(at);
}

} // namespace

// "-map 0:a:0" picks the first audio stream, "-f null -" throws the output away, and "-nostats"
// keeps progress lines out of the captured text.
QString runAudioFilter(const QString& path, const QString& filter)
{
    return QString::fromUtf8(
        toolStandardError(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"),
                           path, QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-af"),
                           filter, QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")}));
}

std::optional<Levels> parseAstats(const QString& report)
{
    // The whole-file levels stand under the last "Overall" heading.
    const auto overall = lastSection(report, QStringLiteral("Overall"));
    if (!overall)
        return std::nullopt;
    const auto rms = valueAfter(*overall, QStringLiteral("RMS level dB:"));
    const auto peak = valueAfter(*overall, QStringLiteral("Peak level dB:"));
    // Both values must be read, or there is no result.
    if (!rms || !peak)
        return std::nullopt;
    return Levels{*rms, *peak};
}

std::optional<Loudness> parseEbur128(const QString& report)
{
    // The summary comes last: "I: -23.0 LUFS" ... "Peak: -1.2 dBFS".
    const auto summary = lastSection(report, QStringLiteral("Summary:"));
    if (!summary)
        return std::nullopt;
    // Requiring the unit after the number keeps other lines that carry the same label from
    // matching.
    const auto integrated = valueAfter(*summary, QStringLiteral("I:"), QStringLiteral("LUFS"));
    const auto peak = valueAfter(*summary, QStringLiteral("Peak:"), QStringLiteral("dBFS"));
    if (!integrated || !peak)
        return std::nullopt;
    return Loudness{*integrated, *peak};
}

std::optional<Loudness> measureEbur128(const QString& path)
{
    return parseEbur128(runAudioFilter(path, QStringLiteral("ebur128=peak=true")));
}

std::optional<Loudness> measureEbur128DualMono(const QString& path)
{
    return parseEbur128(runAudioFilter(path, QStringLiteral("ebur128=peak=true:dualmono=true")));
}

std::optional<Levels> measureAstats(const QString& path)
{
    return parseAstats(runAudioFilter(path, QStringLiteral("astats=measure_perchannel=none")));
}

// Trimming happens before astats, so only the range is measured. With four fixed decimals, start
// 1.5 and end 2 give "atrim=start=1.5000:end=2.0000,astats=measure_perchannel=none".
std::optional<Levels> measureAstatsBetween(const QString& path, double start, double end)
{
    return parseAstats(
        runAudioFilter(path, QStringLiteral("atrim=start=%1:end=%2,astats=measure_perchannel=none")
                                 .arg(start, 0, 'f', 4)
                                 .arg(end, 0, 'f', 4)));
}

QMap<QString, QString> probedStreamFields(const QString& path, const QStringList& fields)
{
    const auto tool = systemTool(QStringLiteral("ffprobe"));
    // Without ffprobe on the system the map is empty, as it is when no field is found.
    if (!tool)
        return {};
    QProcess process;
    // Standard input is the null device, so ffprobe never waits for input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(*tool, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                          QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                          QStringLiteral("stream=") + fields.join(u','), QStringLiteral("-of"),
                          QStringLiteral("default=noprint_wrappers=1"), path});
    // After 30 seconds the call gives an empty map. The exit code is not checked, so whatever
    // lines were printed are still read.
    if (!process.waitForFinished(30000))
        return {};
    QMap<QString, QString> found;
    // Each line such as "bit_rate=128000" is split at its first '='. Lines without one, or
    // starting with one, are skipped. The value is trimmed, which also drops a trailing '\r'.
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n')) {
        const qsizetype at = line.indexOf(u'=');
        if (at > 0)
            found.insert(line.left(at), line.mid(at + 1).trimmed());
    }
    return found;
}

QString probedChannelLayout(const QString& path)
{
    // A missing field gives an empty string.
    return probedStreamFields(path, {QStringLiteral("channel_layout")})
        .value(QStringLiteral("channel_layout"));
}

} // namespace TestSupport
