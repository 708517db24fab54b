/*
 * Presents "All Music" in row 0 and the library's playlists from row 1 on. It reads the library
 * through TavroMusicLibrary on each request and keeps no copy, so that class resets it or signals
 * it whenever its library or chosen playlist changes.
 */
#include "TavroMusicPlaylistsModel.h"

#include "music/TavroMusicLibrary.h"

TavroMusicPlaylistsModel::TavroMusicPlaylistsModel(TavroMusicLibrary& library) : m_library(library) {}

int TavroMusicPlaylistsModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    const auto library = m_library.library();
    // One row more than the playlists: before any library is loaded there is one row, and with 3
    // playlists there are 4.
    return 1 + (library ? static_cast<int>(library->allPlaylists().size()) : 0);
}

QVariant TavroMusicPlaylistsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Shifted by one, so row 0 becomes -1, the value selectedPlaylistIndex uses for "All Music";
    // row 2 is playlist 1.
    const int playlist = index.row() - 1;
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return playlist < 0 ? TavroMusicLibrary::tr("All Music")
                            : m_library.library()->allPlaylists().at(playlist)->name;
    case PlaylistIndexRole:
        return playlist;
    case IsSelectedRole:
        // The "All Music" row reads as selected when no playlist is chosen, because both sides are
        // -1.
        return m_library.selectedPlaylistIndex() == playlist;
    default:
        return {};
    }
}

QHash<int, QByteArray> TavroMusicPlaylistsModel::roleNames() const
{
    return {{NameRole, "name"}, {PlaylistIndexRole, "playlistIndex"}, {IsSelectedRole, "isSelected"}};
}
