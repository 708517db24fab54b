#pragma once

#include "library/TavroMusicPlaylist.h"
#include "library/TavroMusicTrack.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The user's music library on Linux: the audio files under the music folder
// and the .m3u/.m3u8 playlists among them. Opening reads the whole folder
// (every file's tags), so it runs off the main thread; the library is not
// changed afterwards and can be read from any thread.
class TavroLocalMusicLibrary {
public:
    struct Result {
        std::shared_ptr<const TavroLocalMusicLibrary> library; // null on failure
        QString errorMessage;
    };

    // Reads the folder `root` (the music folder when empty). Fails with "Music
    // folder not found: " or "Music folder not readable: " and the path.
    static Result open(const QString& root = {});
    // XDG_MUSIC_DIR when set, else the desktop's music folder.
    static QString defaultRoot();
    // The audio file extensions the library takes, in lower case.
    static const QStringList& audioExtensions();
    static bool isAudioFile(const QString& fileName);

    QString root() const { return m_root; }
    // Every audio file under the root that holds audio (hidden entries,
    // symbolic links to folders, and empty or other files named like songs
    // left out), in the order of their paths, numbers by value.
    QList<TavroMusicTrackPtr> allMediaItems() const { return m_tracks; }
    // Every playlist under the root, in the same order.
    QList<TavroMusicPlaylistPtr> allPlaylists() const { return m_playlists; }

private:
    TavroLocalMusicLibrary() = default;

    QString m_root;
    QList<TavroMusicTrackPtr> m_tracks;
    QList<TavroMusicPlaylistPtr> m_playlists;
};
