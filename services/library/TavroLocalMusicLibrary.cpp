#include "TavroLocalMusicLibrary.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Playlists larger than this are not playlists.
constexpr qint64 maxPlaylistBytes = 16 * 1024 * 1024;

bool isRegularReadable(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    return ::stat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(name.constData(), R_OK) == 0;
}

bool isPlaylist(const QString& fileName)
{
    return fileName.endsWith(QStringLiteral(".m3u"), Qt::CaseInsensitive) ||
           fileName.endsWith(QStringLiteral(".m3u8"), Qt::CaseInsensitive);
}

struct Found {
    QStringList audio;
    QStringList playlists;
};

// Walks the folder tree without following links to folders (no loops) and
// without hidden entries; keeps regular files only (a FIFO or a device named
// like a song would block the tag reader).
void walk(const QString& folder, Found& found, QSet<QString>& visited)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited.insert(canonical);
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            if (!entry.isSymLink())
                walk(entry.filePath(), found, visited);
        } else if (TavroLocalMusicLibrary::isAudioFile(entry.fileName())) {
            if (isRegularReadable(entry.filePath()))
                found.audio.append(entry.filePath());
        } else if (isPlaylist(entry.fileName()) && isRegularReadable(entry.filePath())) {
            found.playlists.append(entry.filePath());
        }
    }
}

void sortByRelativePath(QStringList& paths, const QDir& root)
{
    // Qt compares plainly, without numeric mode, under the C locale (no
    // language set); the order of numbered files should not depend on that.
    const QLocale system = QLocale::system();
    QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(paths.begin(), paths.end(), [&](const QString& a, const QString& b) {
        const int order = collator.compare(root.relativeFilePath(a), root.relativeFilePath(b));
        return order != 0 ? order < 0 : a < b;
    });
}

// .m3u8 is UTF-8; .m3u is UTF-8 when it reads as such, else Latin-1.
QString decodePlaylist(const QByteArray& bytes, bool utf8Only)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError() && !utf8Only)
        text = QString::fromLatin1(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// The local file an entry names, or nothing: comments, blank lines and other
// schemes (http and the like) are skipped; relative paths start at the
// playlist's folder.
QString entryPath(const QString& line, const QDir& folder)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (line.isEmpty() || line.startsWith(u'#'))
        return {};
    if (line.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
        const QUrl url(line);
        return url.isLocalFile() ? url.toLocalFile() : QString();
    }
    if (scheme.match(line).hasMatch())
        return {};
    return QDir::cleanPath(folder.absoluteFilePath(line));
}

// Each file read once; files that hold no audio (an empty file or a text
// named like a song) are kept as null, so neither the library nor a playlist
// lists them.
class Tracks {
public:
    TavroMusicTrackPtr get(const QString& path)
    {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (canonical.isEmpty())
            return nullptr;
        if (const auto known = m_byPath.constFind(canonical); known != m_byPath.cend())
            return *known;
        auto track = std::make_shared<const TavroMusicTrack>(canonical);
        if (!track->holdsAudio())
            track.reset();
        m_byPath.insert(canonical, track);
        return track;
    }
    bool contains(const QString& path) const
    {
        return m_byPath.contains(QFileInfo(path).canonicalFilePath());
    }

private:
    QHash<QString, TavroMusicTrackPtr> m_byPath;
};

TavroMusicPlaylistPtr readPlaylist(const QString& path, Tracks& tracks)
{
    auto playlist = std::make_shared<TavroMusicPlaylist>();
    playlist->name = QFileInfo(path).completeBaseName();
    QFile file(path);
    if (file.size() > maxPlaylistBytes || !file.open(QIODevice::ReadOnly))
        return playlist;
    const bool utf8Only = path.endsWith(QStringLiteral(".m3u8"), Qt::CaseInsensitive);
    const QString text = decodePlaylist(file.readAll(), utf8Only);
    const QDir folder = QFileInfo(path).absoluteDir();
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]+"));
    for (const QString& raw : text.split(lineBreak, Qt::SkipEmptyParts)) {
        const QString entry = entryPath(raw.trimmed(), folder);
        // Only what the scan itself would take: existing, regular, readable files that hold audio.
        if (entry.isEmpty() || !TavroLocalMusicLibrary::isAudioFile(entry) || !isRegularReadable(entry))
            continue;
        if (TavroMusicTrackPtr track = tracks.get(entry))
            playlist->items.append(track);
    }
    return playlist;
}

} // namespace

TavroLocalMusicLibrary::Result TavroLocalMusicLibrary::open(const QString& root)
{
    const QString path = root.isEmpty() ? defaultRoot() : root;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isDir())
        return {nullptr, QStringLiteral("Music folder not found: ") + path};
    const QByteArray name = QFile::encodeName(path);
    if (::access(name.constData(), R_OK | X_OK) != 0)
        return {nullptr, QStringLiteral("Music folder not readable: ") + path};

    Found found;
    QSet<QString> visited;
    walk(path, found, visited);
    const QDir rootDir(path);
    sortByRelativePath(found.audio, rootDir);
    sortByRelativePath(found.playlists, rootDir);

    std::shared_ptr<TavroLocalMusicLibrary> library(new TavroLocalMusicLibrary);
    library->m_root = path;
    Tracks tracks;
    for (const QString& file : std::as_const(found.audio)) {
        if (tracks.contains(file)) // a link to a file already listed
            continue;
        if (TavroMusicTrackPtr track = tracks.get(file))
            library->m_tracks.append(track);
    }
    for (const QString& file : std::as_const(found.playlists))
        library->m_playlists.append(readPlaylist(file, tracks));
    return {library, {}};
}

QString TavroLocalMusicLibrary::defaultRoot()
{
    const QString named = qEnvironmentVariable("XDG_MUSIC_DIR");
    if (!named.isEmpty() && QDir::isAbsolutePath(named))
        return named;
    return QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
}

const QStringList& TavroLocalMusicLibrary::audioExtensions()
{
    static const QStringList extensions = {
        QStringLiteral("mp3"),  QStringLiteral("aif"), QStringLiteral("aiff"), QStringLiteral("aifc"),
        QStringLiteral("wav"),  QStringLiteral("m4a"), QStringLiteral("mp2"),  QStringLiteral("mka"),
        QStringLiteral("oga"),  QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("wma"),
        QStringLiteral("flac"), QStringLiteral("ape"), QStringLiteral("ac3"),  QStringLiteral("eac3"),
        QStringLiteral("au"),   QStringLiteral("oma"), QStringLiteral("dts"),  QStringLiteral("aac"),
        QStringLiteral("caf"),  QStringLiteral("amr"), QStringLiteral("wve"),  QStringLiteral("xwma"),
    };
    return extensions;
}

bool TavroLocalMusicLibrary::isAudioFile(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0 || fileName.indexOf(u'/', dot) >= 0)
        return false;
    return audioExtensions().contains(fileName.mid(dot + 1).toLower());
}
