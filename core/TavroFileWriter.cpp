#include "TavroFileWriter.h"

#include <QSaveFile>

#include <cerrno>

namespace TavroFileWriter {

bool writeAll(const QString& path, const QByteArray& bytes, QString* reason)
{
    QSaveFile file(path);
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
    if (!file.commit()) {
        const int code = errno;
        if (reason)
            *reason = code != 0 ? qt_error_string(code) : file.errorString();
        return false;
    }
    return true;
}

} // namespace TavroFileWriter
