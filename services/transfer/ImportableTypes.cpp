#include "ImportableTypes.h"

#include <QMimeDatabase>
#include <QSet>

namespace FFMpegService {
namespace {

std::optional<ImportableType> byName(const QMimeDatabase& db, const QString& name)
{
    const QMimeType type = db.mimeTypeForName(name);
    // A name the database lacks, or one with no glob to filter by, is dropped rather than listed
    // with no patterns.
    if (!type.isValid() || type.globPatterns().isEmpty())
        return std::nullopt;
    return ImportableType{name, type.name(), type.globPatterns()};
}

// The playlist formats shared-mime-info knows; they name sound files, hold none.
bool isPlaylistFormat(const QMimeType& type)
{
    // inherits also matches subclasses of these types, so a format declared as a kind of one of
    // them counts as a playlist too.
    for (const char* name :
         {"audio/x-mpegurl", "audio/x-scpls", "audio/x-ms-asx", "audio/x-iriver-pla",
          "application/vnd.apple.mpegurl", "application/xspf+xml", "application/vnd.ms-wpl"})
        if (type.inherits(QLatin1String(name)))
            return true;
    return false;
}

// Among audio types: whatever is text under an audio name is a list of files too.
bool isPlaylistType(const QMimeType& type)
{
    return isPlaylistFormat(type) || type.inherits(QStringLiteral("text/plain"));
}

// Any audio file: every glob of every audio type the database knows, playlists left out.
std::optional<ImportableType> anyAudio(const QMimeDatabase& db)
{
    QStringList globs;
    // Globs keep the order in which they are first seen, and each is kept only once.
    for (const QMimeType& type : db.allMimeTypes())
        if (type.name().startsWith(QLatin1String("audio/")) && !isPlaylistType(type))
            for (const QString& glob : type.globPatterns())
                if (!globs.contains(glob))
                    globs.append(glob);
    if (globs.isEmpty())
        return std::nullopt;
    return ImportableType{QStringLiteral("audio/*"), QStringLiteral("audio/*"), globs};
}

// An extension always forms a type, known to the database or not.
ImportableType byExtension(const QMimeDatabase& db, const QString& extension)
{
    // MatchExtension looks only at the made-up name "x.<ext>", so no file is opened.
    const QMimeType type =
        db.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
    // For example, "mkv" gives the label ".mkv" and the globs {"*.mkv"}.
    return ImportableType{QLatin1Char('.') + extension, type.name(), {QStringLiteral("*.") + extension}};
}

QList<ImportableType> build()
{
    const QMimeDatabase db;
    QList<ImportableType> types;
    // Drops the nullopt that byName and anyAudio can give; byExtension always passes a value.
    const auto add = [&](std::optional<ImportableType> type) {
        if (type)
            types.append(*type);
    };
    add(byName(db, QStringLiteral("audio/mpeg")));
    add(byName(db, QStringLiteral("audio/x-aiff")));
    add(byName(db, QStringLiteral("audio/x-wav")));
    add(byName(db, QStringLiteral("audio/mp4")));
    add(anyAudio(db));
    add(byName(db, QStringLiteral("video/mp4")));
    add(byName(db, QStringLiteral("video/quicktime")));
    add(byExtension(db, QStringLiteral("mkv")));
    add(byExtension(db, QStringLiteral("webm")));
    add(byName(db, QStringLiteral("audio/basic")));  // u-law audio
    add(byName(db, QStringLiteral("audio/x-aifc"))); // AIFF-C audio
    for (const char* extension : {"mp2", "mka", "oga", "ogg", "wma", "flac", "ape", "ac3", "eac3", "au",
                                  "oma", "dts", "aac", "caf", "amr", "wve", "xwma"})
        add(byExtension(db, QString::fromLatin1(extension)));
    return types;
}

} // namespace

const QList<ImportableType>& supportedContentTypes()
{
    // A function-local static is built on the first call only, with initialisation made
    // thread-safe by the language, so the database is scanned once.
    static const QList<ImportableType> types = build();
    return types;
}

QStringList nameFilters()
{
    QStringList patterns;
    QSet<QString> seen;
    for (const ImportableType& type : supportedContentTypes())
        for (const QString& glob : type.globs)
            for (const QString& variant : {glob.toLower(), glob.toUpper()})
                if (!seen.contains(variant)) {
                    seen.insert(variant);
                    patterns.append(variant);
                }
    // Always exactly one entry, even when no pattern was found.
    return {QStringLiteral("Audio files (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')')};
}

bool isPlaylist(const QString& fileName)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    // Named playlist formats count under any MIME name, but text/plain counts only under an audio/
    // name, so a plain .txt file is not a playlist.
    return isPlaylistFormat(type) ||
           (type.name().startsWith(QLatin1String("audio/")) && isPlaylistType(type));
}

} // namespace FFMpegService
