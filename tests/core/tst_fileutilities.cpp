/*
 * Tests file helpers that pick an unused output file name in a folder, make temporary file URLs,
 * check content types, provide the application support folder, and move a file without replacing
 * whatever already holds the target name. Moves are tested with the system's own calls and also
 * with calls installed through setMoveCalls that return chosen errno values, imitating file
 * systems that lack rename-without-replace or hard links. cleanup resets those calls with an empty
 * MoveCalls after each test, so one row's answers cannot leak into the next.
 */
#include "TavroFileUtilities.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

using namespace TavroFileUtilities;

class TestFileUtilities : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void uniqueNames_data();
    void uniqueNames();
    void uniqueNameSkipsHandedOutPaths();
    void uniqueNameStaysInsideTheFolder();
    void tempFiles();
    void contentTypes();
    void applicationSupportFolder();
    void moveWithoutReplacing_data();
    void moveWithoutReplacing();
    void moveWhereTheFileSystemLacksTheCalls_data();
    void moveWhereTheFileSystemLacksTheCalls();
    // QtTest runs cleanup after every test function and after each data row.
    void cleanup() { setMoveCalls({}); }
};

void TestFileUtilities::uniqueNames_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty folder") << QStringList{} << QStringList{} << "Song"
                                  << "mp3"
                                  << "Song.mp3";
    QTest::newRow("plain taken") << QStringList{"Song.mp3"} << QStringList{} << "Song"
                                 << "mp3"
                                 << "Song 1.mp3";
    QTest::newRow("two taken") << QStringList{"Song.mp3", "Song 1.mp3"} << QStringList{} << "Song"
                               << "mp3"
                               << "Song 2.mp3";
    // Numbering starts only when the plain name is taken, so an existing "Song 1.mp3" leaves
    // "Song.mp3" free.
    QTest::newRow("plain first") << QStringList{"Song 1.mp3"} << QStringList{} << "Song"
                                 << "mp3"
                                 << "Song.mp3";
    // An empty extension adds no dot.
    QTest::newRow("no extension") << QStringList{"Song"} << QStringList{} << "Song"
                                  << ""
                                  << "Song 1";
    // The counter is appended after a blank instead of increasing a trailing number, so "Take 2"
    // becomes "Take 2 1".
    QTest::newRow("name ends in a number") << QStringList{"Take 2.wav"} << QStringList{} << "Take 2"
                                           << "wav"
                                           << "Take 2 1.wav";
    // A folder holding the name counts as taken, just as a file does.
    QTest::newRow("folder takes the name") << QStringList{} << QStringList{"Song.mp3"} << "Song"
                                           << "mp3"
                                           << "Song 1.mp3";
}

void TestFileUtilities::uniqueNames()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    for (const QString& f : files) {
        QFile file(dir.filePath(f));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    for (const QString& f : folders)
        QVERIFY(QDir(dir.path()).mkdir(f));
    const QUrl url = uniqueFileURL(QUrl::fromLocalFile(dir.path()), name, extension);
    QCOMPARE(url, QUrl::fromLocalFile(dir.filePath(expected)));
    QVERIFY(!QFileInfo::exists(url.toLocalFile())); // nothing is created
}

void TestFileUtilities::uniqueNameSkipsHandedOutPaths()
{
    QTemporaryDir dir;
    // A dangling link takes its name: writing through it would land elsewhere.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("Song.mp3"))));
    // Paths already handed out count as taken even though nothing exists on disk: the link takes
    // "Song.mp3" and this set takes "Song 1.mp3", leaving "Song 2.mp3".
    const QSet<QString> handedOut{dir.filePath(QStringLiteral("Song 1.mp3"))};
    QCOMPARE(uniqueFileURL(QUrl::fromLocalFile(dir.path()), QStringLiteral("Song"), QStringLiteral("mp3"),
                           handedOut),
             QUrl::fromLocalFile(dir.filePath(QStringLiteral("Song 2.mp3"))));
}

void TestFileUtilities::uniqueNameStaysInsideTheFolder()
{
    QTemporaryDir dir;
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    // Slashes in the name become underscores, so "AC/DC" stays one file inside the folder.
    QCOMPARE(uniqueFileURL(folder, QStringLiteral("AC/DC"), QStringLiteral("mp3")),
             QUrl::fromLocalFile(dir.filePath(QStringLiteral("AC_DC.mp3"))));
    // A bare ".." becomes "_", while inside a longer name only the slashes change, as the next
    // case shows.
    QCOMPARE(uniqueFileURL(folder, QStringLiteral(".."), QString()),
             QUrl::fromLocalFile(dir.filePath(QStringLiteral("_"))));
    QCOMPARE(uniqueFileURL(folder, QStringLiteral("../../etc/x"), QStringLiteral("mp3")),
             QUrl::fromLocalFile(dir.filePath(QStringLiteral(".._.._etc_x.mp3"))));
}

void TestFileUtilities::tempFiles()
{
    const QUrl a = tempFileURL(QStringLiteral("jpg"));
    const QUrl b = tempFileURL(QStringLiteral("jpg"));
    // Each call yields a fresh name.
    QVERIFY(a != b);
    const QFileInfo info(a.toLocalFile());
    QCOMPARE(info.absolutePath(), QDir(QDir::tempPath()).absolutePath());
    // The name is an upper-case UUID followed by the extension.
    QVERIFY(QRegularExpression(
                QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.jpg$"))
                .match(info.fileName())
                .hasMatch());
    // Only a URL is made, not a file.
    QVERIFY(!info.exists());
    // An empty extension adds no dot.
    QVERIFY(!tempFileURL(QString()).fileName().contains(QLatin1Char('.')));
}

void TestFileUtilities::contentTypes()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("x.mp3"));
    // A missing file matches no type.
    QVERIFY(!isFile(QUrl::fromLocalFile(missing), QStringLiteral("audio/mpeg")));

    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("hello\n");
    file.close();
    // A wildcard subtype is accepted, but a text file is not audio.
    QVERIFY(!isFile(QUrl::fromLocalFile(text), QStringLiteral("audio/*")));
    QVERIFY(isFile(QUrl::fromLocalFile(text), QStringLiteral("text/plain")));

    // The rest needs ffmpeg to make a real WAV file and is skipped without it.
    if (!TestSupport::systemTool(QStringLiteral("ffmpeg")))
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    QVERIFY(TestSupport::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=duration=0.2"), wav}));
    QVERIFY(isFile(QUrl::fromLocalFile(wav), QStringLiteral("audio/*")));
    QVERIFY(!isFile(QUrl::fromLocalFile(wav), QStringLiteral("audio/mpeg")));
}

void TestFileUtilities::applicationSupportFolder()
{
    // The folder is created under AppDataLocation and removed afterwards so that no trace is left.
    const auto url = applicationSupportURL(QStringLiteral("Presets"));
    QVERIFY(url.has_value());
    QVERIFY(QFileInfo(url->toLocalFile()).isDir());
    QVERIFY(url->toLocalFile().startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    QDir(url->toLocalFile()).removeRecursively();
}

void TestFileUtilities::moveWithoutReplacing_data()
{
    QTest::addColumn<bool>("byLink");
    QTest::addColumn<bool>("taken");
    QTest::newRow("free name") << false << false;
    QTest::newRow("taken name") << false << true;
    QTest::newRow("free name, by link") << true << false;
    QTest::newRow("taken name, by link") << true << true;
}

void TestFileUtilities::moveWithoutReplacing()
{
    QFETCH(bool, byLink);
    QFETCH(bool, taken);
    QTemporaryDir dir;
    // The source name starts with a dot, which is why the count below includes QDir::Hidden.
    const QString from = dir.filePath(".scratch");
    const QString to = dir.filePath("Song.mp3");
    QVERIFY(TestSupport::writeFile(from, "complete"));
    if (taken)
        QVERIFY(TestSupport::writeFile(to, "mine"));
    // Both move functions share one contract: 0 on success and EEXIST when the name is taken.
    const int result = byLink ? TavroFileUtilities::moveByLink(from, to)
                              : TavroFileUtilities::moveWithoutReplacing(from, to);
    QCOMPARE(result, taken ? EEXIST : 0);
    QCOMPARE(TestSupport::readFile(to), taken ? QByteArray("mine") : QByteArray("complete"));
    // A refused move leaves the source in place, while a successful one removes it.
    QCOMPARE(QFileInfo::exists(from), taken);
    // Taken: the source and the existing file give 2; free: only the moved file gives 1.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), taken ? 2 : 1);
}

void TestFileUtilities::moveWhereTheFileSystemLacksTheCalls_data()
{
    QTest::addColumn<int>("renameAnswer"); // of renameat2 with RENAME_NOREPLACE
    QTest::addColumn<int>("linkAnswer");   // 0: the system's own
    QTest::addColumn<QString>("inTheWay"); // what takes the name: nothing, a file, a folder, a dangling link
    QTest::addColumn<int>("expected");
    // What FAT through FUSE answers, and exFAT, phones and shares like it.
    QTest::newRow("FAT, free name") << EINVAL << EPERM << "" << 0;
    QTest::newRow("FAT, taken name") << EINVAL << EPERM << "file" << EEXIST;
    QTest::newRow("FAT, a folder takes the name") << EINVAL << EPERM << "folder" << EEXIST;
    // A dangling link must still block the move even though it points nowhere.
    QTest::newRow("FAT, a dangling link takes the name") << EINVAL << EPERM << "link" << EEXIST;
    // ENOSYS and EOPNOTSUPP are also read as missing calls rather than refusals.
    QTest::newRow("no hard links either way") << ENOSYS << EOPNOTSUPP << "" << 0;
    QTest::newRow("no flag, hard links work") << EINVAL << 0 << "" << 0;
    QTest::newRow("no flag, hard links work, taken name") << EINVAL << 0 << "file" << EEXIST;
    // Real refusals stay refusals: no plain rename behind them.
    QTest::newRow("rename refused") << EACCES << 0 << "" << EACCES;
    QTest::newRow("no flag, link refused") << EINVAL << EACCES << "" << EACCES;
    QTest::newRow("no flag, disk full") << EINVAL << ENOSPC << "" << ENOSPC;
}

void TestFileUtilities::moveWhereTheFileSystemLacksTheCalls()
{
    QFETCH(int, renameAnswer);
    QFETCH(int, linkAnswer);
    QFETCH(QString, inTheWay);
    QFETCH(int, expected);
    MoveCalls calls;
    // The installed rename never touches the disk and always returns the row's answer, which
    // forces the fallback path.
    calls.renameWithoutReplacing = [renameAnswer](const QString&, const QString&) { return renameAnswer; };
    // A link answer of 0 leaves link unset, so the system's own call is used.
    if (linkAnswer != 0)
        calls.link = [linkAnswer](const QString&, const QString&) { return linkAnswer; };
    setMoveCalls(calls);
    QTemporaryDir dir;
    const QString from = dir.filePath(".scratch");
    const QString to = dir.filePath("Song.mp3");
    QVERIFY(TestSupport::writeFile(from, "complete"));
    if (inTheWay == "file")
        QVERIFY(TestSupport::writeFile(to, "mine"));
    else if (inTheWay == "folder")
        QVERIFY(QDir(dir.path()).mkdir("Song.mp3"));
    else if (inTheWay == "link")
        QVERIFY(QFile::link(dir.filePath("nowhere"), to));

    QCOMPARE(TavroFileUtilities::moveWithoutReplacing(from, to), expected);
    if (expected == 0) {
        QCOMPARE(TestSupport::readFile(to), QByteArray("complete"));
        QVERIFY(!QFileInfo::exists(from));
    } else {
        QCOMPARE(TestSupport::readFile(from), QByteArray("complete"));
        QCOMPARE(QFileInfo(to).isSymLink(), inTheWay == "link");
        QCOMPARE(QFileInfo(to).isDir(), inTheWay == "folder");
        if (inTheWay == "file")
            QCOMPARE(TestSupport::readFile(to), QByteArray("mine"));
        // With nothing in the way, a refused move must not create the target.
        if (inTheWay.isEmpty())
            QVERIFY(!QFileInfo::exists(to));
    }
}

QTEST_GUILESS_MAIN(TestFileUtilities)
#include "tst_fileutilities.moc"
