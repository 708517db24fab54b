#pragma once

#include <QString>
#include <QUrl>

// Path and file-URL helpers with the meanings the rest of the code relies on:
// a folder URL ending in "/" still has a last component, and a name that
// starts with a dot has no extension.
namespace TavroPaths {

// The file URL of a local path, cleaned and without a trailing slash, so that
// URL equality compares like with like.
QUrl fileUrl(const QString& path);

// The last component of the URL's path, percent-decoded; "/" for the root.
QString lastPathComponent(const QUrl& url);
QString lastPathComponent(const QString& path);

// "Song.final.mp3" -> "mp3"; ".mp3", "Song" and "Song." -> "".
QString pathExtension(const QString& name);
// "Song.final.mp3" -> "Song.final"; a name without extension is returned as it is.
QString deletingPathExtension(const QString& name);

// The absolute local path handed to a tool. A relative path, a name starting
// with "-" or a "proto:" text can then never be read as an option, stdin or a
// protocol. Throws PlatformError for a URL that is not a local file.
QString toolPath(const QUrl& url);

} // namespace TavroPaths
