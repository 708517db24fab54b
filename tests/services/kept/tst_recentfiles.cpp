/*
 * Qt Test cases for TavroRecentFiles, a list of TavroRecentItem entries kept newest first, capped
 * at a maximum count and saved as JSON under a key in TavroDefaults. Each test gets a fresh
 * SettingsSandbox from init and creates real fixture files inside it. It then drives the list
 * through add, remove, clear and removeMissing, and checks either the stored bytes or a second
 * list built from restartedDefaults. The batch tests compare add of a whole list against adding
 * the same URLs singly, and survivors is checked against that same one-by-one result. main fixes
 * the time zone and locale before any test runs.
 */
#include "SettingsSandbox.h"
#include "TavroDefaults.h"
#include "TavroPaths.h"
#include "TestJson.h"
#include "TestSupport.h"
#include "kept/TavroRecentFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

using TavroJson::Json;

namespace {

// Settings key for the list under test, which stored() reads. Tests that need a second independent
// list use other keys, so the two lists never overwrite each other.
const QString key = QStringLiteral("Tavro_Gain_Recent");

using TestSupport::keysOf;

} // namespace

// Every slot runs between init and cleanup, so each test starts with a new sandbox and nothing
// stored under any key.
class TestRecentFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void addMovesFileToFront();
    void storedForm();
    void survivesRestart();
    void keepsAtMostMaxCount();
    void loadedOverflowIsTrimmed();
    void addManyIsAddingEachInTurn_data();
    void addManyIsAddingEachInTurn();
    void addManyOnMixedBatches();
    void survivorsAreAddsOneByOne_data();
    void survivorsAreAddsOneByOne();
    void removeMissing();
    void unreadableStoredListStartsEmpty_data();
    void unreadableStoredListStartsEmpty();
    void entryTexts();
    void removeAndClearSave();
    void urlsConformingTo_data();
    void urlsConformingTo();

private:
    // Resolves a bare file name inside the sandbox, so fixtures never touch real user files.
    QString path(const QString& name) const { return m_sandbox->path(name); }
    QUrl file(const QString& name) const { return TavroPaths::fileUrl(path(name)); }
    // Writes a one-byte file so that the URL names something that exists. removeMissing and the
    // type queries look at the disk, and a failed write aborts the run instead of letting later
    // comparisons fail for an unrelated reason.
    QUrl makeFile(const QString& name)
    {
        if (!TestSupport::writeFile(path(name), "x"))
            qFatal("cannot write a fixture");
        return file(name);
    }
    // Parses whatever is saved under the key; when nothing is saved, an empty byte array is parsed
    // instead.
    Json stored() const { return TavroJson::parse(m_defaults->data(key).value_or(QByteArray())); }
    // Gives a separate TavroDefaults over the sandbox storage, so a list built on it sees only
    // what earlier lists actually wrote.
    std::unique_ptr<TavroDefaults> restartedDefaults() { return m_sandbox->restartedDefaults(); }

    std::unique_ptr<TestSupport::SettingsSandbox> m_sandbox;
    // Points into m_sandbox; cleanup nulls it before the sandbox is destroyed, so it is never left
    // dangling.
    TavroDefaults* m_defaults = nullptr;
};

void TestRecentFiles::init()
{
    m_sandbox = std::make_unique<TestSupport::SettingsSandbox>();
    // A sandbox that could not be set up fails the test here, before any list is built on it.
    QVERIFY(m_sandbox->isValid());
    m_defaults = &m_sandbox->defaults();
}

void TestRecentFiles::cleanup()
{
    m_defaults = nullptr;
    // Destroying the sandbox between tests keeps one test's stored list from leaking into the
    // next.
    m_sandbox.reset();
}

void TestRecentFiles::addMovesFileToFront()
{
    const QUrl a = makeFile("a.mp3");
    const QUrl b = makeFile("b.mp3");
    TavroRecentFiles recent(200, key, *m_defaults);
    QVERIFY(recent.isEmpty());
    // The spy is attached before the first add so that every change notification is counted.
    QSignalSpy changes(&recent.list(), &TavroListObject::itemsChanged);

    recent.add(a);
    const TavroRecentItem first = *recent.list().itemAt(0);
    // The pause makes the re-added entry's lastAccessed strictly later than the first one's, as
    // checked below; without it both adds could land in the same clock tick.
    QThread::msleep(5);
    recent.add(b);
    recent.add(a);

    QCOMPARE(recent.urls(), (QList<QUrl>{a, b}));
    const TavroRecentItem again = *recent.list().itemAt(0);
    // Re-adding a file makes a new entry with a new id rather than moving the old entry unchanged.
    QVERIFY(again.id != first.id);
    QVERIFY(again.lastAccessed > first.lastAccessed);
    QVERIFY(changes.count() > 0);
    QCOMPARE(stored().size(), std::size_t(2));
}

void TestRecentFiles::storedForm()
{
    const QUrl url = makeFile("a b.mp3");
    TavroRecentFiles recent(200, key, *m_defaults);
    recent.add(url);
    const TavroRecentItem entry = *recent.list().itemAt(0);

    const Json array = stored();
    QVERIFY(array.is_array());
    QCOMPARE(array.size(), std::size_t(1));
    const Json& json = array[0];
    // The entry must have exactly these keys, and its bookmark must hold both the raw bookmark
    // bytes and the URL.
    QCOMPARE(keysOf(json), (QStringList{"id", "bookmark", "lastAccessed"}));
    QCOMPARE(keysOf(json["bookmark"]), (QStringList{"bookmarkData", "url"}));
    // The id is saved in uppercase without braces, so it is compared after the same conversion.
    QCOMPARE(QString::fromStdString(json["id"].get<std::string>()),
             entry.id.toString(QUuid::WithoutBraces).toUpper());
    QCOMPARE(QString::fromStdString(json["bookmark"]["url"].get<std::string>()),
             url.toString(QUrl::FullyEncoded));
    QVERIFY(QString::fromStdString(json["bookmark"]["url"].get<std::string>()).endsWith("/a%20b.mp3"));
    QCOMPARE(TavroJson::get<QByteArray>(json["bookmark"]["bookmarkData"]), entry.bookmark->bookmarkData());
    QVERIFY(!entry.bookmark->bookmarkData().isEmpty());
    QVERIFY(json["lastAccessed"].is_number());
    // lastAccessed is saved as a number that TavroJson::toDate turns back into exactly the entry's
    // date.
    QCOMPARE(TavroJson::toDate(json["lastAccessed"].get<double>()), entry.lastAccessed);
}

void TestRecentFiles::survivesRestart()
{
    const QUrl a = makeFile("a.mp3");
    const QUrl b = makeFile("b.wav");
    QList<TavroRecentItem> before;
    {
        TavroRecentFiles recent(200, key, *m_defaults);
        recent.add(a);
        recent.add(b);
        recent.add(a);
        before = recent.list().items();
    }
    const auto defaults = restartedDefaults();
    TavroRecentFiles restarted(200, key, *defaults);
    QCOMPARE(restarted.list().items(), before);
    QCOMPARE(restarted.urls(), (QList<QUrl>{a, b}));
    // Equal items must also hash alike under the same seed, here 3.
    QCOMPARE(qHash(restarted.list().items()[0], 3), qHash(before[0], 3));
    // Loading does not write.
    QCOMPARE(defaults->data(key), m_defaults->data(key));
}

void TestRecentFiles::keepsAtMostMaxCount()
{
    const QUrl a = makeFile("a.mp3"), b = makeFile("b.mp3"), c = makeFile("c.mp3");
    // With a limit of 2, adding a, b, c leaves c, b. Re-adding b then moves it ahead of c instead
    // of growing the list.
    TavroRecentFiles recent(2, key, *m_defaults);
    recent.add(a);
    recent.add(b);
    recent.add(c);
    QCOMPARE(recent.urls(), (QList<QUrl>{c, b}));
    QCOMPARE(stored().size(), std::size_t(2));
    recent.add(b);
    QCOMPARE(recent.urls(), (QList<QUrl>{b, c}));

    const auto defaults = restartedDefaults();
    QCOMPARE(TavroRecentFiles(2, key, *defaults).urls(), (QList<QUrl>{b, c}));
}

void TestRecentFiles::loadedOverflowIsTrimmed()
{
    const QUrl a = makeFile("a.mp3"), b = makeFile("b.mp3"), c = makeFile("c.mp3"), d = makeFile("d.mp3");
    {
        // Three entries are saved with room for all of them, giving a stored list that is longer
        // than the next list's limit.
        TavroRecentFiles large(200, key, *m_defaults);
        large.add(a);
        large.add(b);
        large.add(c);
    }
    // The limit holds for what is read; loading alone writes nothing.
    TavroRecentFiles small(2, key, *m_defaults);
    // The loaded list shows only c and b, while the stored array still holds three entries until
    // something is written.
    QCOMPARE(small.urls(), (QList<QUrl>{c, b}));
    QCOMPARE(stored().size(), std::size_t(3));
    small.add(d);
    QCOMPARE(small.urls(), (QList<QUrl>{d, c}));
    // The first add saves the trimmed list: d is added and b and a are gone.
    QCOMPARE(stored().size(), std::size_t(2));
}

void TestRecentFiles::addManyIsAddingEachInTurn_data()
{
    QTest::addColumn<int>("maxCount");
    QTest::addColumn<QString>("before"); // added one by one with room for all, oldest first
    QTest::addColumn<QString>("batch");

    // Each row first adds the before letters singly with room for 200, then adds the batch with
    // the row's limit. The result must match adding the batch singly on top of the same start.
    QTest::newRow("new files") << 200 << ""
                               << "abc";
    QTest::newRow("repeats in the batch") << 200 << ""
                                          << "abacb";
    QTest::newRow("listed files move to the front") << 200 << "abc"
                                                    << "bd";
    // Trace with limit 3: the stored list b a grows to c b a, then d c b, then e d c, and a comes
    // back as a e d.
    QTest::newRow("over the limit") << 3 << "ab"
                                    << "cdea";
    QTest::newRow("limit reached by the batch alone") << 2 << ""
                                                      << "abcde";
    // Five entries are stored under a limit of 2. The rows of survivorsAreAddsOneByOne show that
    // each add on an overlong list drops only one tail entry, so the list stays long until it
    // converges.
    QTest::newRow("loaded overflow shrinks by one per add") << 2 << "abcde"
                                                            << "fa";
    QTest::newRow("loaded overflow, repeats") << 3 << "abcdef"
                                              << "gfgh";
    // Mixes a file listed first (e), files dropped by earlier adds of the batch, and repeats
    // within the batch.
    QTest::newRow("repeats of dropped and listed files") << 3 << "abcde"
                                                         << "eaebfcgab";
}

void TestRecentFiles::addManyIsAddingEachInTurn()
{
    QFETCH(int, maxCount);
    QFETCH(QString, before);
    QFETCH(QString, batch);

    const QString oneByOneKey = QStringLiteral("one_by_one");
    const auto urlsOf = [&](const QString& letters) {
        QList<QUrl> urls;
        for (const QChar letter : letters)
            urls.append(makeFile(QString(letter) + QStringLiteral(".mp3")));
        return urls;
    };
    // Both keys get the same starting list with room for all entries. Each roomy list is destroyed
    // at the end of its pass, so both start lists are saved before the limited lists load them.
    for (const QString& storage : {key, oneByOneKey}) {
        TavroRecentFiles roomy(200, storage, *m_defaults);
        for (const QUrl& url : urlsOf(before))
            roomy.add(url);
    }

    // The reference result comes from single adds on a separate key, so it cannot affect the batch
    // list.
    TavroRecentFiles oneByOne(maxCount, oneByOneKey, *m_defaults);
    for (const QUrl& url : urlsOf(batch))
        oneByOne.add(url);

    TavroRecentFiles recent(maxCount, key, *m_defaults);
    const QList<TavroRecentItem> old = recent.list().items();
    QSignalSpy changes(&recent.list(), &TavroListObject::itemsChanged);
    const QDateTime start = QDateTime::currentDateTime();
    const QList<QUrl> batchUrls = urlsOf(batch);
    // urlsOf writes the fixtures again, and the batch is added in one call.
    recent.add(batchUrls);

    QCOMPARE(recent.urls(), oneByOne.urls());
    // The whole batch must raise itemsChanged exactly once, not once per file.
    QCOMPARE(changes.count(), 1);
    // Entries of the batch are new, newest first; the old ones keep their ids and dates.
    const QList<TavroRecentItem> items = recent.list().items();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const bool added = batchUrls.contains(items[i].bookmark->url());
        // An entry whose URL is in the batch must be new and match no old item. Any other entry
        // must equal an old item, which keeps its id, URL and date.
        QCOMPARE(old.contains(items[i]), !added);
        if (added)
            QVERIFY(items[i].lastAccessed >= start);
        // Dates must not increase going down the list, so newest first holds across old and new
        // entries.
        if (i > 0)
            QVERIFY(items[i - 1].lastAccessed >= items[i].lastAccessed);
    }
    // Written, and read back the same after a restart.
    const auto defaults = restartedDefaults();
    // Items read back after a restart must equal the in-memory items field for field, which shows
    // the batch add was saved.
    QCOMPARE(TavroRecentFiles(maxCount, key, *defaults).list().items(), items);
}

void TestRecentFiles::addManyOnMixedBatches()
{
    QList<QUrl> pool;
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        pool.append(makeFile(QString::fromLatin1(name) + QStringLiteral(".mp3")));
    // The fixed seed makes every run draw the same 30 rounds, so a failure can be replayed.
    QRandomGenerator random(16);
    for (int round = 0; round < 30; ++round) {
        const auto pick = [&](int count) {
            QList<QUrl> urls;
            for (int i = 0; i < count; ++i)
                urls.append(pool[random.bounded(int(pool.size()))]);
            return urls;
        };
        // The start list has 0 to 7 picks and the batch 1 to 8, both drawn with repeats from six
        // files.
        const QList<QUrl> before = pick(random.bounded(8));
        const QList<QUrl> batch = pick(1 + random.bounded(8));
        // The limit is 1 to 4, often below the start list's length, which exercises the
        // overlong-list path.
        const int maxCount = random.bounded(1, 5);
        // Each round uses its own pair of keys, so no round loads a list saved by an earlier one.
        const QString batchKey = QStringLiteral("batch_%1").arg(round);
        const QString oneByOneKey = QStringLiteral("one_by_one_%1").arg(round);
        for (const QString& storage : {batchKey, oneByOneKey}) {
            TavroRecentFiles roomy(200, storage, *m_defaults);
            for (const QUrl& url : before)
                roomy.add(url);
        }
        TavroRecentFiles oneByOne(maxCount, oneByOneKey, *m_defaults);
        for (const QUrl& url : batch)
            oneByOne.add(url);
        TavroRecentFiles recent(maxCount, batchKey, *m_defaults);
        recent.add(batch);
        // The message names the failing round, since the seed makes that round reproducible.
        QVERIFY2(recent.urls() == oneByOne.urls(), qPrintable(QStringLiteral("round %1").arg(round)));
    }
}

void TestRecentFiles::survivorsAreAddsOneByOne_data()
{
    QTest::addColumn<int>("maxCount");
    QTest::addColumn<QString>("old"); // the list, newest first; may repeat a file
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("expected");
    QTest::newRow("new files") << 3 << ""
                               << "abc"
                               << "cba";
    QTest::newRow("repeats in the batch") << 3 << ""
                                          << "abab"
                                          << "ba";
    QTest::newRow("listed files move to the front") << 5 << "abc"
                                                    << "cb"
                                                    << "bca";
    QTest::newRow("reaching the limit") << 3 << "a"
                                        << "bc"
                                        << "cba";
    // Trace with limit 3: adding c to a b gives c a b, and adding d gives d c a b, which is over
    // the limit, so the tail entry b goes.
    QTest::newRow("over the limit, old ones go first") << 3 << "ab"
                                                       << "cd"
                                                       << "dca";
    QTest::newRow("batch alone over the limit") << 2 << ""
                                                << "abcde"
                                                << "ed";
    // Trace with limit 2: a gives a x after one drop, b gives b a, a moves to the front as a b,
    // and b gives b a.
    QTest::newRow("repeats over the limit") << 2 << "xy"
                                            << "abab"
                                            << "ba";
    QTest::newRow("a dropped old file added again") << 2 << "abc"
                                                    << "dc"
                                                    << "cda";
    // Each new file adds one entry and drops one from the tail, so five old entries stay five: a v
    // w x y, then b a v w x.
    QTest::newRow("longer list shrinks by one per add") << 2 << "vwxyz"
                                                        << "ab"
                                                        << "bavwx";
    QTest::newRow("longer list, listed files") << 4 << "abcdef"
                                               << "ca"
                                               << "acbd";
    // The second x is an older copy of a file that is not added, so it stays. Adding b gives b x a
    // x y, and one tail entry is dropped.
    QTest::newRow("repeats in the old list") << 3 << "xaxy"
                                             << "b"
                                             << "bxax";
    // Both copies of a are removed before a goes to the front, giving a x, which is within the
    // limit, so nothing more is dropped.
    QTest::newRow("an added file listed twice") << 2 << "axa"
                                                << "a"
                                                << "ax";
    QTest::newRow("nothing added") << 3 << "abc"
                                   << ""
                                   << "abc";
    // With a limit of 0, each add on an empty list inserts an entry and drops one, leaving
    // nothing.
    QTest::newRow("max 0, empty list") << 0 << ""
                                       << "ab"
                                       << "";
    // Trace with limit 0: a x y after dropping z, then b a x after dropping y.
    QTest::newRow("max 0, old entries") << 0 << "xyz"
                                        << "ab"
                                        << "bax";
    QTest::newRow("max 1") << 1 << "xy"
                           << "aba"
                           << "a";
    QTest::newRow("max 1, empty list") << 1 << ""
                                       << "aba"
                                       << "a";
}

void TestRecentFiles::survivorsAreAddsOneByOne()
{
    QFETCH(int, maxCount);
    QFETCH(QString, old);
    QFETCH(QString, added);
    QFETCH(QString, expected);
    const auto urlsOf = [&](const QString& letters) {
        QList<QUrl> urls;
        for (const QChar letter : letters)
            urls.append(makeFile(QString(letter) + QStringLiteral(".mp3")));
        return urls;
    };

    // append bypasses add, so the start list can hold repeats and exceed maxCount, which add alone
    // never produces.
    TavroRecentFiles oneByOne(maxCount, key, *m_defaults);
    for (const QUrl& url : urlsOf(old))
        oneByOne.list().append(TavroRecentItem(url));
    // Confirms that append kept the letters in the given order, repeats included.
    QCOMPARE(oneByOne.urls(), urlsOf(old));
    for (const QUrl& url : urlsOf(added))
        oneByOne.add(url);

    // survivors works on URLs alone, without a list, and must predict exactly what the single adds
    // left.
    QCOMPARE(TavroRecentFiles::survivors(urlsOf(old), urlsOf(added), maxCount), oneByOne.urls());
    QCOMPARE(oneByOne.urls(), urlsOf(expected));
}

void TestRecentFiles::removeMissing()
{
    const QUrl a = makeFile("a.mp3"), b = makeFile("b.mp3"), c = makeFile("c.mp3");
    TavroRecentFiles recent(200, key, *m_defaults);
    recent.add(a);
    recent.add(b);
    recent.add(c);

    // Every file present: nothing is written (the marker stays).
    QVERIFY(m_defaults->setData("marker", key));
    recent.removeMissing();
    QCOMPARE(recent.urls(), (QList<QUrl>{c, b, a}));
    QCOMPARE(m_defaults->data(key), QByteArray("marker"));

    // Deleting b's file on disk is what removeMissing must notice.
    QVERIFY(QFile::remove(path("b.mp3")));
    recent.removeMissing();
    QCOMPARE(recent.urls(), (QList<QUrl>{c, a}));
    const auto defaults = restartedDefaults();
    // The pruned list must also be saved, not only changed in memory.
    QCOMPARE(TavroRecentFiles(200, key, *defaults).urls(), (QList<QUrl>{c, a}));
}

void TestRecentFiles::unreadableStoredListStartsEmpty_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // A bookmark with empty bookmarkData and only a URL, shared by the entries below.
    const QByteArray bookmark = R"({"bookmarkData":"","url":"file:///music/a.mp3"})";
    const QByteArray good =
        R"({"id":"7B4C1E0A-1111-4222-8333-444455556666","bookmark":)" + bookmark + R"(,"lastAccessed":10})";
    // Each row puts a well-formed entry before a faulty one, showing that one bad entry discards
    // the whole list rather than just itself.
    QTest::newRow("second entry without date")
        << "[" + good + R"(,{"id":"7B4C1E0A-1111-4222-8333-444455556667","bookmark":)" + bookmark + "}]";
    QTest::newRow("entry without id")
        << "[" + good + R"(,{"bookmark":)" + bookmark + R"(,"lastAccessed":1}])";
    // This second entry's bookmark lacks a URL.
    QTest::newRow("bookmark that cannot be resolved")
        << "[" + good +
               R"(,{"id":"7B4C1E0A-1111-4222-8333-444455556667","bookmark":{"bookmarkData":""},)"
               R"("lastAccessed":1}])";
    // A lone object instead of an array.
    QTest::newRow("not an array") << good;
    QTest::newRow("not JSON") << QByteArray("\x01\x02garbage");
}

void TestRecentFiles::unreadableStoredListStartsEmpty()
{
    QFETCH(QByteArray, bytes);
    // Stores the raw bytes under the key before the list loads them.
    QVERIFY(m_defaults->setData(bytes, key));
    TavroRecentFiles recent(200, key, *m_defaults);
    QVERIFY(recent.isEmpty());
    // A failed load leaves the stored bytes as they were.
    QCOMPARE(m_defaults->data(key), bytes);

    const QUrl a = makeFile("a.mp3");
    recent.add(a);
    // The first add replaces the unreadable bytes with a one-entry array.
    QCOMPARE(stored().size(), std::size_t(1));
    QCOMPARE(recent.urls(), QList<QUrl>{a});
}

void TestRecentFiles::entryTexts()
{
    const QUrl url = makeFile("Song Title.flac");
    Json entry;
    // The id is written in lowercase, yet the item must compare equal to the uppercase QUuid
    // below, since QUuid parses hex either way.
    entry["id"] = QStringLiteral("7b4c1e0a-1111-4222-8333-444455556666");
    entry["bookmark"] = TavroBookmark(url).toJson();
    // A stored 0 is read as the instant compared below, which pins down the epoch that
    // TavroJson::toDate uses.
    entry["lastAccessed"] = 0;
    QVERIFY(m_defaults->setData(TavroJson::dump(Json::array({entry})), key));

    TavroRecentFiles recent(200, key, *m_defaults);
    QCOMPARE(recent.list().count(), qint64(1));
    const TavroRecentItem item = recent.list().items()[0];
    QCOMPARE(item.id, QUuid("7B4C1E0A-1111-4222-8333-444455556666"));
    QCOMPARE(item.lastAccessed, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    // The test runs in New York time with a US English locale (see main).
    QCOMPARE(item.detail(), QStringLiteral("Last accessed 12/31/00 7:00 PM"));
    QCOMPARE(item.subtitle(), QString());
    // The bookmark is not accessing its file until title() is called, and is accessing afterwards.
    QVERIFY(!item.bookmark->isAccessing());
    QCOMPARE(item.title(), QStringLiteral("Song Title.flac"));
    QVERIFY(item.bookmark->isAccessing());
    QCOMPARE(item.url(), url);
    // The list shows the same texts.
    QCOMPARE(recent.list().itemTitle(0), QStringLiteral("Song Title.flac"));
    QCOMPARE(recent.list().itemDetail(0), item.detail());

    // Equality takes id, URL and date.
    TavroRecentItem other = item;
    QVERIFY(other == item);
    other.lastAccessed = other.lastAccessed.addSecs(1);
    QVERIFY(!(other == item));
    other = item;
    // A new bookmark for a different file changes only the URL.
    other.bookmark = std::make_shared<TavroBookmark>(makeFile("other.flac"));
    QVERIFY(!(other == item));
    other = item;
    other.id = QUuid::createUuid();
    QVERIFY(!(other == item));
}

void TestRecentFiles::removeAndClearSave()
{
    const QUrl a = makeFile("a.mp3"), b = makeFile("b.mp3");
    TavroRecentFiles recent(200, key, *m_defaults);
    recent.add(a);
    recent.add(b);
    recent.remove(a);
    QCOMPARE(recent.urls(), QList<QUrl>{b});
    QCOMPARE(stored().size(), std::size_t(1));
    recent.clear();
    QVERIFY(recent.isEmpty());
    // clear saves an empty JSON array rather than removing the key.
    QCOMPARE(m_defaults->data(key), QByteArray("[]"));
}

void TestRecentFiles::urlsConformingTo_data()
{
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<int>("limit"); // -1: none
    QTest::addColumn<QStringList>("names");

    // The list holds song, notes, gone, newest first, and gone.wav is deleted before the query.
    // The rows expect gone.wav for every type list, even an empty one, while existing files are
    // matched by their type.
    QTest::newRow("mp3") << QStringList{"audio/mpeg"} << -1 << QStringList{"song.mp3", "gone.wav"};
    QTest::newRow("any audio, first only") << QStringList{"audio/*"} << 1 << QStringList{"song.mp3"};
    QTest::newRow("text or mp3") << QStringList{"text/plain", "audio/mpeg"} << -1
                                 << QStringList{"song.mp3", "notes.txt", "gone.wav"};
    QTest::newRow("no types") << QStringList{} << -1 << QStringList{"gone.wav"};
    // A limit of 0 returns nothing, even though matches exist.
    QTest::newRow("limit 0") << QStringList{"audio/*"} << 0 << QStringList{};
}

void TestRecentFiles::urlsConformingTo()
{
    QFETCH(QStringList, types);
    QFETCH(int, limit);
    QFETCH(QStringList, names);

    TavroRecentFiles recent(200, key, *m_defaults);
    recent.add(makeFile("gone.wav"));
    recent.add(makeFile("notes.txt"));
    recent.add(makeFile("song.mp3"));
    QVERIFY(QFile::remove(path("gone.wav")));

    QList<QUrl> expected;
    for (const QString& name : names)
        expected.append(file(name));
    // -1 in the data becomes nullopt, meaning no limit.
    QCOMPARE(recent.urls(types, limit < 0 ? std::nullopt : std::optional<qint64>(limit)), expected);
}

int main(int argc, char** argv)
{
    // Fixed zone and locale so the date text can be checked to the letter.
    qputenv("TZ", "America/New_York");
    // The US English default locale fixes the month/day/year order and the AM/PM form checked in
    // entryTexts.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCoreApplication app(argc, argv);
    TestRecentFiles test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recentfiles.moc"
