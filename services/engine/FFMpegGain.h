#pragma once

#include "engine/FFMpegRunner.h"
#include "media/TavroMediaInfo.h"

#include <QUrl>

// A copy of a file with a fixed gain.
namespace FFMpegService {

// "volume=3.5dB"
QString gainFilter(float gain);
QStringList applyGainArguments(const QUrl& input, const TavroMediaInfo& mediaInfo, const QUrl& output,
                               float gain);
// Writes a copy of `input` with `gain` dB to `output` (which must not exist;
// its extension picks the format). A stop requested on `stop` ends the tool at
// once. `done` hears the share of the file ffmpeg reports processed, `written`
// each media time it reports written. A failed or stopped run leaves its
// partial output for the caller.
QCoro::Task<void> applyGain(QUrl input, TavroMediaInfo mediaInfo, QUrl output, ToolProgress progress,
                            float gain, std::stop_token stop = {}, WorkProgress done = {},
                            ToolPosition written = {});

} // namespace FFMpegService
