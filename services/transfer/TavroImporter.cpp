#include "TavroImporter.h"

#include "PlatformError.h"
#include "TavroLogger.h"
#include "TavroPaths.h"
#include "transfer/ImportableTypes.h"

#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>

#include <cerrno>

namespace TavroImporter {
namespace {

// What ffmpeg and ffprobe say when a file holds nothing they can decode: the
// input cannot be opened as media (invalid data, the end of the file reached
// while looking for a stream, an MP3 tag with no frame after it, an MP4 without
// its index), no decoder could be set up, or the measurement counted no sample.
// An error while decoding a stream of a readable file is not among them.
bool holdsNoReadableAudio(const QString& text)
{
    static const QRegularExpression opening(
        QStringLiteral(
            "^(?!.*Error while decoding stream).*(?:^|: )(?:Invalid data found when processing input|"
            "End of file)$"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression anywhere(
        QStringLiteral("Failed to read frame size|moov atom not found|Cannot determine format of input "
                       "stream|\\bn_samples: 0\\b"));
    return opening.match(text).hasMatch() || anywhere.match(text).hasMatch();
}

} // namespace

void checkSource(const QUrl& url)
{
    if (!url.isLocalFile())
        return;
    const QString path = url.toLocalFile();
    const QString name = TavroPaths::lastPathComponent(url);
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        // Bytes that are not UTF-8 came through as U+FFFD, which names another file.
        if (errno == ENOENT && path.contains(QChar::ReplacementCharacter))
            throw PlatformError(name +
                                QStringLiteral(": the file name cannot be read, as it is not valid UTF-8"));
        return;
    }
    if (!S_ISREG(status.st_mode))
        throw PlatformError(name + QStringLiteral(" is not a regular file"));
    if (FFMpegService::isPlaylist(name))
        throw PlatformError(name + QStringLiteral(" is a playlist, not an audio file"));
    if (status.st_size == 0)
        throw PlatformError(name + QStringLiteral(": the file is empty"));
}

std::exception_ptr sourceFailure(std::exception_ptr error, const QUrl& url)
{
    try {
        std::rethrow_exception(error);
    } catch (const TavroError& e) {
        if (e.kind() != TavroError::Kind::toolRunFailed && e.kind() != TavroError::Kind::parseOutput)
            return error;
        if (!holdsNoReadableAudio(e.message()))
            return error;
        const QString name = TavroPaths::lastPathComponent(url);
        TavroLogger::shared().log(QStringLiteral("[import] ") + name +
                                      QStringLiteral(" holds no readable audio: ") + e.message(),
                                  TavroLogger::Level::warn);
        return std::make_exception_ptr(
            PlatformError(name + QStringLiteral(": the file holds no audio ffmpeg can read")));
    } catch (...) {
        return error;
    }
}

bool canHandleDrop(const QList<QUrl>& urls)
{
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

QList<QUrl> dropURLs(const QList<QUrl>& urls)
{
    QList<QUrl> files;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            files.append(TavroPaths::fileUrl(url.toLocalFile()));
    return files;
}

} // namespace TavroImporter
