/*
 * Tests TavroBookmark, its file-system platform and the stored-bookmark helpers in
 * TavroFileUtilities. FakePlatform counts each create, resolve, start and stop call and fails on
 * command. This lets tests check how often a bookmark asks the platform and what it keeps when a
 * step fails. Other tests use the real file-system platform against files in a temporary folder.
 * init builds a fresh settings store and song.mp3 before each test, and cleanup drops the store
 * and deletes every file, so tests share only the folder itself.
 */
#include "TavroBookmark.h"
#include "TavroFileUtilities.h"
#include "TavroPaths.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using TavroJson::DecodingError;
using TavroJson::Json;

namespace {

// Counts what bookmarks ask of the platform; answers as told.
class FakePlatform : public TavroBookmarkPlatform {
public:
    QByteArray createBookmarkData(const QUrl& url) override
    {
        ++creates;
        // Empty data stands for a failed creation. Otherwise the data is "fake:" plus the encoded
        // URL, which resolveBookmarkData reads back.
        return createFails ? QByteArray() : "fake:" + url.toEncoded();
    }
    Resolved resolveBookmarkData(const QByteArray& data, bool securityScope) override
    {
        (securityScope ? scopedResolves : plainResolves)++;
        // Throws for data not made by createBookmarkData. It also throws for scoped resolves while
        // scopedResolveFails is set, but plain resolves still succeed then, which lets tests reach
        // a fallback to an unscoped resolve.
        if ((securityScope && scopedResolveFails) || !data.startsWith("fake:"))
            throw PlatformError("unresolvable");
        // Drops the 5-byte "fake:" prefix to recover the URL and reports whatever the stale switch
        // says.
        return {QUrl::fromEncoded(data.mid(5)), stale};
    }
    bool startAccessing(const QUrl&) override
    {
        // Counts the call even when access is refused, so tests can see repeated asks.
        ++starts;
        return grantAccess;
    }
    void stopAccessing(const QUrl&) override { ++stops; }

    // Call counters that tests read back after using a bookmark.
    int creates = 0, scopedResolves = 0, plainResolves = 0, starts = 0, stops = 0;
    // Switches that make a platform call fail or report stale data. With the defaults, every call
    // succeeds and nothing is stale.
    bool createFails = false, scopedResolveFails = false, stale = false, grantAccess = true;
};

using TestSupport::writeFile;

// Puts a new file (a new inode) at `path`, as replacing an original does.
bool replaceFile(const QString& path)
{
    const QString temp = path + ".new";
    // Writes a sibling file, then renames it over path, so the path stays the same but the file
    // behind it is new. Returns false if either step fails.
    return writeFile(temp, "replacement") && ::rename(QFile::encodeName(temp), QFile::encodeName(path)) == 0;
}

} // namespace

class TestBookmark : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void fileSystemData();
    void replacedFileResolvesAsStale();
    void equalityAndHashByUrl();
    void encodesDataThenUrl();
    void decoding_data();
    void decoding();
    void decodingRequiresBookmarkData();
    void unresolvableWithoutUrlFails();
    void fromBookmarkData();
    void accessIsAskedOnce();
    void refusedAccessAsksAgain();
    void fileSystemAccess();
    void storedBookmarks();
    void storedBookmarkRefreshesStaleData();
    void storedBookmarkFailures();

private:
    // One temporary folder lives for the whole test object; cleanup empties it between tests
    // instead of making a new one.
    QTemporaryDir m_dir;
    // Settings store kept at settings.ini in the folder, rebuilt by init for each test.
    std::unique_ptr<TavroDefaults> m_defaults;
    QString path(const QString& name) const { return m_dir.filePath(name); }
};

void TestBookmark::init()
{
    QVERIFY(m_dir.isValid());
    m_defaults = std::make_unique<TavroDefaults>(path("settings.ini"));
    QVERIFY(writeFile(path("song.mp3"), "audio"));
}

void TestBookmark::cleanup()
{
    // Releases the store before its settings.ini is deleted along with the other files.
    m_defaults.reset();
    for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot))
        QFile::remove(path(name));
}

void TestBookmark::fileSystemData()
{
    const auto platform = TavroBookmarkPlatform::fileSystem();
    const QUrl url = TavroPaths::fileUrl(path("song.mp3"));
    const QByteArray data = platform->createBookmarkData(url);
    // File-system data starts with a TVBK1 header line. Resolving it with the security scope gives
    // back the same URL, not stale, and this works for a folder as well as a file.
    QVERIFY(data.startsWith("TVBK1\n"));
    const auto resolved = platform->resolveBookmarkData(data, true);
    QCOMPARE(resolved.url, url);
    QVERIFY(!resolved.isStale);
    const QUrl folder = TavroPaths::fileUrl(m_dir.path());
    QCOMPARE(platform->resolveBookmarkData(platform->createBookmarkData(folder), true).url, folder);

    // Creation returns empty data rather than throwing, both for a missing file and for a non-file
    // URL.
    QVERIFY(platform->createBookmarkData(TavroPaths::fileUrl(path("missing.mp3"))).isEmpty());
    QVERIFY(platform->createBookmarkData(QUrl("https://example.com/a.mp3")).isEmpty());
    // Resolving throws PlatformError for data without the header, for a header followed by only a
    // path, and for data whose file was removed.
    QVERIFY_THROWS_EXCEPTION(PlatformError, platform->resolveBookmarkData("garbage", true));
    QVERIFY_THROWS_EXCEPTION(PlatformError, platform->resolveBookmarkData("TVBK1\n{\"path\":\"x\"}", true));
    QVERIFY(QFile::remove(path("song.mp3")));
    QVERIFY_THROWS_EXCEPTION(PlatformError, platform->resolveBookmarkData(data, true));
}

void TestBookmark::replacedFileResolvesAsStale()
{
    const QUrl url = TavroPaths::fileUrl(path("song.mp3"));
    TavroBookmark original(url);
    QVERIFY(replaceFile(path("song.mp3")));
    const auto platform = TavroBookmarkPlatform::fileSystem();
    // The path is unchanged but the file behind it is new, and the platform reports such data as
    // stale.
    QVERIFY(platform->resolveBookmarkData(original.bookmarkData(), true).isStale);

    // Resolving stale data makes fresh data of the same path.
    const auto refreshed = TavroBookmark::fromBookmarkData(original.bookmarkData());
    QVERIFY(refreshed);
    QCOMPARE(refreshed->url(), url);
    // fromBookmarkData replaces the stale data with freshly created data for the same URL, and the
    // new data then resolves as not stale.
    QVERIFY(refreshed->bookmarkData() != original.bookmarkData());
    const auto again = platform->resolveBookmarkData(refreshed->bookmarkData(), true);
    QCOMPARE(again.url, url);
    QVERIFY(!again.isStale);

    // Decoding keeps the stored data as it is.
    const auto decoded = TavroBookmark::fromJson(original.toJson());
    QCOMPARE(decoded->url(), url);
    QCOMPARE(decoded->bookmarkData(), original.bookmarkData());
}

void TestBookmark::equalityAndHashByUrl()
{
    const auto failing = std::make_shared<FakePlatform>();
    failing->createFails = true;
    const QUrl url = TavroPaths::fileUrl(path("song.mp3"));
    TavroBookmark withData(url);
    TavroBookmark empty(url, failing);
    QVERIFY(!withData.bookmarkData().isEmpty());
    QVERIFY(empty.bookmarkData().isEmpty());
    // Access state and bookmark data both differ between the two sides, yet they compare equal, so
    // only the URL counts.
    QVERIFY(withData.startAccessing());
    QVERIFY(withData == empty);
    // Equal bookmarks must hash the same under the same seed, here 7.
    QCOMPARE(qHash(withData, 7), qHash(empty, 7));
    QVERIFY(!(withData == TavroBookmark(TavroPaths::fileUrl(path("other.mp3")))));
}

void TestBookmark::encodesDataThenUrl()
{
    const auto platform = std::make_shared<FakePlatform>();
    TavroBookmark bookmark(QUrl("file:///music/a%20b.mp3"), platform);
    // The expected text fixes the key order (bookmarkData as base64, then url) and checks that the
    // URL keeps its encoded form, with %20 unchanged.
    QCOMPARE(TavroJson::dump(bookmark.toJson()), QByteArray("{\"bookmarkData\":\"") +
                                                     QByteArray("fake:file:///music/a%20b.mp3").toBase64() +
                                                     "\",\"url\":\"file:///music/a%20b.mp3\"}");
    const auto failing = std::make_shared<FakePlatform>();
    failing->createFails = true;
    // A failed creation is written as an empty string rather than left out, so the required
    // bookmarkData key is still present.
    QCOMPARE(TavroJson::dump(TavroBookmark(QUrl("file:///x.mp3"), failing).toJson()),
             QByteArray("{\"bookmarkData\":\"\",\"url\":\"file:///x.mp3\"}"));
}

void TestBookmark::decoding_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QByteArray>("data");

    // Runs before init(): make the file here.
    QVERIFY(writeFile(path("song.mp3"), "audio"));
    const QUrl song = TavroPaths::fileUrl(path("song.mp3"));
    const QByteArray valid = TavroBookmarkPlatform::fileSystem()->createBookmarkData(song);
    const QUrl gone = TavroPaths::fileUrl(path("gone.mp3"));
    QVERIFY(writeFile(path("gone.mp3"), "x"));
    // goneData is made while gone.mp3 exists; the file is then removed, so the data no longer
    // resolves.
    const QByteArray goneData = TavroBookmarkPlatform::fileSystem()->createBookmarkData(gone);
    QVERIFY(QFile::remove(path("gone.mp3")));
    const QString elsewhere = QStringLiteral("file:///elsewhere/kept.mp3");
    // Builds the stored JSON form, leaving url out when it is empty.
    const auto form = [](const QByteArray& data, const QString& url) {
        Json json;
        json["bookmarkData"] = data;
        if (!url.isEmpty())
            json["url"] = url;
        return QString::fromUtf8(TavroJson::dump(json));
    };

    // Data that resolves wins over the stored url, which is ignored even when it names a different
    // file.
    QTest::newRow("resolves, url ignored") << form(valid, elsewhere) << song << valid;
    QTest::newRow("resolves without url") << form(valid, {}) << song << valid;
    // Empty or unresolvable data falls back to the stored url and keeps the data bytes exactly as
    // decoded.
    QTest::newRow("empty data, url fallback") << form({}, elsewhere) << QUrl(elsewhere) << QByteArray();
    QTest::newRow("removed file, url fallback") << form(goneData, gone.toString()) << gone << goneData;
}

void TestBookmark::decoding()
{
    QFETCH(QString, json);
    QFETCH(QUrl, url);
    QFETCH(QByteArray, data);
    const auto bookmark = TavroBookmark::fromJson(TavroJson::parse(json.toUtf8()));
    QCOMPARE(bookmark->url(), url);
    QCOMPARE(bookmark->bookmarkData(), data);
    // Decoding never starts access.
    QVERIFY(!bookmark->isAccessing());
}

void TestBookmark::decodingRequiresBookmarkData()
{
    try {
        // A missing bookmarkData key fails with keyNotFound at that key, even when a valid url is
        // present. A number in its place fails too.
        TavroBookmark::fromJson(TavroJson::parse("{\"url\":\"file:///a.mp3\"}"));
        QFAIL("decoded without bookmarkData");
    } catch (const DecodingError& e) {
        QCOMPARE(e.kind(), DecodingError::Kind::keyNotFound);
        QCOMPARE(e.codingPath(), QStringList{"bookmarkData"});
    }
    QVERIFY_THROWS_EXCEPTION(DecodingError, TavroBookmark::fromJson(TavroJson::parse(
                                                "{\"bookmarkData\":5,\"url\":\"file:///a\"}")));
}

void TestBookmark::unresolvableWithoutUrlFails()
{
    // Each form has data that does not resolve, and a url that is missing, not a string, or empty,
    // so there is nothing to fall back to.
    const QStringList forms{
        R"({"bookmarkData":"Z2FyYmFnZQ=="})",
        R"({"bookmarkData":"Z2FyYmFnZQ==","url":7})",
        R"({"bookmarkData":"Z2FyYmFnZQ==","url":""})",
    };
    for (const QString& form : forms) {
        try {
            TavroBookmark::fromJson(TavroJson::parse(form.toUtf8()));
            QFAIL(qPrintable("decoded: " + form));
        } catch (const DecodingError& e) {
            // Every such case reports dataCorrupted at bookmarkData with one fixed description.
            QCOMPARE(e.kind(), DecodingError::Kind::dataCorrupted);
            QCOMPARE(e.codingPath(), QStringList{"bookmarkData"});
            QCOMPARE(e.description(), QString("Failed to resolve bookmark"));
        }
    }
}

void TestBookmark::fromBookmarkData()
{
    // Unresolvable data gives no bookmark rather than throwing.
    QVERIFY(!TavroBookmark::fromBookmarkData("garbage"));

    // Data that resolves only without the security scope keeps its bytes, stale or not.
    const auto platform = std::make_shared<FakePlatform>();
    platform->scopedResolveFails = true;
    platform->stale = true;
    const auto plain = TavroBookmark::fromBookmarkData("fake:file:///a.mp3", platform);
    QVERIFY(plain);
    QCOMPARE(plain->url(), QUrl("file:///a.mp3"));
    QCOMPARE(plain->bookmarkData(), QByteArray("fake:file:///a.mp3"));
    // After the scoped resolve fails, exactly one plain resolve is made. No new data is created
    // even though the result is stale.
    QCOMPARE(platform->plainResolves, 1);
    QCOMPARE(platform->creates, 0);

    // Stale data whose refresh fails stays as it was.
    const auto refreshFails = std::make_shared<FakePlatform>();
    refreshFails->stale = true;
    refreshFails->createFails = true;
    const auto kept = TavroBookmark::fromBookmarkData("fake:file:///b.mp3", refreshFails);
    QCOMPARE(kept->bookmarkData(), QByteArray("fake:file:///b.mp3"));
    // Exactly one refresh is tried, and its empty result leaves the old bytes in place.
    QCOMPARE(refreshFails->creates, 1);
}

void TestBookmark::accessIsAskedOnce()
{
    const auto platform = std::make_shared<FakePlatform>();
    TavroBookmark bookmark(QUrl("file:///a.mp3"), platform);
    QVERIFY(!bookmark.isAccessing());
    QVERIFY(bookmark.startAccessing());
    QVERIFY(bookmark.startAccessing());
    // A second start while already accessing does not reach the platform, and only the first of
    // two stops does.
    QCOMPARE(platform->starts, 1);
    QVERIFY(bookmark.isAccessing());
    bookmark.stopAccessing();
    bookmark.stopAccessing();
    QCOMPARE(platform->stops, 1);
    QVERIFY(!bookmark.isAccessing());
    QVERIFY(bookmark.startAccessing());
    // After a stop, the next start asks the platform again.
    QCOMPARE(platform->starts, 2);
}

void TestBookmark::refusedAccessAsksAgain()
{
    const auto platform = std::make_shared<FakePlatform>();
    platform->grantAccess = false;
    TavroBookmark bookmark(QUrl("file:///a.mp3"), platform);
    QVERIFY(!bookmark.startAccessing());
    QVERIFY(!bookmark.isAccessing());
    QVERIFY(!bookmark.startAccessing());
    // A refusal is not remembered, so each start asks again. A stop then does nothing, because
    // access never began.
    QCOMPARE(platform->starts, 2);
    bookmark.stopAccessing();
    QCOMPARE(platform->stops, 0);
}

void TestBookmark::fileSystemAccess()
{
    // The real platform grants access for an existing file and for a folder, and refuses a missing
    // file, whose bookmark has no data.
    QVERIFY(TavroBookmark(TavroPaths::fileUrl(path("song.mp3"))).startAccessing());
    QVERIFY(TavroBookmark(TavroPaths::fileUrl(m_dir.path())).startAccessing());
    TavroBookmark missing(TavroPaths::fileUrl(path("missing.mp3")));
    QVERIFY(missing.bookmarkData().isEmpty());
    QVERIFY(!missing.startAccessing());
}

void TestBookmark::storedBookmarks()
{
    using namespace TavroFileUtilities;
    const QUrl url = TavroPaths::fileUrl(path("song.mp3"));
    // Captures stdout to show that none of these steps prints anything, not even the failed save.
    TestSupport::StdoutCapture out;
    // A key that was never saved resolves to nullopt.
    QCOMPARE(resolveBookmark("folder", *m_defaults), std::nullopt);
    saveBookmark(url, "folder", *m_defaults);
    const QByteArray stored = *m_defaults->data("folder");
    QCOMPARE(resolveBookmark("folder", *m_defaults), url);
    // Resolving data that is not stale leaves the stored bytes unchanged.
    QCOMPARE(*m_defaults->data("folder"), stored);

    saveBookmark(TavroPaths::fileUrl(path("missing.mp3")), "missing", *m_defaults);
    // Saving a missing file stores nothing under its key.
    QVERIFY(!m_defaults->contains("missing"));
    // A failed creation leaves an earlier entry alone.
    saveBookmark(TavroPaths::fileUrl(path("missing.mp3")), "folder", *m_defaults);
    QCOMPARE(*m_defaults->data("folder"), stored);
    QCOMPARE(out.text(), QString());
}

void TestBookmark::storedBookmarkRefreshesStaleData()
{
    using namespace TavroFileUtilities;
    const QUrl url = TavroPaths::fileUrl(path("song.mp3"));
    saveBookmark(url, "folder", *m_defaults);
    const QByteArray before = *m_defaults->data("folder");
    QVERIFY(replaceFile(path("song.mp3")));
    // Resolving stale stored data writes refreshed data back under the same key, and that data
    // resolves as not stale.
    QCOMPARE(resolveBookmark("folder", *m_defaults), url);
    const QByteArray after = *m_defaults->data("folder");
    QVERIFY(after != before);
    QVERIFY(!TavroBookmarkPlatform::fileSystem()->resolveBookmarkData(after, true).isStale);
}

void TestBookmark::storedBookmarkFailures()
{
    using namespace TavroFileUtilities;
    // Stores bytes that are not valid bookmark data under the key "bad".
    QVERIFY(m_defaults->setData("garbage", "bad"));
    {
        TestSupport::StdoutCapture out;
        QCOMPARE(resolveBookmark("bad", *m_defaults), std::nullopt);
        const QStringList lines = out.lines();
        // A failed resolve returns nullopt and prints exactly one line with a fixed prefix.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("Failed to resolve bookmark: "), qPrintable(lines[0]));
    }
    saveBookmark(TavroPaths::fileUrl(path("song.mp3")), "gone", *m_defaults);
    QVERIFY(QFile::remove(path("song.mp3")));
    {
        TestSupport::StdoutCapture out;
        QCOMPARE(resolveBookmark("gone", *m_defaults), std::nullopt);
        // A removed file also fails with exactly one printed line.
        QCOMPARE(out.lines().size(), 1);
    }
    // Refused access gives nothing and prints nothing.
    const auto platform = std::make_shared<FakePlatform>();
    platform->grantAccess = false;
    saveBookmark(QUrl("file:///a.mp3"), "refused", *m_defaults, platform);
    TestSupport::StdoutCapture out;
    // A refused start is not reported as an error: it gives nullopt with exactly one start call
    // and no output.
    QCOMPARE(resolveBookmark("refused", *m_defaults, platform), std::nullopt);
    QCOMPARE(platform->starts, 1);
    QCOMPARE(out.text(), QString());
}

QTEST_GUILESS_MAIN(TestBookmark)
#include "tst_bookmark.moc"
