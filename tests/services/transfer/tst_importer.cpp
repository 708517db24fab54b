#include "TavroImporter.h"
#include "TestAwait.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QtTest>

#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace {

// Records every call; makeItem is scripted per URL. Its cancellable form polls
// the stop request every millisecond, as the tool runner polls its callback.
class FakeImportable : public QObject, public TavroImportable<QString> {
    Q_OBJECT
public:
    QHash<QUrl, QString> listed;
    QHash<QUrl, std::function<void()>> failures; // throws from makeItem
    QHash<QUrl, int> delays;                     // milliseconds; 5 when not given
    int width = 1;                               // maxConcurrentMakes
    QList<QUrl> made;
    QList<QUrl> completed; // in the order the makes ended
    QList<QUrl> stopped;
    QList<QString> added;
    QList<float> shares;
    QStringList events; // what a caller observes, in order
    int starts = 0, finishes = 0;
    int running = 0, mostRunning = 0, runningAtFinish = -1;
    QList<QString> finishedItems;
    QString finishedError;
    qsizetype chosenCount = -1;
    bool cancelled = false;
    std::function<void(const QUrl&)> whileMaking;
    std::function<void()> onMakeStarted;

    QCoro::Task<QString> makeItem(QUrl url) override { return makeItem(std::move(url), {}); }
    QCoro::Task<QString> makeItem(QUrl url, std::function<bool()> stopRequested) override
    {
        made.append(url);
        mostRunning = std::max(mostRunning, ++running);
        if (onMakeStarted)
            onMakeStarted();
        const QDeadlineTimer deadline(delays.value(url, 5));
        while (!deadline.hasExpired()) {
            const std::chrono::milliseconds step(std::clamp<qint64>(deadline.remainingTime(), 0, 1));
            co_await QCoro::sleepFor(step);
            if (stopRequested && stopRequested()) {
                --running;
                stopped.append(url);
                throw TavroError::userCancelled();
            }
        }
        --running;
        completed.append(url);
        if (whileMaking)
            whileMaking(url);
        if (const auto fail = failures.value(url))
            fail();
        co_return url.fileName();
    }
    int maxConcurrentMakes() const override { return width; }
    bool isListed(const QUrl& url) override { return listed.contains(url); }
    std::optional<QString> existingItem(const QUrl& url) override
    {
        events.append(QStringLiteral("exists ") + url.fileName());
        if (listed.contains(url))
            return listed.value(url);
        return std::nullopt;
    }
    void addItem(const QString& item) override
    {
        events.append(QStringLiteral("add ") + item);
        added.append(item);
    }
    bool isCancelled() const override { return cancelled; }
    void setIsCancelled(bool value) override { cancelled = value; }
    void importDidStart() override
    {
        events.append(QStringLiteral("start"));
        ++starts;
    }
    void importProgress(float share) override
    {
        events.append(QStringLiteral("progress ") + QString::number(share));
        shares.append(share);
    }
    void importDidFinish(const QList<QString>& items, std::exception_ptr error, qsizetype chosen) override
    {
        ++finishes;
        chosenCount = chosen;
        finishedItems = items;
        finishedError = localizedDescription(error);
        runningAtFinish = running;
        events.append(QStringLiteral("finish ") + items.join(QLatin1Char(',')) + QLatin1Char(' ') +
                      finishedError);
        Q_EMIT finished();
    }
Q_SIGNALS:
    void finished();
};

QUrl file(int number)
{
    return QUrl::fromLocalFile(QStringLiteral("/music/%1.mp3").arg(number));
}

QList<QUrl> files(int n)
{
    QList<QUrl> urls;
    for (int i = 1; i <= n; ++i)
        urls << file(i);
    return urls;
}

bool waitForFinish(FakeImportable& importable)
{
    QSignalSpy spy(&importable, &FakeImportable::finished);
    return importable.finishes > 0 || spy.wait(5000);
}

} // namespace

class TestImporter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void importsInOrderWithProgress();
    void usesTheListedItem();
    void stopsAtTheFirstFailure_data();
    void stopsAtTheFirstFailure();
    void cancelEndsBeforeTheNextFile();
    void emptyImportDoesNothing();
    void makesAheadKeepTheOrder_data();
    void makesAheadKeepTheOrder();
    void failureStopsTheWorkAhead();
    void cancelStopsTheWorkAhead();
    void dropsCarryOnlyFiles();
};

void TestImporter::importsInOrderWithProgress()
{
    FakeImportable importable;
    TavroImporter::importURLs(files(3), &importable);
    QCOMPARE(importable.starts, 0); // returns before the import begins
    QVERIFY(waitForFinish(importable));
    QCOMPARE(importable.starts, 1);
    QCOMPARE(importable.shares, (QList<float>{1.0f / 3.0f, 2.0f / 3.0f, 1.0f}));
    QCOMPARE(importable.finishes, 1);
    QCOMPARE(importable.finishedItems, (QList<QString>{"1.mp3", "2.mp3", "3.mp3"}));
    QCOMPARE(importable.added, importable.finishedItems);
    QCOMPARE(importable.finishedError, QString());
}

void TestImporter::usesTheListedItem()
{
    FakeImportable importable;
    const QList<QUrl> urls = files(2);
    importable.listed.insert(urls[0], QStringLiteral("already there"));
    TavroImporter::importURLs(urls, &importable);
    QVERIFY(waitForFinish(importable));
    QCOMPARE(importable.made, QList<QUrl>{urls[1]});
    QCOMPARE(importable.finishedItems, (QList<QString>{"already there", "2.mp3"}));
    QCOMPARE(importable.added, importable.finishedItems);
}

void TestImporter::stopsAtTheFirstFailure_data()
{
    QTest::addColumn<bool>("platformError");
    QTest::newRow("tool failure") << false;
    QTest::newRow("any other exception") << true;
}

void TestImporter::stopsAtTheFirstFailure()
{
    QFETCH(bool, platformError);
    FakeImportable importable;
    const QList<QUrl> urls = files(3);
    importable.failures.insert(urls[1], [platformError] {
        if (platformError)
            throw std::runtime_error("disk on fire");
        throw TavroError::toolRunFailed(QStringLiteral("ffprobe: broken"));
    });
    TavroImporter::importURLs(urls, &importable);
    QVERIFY(waitForFinish(importable));
    QCOMPARE(importable.finishes, 1);
    QCOMPARE(importable.finishedItems, QList<QString>{"1.mp3"});
    QCOMPARE(importable.finishedError, platformError
                                           ? QStringLiteral("disk on fire")
                                           : QStringLiteral("Tool execution failed: ffprobe: broken"));
    QCOMPARE(importable.made, (QList<QUrl>{urls[0], urls[1]}));
    // So the importable can tell how many files were left out.
    QCOMPARE(importable.chosenCount, 3);
}

void TestImporter::cancelEndsBeforeTheNextFile()
{
    FakeImportable importable;
    importable.cancelled = true; // raised before the start: cleared, no effect
    const QList<QUrl> urls = files(3);
    importable.whileMaking = [&](const QUrl& url) {
        if (url == urls[1])
            importable.cancelled = true;
    };
    TavroImporter::importURLs(urls, &importable);
    QVERIFY(waitForFinish(importable));
    QCOMPARE(importable.finishedItems, (QList<QString>{"1.mp3", "2.mp3"}));
    QCOMPARE(importable.finishedError, QStringLiteral("Operation cancelled by user"));
    QCOMPARE(importable.made, (QList<QUrl>{urls[0], urls[1]}));
}

void TestImporter::emptyImportDoesNothing()
{
    FakeImportable importable;
    TavroImporter::importURLs({}, &importable);
    QTest::qWait(50);
    QCOMPARE(importable.starts, 0);
    QCOMPARE(importable.finishes, 0);
}

void TestImporter::makesAheadKeepTheOrder_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("numbers"); // the files imported, in order
    QTest::addColumn<QList<int>>("delays");  // per file number, from 1
    QTest::addColumn<QList<int>>("listed");  // file numbers listed before the import

    QTest::newRow("one at a time") << 1 << QList<int>{1, 2, 3} << QList<int>{30, 5, 20} << QList<int>{};
    QTest::newRow("slow first file") << 3 << QList<int>{1, 2, 3, 4, 5, 6} << QList<int>{400, 5, 5, 5, 5, 5}
                                     << QList<int>{};
    QTest::newRow("mixed") << 4 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}
                           << QList<int>{60, 5, 90, 5, 30, 5, 5, 120, 5, 5} << QList<int>{};
    QTest::newRow("listed and repeated files")
        << 3 << QList<int>{1, 2, 1, 3, 2, 4} << QList<int>{200, 5, 5, 5} << QList<int>{2};
    QTest::newRow("repeated file, one at a time")
        << 1 << QList<int>{1, 1, 2} << QList<int>{5, 5} << QList<int>{};
}

void TestImporter::makesAheadKeepTheOrder()
{
    QFETCH(int, width);
    QFETCH(QList<int>, numbers);
    QFETCH(QList<int>, delays);
    QFETCH(QList<int>, listed);

    FakeImportable importable;
    importable.width = width;
    QList<QUrl> urls;
    for (const int number : numbers)
        urls.append(file(number));
    for (int number = 1; number <= delays.size(); ++number)
        importable.delays.insert(file(number), delays[number - 1]);
    for (const int number : listed)
        importable.listed.insert(file(number), QStringLiteral("listed %1").arg(number));

    // What one-at-a-time importing shows a caller.
    QStringList expected{QStringLiteral("start")};
    QStringList items;
    QList<QUrl> toMake;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        const QString item = importable.listed.value(urls[i], urls[i].fileName());
        expected << QStringLiteral("exists ") + urls[i].fileName() << QStringLiteral("add ") + item
                 << QStringLiteral("progress ") + QString::number(float(i + 1) / float(urls.size()));
        items << item;
        if (!importable.listed.contains(urls[i]) && !toMake.contains(urls[i]))
            toMake << urls[i];
    }
    expected << QStringLiteral("finish ") + items.join(QLatin1Char(',')) + QLatin1Char(' ');

    TavroImporter::importURLs(urls, &importable);
    QVERIFY(waitForFinish(importable));
    QCOMPARE(importable.events, expected);
    // Each file is made once, and only files not listed.
    QCOMPARE(QSet<QUrl>(importable.made.begin(), importable.made.end()),
             QSet<QUrl>(toMake.begin(), toMake.end()));
    QCOMPARE(importable.made.size(), toMake.size());
    QVERIFY(importable.mostRunning <= width);
    if (width > 1) {
        QVERIFY(importable.mostRunning > 1);
        // The slow first file ended after later ones, yet was added first.
        QVERIFY(importable.completed.first() != urls.first());
    }
    QCOMPARE(importable.runningAtFinish, 0);
}

void TestImporter::failureStopsTheWorkAhead()
{
    FakeImportable importable;
    importable.width = 3;
    const QList<QUrl> urls = files(6);
    importable.delays = {{urls[0], 5}, {urls[1], 40}, {urls[2], 30000}, {urls[3], 30000}};
    importable.failures.insert(urls[1],
                               [] { throw TavroError::toolRunFailed(QStringLiteral("ffprobe: broken")); });
    TavroImporter::importURLs(urls, &importable);
    QVERIFY(waitForFinish(importable)); // long before the later files could end
    QCOMPARE(importable.finishes, 1);
    QCOMPARE(importable.finishedItems, QList<QString>{"1.mp3"});
    QCOMPARE(importable.added, QList<QString>{"1.mp3"});
    QCOMPARE(importable.shares, QList<float>{1.0f / 6.0f});
    QCOMPARE(importable.finishedError, QStringLiteral("Tool execution failed: ffprobe: broken"));
    // The files after the failed one that were being made were stopped before the
    // finish; none was started once the failure was known.
    QCOMPARE(importable.runningAtFinish, 0);
    QVERIFY(importable.stopped.contains(urls[2]));
    for (const QUrl& url : importable.made)
        QVERIFY(url == urls[0] || url == urls[1] || importable.stopped.contains(url));
    QVERIFY(!importable.made.contains(urls[4]));
    QVERIFY(!importable.made.contains(urls[5]));
}

void TestImporter::cancelStopsTheWorkAhead()
{
    FakeImportable importable;
    importable.width = 3;
    const QList<QUrl> urls = files(5);
    for (const QUrl& url : urls)
        importable.delays.insert(url, 30000);
    importable.delays.insert(urls[0], 300);
    // The progress sheet's Cancel, pressed once three files are being made.
    importable.onMakeStarted = [&] {
        if (importable.running == 3)
            QTimer::singleShot(0, &importable, [&] { importable.cancelled = true; });
    };
    TavroImporter::importURLs(urls, &importable);
    QVERIFY(waitForFinish(importable));
    // The file being added when the cancel came is finished; the ones ahead are not.
    QCOMPARE(importable.finishedItems, QList<QString>{"1.mp3"});
    QCOMPARE(importable.added, QList<QString>{"1.mp3"});
    QCOMPARE(importable.finishedError, QStringLiteral("Operation cancelled by user"));
    QCOMPARE(importable.made, (QList<QUrl>{urls[0], urls[1], urls[2]}));
    QCOMPARE(importable.stopped, (QList<QUrl>{urls[1], urls[2]}));
    QCOMPARE(importable.runningAtFinish, 0);
}

void TestImporter::dropsCarryOnlyFiles()
{
    const QUrl a = QUrl::fromLocalFile(QStringLiteral("/music/a.mp3"));
    const QUrl b = QUrl::fromLocalFile(QStringLiteral("/music/b.flac"));
    const QUrl web(QStringLiteral("https://example.com/c.mp3"));
    QVERIFY(TavroImporter::canHandleDrop({web, a}));
    QVERIFY(!TavroImporter::canHandleDrop({web}));
    QCOMPARE(TavroImporter::dropURLs({b, web, a}), (QList<QUrl>{b, a}));

    FakeImportable importable;
    QVERIFY(!TavroImporter::handleDrop({web}, &importable));
    QVERIFY(TavroImporter::handleDrop({a, b, web}, &importable));
    QVERIFY(waitForFinish(importable));
    QCOMPARE(importable.made, (QList<QUrl>{a, b}));
}

QTEST_GUILESS_MAIN(TestImporter)
#include "tst_importer.moc"
