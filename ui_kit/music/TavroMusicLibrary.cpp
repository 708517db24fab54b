/*
 * Keeps the music chooser's state and feeds its two list models. load() opens the library once on
 * a worker thread through openLibrary, which stores the result with setLibrary, or the error with
 * setErrorMessage, only if this object still exists. Choosing a playlist refills the tracks
 * model's m_rows from shownTracks(). Clicks and keys are turned into row numbers over those same
 * m_rows, judged by TavroListSelection, and applied to m_selectedItems, which then marks every
 * shown row for a repaint. ok() keeps only the chosen tracks whose files still exist and whose
 * access starts.
 */
#include "TavroMusicLibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QQmlEngine>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <sys/stat.h>

namespace {

// stat follows symbolic links, so a link to a regular file passes. A non-local URL, or a path stat
// cannot read, such as a deleted file, answers false.
bool isRegularFile(const QUrl& url)
{
    struct stat info {};
    return url.isLocalFile() && ::stat(QFile::encodeName(url.toLocalFile()).constData(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

// The coroutine outlives the call to load(), so the owner is held in a QPointer; if the library
// object is destroyed while the worker reads, the result is dropped.
QCoro::Task<> openLibrary(QPointer<TavroMusicLibrary> owner, QString root)
{
    QFuture<TavroLocalMusicLibrary::Result> opening =
        QtConcurrent::run([root] { return TavroLocalMusicLibrary::open(root); });
    // Suspends here, so load() returns before the library has been read.
    const TavroLocalMusicLibrary::Result result = co_await opening;
    if (!owner)
        co_return;
    // A result without a library counts as a failure: its message is kept and hasLibrary stays
    // false.
    if (result.library)
        owner->setLibrary(result.library);
    else
        owner->setErrorMessage(result.errorMessage);
}

} // namespace

// Both models keep a reference to this object and ask it for data later; the tracks model has no
// rows until the first reload().
TavroMusicLibrary::TavroMusicLibrary(const QString& root, std::shared_ptr<TavroBookmarkPlatform> access,
                                     QObject* parent)
    : QObject(parent), m_root(root), m_access(std::move(access)), m_playlistsModel(*this),
      m_tracksModel(*this)
{
}

TavroMusicLibrary& TavroMusicLibrary::shared()
{
    // A function-local static, so it is built once, on the first call. It is parented to the
    // application object, and CppOwnership keeps a QML engine from deleting it when the singleton
    // is handed out.
    static TavroMusicLibrary* library = [] {
        auto* made =
            new TavroMusicLibrary({}, TavroBookmarkPlatform::fileSystem(), QCoreApplication::instance());
        QQmlEngine::setObjectOwnership(made, QQmlEngine::CppOwnership);
        return made;
    }();
    return *library;
}

void TavroMusicLibrary::setLibrary(std::shared_ptr<const TavroLocalMusicLibrary> library)
{
    // Also an equal library: every load clears the chosen playlist and reloads the tracks.
    m_playlistsModel.beginResetModel();
    // The new library is stored between the reset calls, so views ask for rows only after it is in
    // place.
    m_library = std::move(library);
    m_selectedPlaylist.reset();
    m_playlistsModel.endResetModel();
    // Reloaded after m_library and m_selectedPlaylist change, because shownTracks() reads both.
    m_tracksModel.reload();
    Q_EMIT libraryChanged();
    Q_EMIT selectedPlaylistChanged();
}

void TavroMusicLibrary::setSelectedPlaylist(TavroMusicPlaylistPtr playlist)
{
    // Compared by pointer, not by contents.
    if (playlist == m_selectedPlaylist)
        return;
    m_selectedPlaylist = std::move(playlist);
    // rowCount() is at least 1 for "All Music", so index(rows - 1) is valid. With 3 playlists,
    // rows 0 to 3 get a new IsSelectedRole.
    const int rows = m_playlistsModel.rowCount();
    Q_EMIT m_playlistsModel.dataChanged(m_playlistsModel.index(0), m_playlistsModel.index(rows - 1),
                                        {TavroMusicPlaylistsModel::IsSelectedRole});
    // The chosen tracks are kept; only the shown rows change, so a choice can span playlists.
    m_tracksModel.reload();
    Q_EMIT selectedPlaylistChanged();
}

void TavroMusicLibrary::setSelectedItems(const QList<TavroMusicTrackPtr>& tracks)
{
    // QList equality compares pointers in order, so the same tracks in another order still count
    // as a change.
    if (tracks == m_selectedItems)
        return;
    m_selectedItems = tracks;
    m_tracksModel.selectionChanged();
    Q_EMIT selectedItemsChanged();
}

void TavroMusicLibrary::setErrorMessage(const std::optional<QString>& message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

// The flag is set before the coroutine starts and is never cleared, so a second call during the
// read, or after a failure, does nothing.
void TavroMusicLibrary::load()
{
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    openLibrary(this, m_root);
}

int TavroMusicLibrary::selectedPlaylistIndex() const
{
    const auto library = this->library();
    if (!library || !m_selectedPlaylist)
        return -1;
    // Found by pointer; a playlist that is not in this library answers -1, the same as "All
    // Music".
    return static_cast<int>(library->allPlaylists().indexOf(m_selectedPlaylist));
}

void TavroMusicLibrary::selectPlaylist(int index)
{
    const auto library = this->library();
    // Any index out of range, -1 included, goes back to the whole library.
    if (!library || index < 0 || index >= library->allPlaylists().size())
        setSelectedPlaylist(nullptr);
    else
        setSelectedPlaylist(library->allPlaylists().at(index));
}

QVariantList TavroMusicLibrary::selectedTrackIds() const
{
    QVariantList ids;
    // Wrapped as qulonglong, the same type PersistentIdRole hands to QML.
    for (const TavroMusicTrackPtr& track : selectedItems())
        ids.append(QVariant::fromValue<qulonglong>(track->persistentID()));
    return ids;
}

QList<TavroMusicTrackPtr> TavroMusicLibrary::shownTracks() const
{
    if (const TavroMusicPlaylistPtr playlist = selectedPlaylist())
        return playlist->items;
    if (const auto library = this->library())
        return library->allMediaItems();
    return {};
}

// Searches the shown rows first, then the chosen tracks, so a chosen track of another playlist is
// still found. When two tracks share an ID, the first match wins.
TavroMusicTrackPtr TavroMusicLibrary::track(quint64 persistentID) const
{
    for (const TavroMusicTrackPtr& shown : m_tracksModel.m_rows)
        if (shown->persistentID() == persistentID)
            return shown;
    for (const TavroMusicTrackPtr& chosen : selectedItems())
        if (chosen->persistentID() == persistentID)
            return chosen;
    return nullptr;
}

void TavroMusicLibrary::clickTrack(const TavroMusicTrackPtr& track, Qt::KeyboardModifiers modifiers,
                                   bool allowMultipleSelection)
{
    // A null track, or one not among the shown rows, gives -1 and the click is ignored.
    const qint64 row = track ? m_tracksModel.m_rows.indexOf(track) : -1;
    if (row < 0)
        return;
    // A click passes -1 as the current row.
    apply(TavroListSelection::click(selectionRows(-1, allowMultipleSelection), row, modifiers));
}

// KeyIgnored is -2, so it cannot be taken for -1, the "on no row" value.
int TavroMusicLibrary::trackKeyPressed(int key, int modifiers, int currentRow, bool allowMultipleSelection)
{
    const TavroListSelection::Outcome outcome = TavroListSelection::key(
        selectionRows(currentRow, allowMultipleSelection), key, Qt::KeyboardModifiers(modifiers));
    if (!outcome.handled)
        return KeyIgnored;
    apply(outcome);
    return int(outcome.current);
}

// The isSelected lambda reads m_tracksModel.m_rows when it is called, so the rows it gets must
// index the list as it is at that moment.
TavroListSelection::Rows TavroMusicLibrary::selectionRows(int currentRow, bool allowMultipleSelection) const
{
    const QList<TavroMusicTrackPtr>& shown = m_tracksModel.m_rows;
    TavroListSelection::Rows rows;
    rows.count = shown.size();
    rows.current = currentRow;
    rows.multiple = allowMultipleSelection;
    rows.hasSelection = !selectedItems().isEmpty();
    rows.mode = TavroListSelection::Mode::picks;
    rows.isSelected = [this](qint64 row) { return selectedItems().contains(m_tracksModel.m_rows.at(row)); };
    return rows;
}

void TavroMusicLibrary::apply(const TavroListSelection::Outcome& outcome)
{
    using TavroListSelection::Change;
    const QList<TavroMusicTrackPtr>& shown = m_tracksModel.m_rows;
    // With Change::none the selection is left as it is and nothing is emitted.
    if (outcome.change == Change::none)
        return;
    QList<TavroMusicTrackPtr> tracks;
    // The outcome's rows are positions in m_rows, turned back into tracks here.
    for (const qint64 row : outcome.rows)
        tracks.append(shown.at(row));
    QList<TavroMusicTrackPtr> selection = selectedItems();
    // The `picks` mode never adds rows: whatever is not `only` toggles.
    if (outcome.change == Change::only) {
        // A plain choice replaces the selection: with [A, B] chosen, a plain click on C leaves
        // [C].
        selection = tracks;
    } else {
        // Toggling keeps the click order. With [A, B] chosen, a toggle of B and C gives [A, C].
        for (const TavroMusicTrackPtr& track : tracks) {
            if (selection.contains(track))
                selection.removeAll(track);
            else
                selection.append(track);
        }
    }
    // Stores the new selection and notifies only when it differs from the old one.
    setSelectedItems(selection);
}

// An unknown ID turns into a null track, and the click is ignored.
void TavroMusicLibrary::clickTrack(qulonglong persistentID, int modifiers, bool allowMultipleSelection)
{
    clickTrack(track(persistentID), Qt::KeyboardModifiers(modifiers), allowMultipleSelection);
}

// startAccessing is called once for each file that passes the first two checks; a file whose
// access fails is left out.
QList<QUrl> TavroMusicLibrary::ok() const
{
    QList<QUrl> urls;
    for (const TavroMusicTrackPtr& track : selectedItems()) {
        const QUrl location = track->location();
        // A file deleted or replaced by something else since the scan is left out.
        if (location.isEmpty() || !isRegularFile(location) || !m_access->startAccessing(location))
            continue;
        urls.append(location);
    }
    return urls;
}

// Integer division drops the part below a second, and minutes are not split into hours: 125999 ms
// gives "2:05", and 3725000 ms gives "62:05".
QString TavroMusicLibrary::durationText(qint64 milliseconds)
{
    const qint64 seconds = milliseconds / 1000;
    return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
}

// Both engine arguments are ignored, so every engine gets the same process-wide instance.
TavroMusicLibrary* TavroSharedMusicLibrary::create(QQmlEngine*, QJSEngine*)
{
    return &TavroMusicLibrary::shared();
}
