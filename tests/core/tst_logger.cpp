/*
 * Checks TavroLogger through its static helpers and through real instances writing into temporary
 * folders. The helper checks cover the text layout of an entry, the names a file takes when it
 * rotates, and the parsing of level names. The instance checks cover what reaches a system-log
 * sink, rotation at the size limit, recovery after a failed append, and ordering under several
 * writer threads. File checks call waitForIdle after logging, because entries reach the file on a
 * writer thread. RecordingSink keeps every call it receives, in order, so a test can inspect them
 * afterwards.
 */
#include "TavroLogger.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>
#include <vector>

namespace {

// Sink that appends each write call to records; the mutex serialises appends from threads that log
// at the same moment.
struct RecordingSink : SystemLogSink {
    struct Record {
        QString subsystem, category;
        Type type;
        QString message;
    };
    QMutex mutex;
    QList<Record> records;
    void write(const QString& subsystem, const QString& category, Type type, const QString& message) override
    {
        QMutexLocker lock(&mutex);
        records.append({subsystem, category, type, message});
    }
};

using TestSupport::readFile;

} // namespace

class TestLogger : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entryFormat_data();
    void entryFormat();
    void rotationNames_data();
    void rotationNames();
    void levelFromRawValue();
    void systemLogGetsTheRawMessage();
    void writesEntriesAndRotatesAboveTheLimit();
    void failedAppendDropsOnlyThatEntry_data();
    void failedAppendDropsOnlyThatEntry();
    void entriesFromManyThreadsAreAllKept();
};

void TestLogger::entryFormat_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("expected");
    // The date text is fixed, so the expected lines do not depend on the clock. It is 23
    // characters long, so continuation lines get 26 spaces: the date plus the two brackets and the
    // blank after them.
    const QString d = QStringLiteral("Jan 2, 2024, 3:04:05\u202fAM");
    const QString pad(d.size() + 3, QLatin1Char(' '));
    const QString head = QLatin1Char('[') + d + QStringLiteral("] ");
    QTest::newRow("one line") << "x" << int(TavroLogger::Level::info) << head + "[INFO] x\n";
    // Every line of the message gets its own level tag; lines after the first are indented to sit
    // under the tag instead of repeating the date.
    QTest::newRow("two lines") << "a\nb" << int(TavroLogger::Level::warn)
                               << head + "[WARN] a\n" + pad + "[WARN] b\n";
    // A trailing break still yields a final, empty line with its tag.
    QTest::newRow("trailing break") << "a\n"
                                    << int(TavroLogger::Level::error)
                                    << head + "[ERROR] a\n" + pad + "[ERROR] \n";
    // CR and LF count as two separate breaks, so an empty tagged line appears between a and b.
    QTest::newRow("CR LF") << "a\r\nb" << int(TavroLogger::Level::debug)
                           << head + "[DEBUG] a\n" + pad + "[DEBUG] \n" + pad + "[DEBUG] b\n";
    // U+2028 is treated as a line break as well.
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << int(TavroLogger::Level::info)
                                    << head + "[INFO] a\n" + pad + "[INFO] b\n";
}

void TestLogger::entryFormat()
{
    QFETCH(QString, message);
    QFETCH(int, level);
    QFETCH(QString, expected);
    QCOMPARE(TavroLogger::formatEntry(QStringLiteral("Jan 2, 2024, 3:04:05\u202fAM"),
                                      static_cast<TavroLogger::Level>(level), message),
             expected);
}

// The expected rule is that a final blank-separated number is raised by one. Otherwise the name
// ends in " 1": a non-numeric last word (T x) or an empty one (T ) is replaced, and a name with no
// blank just gains the suffix.
void TestLogger::rotationNames_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::newRow("plain") << "T"
                           << "T 1";
    QTest::newRow("one") << "T 1"
                         << "T 2";
    QTest::newRow("nine") << "T 9"
                          << "T 10";
    QTest::newRow("not a number") << "T x"
                                  << "T 1";
    // Only the part after the last blank is read as the number.
    QTest::newRow("inner blank") << "a b 7"
                                 << "a b 8";
    QTest::newRow("trailing blank") << "T "
                                    << "T 1";
    QTest::newRow("launch time") << "2024_01_02_03_04_05"
                                 << "2024_01_02_03_04_05 1";
}

void TestLogger::rotationNames()
{
    QFETCH(QString, current);
    QFETCH(QString, next);
    QCOMPARE(TavroLogger::nextLogFileName(current), next);
}

void TestLogger::levelFromRawValue()
{
    QCOMPARE(TavroLogger::levelFromRawValue(QStringLiteral("INFO")), TavroLogger::Level::info);
    QCOMPARE(TavroLogger::levelFromRawValue(QStringLiteral("ERROR")), TavroLogger::Level::error);
    // Only the exact upper-case names are accepted; lower or mixed case, empty text and an unknown
    // word all give nullopt.
    for (const char* text : {"info", "Info", "", "WARNING"})
        QCOMPARE(TavroLogger::levelFromRawValue(QString::fromUtf8(text)), std::nullopt);
}

void TestLogger::systemLogGetsTheRawMessage()
{
    QTemporaryDir dir;
    auto sink = std::make_shared<RecordingSink>();
    TavroLogger logger(QStringLiteral("com.yourapp"), sink, dir.path());
    logger.log(QStringLiteral("broken\nthing"), TavroLogger::Level::error);
    logger.warn(QStringLiteral("careful"));
    // This is checked without waitForIdle, so both sink calls have happened by the time log and
    // warn return. The error level arrives as the fault type and warn as the error type, with the
    // message unsplit and without date or tag.
    QCOMPARE(sink->records.size(), 2);
    QCOMPARE(sink->records[0].subsystem, QStringLiteral("com.yourapp"));
    QCOMPARE(sink->records[0].category, QStringLiteral("Application"));
    QCOMPARE(sink->records[0].type, SystemLogSink::Type::fault);
    QCOMPARE(sink->records[0].message, QStringLiteral("broken\nthing"));
    QCOMPARE(sink->records[1].type, SystemLogSink::Type::error);
    // priority maps the sink types to numbers: fault is 2 and debug is 7.
    QCOMPARE(SystemLogSink::priority(SystemLogSink::Type::fault), 2);
    QCOMPARE(SystemLogSink::priority(SystemLogSink::Type::debug), 7);
}

void TestLogger::writesEntriesAndRotatesAboveTheLimit()
{
    QTemporaryDir dir;
    TavroLogger logger(QStringLiteral("test"), nullptr, dir.path());
    const QString name = logger.logFileName();
    // The launch-time name is year, month, day, hour, minute and second joined by underscores.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d$"))
                .match(name)
                .hasMatch());
    const QString first = logger.currentLogFileURL()->toLocalFile();
    // The file lives in a log folder under the folder given to the constructor, named logFileName
    // plus .log.
    QCOMPARE(first, QDir(dir.path()).filePath(QStringLiteral("log/") + name + QStringLiteral(".log")));

    logger.info(QStringLiteral("x"));
    logger.waitForIdle();
    const QString firstEntry = *logger.readCurrentLog();
    QVERIFY(firstEntry.endsWith(QStringLiteral("] [INFO] x\n")));
    // This is the byte size of one complete entry for x, used to leave the file exactly one entry
    // short of the limit.
    const qint64 entrySize = firstEntry.toUtf8().size();

    // Leave room for exactly one more entry of the same size: the file then holds
    // exactly the limit and does not rotate. The date text may change length at a
    // second boundary, so retry a few times.
    bool exact = false;
    for (int attempt = 0; attempt < 3 && !exact; ++attempt) {
        // resize pads or cuts the file so that one more entry of entrySize bytes ends exactly at
        // maxFileSize.
        QVERIFY(QFile::resize(first, TavroLogger::maxFileSize - entrySize));
        logger.info(QStringLiteral("x"));
        logger.waitForIdle();
        exact = QFileInfo(first).size() == TavroLogger::maxFileSize;
    }
    // A file holding exactly maxFileSize bytes keeps its name; rotation needs more than the limit.
    QVERIFY(exact);
    QCOMPARE(logger.logFileName(), name);

    // This entry still goes into the first file and pushes it past the limit. Only then does the
    // name move on to the " 1" form.
    logger.info(QStringLiteral("one byte too many"));
    logger.waitForIdle();
    QVERIFY(QFileInfo(first).size() > TavroLogger::maxFileSize);
    QCOMPARE(logger.logFileName(), name + QStringLiteral(" 1"));

    // Once rotated, the first file is left untouched; later entries go to the new file.
    const QByteArray before = readFile(first);
    logger.info(QStringLiteral("next file"));
    logger.waitForIdle();
    QCOMPARE(readFile(first), before);
    QVERIFY(logger.readCurrentLog()->endsWith(QStringLiteral("[INFO] next file\n")));
    QVERIFY(logger.currentLogFileURL()->toLocalFile().endsWith(name + QStringLiteral(" 1.log")));
}

void TestLogger::failedAppendDropsOnlyThatEntry_data()
{
    // Both rows put something other than a regular file at the log path, so the append fails.
    QTest::addColumn<bool>("link");
    QTest::newRow("a folder where the file should be") << false;
    // Lines appended through it would land in the user's file.
    QTest::newRow("a link to a user's file") << true;
}

void TestLogger::failedAppendDropsOnlyThatEntry()
{
    QFETCH(bool, link);
    QTemporaryDir dir;
    TavroLogger logger(QStringLiteral("test"), nullptr, dir.path());
    const QString path = logger.currentLogFileURL()->toLocalFile();
    const QString users = dir.filePath("notes.txt");
    // The link is made at the exact path of the log file and points at a file with known content.
    if (link) {
        QVERIFY(TestSupport::writeFile(users, "the user's own words"));
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(QFile::link(users, path));
    } else {
        QVERIFY(QDir().mkpath(path)); // a folder where the file should be
    }
    {
        // A failed append prints exactly one stdout line starting with the fixed prefix, and
        // nothing else.
        TestSupport::StdoutCapture capture;
        logger.info(QStringLiteral("lost"));
        logger.waitForIdle();
        const QStringList lines = capture.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].startsWith(QStringLiteral("TavroLogger: write failed \u2014 ")));
    }
    // The append did not go through the link into the linked file.
    if (link)
        QCOMPARE(TestSupport::readFile(users), QByteArray("the user's own words"));
    // After the obstacle is cleared the logger writes again. The lost entry is not retried, so
    // only kept appears.
    QVERIFY(link ? QFile::remove(path) : QDir(path).removeRecursively());
    logger.info(QStringLiteral("kept"));
    logger.waitForIdle();
    QVERIFY(logger.readCurrentLog()->endsWith(QStringLiteral("[INFO] kept\n")));
    QVERIFY(!logger.readCurrentLog()->contains(QStringLiteral("lost")));
}

void TestLogger::entriesFromManyThreadsAreAllKept()
{
    QTemporaryDir dir;
    TavroLogger logger(QStringLiteral("test"), nullptr, dir.path());
    // Start near the limit so rotation happens while the threads log.
    const QString first = logger.currentLogFileURL()->toLocalFile();
    {
        // The file starts 2000 bytes short of the limit, so rotation happens part-way through the
        // 1200 entries.
        QFile f(first);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(TavroLogger::maxFileSize - 2000));
    }
    constexpr int threads = 4;
    constexpr int perThread = 300;
    std::vector<std::thread> workers;
    std::atomic<int> finished = 0;
    // Four threads each log 300 numbered entries. finished counts the threads that are done, so
    // the reading loop below knows when to stop.
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&logger, &finished, t] {
            for (int i = 0; i < perThread; ++i)
                logger.info(QStringLiteral("thread %1 entry %2").arg(t).arg(i));
            ++finished;
        });
    // Readers on this thread race with rotation on the writer thread.
    while (finished < threads) {
        QVERIFY(logger.currentLogFileURL().has_value());
        logger.readCurrentLog();
    }
    for (auto& w : workers)
        w.join();
    logger.waitForIdle();
    // By the end the name must have moved past the first file.
    QVERIFY(logger.logFileName() != QFileInfo(first).completeBaseName());

    const QString base = QFileInfo(first).completeBaseName();
    // There are exactly two .log files, so all 1200 entries fit in the first file and the single "
    // 1" file.
    QCOMPARE(QDir(QFileInfo(first).path()).entryList({QStringLiteral("*.log")}, QDir::Files).size(), 2);
    // The old file is read first, so each thread's entries must appear in logging order across
    // both files.
    const QString all = QString::fromUtf8(readFile(first)) +
                        QString::fromUtf8(readFile(QFileInfo(first).path() + QLatin1Char('/') + base +
                                                   QStringLiteral(" 1.log")));
    for (int t = 0; t < threads; ++t) {
        qsizetype position = -1;
        for (int i = 0; i < perThread; ++i) {
            // The [INFO] prefix and trailing newline anchor the search, so entry 2 cannot match
            // inside entry 12. Because position starts at -1, at > position also fails when
            // indexOf returns -1 for a missing entry.
            const qsizetype at = all.indexOf(QStringLiteral("[INFO] thread %1 entry %2\n").arg(t).arg(i));
            QVERIFY2(at > position, qPrintable(QStringLiteral("thread %1 entry %2").arg(t).arg(i)));
            position = at;
        }
    }
}

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
