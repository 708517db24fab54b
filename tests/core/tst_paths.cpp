/*
 * Checks TavroPaths helpers that split file extensions, build and read file URLs, and turn a file
 * URL into the path handed to external tools.
 */
#include "TavroError.h"
#include "TavroPaths.h"

#include <QtTest>

using namespace TavroPaths;

class TestPaths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void extensions_data();
    void extensions();
    void fileUrlIsClean();
    void toolPathIsAbsolute();
};

void TestPaths::extensions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("stem");
    QTest::newRow("plain") << "Song.mp3"
                           << "mp3"
                           << "Song";
    QTest::newRow("two dots") << "Song.final.mp3"
                              << "mp3"
                              << "Song.final";
    // The extension is taken only after the last dot of the last path component. A leading dot
    // leaves no extension, a trailing dot gives an empty one, and a dot in a folder name is
    // ignored.
    QTest::newRow("leading dot") << ".mp3"
                                 << ""
                                 << ".mp3";
    QTest::newRow("none") << "Song"
                          << ""
                          << "Song";
    QTest::newRow("trailing dot") << "Song."
                                  << ""
                                  << "Song.";
    QTest::newRow("folder dot") << "/a.b/Song"
                                << ""
                                << "/a.b/Song";
}

void TestPaths::extensions()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, stem);
    QCOMPARE(pathExtension(name), extension);
    QCOMPARE(deletingPathExtension(name), stem);
}

void TestPaths::fileUrlIsClean()
{
    // fileUrl removes the .. step and the trailing slash; lastPathComponent ignores a trailing
    // slash.
    QCOMPARE(fileUrl(QStringLiteral("/d/x/../Folder/")), QUrl(QStringLiteral("file:///d/Folder")));
    QCOMPARE(lastPathComponent(QUrl(QStringLiteral("file:///d/Folder/"))), QStringLiteral("Folder"));
}

void TestPaths::toolPathIsAbsolute()
{
    // A file named like an option or a protocol is still handed over as a path.
    const QString path = toolPath(QUrl::fromLocalFile(QStringLiteral("-i")));
    // The relative name -i is made absolute, so the result starts with a slash and ends with /-i.
    QVERIFY(path.startsWith(QLatin1Char('/')));
    QVERIFY(path.endsWith(QStringLiteral("/-i")));
    // A colon or bar in the name leaves an absolute path unchanged.
    QCOMPARE(toolPath(QUrl::fromLocalFile(QStringLiteral("/d/concat:a|b.mp3"))),
             QStringLiteral("/d/concat:a|b.mp3"));
    // URLs that are not file URLs are refused with PlatformError.
    QVERIFY_THROWS_EXCEPTION(PlatformError, toolPath(QUrl(QStringLiteral("http://example.com/a.mp3"))));
}

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
