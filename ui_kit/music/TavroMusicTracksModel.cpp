/*
 * Lists the tracks TavroMusicLibrary shows, as a copy in m_rows taken by reload(). Views read
 * titles, durations, folders and selection from it, and the library maps clicks onto the same
 * m_rows. reload() resets the whole model, while selectionChanged() refreshes only IsSelectedRole
 * across every row.
 */
#include "TavroMusicTracksModel.h"

#include "choosers/TavroListChooserState.h"
#include "music/TavroMusicLibrary.h"

#include <QString>
#include <QUrl>

TavroMusicTracksModel::TavroMusicTracksModel(TavroMusicLibrary& library) : m_library(library) {}

int TavroMusicTracksModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant TavroMusicTracksModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // checkIndex has already ensured that the row lies within m_rows.
    const TavroMusicTrackPtr& track = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return track->title();
    case DurationTextRole:
        return TavroMusicLibrary::durationText(track->totalTime());
    case PersistentIdRole:
        return QVariant::fromValue<qulonglong>(track->persistentID());
    case IsSelectedRole:
        // A linear search of the selection for each row asked about.
        return m_library.selectedItems().contains(track);
    case FolderTextRole:
        return TavroListChooserState::folderText(track->location());
    case ArtworkUrlRole:
        // The image path is the decimal persistentID; a track without artwork gets an empty URL,
        // so no picture is requested.
        return track->hasArtwork()
                   ? QUrl(QStringLiteral("image://tavromusic/") + QString::number(track->persistentID()))
                   : QUrl();
    default:
        return {};
    }
}

QHash<int, QByteArray> TavroMusicTracksModel::roleNames() const
{
    return {{TitleRole, "title"},
            {DurationTextRole, "durationText"},
            {PersistentIdRole, "persistentId"},
            {IsSelectedRole, "isSelected"},
            {ArtworkUrlRole, "artworkUrl"},
            {FolderTextRole, "folderText"}};
}

void TavroMusicTracksModel::reload()
{
    // A full reset, because the new list can differ from the old one in any row.
    beginResetModel();
    m_rows = m_library.shownTracks();
    endResetModel();
}

void TavroMusicTracksModel::selectionChanged()
{
    // Skipped when there are no rows, where index(-1) would be invalid.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1), {IsSelectedRole});
}
