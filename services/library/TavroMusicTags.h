#pragma once

#include <QByteArray>
#include <QString>

// What the music library reads from an audio file's tags (TagLib).
namespace TavroMusicTags {

struct Tags {
    QString title;        // empty when the tag has none
    qint64 totalTime = 0; // milliseconds, 0 when unknown
    bool hasArtwork = false;
    // Whether the file holds audio: TagLib reads it as an audio type and finds
    // a length or a sample rate (an empty or a text file named like a song has
    // neither).
    bool isAudio = false;
};

// Nothing when the file cannot be read as audio.
Tags read(const QString& path);

// The encoded cover picture (front cover first): ID3v2 pictures of MPEG, WAV
// and AIFF files, FLAC pictures, MP4 cover items and the pictures of Ogg
// Vorbis, Opus and FLAC comments. Empty for other types and files without one.
QByteArray artwork(const QString& path);

} // namespace TavroMusicTags
