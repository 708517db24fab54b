#pragma once

#include "FFMpegRunner.h"
#include "TavroMediaInfo.h"

#include <QUrl>

// A copy of a file with a fixed gain.
namespace FFMpegService {

// Whether the output's container (by extension) can carry a cover picture.
// Ogg, Opus, WAV and the like cannot: the picture is then left out.
bool containerHoldsPicture(const QUrl& output);
// Whether the input's video decoder is to be forced to mjpeg: a picture without
// size, no video, and an output that keeps the picture.
bool forcesMjpegInput(const TavroMediaInfo& mediaInfo, const QUrl& output);
// "-map" arguments: the first audio stream, the first cover picture (when the
// output can hold it) and the first video stream. Throws noAudioStream without audio.
QStringList streamMapArguments(const TavroMediaInfo& mediaInfo, const QUrl& output);
// "-b:a" and the first audio stream's bit rate in thousands ("192k") when that
// stream is lossy and its bit rate is known; else nothing, and the encoder
// keeps its default. Without it a 192 kb/s MP3 would come out at 128 kb/s.
QStringList audioBitRateArguments(const TavroMediaInfo& mediaInfo);
// "volume=3.5dB"
QString gainFilter(float gain);
QStringList applyGainArguments(const QUrl& input, const TavroMediaInfo& mediaInfo, const QUrl& output,
                               float gain);
// Writes a copy of `input` with `gain` dB to `output` (which must not exist;
// its extension picks the format). A stop requested on `stop` ends the tool at
// once. A failed or stopped run leaves its partial output for the caller.
QCoro::Task<void> applyGain(QUrl input, TavroMediaInfo mediaInfo, QUrl output, ToolProgress progress,
                            float gain, std::stop_token stop = {});

} // namespace FFMpegService
