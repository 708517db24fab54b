/*
 * Tests that the console printer writes each message to standard output as exactly one line ending
 * in a newline, with output captured by the test support helper. The data-driven case checks that
 * UTF-8 text passes through unchanged, that embedded line breaks become single spaces, and that an
 * empty string prints only a newline. The threaded case checks that concurrent writers never
 * interleave inside a line.
 */
#include "TavroConsole.h"
#include "TestSupport.h"

#include <QtTest>

#include <thread>

class TestConsole : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void printsOneLine_data();
    void printsOneLine();
    void linesFromThreadsStayWhole();
};

void TestConsole::printsOneLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("printed");
    QTest::newRow("plain UTF-8") << QStringLiteral("TavroLogger: write failed \u2014 No space left on device")
                                 << QStringLiteral(
                                        "TavroLogger: write failed \u2014 No space left on device\n");
    // Each break style becomes one space, so the two-character "\r\n" between b and c yields a
    // single blank, not two.
    QTest::newRow("line breaks inside") << QStringLiteral("Failed to resolve bookmark: a\nb\r\nc\rd")
                                        << QStringLiteral("Failed to resolve bookmark: a b c d\n");
    // A null QString still prints its terminating newline.
    QTest::newRow("empty") << QString() << QStringLiteral("\n");
}

void TestConsole::printsOneLine()
{
    QFETCH(QString, line);
    QFETCH(QString, printed);
    TestSupport::StdoutCapture out;
    TavroConsole::printLine(line);
    QCOMPARE(out.text(), printed);
}

void TestConsole::linesFromThreadsStayWhole()
{
    TestSupport::StdoutCapture out;
    // Long lines make it likely that a writer printing a line in pieces would let another thread's
    // text land in the middle.
    const QString line = QString(2000, QLatin1Char('x'));
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i)
        writers.emplace_back([line] {
            for (int n = 0; n < 50; ++n)
                TavroConsole::printLine(line);
        });
    for (std::thread& writer : writers)
        writer.join();
    const QStringList lines = out.text().split(QLatin1Char('\n'));
    // 4 writers times 50 lines gives 200 lines.
    QCOMPARE(lines.size(), 201); // and the empty rest after the last newline
    for (qsizetype i = 0; i < 200; ++i)
        QCOMPARE(lines[i], line);
}

QTEST_GUILESS_MAIN(TestConsole)
#include "tst_console.moc"
