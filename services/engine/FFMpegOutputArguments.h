#pragma once

#include "media/TavroMediaInfo.h"

#include <QStringList>
#include <QUrl>

// The output side of the commands that rewrite a file's audio (gain, loudness,
// conversion): which streams are kept and how the audio encoder is set up.
namespace FFMpegService {

// Whether ffmpeg writes a mapped cover picture into the output's container (by
// extension). Ogg, Opus, WAV, QuickTime and the like do not: the picture is
// then left out of the map (see CoverPictures for the containers that get it
// afterwards).
bool containerHoldsPicture(const QUrl& output);
// Whether the input's video decoder is to be forced to mjpeg: a picture without
// size, no video, and an output that keeps the picture.
bool forcesMjpegInput(const TavroMediaInfo& mediaInfo, const QUrl& output);
// The media time the commands work through: the container's duration, else
// the first audio stream's; 0 when neither is known.
double workDuration(const TavroMediaInfo& mediaInfo);
// "-map" arguments: the first audio stream, the first cover picture (when the
// output can hold it) and the first video stream. Throws noAudioStream without audio.
QStringList streamMapArguments(const TavroMediaInfo& mediaInfo, const QUrl& output);
// The tags that state the source's loudness or the gain that evens it out
// (ReplayGain, R128): after a gain they would be wrong by that gain.
const QStringList& loudnessTagKeys();
// What the output keeps of the source's metadata besides "-map_metadata": the
// loudness tags removed, in the container and in the audio stream (where
// ffmpeg keeps Ogg's comments); AIFF written with its ID3 tag, which holds the
// cover and most of the source's tags.
QStringList metadataArguments(const QUrl& output);
// "-b:a" and the first audio stream's bit rate in thousands ("192k") when that
// stream is lossy and its bit rate is known; else nothing, and the encoder
// keeps its default. Without it a 192 kb/s MP3 would come out at 128 kb/s.
QStringList audioBitRateArguments(const TavroMediaInfo& mediaInfo);
// When the first audio stream is lossless and its depth is known: what asks the
// output's encoder (by extension) for that depth, where it has it. FLAC gets
// "-sample_fmt" s16, or s32 with 24 raw bits; WAV and AIFF get the PCM encoder
// of the source's depth and kind ("-c:a pcm_s24le"). The depth is the stream's
// bit count for linear PCM, FLAC and ALAC, else that of the format it decodes
// to (A-law and ADPCM: s16). Else nothing: the volume and loudnorm filters
// work in floating point, and the encoders would otherwise pick their widest
// format (a 16-bit FLAC would come out 24-bit).
QStringList sampleFormatArguments(const TavroMediaInfo& mediaInfo, const QUrl& output);
// What the audio encoder is asked for: the bit rate of lossy audio, the sample
// format of lossless audio.
QStringList audioEncoderArguments(const TavroMediaInfo& mediaInfo, const QUrl& output);

} // namespace FFMpegService
