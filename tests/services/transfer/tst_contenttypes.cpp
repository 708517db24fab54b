/*
 * Checks the importable content types FFMpegService::supportedContentTypes gives and the
 * file-dialog filter that nameFilters builds from them. supportedContentTypes returns a reference
 * to one list, built once and in a fixed order. Each entry carries a label, either a MIME type
 * name or a dotted extension, plus its globs. nameFilters yields one "Audio files (...)" filter
 * holding each glob in both letter cases with no repeats. Playlist globs appear neither in any
 * type nor in the filter.
 */
#include "transfer/ImportableTypes.h"

#include <QtTest>

class TestContentTypes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listInItsOrder();
    void nameFiltersInBothCases();
    void noPlaylists_data();
    void noPlaylists();
};

void TestContentTypes::listInItsOrder()
{
    const auto& types = FFMpegService::supportedContentTypes();
    // Both calls return the same address, so the list is a single static one and not rebuilt per
    // call.
    QCOMPARE(&types, &FFMpegService::supportedContentTypes()); // built once
    QStringList labels;
    for (const ImportableType& type : types)
        labels << type.label;
    // shared-mime-info knows every predefined type and identifier on Debian 12.
    const QStringList expected{"audio/mpeg",
                               "audio/x-aiff",
                               "audio/x-wav",
                               "audio/mp4",
                               "audio/*",
                               "video/mp4",
                               "video/quicktime",
                               ".mkv",
                               ".webm",
                               "audio/basic",
                               "audio/x-aifc",
                               ".mp2",
                               ".mka",
                               ".oga",
                               ".ogg",
                               ".wma",
                               ".flac",
                               ".ape",
                               ".ac3",
                               ".eac3",
                               ".au",
                               ".oma",
                               ".dts",
                               ".aac",
                               ".caf",
                               ".amr",
                               ".wve",
                               ".xwma"};
    // The list is compared whole, so adding, removing or moving an entry breaks this line.
    QCOMPARE(labels, expected);
    // Extensions the database does not know still come through their glob.
    QCOMPARE(types[19].globs, QStringList{"*.eac3"});
    QCOMPARE(types[27].globs, QStringList{"*.xwma"});
    QVERIFY(types[0].globs.contains(QStringLiteral("*.mp3")));
    QVERIFY(types[4].globs.contains(QStringLiteral("*.flac")));
}

void TestContentTypes::nameFiltersInBothCases()
{
    const QStringList filters = FFMpegService::nameFilters();
    QCOMPARE(filters.size(), 1);
    const QString filter = filters.first();
    QVERIFY(filter.startsWith(QStringLiteral("Audio files (")));
    // mid(13) skips "Audio files (", which is 13 characters, and chopped(1) drops the closing
    // parenthesis, leaving the space-separated globs.
    const QStringList patterns = filter.mid(13).chopped(1).split(QLatin1Char(' '));
    for (const char* glob : {"*.mp3", "*.MP3", "*.au", "*.aifc", "*.xwma", "*.WVE"})
        QVERIFY2(patterns.contains(QString::fromLatin1(glob)), glob);
    // Putting the patterns in a set removes duplicates, so equal sizes mean no glob appears twice,
    // even across the two letter cases.
    QCOMPARE(patterns.size(), QSet<QString>(patterns.begin(), patterns.end()).size());
}

void TestContentTypes::noPlaylists_data()
{
    QTest::addColumn<QString>("glob");
    QTest::newRow("m3u") << "*.m3u";
    QTest::newRow("m3u8") << "*.m3u8";
    QTest::newRow("pls") << "*.pls";
    QTest::newRow("asx") << "*.asx";
}

void TestContentTypes::noPlaylists()
{
    QFETCH(QString, glob);
    for (const ImportableType& type : FFMpegService::supportedContentTypes())
        QVERIFY2(!type.globs.contains(glob), qPrintable(type.label));
    const QString filter = FFMpegService::nameFilters().first();
    // Matching the glob followed by a space or ")" keeps "*.m3u" from matching inside "*.m3u8 ".
    QVERIFY(!filter.contains(glob + u' ') && !filter.contains(glob + u')'));
    QVERIFY(!filter.contains(glob.toUpper() + u' ') && !filter.contains(glob.toUpper() + u')'));
    // Sound files under the general audio type stay.
    QVERIFY(FFMpegService::supportedContentTypes()[4].globs.contains(QStringLiteral("*.opus")));
}

QTEST_GUILESS_MAIN(TestContentTypes)
#include "tst_contenttypes.moc"
