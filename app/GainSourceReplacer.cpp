#include "GainSourceReplacer.h"

#include "PlatformError.h"
#include "TavroPaths.h"
#include "kept/TavroPartialFileLedger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

QString shownName(const QUrl& source)
{
    return TavroPaths::lastPathComponent(source);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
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
    Identity identity;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = status.st_size;
    identity.modified = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    identity.mode = status.st_mode & 0777;
    return identity;
}

void refuseWriteProtected(const QUrl& source)
{
    // The file's own bits, not access(): root may write anything.
    const auto identity = identityOf(targetPath(source));
    if (identity && !(identity->mode & S_IWUSR))
        throw PlatformError(QStringLiteral("%1 is write-protected").arg(shownName(source)),
                            QStringLiteral("POSIX"), EACCES);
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
    const auto now = identityOf(target);
    if (!read || !now || !now->sameFile(*read))
        throw PlatformError(QStringLiteral("%1 changed while it was being exported; it was left as it is")
                                .arg(shownName(source)),
                            QStringLiteral("POSIX"), ESTALE);
    refuseWriteProtected(source);
    // The bits of the file that is there now, never of a missing one (which read as none).
    if (::chmod(QFile::encodeName(outputPath).constData(), now->mode) != 0) {
        const int error = errno;
        throw PlatformError(
            QStringLiteral("Could not replace %1: %2").arg(QFileInfo(target).fileName(), systemReason(error)),
            QStringLiteral("POSIX"), error);
    }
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

} // namespace GainSourceReplacer
