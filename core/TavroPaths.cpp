/*
 * Implements the path helpers as plain string work on '/'-separated paths, with Qt only cleaning,
 * converting to a file URL and making a path absolute.
 */
#include "TavroPaths.h"

#include "PlatformError.h"

#include <QDir>
#include <QFileInfo>

namespace TavroPaths {

QUrl fileUrl(const QString& path)
{
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

QString lastPathComponent(const QString& path)
{
    if (path.isEmpty())
        return {};
    QString p = path;
    // Trailing slashes are chopped while more than one character is left, so "/music/" gives
    // "music" and "///" shrinks to "/".
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    if (p == QLatin1String("/"))
        return p;
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

QString lastPathComponent(const QUrl& url)
{
    return lastPathComponent(url.path(QUrl::FullyDecoded));
}

QString pathExtension(const QString& name)
{
    const QString last = lastPathComponent(name);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 (".mp3") or no dot at all (-1) means no extension.
    if (dot <= 0)
        return {};
    return last.mid(dot + 1);
}

QString deletingPathExtension(const QString& name)
{
    const QString extension = pathExtension(name);
    if (extension.isEmpty())
        return name;
    // Drops the extension and its dot: "Song.final.mp3" loses 3 + 1 characters.
    return name.left(name.size() - extension.size() - 1);
}

QString toolPath(const QUrl& url)
{
    if (!url.isLocalFile())
        throw PlatformError(QStringLiteral("Not a local file: ") + url.toString(),
                            QStringLiteral("TavroPaths"));
    return QFileInfo(url.toLocalFile()).absoluteFilePath();
}

} // namespace TavroPaths
