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
// This binds root too.
void refuseWriteProtected(const QUrl& source);

// Throws PlatformError, before any work, when the source is to be left as it is:
// write-protected (above); immutable or append-only ("‹name› is locked against
// changes; it was left as it is"); not writable by this user ("‹name› cannot be
// changed by this user; it was left as it is"); or of an owner or group that a
// new file of this process cannot be given ("‹name› belongs to another user and
// would become this user's; ..." and "The group of ‹name› cannot be kept by this
// user; ..."). The rename needs only the folder's permission, so it checks none of this.
void refuseUnchangeable(const QUrl& source);

// Writes the file's data out to the disk. Throws PlatformError when it cannot.
void flush(const QString& path);

// Renames `output` over the source when the source is still `read` and may be
// changed (refuseUnchangeable(), again), after giving it what the source has now:
// owner and group, permission bits, and extended attributes, its access control
// list among them. Refuses a missing or empty output (PlatformError "Could not
// replace ‹name›: its export is gone", or "is empty"); a source saved again,
// overwritten or gone since (PlatformError "‹name› changed while it was being
// exported; it was left as it is"). Throws PlatformError when what the source
// has cannot be kept or the rename fails; the source is then untouched and the
// output still there. On a file system that keeps no permission bits or
// attributes, the source has none to lose.
void replace(const QUrl& source, const QUrl& output, const std::optional<Identity>& read);

// The rename step, replaceable so tests can make it fail. Returns 0 or an errno.
using RenameFunction = std::function<int(const QString& from, const QString& to)>;
void setRenameFunction(RenameFunction function);
// The step that gives the output the source's permission bits, replaceable so
// tests can answer as a file system without them does. Returns 0 or an errno.
using ChmodFunction = std::function<int(int fd, unsigned mode)>;
void setChmodFunction(ChmodFunction function);

} // namespace GainSourceReplacer
