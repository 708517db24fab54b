#include "GainSourceReplacer.h"

#include "PlatformError.h"
#include "TavroPaths.h"
#include "kept/TavroPartialFileLedger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace GainSourceReplacer {
namespace {

int systemRename(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0
                                                                                                    : errno;
}

RenameFunction& renameFunction()
{
    static RenameFunction function = systemRename;
    return function;
}

int systemChmod(int fd, unsigned mode)
{
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

ChmodFunction& chmodFunction()
{
    static ChmodFunction function = systemChmod;
    return function;
}

const char* const aclName = "system.posix_acl_access";

QString shownName(const QUrl& source)
{
    return TavroPaths::lastPathComponent(source);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

Identity identityFrom(const struct stat& status)
{
    Identity identity;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = status.st_size;
    identity.modified = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    identity.mode = status.st_mode & 0777;
    return identity;
}

[[noreturn]] void leaveAsItIs(const QString& what, int error)
{
    throw PlatformError(what + QStringLiteral("; it was left as it is"), QStringLiteral("POSIX"), error);
}

[[noreturn]] void notKept(const QUrl& source, const QString& what, int error)
{
    leaveAsItIs(QStringLiteral("The %1 of %2 could not be kept: %3")
                    .arg(what, shownName(source), systemReason(error)),
                error);
}

// Whether this thread may give a file to another owner or to any group.
bool mayGiveAway()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    return data[CAP_TO_INDEX(CAP_CHOWN)].effective & CAP_TO_MASK(CAP_CHOWN);
}

bool isMemberOf(gid_t group)
{
    if (group == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    QList<gid_t> groups(count);
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// FAT, exFAT, NTFS, SMB shares and FUSE file systems (phones, FAT through FUSE)
// show owners that the mount makes up: every file shows what its folder shows.
bool ownersFixedByMount(unsigned long type)
{
    constexpr unsigned long fat = 0x4d44, exfat = 0x2011bab0, ntfs = 0x5346544e, ntfs3 = 0x7366746e,
                            cifs = 0xff534d42, smb2 = 0xfe534d42, smb = 0x517b, fuse = 0x65735546;
    for (const unsigned long fixed : {fat, exfat, ntfs, ntfs3, cifs, smb2, smb, fuse})
        if (type == fixed)
            return true;
    return false;
}

// The owner and group a file made in `folder` by this process gets.
std::pair<uid_t, gid_t> ownerOfNewFile(const QString& folder)
{
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat status {};
    if (::stat(encoded.constData(), &status) != 0)
        return {::geteuid(), ::getegid()};
    struct statfs disk {};
    if (::statfs(encoded.constData(), &disk) == 0 &&
        ownersFixedByMount(static_cast<unsigned long>(disk.f_type)))
        return {status.st_uid, status.st_gid};
    return {::geteuid(), (status.st_mode & S_ISGID) ? status.st_gid : ::getegid()};
}

// Immutable or append-only: no rename may take its place.
bool isLocked(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool locked =
        ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL));
    ::close(fd);
    return locked;
}

// The answers of a file system that keeps no such thing at all.
bool keepsNone(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// The names of the file's extended attributes; none where the file system keeps
// none. Gives an errno otherwise.
int attributeNames(int fd, QList<QByteArray>& names)
{
    names.clear();
    QByteArray buffer;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return keepsNone(errno) ? 0 : errno;
        buffer.resize(size);
        const ssize_t got = size == 0 ? 0 : ::flistxattr(fd, buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.truncate(got);
            break;
        }
        if (errno != ERANGE) // grown meanwhile: ask again
            return keepsNone(errno) ? 0 : errno;
    }
    for (const QByteArray& name : buffer.split('\0'))
        if (!name.isEmpty())
            names << name;
    return 0;
}

// The attribute's value; ENODATA when the file has none of that name.
int attributeValue(int fd, const QByteArray& name, QByteArray& value)
{
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.constData(), nullptr, 0);
        if (size < 0)
            return errno;
        value.resize(size);
        const ssize_t got = size == 0 ? 0 : ::fgetxattr(fd, name.constData(), value.data(), value.size());
        if (got >= 0) {
            value.truncate(got);
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
}

QString attributeWhat(const QByteArray& name)
{
    return name == aclName ? QStringLiteral("access control list")
                           : QStringLiteral("extended attribute %1").arg(QString::fromUtf8(name));
}

// Gives the output (open as `out`) what the source (open as `in`, as `source`
// shows it) has: owner and group, permission bits, extended attributes. Throws
// PlatformError when something cannot be kept.
void keepRights(const QUrl& source, const QString& target, int in, const struct stat& status, int out)
{
    struct stat made {};
    if (::fstat(out, &made) != 0)
        notKept(source, QStringLiteral("owner and group"), errno);
    // First: a change of owner clears set-id bits and file capabilities.
    if (made.st_uid != status.st_uid || made.st_gid != status.st_gid) {
        const uid_t owner = made.st_uid == status.st_uid ? uid_t(-1) : status.st_uid;
        const gid_t group = made.st_gid == status.st_gid ? gid_t(-1) : status.st_gid;
        if (::fchown(out, owner, group) != 0)
            notKept(source, QStringLiteral("owner and group"), errno);
    }

    QList<QByteArray> kept;
    if (const int error = attributeNames(in, kept))
        notKept(source, QStringLiteral("extended attributes"), error);
    // The ACL last: setting it sets the group bits to its mask, as the source's are.
    std::stable_partition(kept.begin(), kept.end(), [](const QByteArray& name) { return name != aclName; });
    QList<QByteArray> present;
    if (const int error = attributeNames(out, present))
        notKept(source, QStringLiteral("extended attributes"), error);
    // What the new file took on by itself (an ACL from the folder's default one)
    // and the source lacks goes; the system's security labels stay its own.
    for (const QByteArray& name : present)
        if (!kept.contains(name) && !name.startsWith("security.") &&
            ::fremovexattr(out, name.constData()) != 0 && errno != ENODATA)
            notKept(source, attributeWhat(name), errno);

    // The source's own bits: with an ACL, its group bits are the mask, which the
    // ACL set afterwards gives the output too.
    const unsigned mode = status.st_mode & 0777;
    if (const int error = chmodFunction()(out, mode)) {
        // A file system that keeps no permission bits shows the same made-up ones
        // for every file, or cannot change them at all.
        if (::fstat(out, &made) != 0 || ((made.st_mode & 0777) != mode && !keepsNone(error)))
            throw PlatformError(QStringLiteral("Could not replace %1: %2")
                                    .arg(QFileInfo(target).fileName(), systemReason(error)),
                                QStringLiteral("POSIX"), error);
    }

    for (const QByteArray& name : kept) {
        QByteArray value;
        if (const int error = attributeValue(in, name, value)) {
            if (error == ENODATA) // removed meanwhile
                continue;
            notKept(source, attributeWhat(name), error);
        }
        QByteArray current;
        if (attributeValue(out, name, current) == 0 && current == value)
            continue;
        if (::fsetxattr(out, name.constData(), value.constData(), value.size(), 0) != 0)
            notKept(source, attributeWhat(name), errno);
    }
}

// The folder's entry for the renamed file is written out too, so the new name
// survives a power cut. Failing here changes nothing: the rename has happened.
void flushFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

QString targetPath(const QUrl& source)
{
    const QString path = source.toLocalFile();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

std::optional<Identity> identityOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return identityFrom(status);
}

void refuseWriteProtected(const QUrl& source)
{
    // The file's own bits, not access(): root may write anything.
    const auto identity = identityOf(targetPath(source));
    if (identity && !(identity->mode & S_IWUSR))
        throw PlatformError(QStringLiteral("%1 is write-protected").arg(shownName(source)),
                            QStringLiteral("POSIX"), EACCES);
}

void refuseUnchangeable(const QUrl& source)
{
    refuseWriteProtected(source);
    const QString target = targetPath(source);
    const QByteArray encoded = QFile::encodeName(target);
    struct stat status {};
    if (::stat(encoded.constData(), &status) != 0)
        return; // nothing to refuse; a source that is gone is never replaced
    const QString name = shownName(source);
    if (isLocked(target))
        leaveAsItIs(QStringLiteral("%1 is locked against changes").arg(name), EPERM);
    // This process's own rights, its groups and any ACL included.
    if (::faccessat(AT_FDCWD, encoded.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
        leaveAsItIs(QStringLiteral("%1 cannot be changed by this user").arg(name), EACCES);
    // The replacement is a new file of this process: only a process that may give
    // files away keeps another owner's, or a group it is not in.
    const auto [owner, group] = ownerOfNewFile(QFileInfo(target).absolutePath());
    if (status.st_uid != owner && !mayGiveAway())
        leaveAsItIs(QStringLiteral("%1 belongs to another user and would become this user's").arg(name),
                    EPERM);
    if (status.st_gid != group && !isMemberOf(status.st_gid) && !mayGiveAway())
        leaveAsItIs(QStringLiteral("The group of %1 cannot be kept by this user").arg(name), EPERM);
}

void flush(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (::fsync(fd) != 0)
            error = errno;
        ::close(fd);
    }
    if (error)
        throw PlatformError(
            QStringLiteral("Could not write %1: %2")
                .arg(QFileInfo(TavroPartialFileLedger::finalPath(path)).fileName(), systemReason(error)),
            QStringLiteral("POSIX"), error);
}

void replace(const QUrl& source, const QUrl& output, const std::optional<Identity>& read)
{
    const QString outputPath = output.toLocalFile();
    const QFileInfo produced(outputPath);
    const QString target = targetPath(source);
    if (!produced.isFile() || produced.size() == 0)
        throw PlatformError(QStringLiteral("Could not replace %1: its export %2; it was left as it is")
                                .arg(QFileInfo(target).fileName(), produced.exists()
                                                                       ? QStringLiteral("is empty")
                                                                       : QStringLiteral("is gone")),
                            QStringLiteral("POSIX"), ENODATA);
    // What is kept is read from the file that is there now, through one handle,
    // never from a missing one or another one put there meanwhile.
    const int in =
        ::open(QFile::encodeName(target).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat status {};
    const bool opened = in >= 0 && ::fstat(in, &status) == 0;
    const std::optional<Identity> now = opened ? std::optional(identityFrom(status)) : std::nullopt;
    const auto closeSource = qScopeGuard([in] {
        if (in >= 0)
            ::close(in);
    });
    if (!read || !now || !now->sameFile(*read))
        throw PlatformError(QStringLiteral("%1 changed while it was being exported; it was left as it is")
                                .arg(shownName(source)),
                            QStringLiteral("POSIX"), ESTALE);
    refuseUnchangeable(source);
    const int out = ::open(QFile::encodeName(outputPath).constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (out < 0) {
        const int error = errno;
        throw PlatformError(
            QStringLiteral("Could not replace %1: %2").arg(QFileInfo(target).fileName(), systemReason(error)),
            QStringLiteral("POSIX"), error);
    }
    const auto closeOutput = qScopeGuard([out] { ::close(out); });
    keepRights(source, target, in, status, out);
    if (const int error = renameFunction()(outputPath, target))
        throw PlatformError(
            QStringLiteral("Could not replace %1: %2").arg(QFileInfo(target).fileName(), systemReason(error)),
            QStringLiteral("POSIX"), error);
    flushFolder(QFileInfo(target).absolutePath());
}

void setRenameFunction(RenameFunction function)
{
    renameFunction() = function ? std::move(function) : RenameFunction(systemRename);
}

void setChmodFunction(ChmodFunction function)
{
    chmodFunction() = function ? std::move(function) : ChmodFunction(systemChmod);
}

} // namespace GainSourceReplacer
