#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>

// One track of the local music library: a readable audio file with the title,
// length and encoded cover picture its tags give (the views decode it). A file
// that two playlists (or a playlist and the whole library) name is one track,
// so tracks compare by identity; `persistentID` is unique within the process.
class TavroMusicTrack {
public:
    // Reads the tags of the file at `path` (its canonical path) now; the cover
    // picture is only looked for, and read on request.
    explicit TavroMusicTrack(const QString& path);
    ~TavroMusicTrack();
    TavroMusicTrack(const TavroMusicTrack&) = delete;
    TavroMusicTrack& operator=(const TavroMusicTrack&) = delete;

    quint64 persistentID() const { return m_persistentID; }
    // The tag's title, or the file's base name when the tag has none.
    QString title() const { return m_title; }
    // Milliseconds; 0 when unknown.
    qint64 totalTime() const { return m_totalTime; }
    QUrl location() const { return QUrl::fromLocalFile(m_path); }
    QString path() const { return m_path; }
    bool hasArtwork() const { return m_hasArtwork; }
    // Whether the file holds audio; the library lists no other file.
    bool holdsAudio() const { return m_holdsAudio; }
    // The encoded cover picture (PNG, JPEG, ...), read from the file now and not
    // kept: a large library's covers would otherwise all sit in memory. Empty
    // when the file has none. Any thread.
    QByteArray artworkData() const;

    // The file of a live track with that id, for the artwork provider (any thread).
    static QString pathFor(quint64 persistentID);

private:
    quint64 m_persistentID;
    QString m_path;
    QString m_title;
    qint64 m_totalTime = 0;
    bool m_hasArtwork = false;
    bool m_holdsAudio = false;
};

using TavroMusicTrackPtr = std::shared_ptr<const TavroMusicTrack>;
