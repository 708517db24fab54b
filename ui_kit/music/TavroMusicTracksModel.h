#pragma once

#include "library/TavroMusicTrack.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVariant>
#include <QtQml/qqml.h>

class TavroMusicLibrary;

// The tracks of the chosen playlist, or of the whole library.
class TavroMusicTracksModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        DurationTextRole,
        PersistentIdRole,
        IsSelectedRole,
        ArtworkUrlRole,
        FolderTextRole // the file's folder: tells apart tracks that share a title
    };
    explicit TavroMusicTracksModel(TavroMusicLibrary& library);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class TavroMusicLibrary;
    void reload();
    void selectionChanged();

    TavroMusicLibrary& m_library;
    QList<TavroMusicTrackPtr> m_rows;
};
