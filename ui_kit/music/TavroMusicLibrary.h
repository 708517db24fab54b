#pragma once

#include "TavroBookmarkPlatform.h"
#include "choosers/TavroListSelection.h"
#include "library/TavroLocalMusicLibrary.h"
#include "music/TavroMusicPlaylistsModel.h"
#include "music/TavroMusicTracksModel.h"

#include <QAbstractItemModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqml.h>

#include <memory>
#include <optional>

// The music chooser's model: the opened library, the playlist shown, the
// chosen tracks in click order, or the error met while opening. It lives for
// the process (shared()), so the next presentation shows the same playlist
// and choice. The library is read once, off the main thread, on the first
// load(); a failure stays.
class TavroMusicLibrary : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++; TavroSharedMusicLibrary is the process's own")
    Q_PROPERTY(bool hasLibrary READ hasLibrary NOTIFY libraryChanged)
    // Empty: no error.
    Q_PROPERTY(QString errorMessage READ errorText NOTIFY errorMessageChanged)
    // -1: the whole library ("All Music").
    Q_PROPERTY(int selectedPlaylistIndex READ selectedPlaylistIndex WRITE selectPlaylist NOTIFY
                   selectedPlaylistChanged)
    Q_PROPERTY(QVariantList selectedTrackIds READ selectedTrackIds NOTIFY selectedItemsChanged)
    Q_PROPERTY(bool okEnabled READ okEnabled NOTIFY selectedItemsChanged)
    Q_PROPERTY(QAbstractItemModel* playlistsModel READ playlistsModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel* tracksModel READ tracksModel CONSTANT)

public:
    // `root` is the music folder (the desktop's when empty); `access` decides
    // whether access to a chosen file starts.
    explicit TavroMusicLibrary(
        const QString& root = {},
        std::shared_ptr<TavroBookmarkPlatform> access = TavroBookmarkPlatform::fileSystem(),
        QObject* parent = nullptr);

    // The process's instance, over the desktop's music folder.
    static TavroMusicLibrary& shared();

    virtual std::shared_ptr<const TavroLocalMusicLibrary> library() const { return m_library; }
    virtual void setLibrary(std::shared_ptr<const TavroLocalMusicLibrary> library);
    virtual TavroMusicPlaylistPtr selectedPlaylist() const { return m_selectedPlaylist; }
    virtual void setSelectedPlaylist(TavroMusicPlaylistPtr playlist);
    virtual QList<TavroMusicTrackPtr> selectedItems() const { return m_selectedItems; }
    virtual void setSelectedItems(const QList<TavroMusicTrackPtr>& tracks);
    virtual std::optional<QString> errorMessage() const { return m_errorMessage; }
    virtual void setErrorMessage(const std::optional<QString>& message);

    // Opens the library on a worker thread, once; later calls do nothing.
    Q_INVOKABLE virtual void load();

    bool hasLibrary() const { return library() != nullptr; }
    QString errorText() const { return errorMessage().value_or(QString()); }
    int selectedPlaylistIndex() const;
    Q_INVOKABLE void selectPlaylist(int index);
    QVariantList selectedTrackIds() const;
    bool okEnabled() const { return !selectedItems().isEmpty(); }
    QAbstractItemModel* playlistsModel() { return &m_playlistsModel; }
    QAbstractItemModel* tracksModel() { return &m_tracksModel; }

    // The tracks shown: the chosen playlist's, else the library's, else none.
    QList<TavroMusicTrackPtr> shownTracks() const;
    TavroMusicTrackPtr track(quint64 persistentID) const;

    // A click on a shown track, by TavroListSelection's rule in its `picks` mode:
    // Ctrl or Shift toggles the track, a plain click on a track not chosen leaves
    // only it chosen (also of other playlists), one on a chosen track changes
    // nothing. Tracks join the selection at its end, so OK hands them back in the
    // order they were chosen.
    void clickTrack(const TavroMusicTrackPtr& track, Qt::KeyboardModifiers modifiers,
                    bool allowMultipleSelection);
    Q_INVOKABLE void clickTrack(qulonglong persistentID, int modifiers, bool allowMultipleSelection);
    // A key pressed in the track list while the keyboard stands on the shown
    // track `currentRow` (-1: on none), by the same rule. Answers the row the
    // keyboard then stands on, or KeyIgnored for a key that is not the list's.
    Q_INVOKABLE int trackKeyPressed(int key, int modifiers, int currentRow, bool allowMultipleSelection);
    enum ListKey { KeyIgnored = -2 };
    Q_ENUM(ListKey)

    // OK's result: the chosen tracks' files whose access starts, in click order.
    Q_INVOKABLE QList<QUrl> ok() const;

    // "%d:%02d" of whole minutes and seconds.
    static QString durationText(qint64 milliseconds);

Q_SIGNALS:
    void libraryChanged();
    void selectedPlaylistChanged();
    void selectedItemsChanged();
    void errorMessageChanged();

private:
    TavroListSelection::Rows selectionRows(int currentRow, bool allowMultipleSelection) const;
    void apply(const TavroListSelection::Outcome& outcome);

    QString m_root;
    std::shared_ptr<TavroBookmarkPlatform> m_access;
    std::shared_ptr<const TavroLocalMusicLibrary> m_library;
    TavroMusicPlaylistPtr m_selectedPlaylist;
    QList<TavroMusicTrackPtr> m_selectedItems;
    std::optional<QString> m_errorMessage;
    bool m_loadStarted = false;
    TavroMusicPlaylistsModel m_playlistsModel;
    TavroMusicTracksModel m_tracksModel;
};

// The shared instance for QML: TavroSharedMusicLibrary.
struct TavroSharedMusicLibrary {
    Q_GADGET
    QML_FOREIGN(TavroMusicLibrary)
    QML_NAMED_ELEMENT(TavroSharedMusicLibrary)
    QML_SINGLETON

public:
    static TavroMusicLibrary* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};
