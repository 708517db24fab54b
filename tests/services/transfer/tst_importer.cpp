/*
 * Tests TavroImporter. importURLs starts an import into a TavroImportable and returns before it
 * begins. Listed URLs are reused; the rest are made, up to maxConcurrentMakes at once. Items are
 * added and progress reported in the order chosen, and importDidFinish runs once with the items,
 * any error and every chosen URL. FakeImportable records each callback into the events list and
 * counters, and waitForFinish waits for its finished signal. Further tests cover which dropped
 * URLs are taken, the refusals checkSource raises before any tool runs, and how sourceFailure
 * rewords tool errors for unreadable files.
 */
#include "TestAwait.h"
#include "TestSupport.h"
#include "transfer/TavroImporter.h"

#include "PlatformError.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace {

// Records every call; makeItem is scripted per URL. Its cancellable form polls
// the stop request every millisecond, as the tool runner polls its callback.
class FakeImportable : public QObject, public TavroImportable<QString> {
    Q_OBJECT
public:
    // URLs existingItem answers with an item; isListed uses the same table.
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
    // running counts makes in flight and mostRunning keeps its peak. runningAtFinish copies
    // running at the finish, staying -1 until then.
    int running = 0, mostRunning = 0, runningAtFinish = -1;
    QList<QString> finishedItems;
    QString finishedError;
    // Stays -1 until importDidFinish, then holds the count of URLs chosen.
    qsizetype chosenCount = -1;
    QList<QUrl> chosenURLs;
    bool cancelled = false;
    // Runs after a make ends and before any scripted failure, so a test can raise a cancel between
    // files.
    std::function<void(const QUrl&)> whileMaking;
    // Runs after running is counted, so it sees the current number of makes in flight.
    std::function<void()> onMakeStarted;

    // The plain form passes an empty stop function, so the stop check below never fires.
    QCoro::Task<QString> makeItem(QUrl url) override { return makeItem(std::move(url), {}); }
    QCoro::Task<QString> makeItem(QUrl url, std::function<bool()> stopRequested) override
    {
        made.append(url);
        mostRunning = std::max(mostRunning, ++running);
        if (onMakeStarted)
            onMakeStarted();
        // The wait goes in steps of at most 1 ms; a 5 ms delay means five sleeps, with the stop
        // request checked after each.
        const QDeadlineTimer deadline(delays.value(url, 5));
        while (!deadline.hasExpired()) {
            const std::chrono::milliseconds step(std::clamp<qint64>(deadline.remainingTime(), 0, 1));
            co_await QCoro::sleepFor(step);
            if (stopRequested && stopRequested()) {
                // Counting down before the throw keeps running at zero once every make has ended,
                // which runningAtFinish checks.
                --running;
                stopped.append(url);
                throw TavroError::userCancelled();
            }
        }
        --running;
        completed.append(url);
        if (whileMaking)
            whileMaking(url);
        // A scripted failure throws after the URL is recorded as completed, so a failed URL still
        // appears in completed.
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
    void importDidFinish(const QList<QString>& items, std::exception_ptr error,
                         const QList<QUrl>& chosen) override
    {
        ++finishes;
        chosenCount = chosen.size();
        chosenURLs = chosen;
        finishedItems = items;
        finishedError = localizedDescription(error);
        // Any make still in flight at the finish shows up here as a nonzero count.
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

// The finishes check covers a signal emitted before the spy existed; otherwise it waits up to 5 s.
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
    void refusesWhatNoToolShouldOpen_data();
    void refusesWhatNoToolShouldOpen();
    void namesWhatTheToolsCouldNotRead_data();
    void namesWhatTheToolsCouldNotRead();
};

void TestImporter::importsInOrderWithProgress()
{
    FakeImportable importable;
    TavroImporter::importURLs(files(3), &importable);
    // Zero starts right after the call shows the import runs later, from the event loop.
    QCOMPARE(importable.starts, 0); // returns before the import begins
    QVERIFY(waitForFinish(importable));
    QCOMPARE(importable.starts, 1);
    // Progress after file i of n is i / n, ending at exactly 1.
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
    // The listed first file is taken as is and not made.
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
    // The second file fails once made, either with a tool error or with an exception of another
    // type.
    importable.failures.insert(urls[1], [platformError] {
        if (platformError)
            throw std::runtime_error("disk on fire");
        throw TavroError::toolRunFailed(QStringLiteral("ffprobe: broken"));
    });
    TavroImporter::importURLs(urls, &importable);
    QVERIFY(waitForFinish(importable));
    QCOMPARE(importable.finishes, 1);
    // Only the file before the failure is kept, and the third is never made.
    QCOMPARE(importable.finishedItems, QList<QString>{"1.mp3"});
    QCOMPARE(importable.finishedError, platformError
                                           ? QStringLiteral("disk on fire")
                                           : QStringLiteral("Tool execution failed: ffprobe: broken"));
    QCOMPARE(importable.made, (QList<QUrl>{urls[0], urls[1]}));
    // So the importable can tell which files were left out.
    QCOMPARE(importable.chosenCount, 3);
    QCOMPARE(importable.chosenURLs, urls);
}

void TestImporter::cancelEndsBeforeTheNextFile()
{
    FakeImportable importable;
    // A flag left raised before the import is cleared at its start, so it cancels nothing.
    importable.cancelled = true; // raised before the start: cleared, no effect
    const QList<QUrl> urls = files(3);
    // The cancel is raised just after the second file ends, so that file is still added but the
    // third never starts.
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
    // 50 ms gives the event loop time to start an import, if one were ever started.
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

    // Per-file delays let later files end before earlier ones when width allows it.
    QTest::newRow("one at a time") << 1 << QList<int>{1, 2, 3} << QList<int>{30, 5, 20} << QList<int>{};
    QTest::newRow("slow first file") << 3 << QList<int>{1, 2, 3, 4, 5, 6} << QList<int>{400, 5, 5, 5, 5, 5}
                                     << QList<int>{};
    QTest::newRow("mixed") << 4 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}
                           << QList<int>{60, 5, 90, 5, 30, 5, 5, 120, 5, 5} << QList<int>{};
    // Files 1 and 2 repeat and file 2 is listed, so only files 1, 3 and 4 are made.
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
        // Each unlisted URL is expected to be made once, however often it is chosen.
        if (!importable.listed.contains(urls[i]) && !toMake.contains(urls[i]))
            toMake << urls[i];
    }
    // The finish line ends with a space and an empty error text.
    expected << QStringLiteral("finish ") + items.join(QLatin1Char(',')) + QLatin1Char(' ');

    TavroImporter::importURLs(urls, &importable);
    QVERIFY(waitForFinish(importable));
    QCOMPARE(importable.events, expected);
    // Each file is made once, and only files not listed.
    QCOMPARE(QSet<QUrl>(importable.made.begin(), importable.made.end()),
             QSet<QUrl>(toMake.begin(), toMake.end()));
    QCOMPARE(importable.made.size(), toMake.size());
    // Never more makes at once than maxConcurrentMakes, and more than one when width allows.
    QVERIFY(importable.mostRunning <= width);
    if (width > 1) {
        QVERIFY(importable.mostRunning > 1);
        // The slow first file ended after later ones, yet was added first.
        QVERIFY(importable.completed.first() != urls.first());
    }
    // No make is still running when the finish is reported.
    QCOMPARE(importable.runningAtFinish, 0);
}

void TestImporter::failureStopsTheWorkAhead()
{
    FakeImportable importable;
    importable.width = 3;
    const QList<QUrl> urls = files(6);
    // Files 3 and 4 would take 30 s, far past waitForFinish's 5 s, so a pass shows they were
    // stopped rather than waited for.
    importable.delays = {{urls[0], 5}, {urls[1], 40}, {urls[2], 30000}, {urls[3], 30000}};
    importable.failures.insert(urls[1],
                               [] { throw TavroError::toolRunFailed(QStringLiteral("ffprobe: broken")); });
    TavroImporter::importURLs(urls, &importable);
    QVERIFY(waitForFinish(importable)); // long before the later files could end
    QCOMPARE(importable.finishes, 1);
    QCOMPARE(importable.finishedItems, QList<QString>{"1.mp3"});
    QCOMPARE(importable.added, QList<QString>{"1.mp3"});
    // Only the first file's progress, 1/6, is reported before the failure.
    QCOMPARE(importable.shares, QList<float>{1.0f / 6.0f});
    QCOMPARE(importable.finishedError, QStringLiteral("Tool execution failed: ffprobe: broken"));
    // The files after the failed one that were being made were stopped before the
    // finish; none was started once the failure was known.
    QCOMPARE(importable.runningAtFinish, 0);
    QVERIFY(importable.stopped.contains(urls[2]));
    for (const QUrl& url : importable.made)
        QVERIFY(url == urls[0] || url == urls[1] || importable.stopped.contains(url));
    // Files 5 and 6 are never started once the second has failed.
    QVERIFY(!importable.made.contains(urls[4]));
    QVERIFY(!importable.made.contains(urls[5]));
}

void TestImporter::cancelStopsTheWorkAhead()
{
    FakeImportable importable;
    importable.width = 3;
    const QList<QUrl> urls = files(5);
    for (const QUrl& url : urls)
        importable.delays.insert(url, 30000); // only a stop ends them before the wait for the finish
    // The progress sheet's Cancel, pressed once three files are being made.
    importable.onMakeStarted = [&] {
        // The flag is set from the event loop, not inside the make, once the third make is
        // running.
        if (importable.running == 3)
            QTimer::singleShot(0, &importable, [&] { importable.cancelled = true; });
    };
    TavroImporter::importURLs(urls, &importable);
    QVERIFY(waitForFinish(importable));
    // The file being added when the cancel came is stopped too, and not added.
    QCOMPARE(importable.finishedItems, QList<QString>{});
    QCOMPARE(importable.added, QList<QString>{});
    QCOMPARE(importable.completed, QList<QUrl>{});
    QCOMPARE(importable.finishedError, QStringLiteral("Operation cancelled by user"));
    // Exactly three makes began, and all three were stopped.
    QCOMPARE(importable.made, (QList<QUrl>{urls[0], urls[1], urls[2]}));
    QList<QUrl> stopped = importable.stopped;
    // Sorting removes the order in which the stops landed.
    std::sort(stopped.begin(), stopped.end());
    QCOMPARE(stopped, (QList<QUrl>{urls[0], urls[1], urls[2]}));
    QCOMPARE(importable.runningAtFinish, 0);
}

void TestImporter::dropsCarryOnlyFiles()
{
    const QUrl a = QUrl::fromLocalFile(QStringLiteral("/music/a.mp3"));
    const QUrl b = QUrl::fromLocalFile(QStringLiteral("/music/b.flac"));
    const QUrl web(QStringLiteral("https://example.com/c.mp3"));
    // A drop is taken if it holds at least one local file.
    QVERIFY(TavroImporter::canHandleDrop({web, a}));
    QVERIFY(!TavroImporter::canHandleDrop({web}));
    // Non-file URLs are dropped and the others keep their order.
    QCOMPARE(TavroImporter::dropURLs({b, web, a}), (QList<QUrl>{b, a}));

    FakeImportable importable;
    // handleDrop refuses a drop without local files and starts nothing; otherwise it imports the
    // files alone.
    QVERIFY(!TavroImporter::handleDrop({web}, &importable));
    QVERIFY(TavroImporter::handleDrop({a, b, web}, &importable));
    QVERIFY(waitForFinish(importable));
    QCOMPARE(importable.made, (QList<QUrl>{a, b}));
}

void TestImporter::refusesWhatNoToolShouldOpen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusal"); // empty: left to the tools

    QTest::newRow("pipe") << "fifo.mp3"
                          << "fifo.mp3 is not a regular file";
    QTest::newRow("link to a device") << "random.mp3"
                                      << "random.mp3 is not a regular file";
    QTest::newRow("folder") << "folder.mp3"
                            << "folder.mp3 is not a regular file";
    QTest::newRow("empty file") << "empty.mp3"
                                << "empty.mp3: the file is empty";
    QTest::newRow("playlist") << "list.m3u"
                              << "list.m3u is a playlist, not an audio file";
    QTest::newRow("extended playlist") << "list.m3u8"
                                       << "list.m3u8 is a playlist, not an audio file";
    QTest::newRow("shoutcast playlist") << "list.pls"
                                        << "list.pls is a playlist, not an audio file";
    QTest::newRow("name not UTF-8")
        << "caf\xE9.mp3"
        << "caf\uFFFD.mp3: the file name cannot be read, as it is not valid UTF-8";
    QTest::newRow("sound file") << "song.mp3"
                                << "";
    QTest::newRow("link to a sound file") << "link.mp3"
                                          << "";
    QTest::newRow("missing file") << "gone.mp3"
                                  << "";
    QTest::newRow("text file under its own name") << "notes.txt"
                                                  << "";
}

void TestImporter::refusesWhatNoToolShouldOpen()
{
    QFETCH(QString, kind);
    QFETCH(QString, refusal);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The folder as raw file system bytes with a trailing slash, for building the undecodable name
    // below.
    const QByteArray dir = QFile::encodeName(folder.path()) + '/';
    // Qt cannot name a file whose name is not UTF-8, nor remove it with its folder.
    QByteArray undecodable;
    // The guard runs on every exit from the test, including a failed QCOMPARE.
    const auto removeUndecodable = qScopeGuard([&undecodable] {
        if (!undecodable.isEmpty())
            ::unlink(undecodable.constData());
    });
    QUrl url = QUrl::fromLocalFile(folder.filePath(kind));
    const QString path = url.toLocalFile();
    // Each branch builds an entry of the row's kind at the path; gone.mp3 gets nothing.
    if (kind == "fifo.mp3") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "random.mp3") {
        QVERIFY(QFile::link(QStringLiteral("/dev/urandom"), path));
    } else if (kind == "folder.mp3") {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == "empty.mp3") {
        QVERIFY(TestSupport::writeFile(path, {}));
    } else if (kind == "link.mp3") {
        QVERIFY(TestSupport::writeFile(folder.filePath("song.mp3"), "ID3 and frames"));
        QVERIFY(QFile::link(folder.filePath("song.mp3"), path));
    } else if (kind.startsWith("caf")) {
        // A name in Latin-1, as a drop hands it over: its byte percent-encoded in the URL.
        QFile file(QString::fromLatin1(dir) + "x");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("ID3 and frames");
        file.close();
        undecodable = dir + QByteArray("caf\xE9.mp3");
        QCOMPARE(::rename(QFile::encodeName(file.fileName()).constData(), undecodable.constData()), 0);
        QCOMPARE(::access(undecodable.constData(), R_OK), 0); // the file is there, under its own name
        // The last byte stays percent-encoded exactly as given, so the URL's path is not valid
        // UTF-8.
        url = QUrl::fromEncoded("file://" + QUrl::toPercentEncoding(QString::fromUtf8(dir), "/") +
                                "caf%E9.mp3");
    } else if (kind != "gone.mp3") {
        // Playlists and notes.txt get the same playlist text, and the rows expect a refusal only
        // for the playlist names.
        QVERIFY(TestSupport::writeFile(path, "#EXTM3U\nsong.mp3\n"));
    }

    QString message;
    try {
        // A refusal comes as a PlatformError; no throw leaves message empty, matching the rows
        // left to the tools.
        TavroImporter::checkSource(url);
    } catch (const PlatformError& e) {
        message = e.message();
    }
    QCOMPARE(message, refusal);
}

void TestImporter::namesWhatTheToolsCouldNotRead_data()
{
    // mapped tells whether sourceFailure should replace the error with the "holds no audio"
    // message.
    QTest::addColumn<int>("kind"); // TavroError::Kind
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("mapped");

    const int failed = int(TavroError::Kind::toolRunFailed);
    QTest::newRow("tag without frames")
        << failed << "ffprobe: a.mp3: Failed to read frame size: Could not seek to 1026." << true;
    QTest::newRow("text") << failed << "ffprobe: a.mp3: Invalid data found when processing input" << true;
    // Raw multi-line tool output that names the file is mapped as well.
    QTest::newRow("raw diagnostics") << failed
                                     << "ffmpeg version 5.1\n[wav @ 0x55d0] bad header\n/music/a.mp3: "
                                        "Invalid data found when processing input\n"
                                     << true;
    QTest::newRow("nothing before the end") << failed << "ffprobe: a.mp3: End of file" << true;
    QTest::newRow("MP4 without index") << failed << "ffprobe: a.mp3: moov atom not found" << true;
    QTest::newRow("no decodable frame")
        << failed << "ffmpeg: Cannot determine format of input stream 0:0 after EOF" << true;
    QTest::newRow("no sample measured")
        << int(TavroError::Kind::parseOutput) << "[Parsed_volumedetect_0 @ 0x5581] n_samples: 0\n"
        << true;
    QTest::newRow("no sample measured, as the runner words it")
        << int(TavroError::Kind::parseOutput)
        << "ffmpeg: a.wav: Output file is empty, nothing was encoded (check -ss / -t / -frames parameters "
           "if used) n_samples: 0"
        << true;
    // Differs from the mapped zero-sample rows only in its digits, and must pass through
    // unchanged.
    QTest::newRow("samples measured, output unreadable")
        << int(TavroError::Kind::parseOutput) << "[Parsed_volumedetect_0 @ 0x5581] n_samples: 0123\n"
        << false;
    // A disk error after a decoding complaint is not mapped, so the real reason reaches the user.
    QTest::newRow("damaged stretch, then a disk error")
        << failed
        << "[mp3float @ 0x55d0] Error while decoding stream #0:0: Invalid data found when processing input\n"
           "/music/a.mp3: Input/output error\n"
        << false;
    QTest::newRow("a name that reads like a reason")
        << failed << "ffprobe: decoded.mp3: Invalid data found when processing input" << true;
    QTest::newRow("no permission") << failed << "ffprobe: a.mp3: Permission denied" << false;
    QTest::newRow("missing") << failed << "ffprobe: a.mp3: No such file or directory" << false;
    QTest::newRow("killed") << failed << "ffmpeg was stopped by signal 9" << false;
    QTest::newRow("no audio stream") << int(TavroError::Kind::noAudioStream) << "" << false;
    QTest::newRow("cancelled") << int(TavroError::Kind::userCancelled) << "" << false;
}

void TestImporter::namesWhatTheToolsCouldNotRead()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(bool, mapped);
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/music/a.mp3"));
    // Starting as userCancelled covers the cancelled row, which falls to the default branch.
    TavroError error = TavroError::userCancelled();
    switch (TavroError::Kind(kind)) {
    case TavroError::Kind::toolRunFailed:
        error = TavroError::toolRunFailed(text);
        break;
    case TavroError::Kind::parseOutput:
        error = TavroError::parseOutput(text);
        break;
    case TavroError::Kind::noAudioStream:
        error = TavroError::noAudioStream();
        break;
    default:
        break;
    }
    const std::exception_ptr given = std::make_exception_ptr(error);
    // sourceFailure returns the replacement error for mapped cases and the given error otherwise.
    const std::exception_ptr said = TavroImporter::sourceFailure(given, url);
    QCOMPARE(localizedDescription(said),
             mapped ? QStringLiteral("a.mp3: the file holds no audio ffmpeg can read") : error.message());
    // Any other exception passes unchanged.
    const auto other = std::make_exception_ptr(std::runtime_error("disk on fire"));
    QCOMPARE(localizedDescription(TavroImporter::sourceFailure(other, url)), QStringLiteral("disk on fire"));
}

QTEST_GUILESS_MAIN(TestImporter)
#include "tst_importer.moc"
