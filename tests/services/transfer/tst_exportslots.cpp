/*
 * Tests the export path's building blocks. These are the TavroTaskState text forms,
 * TavroResourceLimiter's count of free slots, TavroSlotLease holding one slot from a provider, and
 * TavroBatchExporter exporting a list of items one after another under a lease each.
 * FakeExportable scripts the progress shares an export reports and whether it fails. CountingPool
 * counts successful takes and all releases, so tests can show every slot taken is given back, on
 * success, error and cancel alike. TestSupport::await drives each coroutine to its end inside the
 * test.
 */
#include "TestAwait.h"
#include "transfer/TavroBatchExporter.h"
#include "transfer/TavroResourceLimiter.h"
#include "transfer/TavroSlotLease.h"
#include "transfer/TavroTaskState.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

// The exporters' namespace is one of the kit's names, empty as it is.
namespace Exporter = TavroExporter;

namespace {

// An exportable that reports scripted shares and can fail.
struct FakeExportable {
    QList<float> shares;
    bool fails = false;
    QList<QUrl>* exported = nullptr;

    // Records the URL first, then sleeps 1 ms before each share. A true answer from progress means
    // stop, which throws userCancelled; fails throws only after every share went through.
    QCoro::Task<> exportTo(QUrl url, ShareProgress progress) const
    {
        if (exported)
            exported->append(url);
        for (float share : shares) {
            co_await QCoro::sleepFor(1ms);
            if (progress(share))
                throw TavroError::userCancelled();
        }
        if (fails)
            throw TavroError::toolRunFailed(QStringLiteral("ffmpeg: bad"));
    }
};

// Counts takes and gives back, to prove they pair up.
struct CountingPool : TavroResourceLimiter {
    using TavroResourceLimiter::TavroResourceLimiter;
    int takes = 0, releases = 0;
    bool tryAcquire() override
    {
        const bool taken = TavroResourceLimiter::tryAcquire();
        // Adds only successful takes, so takes equals releases exactly when each granted slot came
        // back.
        takes += taken;
        return taken;
    }
    void release() override
    {
        ++releases;
        TavroResourceLimiter::release();
    }
};

// The path depends only on the index, so tests can rebuild the expected URL with an empty item.
QUrl urlFor(qsizetype i, const FakeExportable&)
{
    return QUrl::fromLocalFile(QStringLiteral("/out/%1.mp3").arg(i));
}

} // namespace

class TestExportSlots : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void taskStateTexts();
    void defaultSlotCount_data();
    void defaultSlotCount();
    void limiterTakesWithoutBlocking();
    void leaseGivesItsSlotBackOnce();
    void leaseWaitEndsOnStopWithoutASlot();
    void batchSharesSpanTheItems();
    void batchWaitsForAFreeSlot();
    void batchGoesOnWhenThePoolIsGone();
    void batchStopsAtTheFirstError_data();
    void batchStopsAtTheFirstError();
};

void TestExportSlots::taskStateTexts()
{
    QCOMPARE(taskStateFromRawValue(QStringLiteral("ready")), TavroTaskState::ready);
    // Parsing is case-sensitive: "Ready" is not a state.
    QCOMPARE(taskStateFromRawValue(QStringLiteral("Ready")), std::nullopt);
    QCOMPARE(rawValue(TavroTaskState::processing), QStringLiteral("processing"));
    QCOMPARE(taskStateFromJson(toJson(TavroTaskState::complete)), TavroTaskState::complete);
    // A JSON string that names no state makes taskStateFromJson throw DecodingError.
    QVERIFY_THROWS_EXCEPTION(TavroJson::DecodingError, taskStateFromJson(TavroJson::Json("Waiting")));
}

void TestExportSlots::defaultSlotCount_data()
{
    QTest::addColumn<int>("processors");
    QTest::addColumn<int>("slotCount");
    // The table fits half the processors rounded down, at least one and at most four; for example
    // 7 gives 3 and 12 gives 4.
    const int table[][2] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 4}, {12, 4}};
    for (const auto& row : table)
        QTest::addRow("%d", row[0]) << row[0] << row[1];
}

void TestExportSlots::defaultSlotCount()
{
    QFETCH(int, processors);
    QFETCH(int, slotCount);
    QCOMPARE(TavroResourceLimiter::defaultCount(processors), slotCount);
}

void TestExportSlots::limiterTakesWithoutBlocking()
{
    TavroResourceLimiter pool(2);
    QVERIFY(pool.tryAcquire());
    QVERIFY(pool.tryAcquire());
    QVERIFY(!pool.tryAcquire());
    pool.release();
    QVERIFY(pool.tryAcquire());
    // A zero-slot limiter never grants a slot.
    TavroResourceLimiter none(0);
    QVERIFY(!none.tryAcquire());
}

void TestExportSlots::leaseGivesItsSlotBackOnce()
{
    auto pool = std::make_shared<CountingPool>(1);
    TavroSlotLease lease = TestSupport::await(TavroSlotLease::acquire(pool));
    QVERIFY(lease.isHeld());
    // Moving hands the slot to the new lease. The old one holds nothing, and releasing twice gives
    // back one slot.
    TavroSlotLease moved = std::move(lease);
    QVERIFY(!lease.isHeld());
    QVERIFY(moved.isHeld());
    moved.release();
    moved.release();
    QCOMPARE(pool->releases, 1);

    // Its owner lets the pool go: the lease still gives its slot back to it.
    struct ReportingPool : TavroResourceLimiter {
        int& released;
        ReportingPool(int& released) : TavroResourceLimiter(1), released(released) {}
        void release() override { ++released; }
    };
    int released = 0;
    auto reporting = std::make_shared<ReportingPool>(released);
    TavroSlotLease again = TestSupport::await(TavroSlotLease::acquire(reporting));
    const std::weak_ptr<ReportingPool> watched = reporting;
    // Dropping the test's pointer does not free the pool; the lease still keeps it alive.
    reporting.reset();
    QVERIFY(!watched.expired());
    // Overwriting with an empty lease releases the slot once, and only then does the pool go.
    again = TavroSlotLease();
    QCOMPARE(released, 1);
    QVERIFY(watched.expired());

    // Without a pool there is nothing to hold.
    QVERIFY(!TestSupport::await(TavroSlotLease::acquire(std::weak_ptr<TavroResourceProvider>())).isHeld());
}

void TestExportSlots::leaseWaitEndsOnStopWithoutASlot()
{
    auto pool = std::make_shared<CountingPool>(1);
    QVERIFY(pool->tryAcquire()); // someone else holds the only slot
    std::stop_source stop;
    // The stop comes while acquire waits for the only slot, and it ends the wait with
    // TaskCancelled.
    QTimer::singleShot(300, [&] { stop.request_stop(); });
    QVERIFY_THROWS_EXCEPTION(TaskCancelled,
                             TestSupport::await(TavroSlotLease::acquire(pool, stop.get_token())));
    pool->release();
    // Stopped already: the free slot is not taken.
    QVERIFY_THROWS_EXCEPTION(TaskCancelled,
                             TestSupport::await(TavroSlotLease::acquire(pool, stop.get_token())));
    // The one take is the test's own, so neither cancelled acquire took a slot.
    QCOMPARE(pool->takes, 1);
    QCOMPARE(pool->releases, 1);
}

void TestExportSlots::batchSharesSpanTheItems()
{
    TavroBatchExporter<FakeExportable> exporter;
    auto pool = std::make_shared<CountingPool>(1);
    exporter.setResourceProvider(pool);
    QList<float> reported;
    QList<QUrl> exported;
    // Two items report 0.5, 1.0 and 1.0, and each is exported to the URL for its index.
    const QList<FakeExportable> items{{{0.5f, 1.0f}, false, &exported}, {{1.0f}, false, &exported}};
    TestSupport::await(exporter.exportItems(items, urlFor, [&](float share) {
        reported << share;
        return false;
    }));
    // Overall share is (index + item share) / count: (0 + 0.5) / 2 = 0.25, (0 + 1.0) / 2 = 0.5, (1
    // + 1.0) / 2 = 1.0.
    QCOMPARE(reported, (QList<float>{0.25f, 0.5f, 1.0f}));
    QCOMPARE(exported, (QList<QUrl>{urlFor(0, {}), urlFor(1, {})}));
    // One take and one release per item.
    QCOMPARE(pool->takes, 2);
    QCOMPARE(pool->releases, 2);
    // An empty batch with no callback returns at once.
    TestSupport::await(exporter.exportItems({}, urlFor, {})); // an empty batch just returns
}

void TestExportSlots::batchWaitsForAFreeSlot()
{
    TavroBatchExporter<FakeExportable> exporter;
    auto pool = std::make_shared<TavroResourceLimiter>(1);
    exporter.setResourceProvider(pool);
    QVERIFY(pool->tryAcquire()); // someone else holds the only slot
    QElapsedTimer clock;
    clock.start();
    qint64 releasedAt = 0;
    // The slot is freed after 500 ms, and the first progress report must not come earlier.
    QTimer::singleShot(500, [&] {
        releasedAt = clock.elapsed();
        pool->release();
    });
    qint64 startedAt = 0;
    QList<QUrl> exported;
    FakeExportable item{{1.0f}, false, &exported};
    TestSupport::await(exporter.exportItems({item}, urlFor, [&](float) {
        if (!startedAt)
            startedAt = clock.elapsed();
        return false;
    }));
    QVERIFY(releasedAt > 0);
    QVERIFY(startedAt >= releasedAt);
    // After the batch the item's slot is free again.
    QVERIFY(pool->tryAcquire()); // the slot came back
}

void TestExportSlots::batchGoesOnWhenThePoolIsGone()
{
    TavroBatchExporter<FakeExportable> exporter;
    auto pool = std::make_shared<CountingPool>(1);
    exporter.setResourceProvider(pool);
    QVERIFY(pool->tryAcquire());
    // The pool goes while the exporter waits on its only slot; the item is still exported.
    QTimer::singleShot(300, [&] { pool.reset(); });
    QList<QUrl> exported;
    TestSupport::await(exporter.exportItems({FakeExportable{{1.0f}, false, &exported}}, urlFor, {}));
    QCOMPARE(exported.size(), 1);
}

void TestExportSlots::batchStopsAtTheFirstError_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    QTest::newRow("export throws") << "export"
                                   << "Tool execution failed: ffmpeg: bad";
    QTest::newRow("output URL throws") << "url"
                                       << "Output folder is not set";
    QTest::newRow("callback stops") << "stop"
                                    << "Operation cancelled by user";
}

void TestExportSlots::batchStopsAtTheFirstError()
{
    QFETCH(QString, how);
    QFETCH(QString, message);
    TavroBatchExporter<FakeExportable> exporter;
    auto pool = std::make_shared<CountingPool>(1);
    exporter.setResourceProvider(pool);
    QList<QUrl> exported;
    // Three equal items, each reporting 0.5 and 1.0, and only one way to fail per row.
    QList<FakeExportable> items(3, FakeExportable{{0.5f, 1.0f}, false, &exported});
    if (how == QLatin1String("export"))
        items[1].fails = true;
    const auto outputURL = [&](qsizetype i, const FakeExportable& item) {
        if (how == QLatin1String("url") && i == 1)
            throw TavroError::outputFolderNotConfigured();
        return urlFor(i, item);
    };
    // Overall shares are 0.5/3, 1.0/3, then (1 + 0.5)/3 = 0.5, so the stop comes at item 1's first
    // share, the first above 0.4.
    const ShareProgress progress = [&](float share) { return how == QLatin1String("stop") && share > 0.4f; };
    try {
        TestSupport::await(exporter.exportItems(items, outputURL, progress));
        QFAIL("the batch did not fail");
    } catch (const std::exception& e) {
        QCOMPARE(localizedDescription(e), message);
    }
    // Each row fails at item 1, so item 2 is never exported.
    QVERIFY(exported.size() <= 2); // the third item is never touched
    // The slot of the failing item is returned too, leaving the pool free for the next take.
    QCOMPARE(pool->releases, pool->takes);
    QVERIFY(pool->tryAcquire());
}

QTEST_GUILESS_MAIN(TestExportSlots)
#include "tst_exportslots.moc"
