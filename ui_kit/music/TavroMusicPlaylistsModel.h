/*
 * Declares the sidebar model, which keeps only a reference to its TavroMusicLibrary; that class,
 * as a friend, drives its resets.
 */
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QVariant>
#include <QtQml/qqml.h>

class TavroMusicLibrary;

// The music chooser's sidebar: "All Music", then the library's playlists.
class TavroMusicPlaylistsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    // The roles start above Qt::UserRole so they stay clear of Qt's own roles.
    enum Role { NameRole = Qt::UserRole + 1, PlaylistIndexRole, IsSelectedRole };
    explicit TavroMusicPlaylistsModel(TavroMusicLibrary& library);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class TavroMusicLibrary;
    // The library must outlive the model; as one of its members, it does.
    TavroMusicLibrary& m_library;
};
