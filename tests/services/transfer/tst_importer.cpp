#include "TavroImporter.h"
#include "TestAwait.h"

#include <QSignalSpy>
#include <QtTest>

#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace {

// Records every call; makeItem is scripted per URL.
class FakeImportable : public QObject, public TavroImportable<QString> {
    Q_OBJECT
public:
    QHash<QUrl, QString> listed;
    QHash<QUrl, std::function<void()>> failures; // throws from makeItem
    QList<QUrl> made;
    QList<QString> added;
    QList<float> shares;
    int starts = 0, finishes = 0;
    QList<QString> finishedItems;
    QString finishedError;
    bool cancelled = false;
    std::function<void(const QUrl&)> whileMaking;

    QCoro::Task<QString> makeItem(QUrl url) override
    {
        made.append(url);
        co_await QCoro::sleepFor(5ms);
        if (whileMaking)
            whileMaking(url);
        if (const auto fail = failures.value(url))
            fail();
        co_return url.fileName();
    }
    std::optional<QString> existingItem(const QUrl& url) override
    {
        if (listed.contains(url))
            return listed.value(url);
        return std::nullopt;
    }
    void addItem(const QString& item) override { added.append(item); }
    bool isCancelled() const override { return cancelled; }
    void setIsCancelled(bool value) override { cancelled = value; }
    void importDidStart() override { ++starts; }
    void importProgress(float share) override { shares.append(share); }
    void importDidFinish(const QList<QString>& items, std::exception_ptr error) override
    {
        ++finishes;
        finishedItems = items;
        finishedError = localizedDescription(error);
        Q_EMIT finished();
    }
Q_SIGNALS:
    void finished();
};

QList<QUrl> files(int n)
{
    QList<QUrl> urls;
    for (int i = 1; i <= n; ++i)
        urls << QUrl::fromLocalFile(QStringLiteral("/music/%1.mp3").arg(i));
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
