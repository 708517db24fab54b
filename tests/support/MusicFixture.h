#pragma once

#include <QString>
#include <QStringList>

// Audio files for the music library's tests, made at test time: the WAV bytes
// written out directly, the tags with TagLib.
namespace TestSupport {

// Mono 16-bit PCM at 8 kHz: a quiet saw tooth, `seconds` long. Makes the folder.
bool writeWav(const QString& path, int seconds);

// Gives the WAV file an ID3v2 title and, when asked, a 40x30 PNG front cover.
bool tagWav(const QString& path, const QString& title, bool withCover = false);

// Makes "music" in `dir`, the folder the music library's tests read:
//   01 tagged.wav ("Morning Song", with a cover), 02 untagged.wav, café.wav,
//   sub/9 short.wav ("Short"), sub/10 long.wav ("Long One", 75 s), hidden
//   .hidden/secret.wav and .dot.wav, notes.txt, an empty empty.mp3 and a text
//   words.mp3, a FIFO fifo.wav, a link "loop" back to the folder, and the playlists lists/Road Trip.m3u8 and
//   lists/old.m3u (Latin-1); and "elsewhere/outside.wav" in `dir`, which Road Trip names.
// Fails the running test when a piece cannot be made.
void makeMusicFolder(const QString& dir);

// The titles of a list of music tracks, in its order.
template <typename Tracks> QStringList titles(const Tracks& tracks)
{
    QStringList result;
    for (const auto& track : tracks)
        result.append(track->title());
    return result;
}

} // namespace TestSupport
