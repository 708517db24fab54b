/*
 * Qt Test cases that check how TavroOutputFolder loads a chosen output folder from a settings
 * store, which it reads under a current key and, if it is given one, an older key. They also check
 * how it writes, signals or keeps that stored value as the folder is set, cleared and loaded
 * again. init() gives each test a fresh SettingsSandbox, and the folder reads and writes that
 * sandbox's defaults through m_defaults. restartedDefaults() opens a second store over the same
 * saved data, so a test can check what the next launch would see. load() is data-driven: each row
 * turns tags into stored bytes and real folders, builds the folder, then compares its url() and
 * the stored keys.
 */
#include "SettingsSandbox.h"
#include "TavroBookmark.h"
#include "TavroDefaults.h"
#include "TavroPaths.h"
#include "kept/TavroOutputFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using TavroJson::Json;

namespace {

// The key the folder reads and rewrites; legacyKey is only read, and only when it is passed to the
// constructor.
const QString storageKey = QStringLiteral("output_transcoding_media_folder");
const QString legacyKey = QStringLiteral("user_select_url_key");

// The bytes a fresh bookmark of `folder` is stored as.
QByteArray jsonForm(const QUrl& folder)
{
    // The compact dump of a new bookmark, compared byte for byte with what the folder writes after
    // a load or a set.
    return TavroJson::dump(TavroBookmark(folder).toJson());
}

} // namespace

class TestOutputFolder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void load_data();
    void load();
    void survivesRestart();
    void settingTheSameFolderWritesNothing();
    void clearingKeepsTheStoredFolder();
    void makeOutputURL();
    void ensureExists();

private:
    // Resolves `name` inside the sandbox's folder, so every folder a test makes is removed with
    // the sandbox.
    QString path(const QString& name) const { return m_sandbox->path(name); }
    QUrl makeFolder(const QString& name)
    {
        // Makes the folder and any missing parents; bookmarks are made from real folders, so a
        // failure here stops the run.
        if (!QDir().mkpath(path(name)))
            qFatal("cannot make a folder");
        return TavroPaths::fileUrl(path(name));
    }
    // A second store over the sandbox's saved data, standing in for the settings a later launch
    // reads.
    std::unique_ptr<TavroDefaults> restartedDefaults() { return m_sandbox->restartedDefaults(); }

    std::unique_ptr<TestSupport::SettingsSandbox> m_sandbox;
    // Borrowed from m_sandbox, which owns it; valid only between init() and cleanup().
    TavroDefaults* m_defaults = nullptr;
};

void TestOutputFolder::init()
{
    m_sandbox = std::make_unique<TestSupport::SettingsSandbox>();
    QVERIFY(m_sandbox->isValid());
    m_defaults = &m_sandbox->defaults();
}

void TestOutputFolder::cleanup()
{
    // Cleared before the sandbox is destroyed, so the pointer never outlives the store it points
    // into.
    m_defaults = nullptr;
    m_sandbox.reset();
}

// What is stored under each key is described by a tag that load() turns into
// bytes: "json:A" (a bookmark's JSON form, spaced out), "raw:A" (raw bookmark
// data), "gone:A" (the JSON form of a folder since removed), "link:A" and
// "rawlink:A" (either form of a folder since replaced by a link to another),
// "query:A" and "fragment:A" (a JSON form without bookmark data whose URL names
// A after a "?" or "#" in its parent folder), "garbage" or "".
void TestOutputFolder::load_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("legacy");
    QTest::addColumn<bool>("withLegacyKey");
    QTest::addColumn<QString>("expected"); // folder name, "" for none

    // Each row gives the tag stored under the current key, the tag under the older key, whether
    // the older key is passed, and the folder expected.
    QTest::newRow("JSON under the current key") << "json:A"
                                                << "" << true << "A";
    QTest::newRow("raw data under the current key") << "raw:A"
                                                    << "" << true << "A";
    QTest::newRow("current key wins") << "json:A"
                                      << "json:B" << true << "A";
    QTest::newRow("raw data under the older key") << ""
                                                  << "raw:B" << true << "B";
    QTest::newRow("garbage, then JSON under the older key") << "garbage"
                                                            << "json:B" << true << "B";
    // A bookmark of a removed folder does not resolve, so loading falls through to the older key.
    QTest::newRow("removed folder, then the older key") << "gone:A"
                                                        << "raw:B" << true << "B";
    QTest::newRow("removed folder only") << "gone:A"
                                         << "" << true << "";
    // Data sits under the older key, but the folder is built without that key and so never reads
    // it.
    QTest::newRow("older key not configured") << ""
                                              << "raw:B" << false << "";
    QTest::newRow("nothing stored") << ""
                                    << "" << true << "";
    // The stored path now holds a link to another folder, and the expected empty result shows the
    // link is not accepted as the folder.
    QTest::newRow("folder replaced by a link") << "link:A"
                                               << "" << true << "";
    QTest::newRow("raw data of a folder replaced by a link") << ""
                                                             << "rawlink:B" << true << "";
    QTest::newRow("replaced folder, then the older key") << "link:A"
                                                         << "json:B" << true << "B";
    // These URLs carry the name after "?" or "#", so the folder they name is the sandbox's folder
    // with a query or fragment, and neither resolves.
    QTest::newRow("URL with a query") << "query:A"
                                      << "" << true << "";
    QTest::newRow("URL with a fragment") << "fragment:A"
                                         << "" << true << "";
}

void TestOutputFolder::load()
{
    QFETCH(QString, current);
    QFETCH(QString, legacy);
    QFETCH(bool, withLegacyKey);
    QFETCH(QString, expected);

    // Returns nullopt for an empty tag, so nothing is written under that key at all.
    const auto bytesFor = [&](const QString& tag) -> std::optional<QByteArray> {
        if (tag.isEmpty())
            return std::nullopt;
        if (tag == "garbage")
            return QByteArray("\x00garbage", 8);
        const QString kind = tag.section(':', 0, 0);
        // Takes everything after the first colon, so "rawlink:B" yields kind "rawlink" and name
        // "B".
        const QString name = tag.section(':', 1);
        if (kind == "query" || kind == "fragment") {
            Json json;
            json["bookmarkData"] = QByteArray();
            json["url"] = QUrl(TavroPaths::fileUrl(m_sandbox->folder()).toString() + "/" +
                               (kind == "query" ? "?" : "#") + name);
            return TavroJson::dump(json);
        }
        const QUrl folder = makeFolder(name);
        // "raw" and "rawlink" store the platform's bookmark data; every other kind stores JSON
        // indented by 2, which differs from jsonForm, so a successful load must rewrite it.
        const QByteArray bytes = kind.startsWith("raw")
                                     ? TavroBookmarkPlatform::fileSystem()->createBookmarkData(folder)
                                     : QByteArray::fromStdString(TavroBookmark(folder).toJson().dump(2));
        // Made while the first still exists, so it cannot take over its inode.
        const QUrl elsewhere = kind.endsWith("link") ? makeFolder(name + " elsewhere") : QUrl();
        // The bytes are captured before removal, so the stored bookmark names a folder that no
        // longer exists at that path.
        if ((kind == "gone" || kind.endsWith("link")) && !QDir(folder.toLocalFile()).removeRecursively())
            qFatal("cannot remove a folder");
        // Creates a link at the old folder's path that points to the " elsewhere" folder.
        if (kind.endsWith("link") && !QFile::link(elsewhere.toLocalFile(), folder.toLocalFile()))
            qFatal("cannot make a link");
        return bytes;
    };
    const auto currentBytes = bytesFor(current);
    const auto legacyBytes = bytesFor(legacy);
    if (currentBytes)
        QVERIFY(m_defaults->setData(*currentBytes, storageKey));
    if (legacyBytes)
        QVERIFY(m_defaults->setData(*legacyBytes, legacyKey));

    // Constructing the folder loads it, as the url() checks that follow show.
    TavroOutputFolder folder(storageKey, withLegacyKey ? std::optional<QString>(legacyKey) : std::nullopt,
                             *m_defaults);

    // Loading never changes the older key, whether it was used or not; both sides are nullopt when
    // nothing was stored there.
    QCOMPARE(m_defaults->data(legacyKey), legacyBytes);
    if (expected.isEmpty()) {
        QVERIFY(!folder.hasUrl());
        QCOMPARE(folder.url(), QUrl());
        // A failed load leaves the current key's bytes as they were, garbage and unresolvable
        // bookmarks included.
        QCOMPARE(m_defaults->data(storageKey), currentBytes);
        return;
    }
    const QUrl url = TavroPaths::fileUrl(path(expected));
    QCOMPARE(folder.url(), url);
    // Whatever it was loaded from, the current key now holds a fresh JSON bookmark.
    QCOMPARE(m_defaults->data(storageKey), jsonForm(url));
    const Json stored = TavroJson::parse(*m_defaults->data(storageKey));
    // The rewritten object's first key is bookmarkData, so the fresh bookmark's data is what gets
    // stored.
    QCOMPARE(QString::fromStdString(stored.begin().key()), QStringLiteral("bookmarkData"));
    QCOMPARE(TavroBookmark::fromJson(stored)->url(), url);
}

void TestOutputFolder::survivesRestart()
{
    // Both folders exist, so each setUrl takes a folder that can be bookmarked.
    const QUrl a = makeFolder("A"), b = makeFolder("B");
    {
        // Scoped so this folder is destroyed before the restarted store is opened.
        TavroOutputFolder folder(storageKey, legacyKey, *m_defaults);
        QVERIFY(!folder.hasUrl());
        QSignalSpy changed(&folder, &TavroOutputFolder::urlChanged);
        folder.setUrl(a);
        folder.setUrl(b);
        // Two different folders, so one signal each.
        QCOMPARE(changed.count(), 2);
        // The url is also readable as a Qt property and shows the last folder set.
        QCOMPARE(folder.property("url").toUrl(), b);
    }
    const auto defaults = restartedDefaults();
    TavroOutputFolder restarted(storageKey, legacyKey, *defaults);
    // Reading b back from a new store proves setUrl wrote it through to saved data.
    QCOMPARE(restarted.url(), b);
}

void TestOutputFolder::settingTheSameFolderWritesNothing()
{
    const QUrl a = makeFolder("A");
    QVERIFY(m_defaults->setData(jsonForm(a), storageKey));
    TavroOutputFolder folder(storageKey, legacyKey, *m_defaults);
    QCOMPARE(folder.url(), a);

    // Overwrites the stored bytes, so any write made by setUrl below would show.
    QVERIFY(m_defaults->setData("marker", storageKey));
    QSignalSpy changed(&folder, &TavroOutputFolder::urlChanged);
    folder.setUrl(a);
    QCOMPARE(changed.count(), 0);
    // Setting the folder it already holds neither signals nor writes.
    QCOMPARE(m_defaults->data(storageKey), QByteArray("marker"));
    // Loading again yields nothing from the marker and leaves the folder as it is.
    folder.load();
    // The failed reload keeps the folder it had rather than clearing it.
    QCOMPARE(folder.url(), a);
    QCOMPARE(m_defaults->data(storageKey), QByteArray("marker"));
}

void TestOutputFolder::clearingKeepsTheStoredFolder()
{
    const QUrl a = makeFolder("A");
    TavroOutputFolder folder(storageKey, legacyKey, *m_defaults);
    folder.setUrl(a);
    const auto before = m_defaults->data(storageKey);
    QVERIFY(before);

    QSignalSpy changed(&folder, &TavroOutputFolder::urlChanged);
    // Clearing through the property path goes through the same setter as setUrl.
    folder.setProperty("url", QUrl());
    QCOMPARE(changed.count(), 1);
    QVERIFY(!folder.hasUrl());
    // Clearing changes only the in-memory url; the stored bookmark stays.
    QCOMPARE(m_defaults->data(storageKey), before);
    folder.setUrl(QUrl());
    // Clearing again is no change, so no second signal.
    QCOMPARE(changed.count(), 1);

    const auto defaults = restartedDefaults();
    // The next launch finds A again because clearing erased nothing.
    QCOMPARE(TavroOutputFolder(storageKey, legacyKey, *defaults).url(), a);
}

void TestOutputFolder::makeOutputURL()
{
    TavroOutputFolder folder(storageKey, legacyKey, *m_defaults);
    // With no folder there is nowhere to put the output, so it returns nullopt.
    QCOMPARE(folder.makeOutputURL("Song", "mp3"), std::nullopt);

    const QUrl a = makeFolder("A");
    folder.setUrl(a);
    QCOMPARE(folder.makeOutputURL("Song", "mp3"),
             std::optional<QUrl>(TavroPaths::fileUrl(path("A/Song.mp3"))));
    QFile song(path("A/Song.mp3"));
    QVERIFY(song.open(QIODevice::WriteOnly));
    song.close();
    // Song.mp3 now exists, so the next free name gets a counter: "Song 1.mp3".
    QCOMPARE(folder.makeOutputURL("Song", "mp3"),
             std::optional<QUrl>(TavroPaths::fileUrl(path("A/Song 1.mp3"))));
    // Nothing is made or reserved.
    QVERIFY(!QFileInfo::exists(path("A/Song 1.mp3")));
}

void TestOutputFolder::ensureExists()
{
    TavroOutputFolder folder(storageKey, legacyKey, *m_defaults);
    // With no folder set there is nothing to create, so it reports failure.
    QVERIFY(!folder.ensureExists());

    folder.setUrl(makeFolder("A"));
    QVERIFY(folder.ensureExists());

    const QUrl nested = TavroPaths::fileUrl(path("B/C/D"));
    folder.setUrl(nested);
    // The nested path is created with all its missing parents, B and B/C included.
    QVERIFY(folder.ensureExists());
    QVERIFY(QFileInfo(path("B/C/D")).isDir());

    // A file in the way cannot become a folder.
    QFile blocker(path("E"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // E is a file, so E/F cannot be made under it.
    folder.setUrl(TavroPaths::fileUrl(path("E/F")));
    QVERIFY(!folder.ensureExists());
}

QTEST_GUILESS_MAIN(TestOutputFolder)
#include "tst_outputfolder.moc"
