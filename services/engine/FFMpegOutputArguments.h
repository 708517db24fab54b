#pragma once

#include "media/TavroMediaInfo.h"

#include <QStringList>
#include <QUrl>

#include <optional>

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
// The first audio stream's own length: its duration, else the container's when
// no other audio stream can have made that longer; 0 when unknown.
double audioDuration(const TavroMediaInfo& mediaInfo);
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
// The encoder that writes the first audio stream's own codec into the output's
// container (by extension): "alac", "flac", "libopus", "pcm_alaw", and for
// linear PCM in WAV, AIFF or AU the PCM encoder of the stream's depth in that
// container's byte order. None when the container cannot hold that codec, when
// ffmpeg has no encoder for it, or when the codec is not known; the
// container's default encoder then writes the audio. A container this table
// does not know is left to decide itself.
std::optional<QString> keptAudioEncoder(const TavroMediaInfo& mediaInfo, const QUrl& output);
// The first audio stream's codec as people name it ("FLAC", "PCM signed
// 24-bit little-endian"): ffprobe's long name without its explanation.
QString audioCodecText(const TavroMediaInfo& mediaInfo);
// "-c:a" and the kept encoder, unless it is one of linear PCM, which
// sampleFormatArguments names; else nothing.
QStringList audioCodecArguments(const TavroMediaInfo& mediaInfo, const QUrl& output);
// What asks the output's encoder for the source's depth, where it has a choice.
// Linear PCM gets the PCM encoder of that depth ("-c:a pcm_s24le"); FLAC gets
// "-sample_fmt" s16, or s32 with 24 raw bits; ALAC, WavPack and TTA the format
// the source decodes to ("-sample_fmt s32p"). Where the codec is not kept, the
// same holds for lossless audio into FLAC, WAV or AIFF. The depth is the
// stream's bit count for linear PCM, FLAC and ALAC, else that of the format it
// decodes to (A-law and ADPCM: s16). Else nothing: the volume and loudnorm
// filters work in floating point, and the encoders would otherwise pick their
// widest format (a 16-bit FLAC would come out 24-bit).
QStringList sampleFormatArguments(const TavroMediaInfo& mediaInfo, const QUrl& output);
// What the audio encoder is asked for: the encoder that keeps the codec, the
// bit rate of lossy audio, the sample format of lossless audio.
QStringList audioEncoderArguments(const TavroMediaInfo& mediaInfo, const QUrl& output);
// Options of the output's container: a WAV becomes RF64 when it outgrows the
// 4 GiB a RIFF header can state, and stays a plain RIFF below.
QStringList containerArguments(const QUrl& output);
// Why a file replaced by an export into `output` would not keep its audio as
// it is: "‹name› holds ‹codec› audio, which a .‹ext› file cannot keep; it was
// left as it is", or "‹name› holds N audio streams; only the first would be
// adjusted, so it was left as it is". None when it keeps it.
std::optional<QString> replacementRefusal(const TavroMediaInfo& mediaInfo, const QString& name,
                                          const QUrl& output);
// The same for an export into an output folder, as log texts: which codec
// becomes which, and each audio stream left out.
QStringList exportChanges(const TavroMediaInfo& mediaInfo, const QUrl& output);

} // namespace FFMpegService
