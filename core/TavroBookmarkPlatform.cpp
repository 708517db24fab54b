/*
 * Implements the file-system bookmark platform. Its data is a magic prefix followed by JSON
 * holding the canonical path with its stat device and inode. Resolving parses that back, requires
 * the path to still exist, and reports stale when the path now has another device or inode. Access
 * is checked with access() permissions and needs no release.
 */
#include "TavroBookmarkPlatform.h"

#include "TavroError.h"
#include "TavroJson.h"
#include "TavroPaths.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lets a reader tell bookmark data from any other bytes, such as a bookmark's JSON form.
const QByteArray magic = QByteArrayLiteral("TVBK1\n");

struct FileId {
    quint64 device = 0;
    quint64 inode = 0;
};

// stat() follows symbolic links; nullopt when the path cannot be examined.
std::optional<FileId> fileId(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileId{static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)};
}

class FileSystemBookmarks final : public TavroBookmarkPlatform {
public:
    QByteArray createBookmarkData(const QUrl& url) override
    {
        if (!url.isLocalFile())
            return {};
        // canonicalFilePath() resolves links and dot segments and is empty when the file does not
        // exist, which the next line turns into no data.
        const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
        const auto id = path.isEmpty() ? std::nullopt : fileId(path);
        if (!id)
            return {};
        TavroJson::Json json;
        json["path"] = path;
        json["dev"] = id->device;
        json["ino"] = id->inode;
        return magic + TavroJson::dump(json);
    }

    // The security-scope flag is ignored. A file replaced at its path, for example by writing a
    // new file and renaming it over the old one, gets a new inode and resolves stale.
    Resolved resolveBookmarkData(const QByteArray& data, bool) override
    {
        QString path;
        FileId recorded;
        try {
            if (!data.startsWith(magic))
                throw std::runtime_error("no magic");
            const TavroJson::Json json = TavroJson::parse(data.mid(magic.size()));
            path = TavroJson::field<QString>(json, "path");
            recorded = {TavroJson::field<quint64>(json, "dev"), TavroJson::field<quint64>(json, "ino")};
        } catch (const std::exception&) {
            // Any failure to read the prefix or the fields becomes the same format error, code 1;
            // a missing file gives code 2 below.
            throw PlatformError(QStringLiteral("The bookmark data isn\u2019t in the correct format."),
                                QStringLiteral("Bookmark"), 1);
        }
        if (!QFileInfo(path).isAbsolute())
            throw PlatformError(QStringLiteral("The bookmark data isn\u2019t in the correct format."),
                                QStringLiteral("Bookmark"), 1);
        const auto current = fileId(path);
        if (!current)
            throw PlatformError(QStringLiteral("The file \u201c%1\u201d doesn\u2019t exist.").arg(path),
                                QStringLiteral("Bookmark"), 2);
        const bool stale = current->device != recorded.device || current->inode != recorded.inode;
        return {TavroPaths::fileUrl(path), stale};
    }

    bool startAccessing(const QUrl& url) override
    {
        if (!url.isLocalFile())
            return false;
        const QByteArray path = QFile::encodeName(url.toLocalFile());
        if (::access(path.constData(), R_OK) != 0)
            return false;
        // A folder must also be searchable (execute permission); a plain file needs only read
        // permission.
        return !QFileInfo(url.toLocalFile()).isDir() || ::access(path.constData(), X_OK) == 0;
    }

    void stopAccessing(const QUrl&) override {}
};

} // namespace

std::shared_ptr<TavroBookmarkPlatform> TavroBookmarkPlatform::fileSystem()
{
    // Made on the first call, thread-safely as a function-local static, and shared by every
    // caller.
    static const auto shared = std::make_shared<FileSystemBookmarks>();
    return shared;
}
