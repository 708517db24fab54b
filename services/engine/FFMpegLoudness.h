#pragma once

#include "engine/FFMpegRunner.h"
#include "engine/MeasuredLoudness.h"
#include "media/TavroLoudnessSettings.h"
#include "media/TavroMediaInfo.h"

#include <QUrl>

#include <stop_token>

// Two-pass EBU R128 loudness normalisation with ffmpeg's loudnorm filter. The
// target's integrated loudness, range and true peak reach both passes; its
// threshold reaches neither.
namespace FFMpegService {

QString loudnormMeasureFilter(const TavroLoudnessSettings& target);
QString loudnormApplyFilter(const MeasuredLoudness& measured, const TavroLoudnessSettings& target);
QStringList measureLoudnessArguments(const QUrl& input, const TavroLoudnessSettings& target);
QStringList applyLoudnormArguments(const QUrl& input, const TavroMediaInfo& mediaInfo,
                                   const MeasuredLoudness& measured, const QUrl& output,
                                   const TavroLoudnessSettings& target);

// Two-pass EBU R128 normalisation presented as one run: the elapsed time handed
// to `progress` runs on from pass 1 into pass 2, and a stop ends whichever pass
// runs. Pass 2 never starts after a failed pass 1, nor after one that measured
// no finite loudness (a silent file, or one shorter than loudnorm's 400 ms
// block): that ends with TavroError::dataIsEmpty.
QCoro::Task<void> normalizeLoudness(QUrl input, TavroMediaInfo mediaInfo, QUrl output, ToolProgress progress,
                                    float integrated, float range, float peak);
// The same with the whole target; a stop requested on `stop` ends the running
// tool at once. `done` hears the share of both passes that ffmpeg reports
// processed, each pass weighted by its cost (loudnessMeasureShare); `written`
// each media time pass 2 reports written.
QCoro::Task<void> normalizeLoudness(QUrl input, TavroMediaInfo mediaInfo, QUrl output, ToolProgress progress,
                                    TavroLoudnessSettings target, std::stop_token stop = {},
                                    WorkProgress done = {}, ToolPosition written = {});
// Pass 1's share of the two passes' work. Both passes decode and run loudnorm;
// pass 2 also encodes, which costs little for lossless output and more for lossy.
double loudnessMeasureShare(const TavroMediaInfo& mediaInfo);
// Pass 1: analyses the first audio stream and reads loudnorm's JSON block.
QCoro::Task<MeasuredLoudness> measureLoudness(QUrl input, ToolProgress progress, float integrated,
                                              float range, float peak);
QCoro::Task<MeasuredLoudness> measureLoudness(QUrl input, ToolProgress progress, TavroLoudnessSettings target,
                                              std::stop_token stop = {}, ToolPosition position = {});
// Pass 2: applies loudnorm in linear mode with the measured values. Refuses a
// measurement that is not finite with TavroError::dataIsEmpty, running nothing.
QCoro::Task<void> applyLoudnorm(QUrl input, TavroMediaInfo mediaInfo, MeasuredLoudness measured, QUrl output,
                                ToolProgress progress, float integrated, float range, float peak);
QCoro::Task<void> applyLoudnorm(QUrl input, TavroMediaInfo mediaInfo, MeasuredLoudness measured, QUrl output,
                                ToolProgress progress, TavroLoudnessSettings target,
                                std::stop_token stop = {}, ToolPosition position = {});
// The JSON block after the first "Parsed_loudnorm" line, bracketed prefixes
// removed. Throws TavroError::parseOutput with the whole text when there is no marker.
QString parseLoudnormOutput(const QByteArray& standardError);

} // namespace FFMpegService
