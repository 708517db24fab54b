#include "TavroFileWriter.h"

#include <QSaveFile>

#include <cerrno>

namespace TavroFileWriter {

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

} // namespace TavroFileWriter
