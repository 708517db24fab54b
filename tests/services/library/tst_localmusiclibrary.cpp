#include "MusicFixture.h"
#include "library/TavroLocalMusicLibrary.h"

#include <QDir>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using TestSupport::titles;

// The scan of the music folder: tracks with their tags, and playlists.
class TestLocalMusicLibrary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void scansTheFolder();
    void playlistsTakeOnlyPlayableFiles();
    void missingFolder();

private:
    QString root() const { return m_dir.filePath("music"); }
    QString file(const QString& name) const { return QDir(root()).filePath(name); }
    std::shared_ptr<const TavroLocalMusicLibrary> openFixture();

    QTemporaryDir m_dir;
};

void TestLocalMusicLibrary::initTestCase()
{
    QVERIFY(m_dir.isValid());
    TestSupport::makeMusicFolder(m_dir.path());
}

std::shared_ptr<const TavroLocalMusicLibrary> TestLocalMusicLibrary::openFixture()
{
    const TavroLocalMusicLibrary::Result result = TavroLocalMusicLibrary::open(root());
    if (!result.errorMessage.isEmpty())
        qWarning() << result.errorMessage;
    return result.library;
}

void TestLocalMusicLibrary::scansTheFolder()
{
    const auto library = openFixture();
    QVERIFY(library);
    const QList<TavroMusicTrackPtr> tracks = library->allMediaItems();
    // Files named like songs that hold no audio (empty.mp3, words.mp3) are not tracks.
    QCOMPARE(titles(tracks), (QStringList{"Morning Song", "02 untagged", QString::fromUtf8("caf\xc3\xa9"),
                                          "Short", "Long One"}));
    QCOMPARE(tracks[0]->totalTime(), 1000);
    QCOMPARE(tracks[4]->totalTime(), 75'000);
    QCOMPARE(tracks[1]->location(), QUrl::fromLocalFile(file("02 untagged.wav")));

    // Only the tagged cover is found, and it decodes.
    QVERIFY(tracks[0]->hasArtwork());
    QCOMPARE(QImage::fromData(tracks[0]->artworkData()).size(), QSize(40, 30));
    QVERIFY(!tracks[1]->hasArtwork());
    QVERIFY(tracks[1]->artworkData().isEmpty());

    QSet<quint64> ids;
    for (const auto& track : tracks)
        ids.insert(track->persistentID());
    QCOMPARE(ids.size(), tracks.size());
}

void TestLocalMusicLibrary::playlistsTakeOnlyPlayableFiles()
{
    const auto library = openFixture();
    QVERIFY(library);
    const QList<TavroMusicPlaylistPtr> playlists = library->allPlaylists();
    QCOMPARE(playlists.size(), 2);
    QCOMPARE(playlists[0]->name, QStringLiteral("old"));
    QCOMPARE(playlists[1]->name, QStringLiteral("Road Trip"));

    // A Latin-1 .m3u still finds its file.
    QCOMPARE(playlists[0]->items.size(), 1);
    QCOMPARE(playlists[0]->items[0], library->allMediaItems()[2]);

    // Relative and file:// entries are the very tracks of the library; the
    // missing file, the stream, the folder, the FIFO, the text file and the
    // text named like a song are left out; a file outside the music folder is a track of its own.
    const QList<TavroMusicTrackPtr> road = playlists[1]->items;
    QCOMPARE(road.size(), 3);
    QCOMPARE(road[0], library->allMediaItems()[0]);
    QCOMPARE(road[1], library->allMediaItems()[3]);
    QCOMPARE(road[2]->location(), QUrl::fromLocalFile(m_dir.filePath("elsewhere/outside.wav")));
    QVERIFY(!library->allMediaItems().contains(road[2]));
}

void TestLocalMusicLibrary::missingFolder()
{
    const QString gone = m_dir.filePath("no such folder");
    const auto result = TavroLocalMusicLibrary::open(gone);
    QVERIFY(!result.library);
    QCOMPARE(result.errorMessage, QStringLiteral("Music folder not found: ") + gone);
    QCOMPARE(TavroLocalMusicLibrary::open(file("notes.txt")).errorMessage,
             QStringLiteral("Music folder not found: ") + file("notes.txt"));

    // The sandbox's music folder is the default.
    if (qEnvironmentVariableIsSet("XDG_MUSIC_DIR"))
        QCOMPARE(TavroLocalMusicLibrary::defaultRoot(), qEnvironmentVariable("XDG_MUSIC_DIR"));
}

QTEST_MAIN(TestLocalMusicLibrary)
#include "tst_localmusiclibrary.moc"
