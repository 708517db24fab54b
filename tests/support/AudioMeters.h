#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Independent meters for files the program wrote: ffmpeg's own filters, read
// here and never through the program's parsers. Silence reads as -inf.
namespace TestSupport {

struct Loudness {
    double integrated = 0; // LUFS
    double truePeak = 0;   // dBTP
};
struct Levels {
    double rms = 0;  // dBFS, overall
    double peak = 0; // dBFS, overall
};

// Runs an audio filter over the file's first audio stream; what ffmpeg printed
// (the filters report on standard error).
QString runAudioFilter(const QString& path, const QString& filter);
// The overall levels of an astats report.
std::optional<Levels> parseAstats(const QString& report);
// The summary of an ebur128 report.
std::optional<Loudness> parseEbur128(const QString& report);

std::optional<Loudness> measureEbur128(const QString& path);
// measureEbur128 with mono counted as dual mono (+3 LU), as the loudness export counts it.
std::optional<Loudness> measureEbur128DualMono(const QString& path);
std::optional<Levels> measureAstats(const QString& path);
// astats levels of the range [start, end) seconds.
std::optional<Levels> measureAstatsBetween(const QString& path, double start, double end);

// ffprobe's `fields` of the first audio stream ("bit_rate", "channel_layout"),
// by name; a field ffprobe does not give is missing.
QMap<QString, QString> probedStreamFields(const QString& path, const QStringList& fields);
// ffprobe's channel layout of the first audio stream ("stereo", "5.1(side)").
QString probedChannelLayout(const QString& path);

} // namespace TestSupport
