#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Puts a finished export in place of its source file without ever risking the
// source: the output is written beside the file the source really is under a
// hidden name, flushed, and then renamed over it in one atomic step, only when
// that file is still the one that was read.
namespace GainSourceReplacer {

// The file the source really is (links followed).
QString targetPath(const QUrl& source);

// What tells the file that was read from one saved again since: device, inode,
// size and modification time (links followed), and its permission bits.
struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds since the epoch
    unsigned mode = 0;   // permission bits only
    bool sameFile(const Identity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified == other.modified;
    }
};
// None when the file cannot be read.
std::optional<Identity> identityOf(const QString& path);

// Throws PlatformError "‹name› is write-protected" when the file the source
// really is has no owner write bit: its owner has asked that it stay as it is,
// which the rename alone (needing only the folder's permission) would not respect.
void refuseWriteProtected(const QUrl& source);

// Writes the file's data out to the disk. Throws PlatformError when it cannot.
void flush(const QString& path);

// Renames `output` over the source, with the source's permission bits, when the
// source is still `read` and may be written. Refuses a missing or empty output
// (PlatformError "Could not replace ‹name›: its export is gone"); a source saved again, overwritten or gone
// since (PlatformError "‹name› changed while it was being exported; it was left as it is"); a write-protected
// one. Throws PlatformError when the rename fails; the source is then untouched and the output still there.
void replace(const QUrl& source, const QUrl& output, const std::optional<Identity>& read);

// The rename step, replaceable so tests can make it fail. Returns 0 or an errno.
using RenameFunction = std::function<int(const QString& from, const QString& to)>;
void setRenameFunction(RenameFunction function);

} // namespace GainSourceReplacer
