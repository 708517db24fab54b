#pragma once

#include "FFMpegRunner.h"
#include "MeasuredLoudness.h"
#include "TavroMediaInfo.h"

#include <QUrl>

// Two-pass EBU R128 loudness normalisation with ffmpeg's loudnorm filter.
namespace FFMpegService {

QString loudnormMeasureFilter(float integrated, float range, float peak);
QString loudnormApplyFilter(const MeasuredLoudness& measured, float integrated, float range, float peak);
QStringList measureLoudnessArguments(const QUrl& input, float integrated, float range, float peak);
QStringList applyLoudnormArguments(const QUrl& input, const TavroMediaInfo& mediaInfo,
                                   const MeasuredLoudness& measured, const QUrl& output, float integrated,
                                   float range, float peak);

// Two-pass EBU R128 normalisation presented as one run: the elapsed time handed
// to `progress` runs on from pass 1 into pass 2, and a stop ends whichever pass
// runs. Pass 2 never starts after a failed pass 1.
QCoro::Task<void> normalizeLoudness(QUrl input, TavroMediaInfo mediaInfo, QUrl output, ToolProgress progress,
                                    float integrated, float range, float peak);
// Pass 1: analyses the first audio stream and reads loudnorm's JSON block.
QCoro::Task<MeasuredLoudness> measureLoudness(QUrl input, ToolProgress progress, float integrated,
                                              float range, float peak);
// Pass 2: applies loudnorm in linear mode with the measured values.
QCoro::Task<void> applyLoudnorm(QUrl input, TavroMediaInfo mediaInfo, MeasuredLoudness measured, QUrl output,
                                ToolProgress progress, float integrated, float range, float peak);
// The JSON block after the first "Parsed_loudnorm" line, bracketed prefixes
// removed. Throws TavroError::parseOutput with the whole text when there is no marker.
QString parseLoudnormOutput(const QByteArray& standardError);

} // namespace FFMpegService
