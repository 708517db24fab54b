#pragma once

#include "engine/FFMpegRunner.h"
#include "media/TavroVolumeMeasure.h"

#include <QStringView>
#include <QUrl>

// Mean and maximum level with ffmpeg's volumedetect filter.
namespace FFMpegService {

// A tool's text split at every newline character: line feed, carriage return
// (ffmpeg's progress lines), VT, FF, NEL, U+2028 and U+2029.
QStringList outputLines(const QString& text);

// volumedetect over the first audio stream; nothing is written.
QStringList measureVolumeArguments(const QUrl& url);
// Throws the runner's errors (userCancelled when `progress` stops the run) or
// TavroError::parseOutput. `position` hears each media time ffmpeg reports decoded.
QCoro::Task<TavroVolumeMeasure> measureVolume(QUrl url, ToolProgress progress = {},
                                              ToolPosition position = {});
// ffmpeg's standard error. Invalid UTF-8 is replaced, not refused: a Latin-1 tag
// or file name echoed in ffmpeg's banner must not fail a valid file. Throws
// TavroError::parseOutput with the whole text when the mean or the max is missing.
TavroVolumeMeasure parseVolumeDetect(const QByteArray& standardError);
// The integer after the first `after` in `line`, trimmed; 0 when there is none.
qint64 intValue(QStringView after, QStringView line);

} // namespace FFMpegService
