#pragma once

#include "engine/FFMpegRunner.h"
#include "media/TavroMediaFormat.h"
#include "media/TavroMediaInfo.h"
#include "media/TavroSegment.h"

#include <QUrl>

#include <optional>

// Conversion into a chosen format, and trimming of one time range.
namespace FFMpegService {

// Stream maps and encoder options for `format`: the cover (in containers that
// hold one), the metadata, the first audio stream, encoder, rate, layout and
// bitrate or VBR quality. Without a media record ffmpeg picks the streams.
QStringList encoderArguments(const TavroMediaFormat& format, const std::optional<TavroMediaInfo>& mediaInfo);
QStringList convertArguments(const QUrl& input, const TavroMediaInfo& mediaInfo,
                             const TavroMediaFormat& format, const QUrl& output);
QStringList transcodeArguments(const QUrl& input, const QUrl& output);
QStringList trimArguments(const QUrl& input, const TavroMediaInfo& mediaInfo, const TavroSegment& segment,
                          const TavroMediaFormat& format, const QUrl& output);

// Re-encodes `input` into `format` at `output`, whose extension picks the
// container. An existing output is the tool's to refuse.
QCoro::Task<void> convert(QUrl input, TavroMediaInfo mediaInfo, TavroMediaFormat format, QUrl output,
                          ToolProgress progress);
// Lets ffmpeg choose everything from the output's name; cannot be followed or stopped.
QCoro::Task<void> transcode(QUrl input, QUrl output);
// Writes one range of `input` with its volume and fades, overwriting `output`.
// The format's container and mode are not used.
QCoro::Task<void> trim(QUrl input, TavroMediaInfo mediaInfo, TavroSegment segment, TavroMediaFormat format,
                       QUrl output, ToolProgress progress);

// Pieces that trimming and segment export share.
namespace SegmentText {
// "volume=-6.0dB" for the linear 0.5; below 0.001 (and NaN) counts as 0.001.
QString volumeFilter(double volume);
// "afade=t=in:d=…" and "afade=t=out:st=…:d=…", each only when asked for with a
// length above 0, both limited to the range's length.
QStringList fadeFilters(const TavroSegment& segment);
// The format's rate; else the source's first audio rate (44100 without audio),
// replaced by the nearest rate of a lossy encoder's table when it cannot take it.
qint64 outputSampleRate(const TavroMediaFormat& format, const TavroMediaInfo& mediaInfo);
// "-ar", rate, "-ac", channels, "-c:a", encoder and, for a bitrate above 0, "-b:a", K.
QStringList encoderOptions(const TavroMediaFormat& format, const TavroMediaInfo& mediaInfo);
// The bitrate in thousands, truncated, and "k": 127999 gives "127k".
QString kiloBitrate(qint64 bitrate);
} // namespace SegmentText

// Throws TavroError::outputFileExists when `output` is `input` under another
// spelling, a symbolic or a hard link: overwriting it would destroy the source.
void refuseOutputOverInput(const QUrl& input, const QUrl& output);

} // namespace FFMpegService
