/*
 * Queues panel requests and hands them to the host one at a time through requested(); show() and
 * ask() are coroutines that wait for each request's finished signal. Each request is owned by the
 * ask() call that made it, and the queue holds QPointers, so a request destroyed early drops out.
 * When the head finishes, finished() removes it and announces the next. selectSaveFile loops
 * between the save panel and a replace question until a name is kept or the user cancels, and
 * remember() keeps the last folder for each place.
 */
#include "TavroPanelService.h"

#include "library/TavroLocalMusicLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>
#include <QStandardPaths>

#include <qcoro/qcorosignal.h>

#include <sys/stat.h>

namespace {

// Compares only the file-type bits. stat follows symbolic links, so a link to a folder passes as
// S_IFDIR.
bool isKind(const QUrl& url, mode_t kind)
{
    if (!url.isLocalFile())
        return false;
    struct stat info {};
    return ::stat(QFile::encodeName(url.toLocalFile()).constData(), &info) == 0 &&
           (info.st_mode & S_IFMT) == kind;
}

QUrl existingOrHome(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    // Without a desktop's user folders the location can be home itself, or missing.
    if (!path.isEmpty() && QFileInfo(path).isDir())
        return QUrl::fromLocalFile(path);
    // The home folder is the fallback when the location is empty or is not a folder.
    return QUrl::fromLocalFile(QDir::homePath());
}

QUrl parentFolder(const QUrl& file)
{
    // The folder holding the file: /a/b/song.mp3 gives /a/b.
    return QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath());
}

} // namespace

QUrl TavroPanelService::musicFolder()
{
    // The same music folder as the library's, so Add starts where the library reads.
    const QString music = TavroLocalMusicLibrary::defaultRoot();
    // An empty or missing library root falls back to the standard music folder, then to home.
    if (!music.isEmpty() && QFileInfo(music).isDir())
        return QUrl::fromLocalFile(music);
    return existingOrHome(QStandardPaths::MusicLocation);
}

QUrl TavroPanelService::documentsFolder()
{
    return existingOrHome(QStandardPaths::DocumentsLocation);
}

// A place with nothing stored yet answers the fallback.
QUrl TavroPanelService::lastFolder(const QString& place, const QUrl& fallback) const
{
    return m_lastFolders.value(place, fallback);
}

void TavroPanelService::remember(const TavroPanelRequest& request)
{
    if (request.place().isEmpty() || request.mode() == TavroPanelRequest::ConfirmReplace)
        return;
    // The folder the host reported wins. Without one, it comes from the first chosen item: for
    // OpenFolder the item itself, otherwise its parent, so choosing /m/x.mp3 keeps /m.
    QUrl folder = request.shownFolder();
    const QList<QUrl> chosen = request.result();
    if (!folder.isLocalFile() && !chosen.isEmpty() && chosen.first().isLocalFile())
        folder =
            request.mode() == TavroPanelRequest::OpenFolder ? chosen.first() : parentFolder(chosen.first());
    // Only local folders are kept; a cancelled panel that reported no folder leaves the earlier
    // one in place.
    if (folder.isLocalFile())
        m_lastFolders.insert(request.place(), folder);
}

QUrl TavroPanelService::withSuffix(const QUrl& file, const QString& suffix)
{
    if (suffix.isEmpty() || !file.isLocalFile())
        return file;
    const QString path = file.toLocalFile();
    const QString ending = u'.' + suffix;
    // The match ignores case. With suffix "mp3", "Song.MP3" stays as it is, "song" becomes
    // "song.mp3", and "song.wav" becomes "song.wav.mp3".
    if (path.endsWith(ending, Qt::CaseInsensitive))
        return file;
    return QUrl::fromLocalFile(path + ending);
}

TavroPanelService::TavroPanelService(std::shared_ptr<TavroBookmarkPlatform> access, QObject* parent)
    : QObject(parent), m_access(std::move(access))
{
}

TavroPanelService::~TavroPanelService()
{
    // m_closing is set first, so the finished() calls that these rejects trigger return early
    // instead of announcing the next request. Destroyed requests show up as null here and are
    // skipped.
    m_closing = true;
    while (!m_queue.isEmpty()) {
        QPointer<TavroPanelRequest> request = m_queue.takeFirst();
        if (request)
            request->reject();
    }
}

QCoro::Task<QList<QUrl>> TavroPanelService::show(TavroPanelRequest::Options options)
{
    const Answer answer = co_await ask(std::move(options));
    // A cancel gives an empty list here, the same as an empty accept; ask() keeps the two apart.
    co_return answer.accepted ? answer.urls : QList<QUrl>();
}

QCoro::Task<TavroPanelService::Answer> TavroPanelService::ask(TavroPanelRequest::Options options)
{
    // The request lives as long as its caller waits, not as long as the
    // service: an answer given while the service goes still reaches the caller.
    const auto request = std::make_unique<TavroPanelRequest>(options);
    // Keeps the QML engine from deleting a request that the host receives.
    QQmlEngine::setObjectOwnership(request.get(), QQmlEngine::CppOwnership);
    // The service can be destroyed while the caller waits; its destructor rejects the request,
    // which resumes this coroutine with self null.
    const QPointer<TavroPanelService> self = this;
    co_await run(request.get());
    if (self)
        self->remember(*request);
    Answer answer;
    answer.accepted = request->isAccepted();
    answer.urls = request->result();
    co_return answer;
}

QCoro::Task<void> TavroPanelService::run(TavroPanelRequest* request)
{
    // Once the destructor has begun, a new request is rejected at once and never queued.
    if (m_closing) {
        request->reject();
        co_return;
    }
    // A request that finishes, or is destroyed without an answer, leaves the queue the same way.
    connect(request, &TavroPanelRequest::finished, this, [this, request] { finished(request); });
    connect(request, &QObject::destroyed, this, [this, request] { finished(request); });
    m_queue.append(request);
    // Only the head of the queue is announced; later requests wait until finished() promotes them.
    if (m_queue.size() == 1) {
        Q_EMIT currentChanged();
        Q_EMIT requested(request); // a test may answer at once
    }
    // The request may already have been answered during requested(), and waiting then for a signal
    // already sent would never resume.
    if (!request->isFinished())
        co_await qCoro(request, &TavroPanelRequest::finished);
}

void TavroPanelService::finished(QObject* request)
{
    // A request being destroyed is already null in the queue.
    const bool wasCurrent = !m_queue.isEmpty() && (m_queue.first().isNull() || m_queue.first() == request);
    // Also clears every other entry whose request is gone.
    m_queue.removeIf([request](const QPointer<TavroPanelRequest>& r) { return r.isNull() || r == request; });
    if (!wasCurrent || m_closing)
        return;
    Q_EMIT currentChanged();
    // Announces the request that is now current, if there is one.
    if (TavroPanelRequest* next = current())
        Q_EMIT requested(next);
}

QCoro::Task<std::optional<QUrl>> TavroPanelService::selectFolder(QString title, QString prompt)
{
    // Copied to a local, so it survives the service being destroyed during the wait.
    const auto access = m_access;
    const TavroPanelRequest::Options options = panel(TavroPanelRequest::OpenFolder, title, prompt);
    const QList<QUrl> urls = co_await show(options);
    // The answer must still be a folder now, and its access must start; otherwise the result is
    // nullopt.
    if (urls.isEmpty() || !isKind(urls.first(), S_IFDIR) || !access->startAccessing(urls.first()))
        co_return std::nullopt;
    co_return urls.first();
}

QCoro::Task<std::optional<QUrl>> TavroPanelService::selectFile(QString title, QString prompt,
                                                               std::optional<QStringList> allowedTypes)
{
    const auto access = m_access;
    const TavroPanelRequest::Options options =
        panel(TavroPanelRequest::OpenFile, title, prompt,
              allowedTypes ? nameFilters(*allowedTypes) : QStringList());
    const QList<QUrl> urls = co_await show(options);
    if (urls.isEmpty() || !isKind(urls.first(), S_IFREG) || !access->startAccessing(urls.first()))
        co_return std::nullopt;
    co_return urls.first();
}

QCoro::Task<QList<QUrl>> TavroPanelService::selectFiles(QString title, QString prompt,
                                                        QStringList nameFilters, QString place,
                                                        QUrl firstFolder)
{
    TavroPanelRequest::Options options = panel(TavroPanelRequest::OpenFiles, title, prompt, nameFilters);
    options.place = place;
    // The first time for a place, the panel opens in firstFolder; after that, in the folder
    // remembered for that place.
    options.currentFolder = lastFolder(place, firstFolder);
    const QList<QUrl> urls = co_await show(options);
    co_return urls;
}

QCoro::Task<std::optional<QUrl>> TavroPanelService::selectSaveFile(QString title, QString prompt,
                                                                   QUrl suggested, QStringList nameFilters,
                                                                   QString place, QString defaultSuffix)
{
    // Checked at the start of each round, because each round waits on the user up to twice.
    QPointer<TavroPanelService> self = this;
    for (;;) {
        if (!self)
            co_return std::nullopt;
        TavroPanelRequest::Options options =
            panel(TavroPanelRequest::SaveFile, title, prompt, nameFilters, suggested);
        options.place = place;
        options.defaultSuffix = defaultSuffix;
        // On a second round, suggested is the name just refused, so the panel opens again in the
        // same folder at that name.
        if (suggested.isLocalFile())
            options.currentFolder = parentFolder(suggested);
        const QList<QUrl> urls = co_await self->show(options);
        if (urls.isEmpty() || !urls.first().isLocalFile())
            co_return std::nullopt;
        // The suffix is added before the existence check, so typing "song" checks "song.mp3".
        const QUrl chosen = withSuffix(urls.first(), defaultSuffix);
        const QFileInfo file(chosen.toLocalFile());
        // A symbolic link whose target is missing fails exists() but passes isSymLink(), so it is
        // still asked about before being replaced.
        if (!file.exists() && !file.isSymLink())
            co_return chosen;
        // A folder by the chosen name ends the save with nothing.
        if (file.isDir() || !self)
            co_return std::nullopt;
        const TavroPanelRequest::Options question = replaceQuestion(chosen);
        const Answer replace = co_await self->ask(question);
        if (replace.accepted)
            co_return chosen;
        suggested = chosen; // back to the panel, at the same name
    }
}

// The prompt becomes the text of the accept button.
TavroPanelRequest::Options TavroPanelService::panel(TavroPanelRequest::Mode mode, const QString& title,
                                                    const QString& prompt, const QStringList& nameFilters,
                                                    const QUrl& selectedFile)
{
    TavroPanelRequest::Options options;
    options.mode = mode;
    options.title = title;
    options.acceptLabel = prompt;
    options.nameFilters = nameFilters;
    options.selectedFile = selectedFile;
    return options;
}

TavroPanelRequest::Options TavroPanelService::replaceQuestion(const QUrl& file)
{
    const QFileInfo info(file.toLocalFile());
    TavroPanelRequest::Options options;
    options.mode = TavroPanelRequest::ConfirmReplace;
    options.title = tr("\u201c%1\u201d already exists. Do you want to replace it?").arg(info.fileName());
    options.acceptLabel = tr("Replace");
    // The folder is shown with the platform's own separators.
    options.message = tr("A file with the same name already exists in \u201c%1\u201d. Replacing it will "
                         "overwrite its current contents.")
                          .arg(QDir::toNativeSeparators(info.absolutePath()));
    options.selectedFile = file;
    return options;
}

// ["mp3", "wav"] gives the single filter "Files (*.mp3 *.wav)"; no extensions give no filter at
// all.
QStringList TavroPanelService::nameFilters(const QStringList& extensions)
{
    if (extensions.isEmpty())
        return {};
    QStringList globs;
    for (const QString& extension : extensions)
        globs.append(QStringLiteral("*.") + extension);
    return {tr("Files") + QStringLiteral(" (") + globs.join(u' ') + u')'};
}
