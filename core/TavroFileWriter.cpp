#include "TavroFileWriter.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TavroFileWriter {

namespace {

bool failWith(QString* reason, int code)
{
    if (reason)
        *reason = qt_error_string(code);
    return false;
}

// A new file beside `name` that no one else has opened; -1 and errno when none can be made.
int createBeside(const QByteArray& name, QByteArray* temp)
{
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray candidate = name + '.';
        for (int i = 0; i < 6; ++i)
            candidate += digits[QRandomGenerator::global()->bounded(int(sizeof digits - 1))];
        // 0666 less the umask, as any new file of the application gets.
        const int fd =
            ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            *temp = candidate;
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

bool writeFully(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

bool writeAll(const QString& path, const QByteArray& bytes, QString* reason)
{
    QSaveFile file(path);
    // Each step is judged by the errno it leaves. A failed commit has already
    // dropped the temporary file; cancelling after it changes nothing.
    const auto fail = [&](int code) {
        // A short write leaves Qt's own text at "Unknown error"; the system's reason is clearer.
        if (reason)
            *reason = code != 0 ? qt_error_string(code) : file.errorString();
        file.cancelWriting();
        return false;
    };
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return fail(errno);
    // commit() alone misses a short write of the buffer; flush() does not.
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush())
        return fail(errno);
    errno = 0;
    if (!file.commit())
        return fail(errno);
    return true;
}

bool replaceName(const QString& path, const QByteArray& bytes, QString* reason)
{
    const QByteArray name = QFile::encodeName(path);
    // A file there keeps its permissions; a link's target says nothing about them.
    struct stat old {};
    const bool hadFile = ::lstat(name.constData(), &old) == 0 && S_ISREG(old.st_mode);
    QByteArray temp;
    const int fd = createBeside(name, &temp);
    if (fd < 0)
        return failWith(reason, errno);
    int error = 0;
    if (hadFile && ::fchmod(fd, old.st_mode & 07777) != 0)
        error = errno;
    // Flushed to the disk before it takes the name, so a crash leaves the old
    // file or the new one, never an empty one.
    if (error == 0 && (!writeFully(fd, bytes) || ::fsync(fd) != 0))
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // rename() replaces the name itself; a link there is never followed.
    if (error == 0 && ::rename(temp.constData(), name.constData()) == 0)
        return true;
    if (error == 0)
        error = errno;
    ::unlink(temp.constData());
    return failWith(reason, error);
}

bool detachLink(const QString& path, QString* reason)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
        return true;
    // What the link shows when it leads to a file; a FIFO must not hold this up.
    QByteArray shown;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat target {};
        if (::fstat(fd, &target) == 0 && S_ISREG(target.st_mode)) {
            QFile file;
            if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
                shown = file.readAll();
        }
        ::close(fd);
    }
    return replaceName(path, shown, reason);
}

} // namespace TavroFileWriter
