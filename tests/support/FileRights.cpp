/*
 * Gives tests real access rights to work with: code run as another user in a forked child, search
 * rights opened on folders for a scope, extended attributes and ACLs, chattr flags, and a FAT
 * image mounted through FUSE. asUser sends the child's result back through a pipe, and
 * userMayWrite builds on it. giveRightsToKeep notes a file's owner, mode, attributes and ACL in a
 * KeptRights, which compareKeptRights later checks against the file that replaced it. The outside
 * tools are run with QProcess, and a tool that fails makes the call report failure.
 */
#include "FileRights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace TestSupport {

std::optional<QByteArray> asUser(uid_t uid, gid_t gid, const QList<gid_t>& groups,
                                 const std::function<QByteArray()>& work)
{
    int channel[2];
    // Close-on-exec keeps the pipe out of any program that either process starts.
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(channel[0]);
        const std::vector<gid_t> list(groups.begin(), groups.end());
        // Groups go first, then the group id, then the user id. Once the user id is dropped, the
        // right to change groups is gone. Exit code 3 tells the parent that the switch failed.
        if (::setgroups(list.size(), list.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0)
            ::_exit(3);
        const QByteArray result = work();
        qsizetype written = 0;
        // The write loops because a pipe write may take only part of the data. A failed write
        // exits with 4, so the parent gives no result.
        while (written < result.size()) {
            const ssize_t n = ::write(channel[1], result.constData() + written, result.size() - written);
            if (n <= 0)
                ::_exit(4);
            written += n;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray result;
    bool finished = false;
    // Reads until end of file, which comes when the child's end of the pipe closes at exit. The
    // 60-second limit applies to each wait for data, not to the whole run.
    for (;;) {
        pollfd readable{channel[0], POLLIN, 0};
        const int ready = ::poll(&readable, 1, 60000);
        // An interrupted poll or read is retried instead of being treated as the end.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[4096];
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            finished = n == 0;
            break;
        }
        result.append(buffer, n);
    }
    ::close(channel[0]);
    // A child that hung or failed to report is killed, so the waitpid below cannot block.
    if (!finished)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A result is given only when the pipe reached end of file and the child exited normally with
    // code 0.
    if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return result;
}

SearchableByOthers::SearchableByOthers(const QString& folder)
{
    // The top is the folder that holds the temporary folder: "/tmp/home/tmp" gives "/tmp/home".
    const QString top = QFileInfo(QDir::tempPath()).absolutePath();
    QString current = QFileInfo(folder).absoluteFilePath();
    for (;;) {
        const QByteArray path = QFile::encodeName(current);
        struct stat status {};
        // Only folders that lack the others-search bit are changed, and each is noted with its old
        // permission bits, so the destructor restores exactly those folders.
        if (::stat(path.constData(), &status) == 0 && !(status.st_mode & S_IXOTH) &&
            ::chmod(path.constData(), (status.st_mode & 07777) | S_IXOTH) == 0)
            m_changed.append({path, status.st_mode & 07777});
        // The walk stops at the top or at the root, and right away for a folder outside the top,
        // so then only that folder is changed. The check is a string prefix.
        if (current == top || !current.startsWith(top) || current == QLatin1String("/"))
            break;
        current = QFileInfo(current).absolutePath();
    }
}

SearchableByOthers::~SearchableByOthers()
{
    for (const auto& [path, mode] : m_changed)
        ::chmod(path.constData(), mode);
}

QMap<QByteArray, QByteArray> attributes(const QString& path)
{
    QMap<QByteArray, QByteArray> result;
    const QByteArray file = QFile::encodeName(path);
    // listxattr fills the buffer with names separated by NUL characters. Each buffer is 64 KiB.
    QByteArray names(65536, '\0');
    const ssize_t size = ::listxattr(file.constData(), names.data(), names.size());
    // An error or a file without attributes gives an empty map.
    if (size <= 0)
        return result;
    names.truncate(size);
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value(65536, '\0');
        const ssize_t length = ::getxattr(file.constData(), name.constData(), value.data(), value.size());
        // When getxattr fails, the name is still kept, with an empty value.
        value.truncate(std::max<ssize_t>(length, 0));
        result.insert(name, value);
    }
    return result;
}

bool setAttribute(const QString& path, const QByteArray& name, const QByteArray& value)
{
    // Flags 0 creates the attribute or replaces it.
    return ::setxattr(QFile::encodeName(path).constData(), name.constData(), value.constData(), value.size(),
                      0) == 0;
}

namespace {

bool runs(const QString& tool, const QStringList& arguments, QByteArray* output = nullptr)
{
    // The tool is looked up on PATH; when it is not found, the call fails.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return false;
    QProcess process;
    process.start(program, arguments);
    // Success needs a finish within 60 seconds, a normal exit and code 0. Output is read only
    // then.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

} // namespace

std::optional<QString> lacksAttributesOrAcls(const QString& folder)
{
    // The probe file is removed when this function returns.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("probe.XXXXXX")));
    if (!probe.open())
        return QStringLiteral("cannot make a file in %1").arg(folder);
    if (!setAttribute(probe.fileName(), "user.probe", "1"))
        return QStringLiteral("the file system of %1 takes no user extended attributes: %2")
            .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    if (!addAclEntries(probe.fileName(), QStringLiteral("u:65534:r")))
        return QStringLiteral("setfacl is missing or the file system of %1 takes no ACLs").arg(folder);
    return std::nullopt;
}

bool addAclEntries(const QString& path, const QString& entries)
{
    return runs(QStringLiteral("setfacl"), {QStringLiteral("-m"), entries, path});
}

QString acl(const QString& path)
{
    QByteArray text;
    // When getfacl fails, `text` stays empty, so the ACL reads as an empty string.
    runs(QStringLiteral("getfacl"), {QStringLiteral("--omit-header"), QStringLiteral("--numeric"), path},
         &text);
    return QString::fromUtf8(text);
}

bool userMayWrite(const QString& path, uid_t uid, gid_t gid, const QList<gid_t>& groups)
{
    const QByteArray file = QFile::encodeName(path);
    // The child only opens the file for writing, as that user. A failed switch gives no answer,
    // which counts as "no".
    const auto answer = asUser(uid, gid, groups, [file] {
        // Opening is enough: nothing is written.
        const int fd = ::open(file.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return QByteArray("no");
        ::close(fd);
        return QByteArray("yes");
    });
    return answer == QByteArray("yes");
}

void giveRightsToKeep(const QString& path, uid_t owner, gid_t group, uid_t aclUser, KeptRights* noted)
{
    const QByteArray name = QFile::encodeName(path);
    // A failing QCOMPARE or QVERIFY returns from this function, so later steps are skipped and
    // `noted` may be only partly filled.
    QCOMPARE(::chown(name.constData(), owner, group), 0);
    QCOMPARE(::chmod(name.constData(), 0640), 0);
    QVERIFY(addAclEntries(path, QStringLiteral("u:%1:rw").arg(aclUser)));
    QVERIFY(setAttribute(path, "user.comment", "kept as it was"));
    QCOMPARE(::stat(name.constData(), &noted->status), 0);
    QCOMPARE(noted->status.st_uid, owner);
    QCOMPARE(noted->status.st_gid, group);
    noted->attributes = attributes(path);
    // The ACL entry must show up as the system.posix_acl_access attribute.
    QVERIFY(noted->attributes.contains("system.posix_acl_access"));
    noted->acl = acl(path);
    // The group entry reflects the group bits of mode 640.
    QVERIFY(noted->acl.contains(QStringLiteral("group::r--")));
}

void compareKeptRights(const QString& path, const KeptRights& noted)
{
    struct stat now {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &now), 0);
    // The inode must differ, which tells apart a replaced file from one rewritten in place.
    QVERIFY(now.st_ino != noted.status.st_ino);
    QCOMPARE(now.st_uid, noted.status.st_uid);
    QCOMPARE(now.st_gid, noted.status.st_gid);
    // st_mode includes the file-type bits, so the file type must match too.
    QCOMPARE(now.st_mode, noted.status.st_mode);
    QCOMPARE(attributes(path), noted.attributes);
    QCOMPARE(acl(path), noted.acl);
}

bool setFlags(const QString& path, const QString& flags)
{
    return runs(QStringLiteral("chattr"), {flags, path});
}

void clearFlags(const QString& path)
{
    // Clears both the immutable and the append-only flag; the result is ignored.
    runs(QStringLiteral("chattr"), {QStringLiteral("-i"), QStringLiteral("-a"), path});
}

bool FatMount::toolsInstalled()
{
    // Only these two tools are checked, not the ones the destructor uses to unmount.
    return !QStandardPaths::findExecutable(QStringLiteral("mkfs.vfat")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("fusefat")).isEmpty();
}

FatMount::FatMount(const QString& image, const QString& folder, bool allowOthers) : m_folder(folder)
{
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(64 * 1024 * 1024)) {
        m_failure = QStringLiteral("no room for a disk image");
        return;
    }
    file.close();
    QProcess make;
    // mkfs.vfat and fusefat are started by name, not through runs().
    make.start(QStringLiteral("mkfs.vfat"), {image});
    if (!make.waitForFinished(60000) || make.exitStatus() != QProcess::NormalExit || make.exitCode() != 0) {
        m_failure =
            QStringLiteral("mkfs.vfat failed: ") + QString::fromLocal8Bit(make.readAllStandardError());
        return;
    }
    QDir().mkpath(folder);
    QProcess mount;
    mount.start(QStringLiteral("fusefat"),
                {QStringLiteral("-o"),
                 allowOthers ? QStringLiteral("rw+,allow_other") : QStringLiteral("rw+"), image, folder});
    if (!mount.waitForFinished(60000) || mount.exitStatus() != QProcess::NormalExit ||
        mount.exitCode() != 0) {
        m_failure = QStringLiteral("fusefat could not mount here (no /dev/fuse, or no right to mount): ") +
                    QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
        return;
    }
    // The mount counts from here, before the file-system check, so the destructor unmounts even
    // when the check below fails.
    m_mounted = true;
    struct statfs disk {};
    constexpr long fuseMagic = 0x65735546;
    // Unless the folder reports the FUSE file-system type, m_failure is set while m_mounted stays
    // true.
    if (::statfs(QFile::encodeName(folder).constData(), &disk) != 0 || disk.f_type != fuseMagic)
        m_failure = QStringLiteral("fusefat did not mount");
}

FatMount::~FatMount()
{
    if (!m_mounted)
        return;
    // Tries a lazy unmount with fusermount, then with fusermount3, and stops at the first that
    // succeeds. Only if both fail does it fall back to "umount -l".
    for (const char* tool : {"fusermount", "fusermount3"}) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        if (!program.isEmpty() &&
            QProcess::execute(program, {QStringLiteral("-u"), QStringLiteral("-z"), m_folder}) == 0)
            return;
    }
    QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
}

} // namespace TestSupport
