#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Short audio files made with ffmpeg's lavfi sources at test time, and an
// independent ffprobe reading of what a file holds.
namespace TestSupport {

// Makes `name` in `folder`, and first whatever it is made from, unless it exists.
// Known names:
//   tone.wav          3 s mono 1 kHz sine peaking at -30 dBFS (lavfi's -18, then -12 dB), 44.1 kHz
//   music.wav         8 s stereo pink noise whose level steps by 6 dB every second, 44.1 kHz
//   cover.jpg         500x500 JPEG;  cover.png  300x300 PNG
//   tone_cover.mp3    tone with cover.jpg as attached picture and the title tag "Tone"
//   tone_cover.m4a    tone (AAC) with cover.png as attached picture
//   tone_2covers.flac tone with cover.jpg, then cover.png, as attached pictures
//   tone_cover.opus   tone (Opus) with cover.jpg in a METADATA_BLOCK_PICTURE tag
//   tone_comment_cover.flac  tone (FLAC) with cover.jpg in a METADATA_BLOCK_PICTURE tag of
//                     its Vorbis comment, and no picture block
//   video.mp4         2 s 160x120 video with a sine
//   noaudio.mp4       1 s video without audio
//   two_audio.mka     a mono sine peaking at -48 dBFS, then a stereo one at -21 dBFS, neither default
//   latin1.wav        tone whose title tag holds the Latin-1 byte 0xE9
bool makeFixture(const QString& folder, const QString& name, QString* errorText = nullptr);
// makeFixture for each name in turn, up to the first that fails.
bool makeFixtures(const QString& folder, const QStringList& names, QString* errorText = nullptr);

// Runs a /bin/sh script; true on exit status 0.
bool shell(const QString& script, QString* errorText = nullptr);

// Makes `folder` a tool directory whose ffmpeg and ffprobe append one line per
// run to `folder`/calls.log ("ffmpeg <arguments>") and then exec the system's
// tools. Returns false when a system tool is missing.
bool makeLoggingTools(const QString& folder);
// Readies `folder` for fake ffmpeg scripts whose outputs an export proves as in
// a real run: its ffprobe becomes the system's, and the returned lines, put
// first in a fake ffmpeg, hand ffmpeg's measuring runs (volumedetect) to the
// system's ffmpeg. It also makes `folder`/made.wav, 5 s of stereo sine at
// 44.1 kHz, for a fake ffmpeg to give as its output. Empty when a system tool
// is missing.
QString realMeasuringRuns(const QString& folder);
// The lines logged so far by the tools of makeLoggingTools.
QStringList loggedCalls(const QString& folder);
void clearLoggedCalls(const QString& folder);

// The bytes of the file's first attached picture as stored, copied out by
// ffmpeg; empty without one.
QByteArray firstAttachedPicture(const QString& path);

// One stream as ffprobe reports it.
struct ProbedStream {
    qint64 index = 0;
    QString codecType;
    QString codecName;
    qint64 sampleRate = 0;
    qint64 channels = 0;
    bool attachedPicture = false;
};
struct ProbedFile {
    QList<ProbedStream> streams;
    QMap<QString, QString> tags; // container tags, keys lower-cased
    double duration = 0;

    int count(const QString& codecType) const;
    std::optional<ProbedStream> first(const QString& codecType) const;
};
// ffprobe's JSON read with Qt's own reader, not with the program's parser.
std::optional<ProbedFile> probeFile(const QString& path);

} // namespace TestSupport
