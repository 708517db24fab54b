#pragma once

#include <QByteArray>
#include <QString>

// The one way this application writes a file whole: into a temporary file
// beside it, flushed and checked, then moved over the old one. A reader never
// sees a half-written file, and a short write (full disk, file-size limit) is a
// failure, never a success.
namespace TavroFileWriter {

// Writes `bytes` as the whole content of `path`. False when any step failed; the
// old file at `path` is then unchanged and `reason` (when given) says why in the
// system's words. A link at `path` is followed: a document the user keeps
// behind a link is written where the link points, and the link stays.
bool writeAll(const QString& path, const QByteArray& bytes, QString* reason = nullptr);

// The same for a file of the application's own state: the name itself gets the
// new file, so a link there is replaced, and the file it pointed to (a user's,
// perhaps) is never written.
bool replaceName(const QString& path, const QByteArray& bytes, QString* reason = nullptr);

// For a writer that follows links (QSettings): when `path` is a link, it is
// replaced by a file of its own holding what the link showed, so the writer's
// next write lands in that file. True when no link is left at `path`.
bool detachLink(const QString& path, QString* reason = nullptr);

} // namespace TavroFileWriter
