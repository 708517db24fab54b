/*
 * Exercises ToolProcess handles from ToolProcess::make() together with the process-wide
 * ToolProcessRegistry. A child is counted there from its start until it has gone, whether it
 * exits, is stopped with stopNow, is ended because its handle was dropped, or is left to finish
 * after finishDetached. Standard input is the null device unless the process is made with
 * Input::fed, and ended is emitted once for each start, even one that fails to launch. The exact
 * counts asserted here hold only if earlier tests left the shared registry at 0.
 */
#include "engine/ToolProcess.h"
#include "engine/ToolProcessRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// How every tool is started: a child that never outlives its process object's
// owner unless asked to, and is listed for the quit-time stop while it lives.
class TestToolProcess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_folder.isValid()); }
    void droppedWhileRunningEndsTheChild();
    void finishDetachedLetsTheChildRunToItsEnd();
    void standardInputIsTheNullDeviceUnlessFed();
    void endedOncePerStart_data();
    void endedOncePerStart();

private:
    // Holds the done mark and the path of a program that does not exist.
    QTemporaryDir m_folder;
};

void TestToolProcess::droppedWhileRunningEndsTheChild()
{
    ToolProcess::Handle process = ToolProcess::make();
    process->start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(process->waitForStarted(-1));
    const qint64 pid = process->processId();
    QCOMPARE(ToolProcessRegistry::shared().count(), 1);

    process.reset();
    // Listed until the child has gone, so that quitting would still end it.
    QTRY_COMPARE(ToolProcessRegistry::shared().count(), 0);
    // kill with signal 0 only probes; a non-zero result means the child's process no longer exists
    // after its handle was dropped.
    QVERIFY(::kill(static_cast<pid_t>(pid), 0) != 0);
}

// The mark is written 0.3 s after the handle was given away; the child stays counted until it
// exits.
void TestToolProcess::finishDetachedLetsTheChildRunToItsEnd()
{
    const QString mark = m_folder.filePath(QStringLiteral("done"));
    ToolProcess::Handle process = ToolProcess::make();
    process->start(QStringLiteral("sh"),
                   {QStringLiteral("-c"), QStringLiteral("sleep 0.3; echo > '%1'").arg(mark)});
    QVERIFY(process->waitForStarted(-1));
    ToolProcess::finishDetached(std::move(process));
    QCOMPARE(ToolProcessRegistry::shared().count(), 1);
    QTRY_VERIFY(QFile::exists(mark));
    QTRY_COMPARE(ToolProcessRegistry::shared().count(), 0);
}

void TestToolProcess::standardInputIsTheNullDeviceUnlessFed()
{
    // A tool that reads its input sees its end at once instead of waiting for ever.
    ToolProcess::Handle reader = ToolProcess::make();
    // cat sees the end of its input at once, so the shell goes on to echo end.
    reader->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cat; echo end")});
    QVERIFY(reader->waitForFinished(10000));
    QCOMPARE(reader->readAllStandardOutput(), QByteArray("end\n"));

    // With Input::fed, what is written reaches cat, and closing the write channel gives it the end
    // it waits for.
    ToolProcess::Handle fed = ToolProcess::make(ToolProcess::Input::fed);
    fed->start(QStringLiteral("cat"), QStringList());
    fed->write("fed");
    fed->closeWriteChannel();
    QVERIFY(fed->waitForFinished(10000));
    QCOMPARE(fed->readAllStandardOutput(), QByteArray("fed"));
}

// Four ways a start can end: exit 0, exit 1, a stop while running, and a program file that does
// not exist.
void TestToolProcess::endedOncePerStart_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<bool>("starts");
    QTest::newRow("exits") << QStringLiteral("true") << QStringList() << true << true;
    QTest::newRow("fails") << QStringLiteral("false") << QStringList() << false << true;
    QTest::newRow("killed") << QStringLiteral("sleep") << QStringList{QStringLiteral("30")} << false << true;
    QTest::newRow("never starts") << m_folder.filePath(QStringLiteral("no-such-tool")) << QStringList()
                                  << false << false;
}

void TestToolProcess::endedOncePerStart()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, succeeds);
    QFETCH(bool, starts);
    ToolProcess::Handle process = ToolProcess::make();
    QSignalSpy ended(process.get(), &ToolProcess::ended);
    // Twice, so that a second start reports its own end.
    for (int run = 1; run <= 2; ++run) {
        process->start(program, arguments);
        // The sleep row is recognised by its argument and stopped with stopNow once it has
        // started.
        if (arguments.contains(QStringLiteral("30"))) {
            QVERIFY(process->waitForStarted(-1));
            process->stopNow();
        }
        QTRY_COMPARE(ended.count(), run);
        // Waiting 50 ms more shows that no second ended for the same run arrives late.
        QTest::qWait(50);
        QCOMPARE(ended.count(), run);
        // succeeded and failedToStart describe the latest run, the same on the second start as on
        // the first.
        QCOMPARE(process->succeeded(), succeeds);
        QCOMPARE(process->failedToStart(), !starts);
    }
}

QTEST_GUILESS_MAIN(TestToolProcess)
#include "tst_toolprocess.moc"
