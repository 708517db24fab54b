/*
 * Helpers for naming, moving and checking files, and for finding stored folders. uniqueFileURL()
 * counts up numeric suffixes until a path is free. moveWithoutReplacing() works in three stages:
 * renameat2 with RENAME_NOREPLACE, then link and unlink, then a checked plain rename. The first
 * two stages go through one process-wide MoveCalls table, which setMoveCalls() overwrites in
 * place. The bookmark functions keep bookmark data in TavroDefaults under a caller's key and
 * refresh it when it resolves as stale.
 */
#include "TavroFileUtilities.h"

#include "TavroConsole.h"
#include "TavroError.h"
#include "TavroPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TavroFileUtilities {
namespace {

// An empty extension adds no dot: ("A", "") gives "A", and ("A", "mp3") gives "A.mp3".
QString withExtension(const QString& base, const QString& extension)
{
    return extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
}

bool entryExists(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links, so a dangling link reports false; isSymLink() still counts that
    // entry as taken.
    return info.exists() || info.isSymLink();
}

// Only whole-name "." or ".." are replaced; "a/b" becomes "a_b" and "..x" stays as it is.
QString safeName(QString name)
{
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QChar(u'\0'), QLatin1Char('_'));
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_");
    return name;
}

int systemRenameWithoutReplacing(const QString& from, const QString& to)
{
    // errno is read right after the call fails, before anything else can change it.
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                       QFile::encodeName(to).constData(), RENAME_NOREPLACE) == 0
               ? 0
               : errno;
}

int systemLink(const QString& from, const QString& to)
{
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

// Built on first use; setMoveCalls() changes this same object, so every later move sees the
// replacement.
MoveCalls& moveCalls()
{
    static MoveCalls calls{systemRenameWithoutReplacing, systemLink};
    return calls;
}

// The answers of a file system or kernel that does not have the call at all.
bool lacksCall(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

} // namespace

QUrl tempFileURL(const QString& pathExtension)
{
    // A new random UUID on each call; nothing is created, so the name is only unlikely to be
    // taken.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return TavroPaths::fileUrl(QDir(QDir::tempPath()).filePath(withExtension(uuid, pathExtension)));
}

QUrl uniqueFileURL(const QUrl& folder, const QString& name, const QString& pathExtension,
                   const QSet<QString>& excluding)
{
    const QDir dir(folder.toLocalFile());
    const QString base = safeName(name);
    // The loop has no upper bound and ends at the first free path. For example, with "Song.m4a"
    // and "Song 1.m4a" present, it returns "Song 2.m4a".
    for (qint64 n = 0;; ++n) {
        const QString candidate = n == 0 ? base : base + QLatin1Char(' ') + QString::number(n);
        // cleanPath gives the form compared against `excluding`, so the paths given there must be
        // in the same cleaned form.
        const QString path = QDir::cleanPath(dir.filePath(withExtension(candidate, pathExtension)));
        if (!entryExists(path) && !excluding.contains(path))
            return TavroPaths::fileUrl(path);
    }
}

int moveByLink(const QString& from, const QString& to)
{
    // link() fails with EEXIST when `to` exists, and that failure is what prevents a replace.
    if (const int error = moveCalls().link(from, to))
        return error;
    ::unlink(QFile::encodeName(from).constData());
    return 0;
}

int moveWithoutReplacing(const QString& from, const QString& to)
{
    int error = moveCalls().renameWithoutReplacing(from, to);
    // EINVAL/ENOSYS/EOPNOTSUPP: the file system or kernel lacks the flag.
    if (error == 0 || !lacksCall(error))
        return error;
    // Second stage, reached only when the kernel or file system lacks RENAME_NOREPLACE.
    error = moveByLink(from, to);
    // EPERM is what FAT answers a hard link; the file is this process's own, so
    // no protection of others' files stands behind it.
    if (error == 0 || (!lacksCall(error) && error != EPERM))
        return error;
    // Last stage. lstat also counts a dangling link at `to` as taken, and any lstat failure other
    // than ENOENT is returned as it stands.
    struct stat status {};
    const QByteArray target = QFile::encodeName(to);
    if (::lstat(target.constData(), &status) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::rename(QFile::encodeName(from).constData(), target.constData()) == 0 ? 0 : errno;
}

void setMoveCalls(MoveCalls calls)
{
    MoveCalls& current = moveCalls();
    // An empty function restores the system call, so setMoveCalls({}) resets both stages.
    current.renameWithoutReplacing =
        calls.renameWithoutReplacing ? std::move(calls.renameWithoutReplacing) : systemRenameWithoutReplacing;
    current.link = calls.link ? std::move(calls.link) : systemLink;
}

bool isFile(const QUrl& url, const QString& contentType)
{
    // The database answers by name for missing files too, so check existence first.
    const QString path = url.toLocalFile();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    // Built once and shared by every later call.
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(path);
    if (!type.isValid())
        return false;
    if (contentType.endsWith(QLatin1String("/*"))) {
        const QString prefix = contentType.chopped(1);
        if (type.name().startsWith(prefix))
            return true;
        const QStringList parents = type.allAncestors();
        return std::any_of(parents.begin(), parents.end(),
                           [&](const QString& p) { return p.startsWith(prefix); });
    }
    return type.inherits(contentType);
}

std::optional<QUrl> applicationSupportURL(const QString& name)
{
    // Empty when the platform has no writable data location, which makes the result absent.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        return std::nullopt;
    const QString path = QDir(base).filePath(name);
    // The result of mkpath is ignored, so the URL is returned even when the folder could not be
    // made.
    QDir().mkpath(path);
    return TavroPaths::fileUrl(path);
}

void saveBookmark(const QUrl& url, const QString& key, TavroDefaults& defaults,
                  const std::shared_ptr<TavroBookmarkPlatform>& platform)
{
    const QByteArray data = platform->createBookmarkData(url);
    // Empty data leaves whatever was stored under `key` in place.
    if (!data.isEmpty())
        defaults.setData(data, key);
}

std::optional<QUrl> resolveBookmark(const QString& key, TavroDefaults& defaults,
                                    const std::shared_ptr<TavroBookmarkPlatform>& platform)
{
    const std::optional<QByteArray> data = defaults.data(key);
    if (!data)
        return std::nullopt;
    TavroBookmarkPlatform::Resolved resolved;
    try {
        resolved = platform->resolveBookmarkData(*data, true);
    } catch (const std::exception& e) {
        // A throwing resolve is printed and treated like missing data.
        TavroConsole::printLine(QStringLiteral("Failed to resolve bookmark: ") + localizedDescription(e));
        return std::nullopt;
    }
    // When access is refused, the stale data is not refreshed either.
    if (!platform->startAccessing(resolved.url))
        return std::nullopt;
    if (resolved.isStale)
        saveBookmark(resolved.url, key, defaults, platform);
    return resolved.url;
}

} // namespace TavroFileUtilities
