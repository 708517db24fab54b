#pragma once

#include "engine/FFMpegRunner.h"
#include "media/TavroMediaFormat.h"
#include "media/TavroMediaInfo.h"
#include "media/TavroSegment.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <utility>

// Several ranges of one source written into one file, the ranges of a source
// that hold sound, and its samples as numbers.
namespace FFMpegService {

// Seconds (start, end).
using TavroTimeRange = std::pair<double, double>;

// Graphs longer than this go to ffmpeg through a script file: Linux refuses a
// single argument of more than 128 KiB.
inline constexpr qsizetype maxInlineGraphBytes = 100'000;

// Throws TavroError::dataIsEmpty for no segments, or for a segment whose end is
// not after its start (ffmpeg would write an empty file and report success).
void checkSegments(const QList<TavroSegment>& segments);
// "[0:a]atrim=…,asetpts=PTS-STARTPTS,volume=…dB[,afade…][a0];…;[a0][a1]concat=n=2:v=0:a=1[out]"
QString segmentGraph(const QList<TavroSegment>& segments);
// With `graphScript` set, the graph is read from that file.
QStringList exportSegmentsArguments(const QUrl& input, const TavroMediaInfo& mediaInfo, const QString& graph,
                                    const TavroMediaFormat& format, const QUrl& output,
                                    const QString& graphScript = {});
// Writes the segments one after another, in list order, into `output`
// (overwritten; its extension picks the container).
QCoro::Task<void> exportSegments(QUrl input, TavroMediaInfo mediaInfo, QList<TavroSegment> segments,
                                 TavroMediaFormat format, QUrl output, ToolProgress progress);

QStringList detectSilenceArguments(const QUrl& input, double noise, double minDuration);
// The ranges between the pauses that ffmpeg's silencedetect reported, from its
// standard error. Only ffmpeg's own lines count, so tags cannot forge pauses.
QList<TavroTimeRange> soundRanges(const QByteArray& standardError);
// "hh:mm:ss.ff" in seconds; anything but three colon-separated pieces gives 0.
double parseDuration(const QString& text);
// The ranges of `input` that hold sound: pauses are at most `noise` dB and at
// least `minDuration` seconds long.
QCoro::Task<QList<TavroTimeRange>> detectSilence(QUrl input, double noise, double minDuration,
                                                 ToolProgress progress);

QStringList extractSamplesArguments(const QUrl& input, qint64 sampleRate, const QString& rawPath);
// 16-bit little-endian samples scaled to the loudest one (plain /32768 when it
// is below 0.01); a trailing odd byte is ignored.
QList<float> samplesFromBytes(const QByteArray& bytes);
// The source mixed to mono at `sampleRate`, through a temporary raw file that is
// always removed. Throws the runner's errors, or PlatformError with the
// system's reason when the raw file cannot be read.
QCoro::Task<QList<float>> extractSamples(QUrl input, qint64 sampleRate, ToolProgress progress);

} // namespace FFMpegService
