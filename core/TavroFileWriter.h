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
// system's words.
bool writeAll(const QString& path, const QByteArray& bytes, QString* reason = nullptr);

} // namespace TavroFileWriter
