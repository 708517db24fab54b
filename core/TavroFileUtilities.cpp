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
#include <unistd.h>

namespace TavroFileUtilities {
namespace {

QString withExtension(const QString& base, const QString& extension)
{
    return extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
}

bool entryExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString safeName(QString name)
{
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QChar(u'\0'), QLatin1Char('_'));
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_");
    return name;
}

} // namespace

QUrl tempFileURL(const QString& pathExtension)
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return TavroPaths::fileUrl(QDir(QDir::tempPath()).filePath(withExtension(uuid, pathExtension)));
}

QUrl uniqueFileURL(const QUrl& folder, const QString& name, const QString& pathExtension,
                   const QSet<QString>& excluding)
{
    const QDir dir(folder.toLocalFile());
    const QString base = safeName(name);
    for (qint64 n = 0;; ++n) {
        const QString candidate = n == 0 ? base : base + QLatin1Char(' ') + QString::number(n);
        const QString path = QDir::cleanPath(dir.filePath(withExtension(candidate, pathExtension)));
        if (!entryExists(path) && !excluding.contains(path))
            return TavroPaths::fileUrl(path);
    }
}

int moveByLink(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    if (::link(source.constData(), QFile::encodeName(to).constData()) != 0)
        return errno;
    ::unlink(source.constData());
    return 0;
}

int moveWithoutReplacing(const QString& from, const QString& to)
{
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                    QFile::encodeName(to).constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    // EINVAL/ENOSYS/EOPNOTSUPP: the file system or kernel lacks the flag.
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
        return error;
    return moveByLink(from, to);
}

bool isFile(const QUrl& url, const QString& contentType)
{
    // The database answers by name for missing files too, so check existence first.
    const QString path = url.toLocalFile();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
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
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        return std::nullopt;
    const QString path = QDir(base).filePath(name);
    QDir().mkpath(path);
    return TavroPaths::fileUrl(path);
}

void saveBookmark(const QUrl& url, const QString& key, TavroDefaults& defaults,
                  const std::shared_ptr<TavroBookmarkPlatform>& platform)
{
    const QByteArray data = platform->createBookmarkData(url);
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
        TavroConsole::printLine(QStringLiteral("Failed to resolve bookmark: ") + localizedDescription(e));
        return std::nullopt;
    }
    if (!platform->startAccessing(resolved.url))
        return std::nullopt;
    if (resolved.isStale)
        saveBookmark(resolved.url, key, defaults, platform);
    return resolved.url;
}

} // namespace TavroFileUtilities
