#include "AudioFixtures.h"
#include "FFMpegService.h"
#include "FileSizeLimit.h"
#include "TavroJson.h"
#include "TavroPartialFileLedger.h"
#include "TavroWriteQueue.h"
#include "TestAwait.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

using TestSupport::readFile;
using TestSupport::writeFile;

// The id of a process that has ended and been reaped.
qint64 endedProcess()
{
    QProcess process;
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    process.waitForFinished();
    return process.readAllStandardOutput().trimmed().toLongLong();
}

// Makes every entry of the ledger belong to `process`, as if another process had written it.
void hand(const QString& ledgerPath, qint64 process)
{
    TavroWriteQueue::shared().waitForIdle(); // what the ledger queued has landed
    TavroJson::Json json = TavroJson::parse(readFile(ledgerPath));
    for (auto& entry : json)
        entry["process"] = process;
    QVERIFY(writeFile(ledgerPath, TavroJson::dump(json)));
}

} // namespace

class TestPartialFileLedger : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void recordConfirmStrike();
    void leftovers_data();
    void leftovers();
    void probeListsItsCoverCopy();
    void scratchNames_data();
    void scratchNames();
    void failedWriteIsReported();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString& name) const { return m_dir->filePath(name); }
};

void TestPartialFileLedger::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestPartialFileLedger::recordConfirmStrike()
{
    TavroPartialFileLedger ledger(path("data/partial-files.json"));
    const QString file = path("Song.mp3");
    QVERIFY(ledger.record(file)); // before the tool has made it
    QCOMPARE(ledger.entries().size(), 1);
    QCOMPARE(ledger.entries().first().path, file);
    QCOMPARE(ledger.entries().first().process, QCoreApplication::applicationPid());
    QVERIFY(!ledger.entries().first().identity);
    QVERIFY(!ledger.confirm(file)); // not there yet

    QVERIFY(writeFile(file, "part"));
    QVERIFY(ledger.confirm(file));
    QCOMPARE(ledger.entries().first().identity, TavroPartialFileLedger::identityOf(file));
    QVERIFY(!ledger.confirm(path("unlisted")));

    // Another process's ledger on the same file keeps its own entries.
    TavroPartialFileLedger other(ledger.ledgerPath());
    QVERIFY(other.record(path("other.mp3")));
    QCOMPARE(ledger.entries().size(), 2);
    ledger.strike(file);
    other.strike(path("other.mp3"));
    QVERIFY(ledger.entries().isEmpty());
    QVERIFY(!QFileInfo::exists(ledger.ledgerPath()));
    QVERIFY(QFileInfo::exists(file)); // striking never deletes
}

void TestPartialFileLedger::leftovers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<bool>("stillListed");
    QTest::newRow("the same file") << "same" << true << false;
    QTest::newRow("a file put there afterwards") << "replaced" << false << false;
    // The freed inode number often goes to the next new file.
    QTest::newRow("a file made anew after it was deleted") << "remade" << false << false;
    QTest::newRow("a file never seen") << "unseen" << false << false;
    // Killed as the tool made it: only this application makes such a name.
    QTest::newRow("a scratch file never seen") << "scratch" << true << false;
    QTest::newRow("a scratch file put there afterwards") << "scratch replaced" << false << false;
    QTest::newRow("a folder with what it holds") << "folder" << true << false;
    QTest::newRow("the file is gone already") << "gone" << false << false;
    QTest::newRow("its process still runs") << "running" << false << true;
}

void TestPartialFileLedger::leftovers()
{
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    QFETCH(bool, stillListed);
    TavroPartialFileLedger ledger(path("partial-files.json"));
    const QString target = kind.startsWith(QLatin1String("scratch"))
                               ? TavroPartialFileLedger::scratchPath(path("Song.mp3"))
                               : path(kind == QLatin1String("folder") ? "cover" : "Song.mp3");
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(target));
        QVERIFY(writeFile(target + "/cover.jpg", "picture"));
        QVERIFY(ledger.record(target));
    } else if (kind == QLatin1String("unseen") || kind == QLatin1String("scratch")) {
        QVERIFY(ledger.record(target));
        QVERIFY(writeFile(target, "made after the last look"));
    } else {
        QVERIFY(ledger.record(target));
        QVERIFY(writeFile(target, "part"));
        QVERIFY(ledger.confirm(target));
    }
    if (kind == QLatin1String("replaced") || kind == QLatin1String("scratch replaced")) {
        // Made before the old one goes, as a copy or move into place does.
        QVERIFY(writeFile(path("mine"), "my own"));
        QCOMPARE(
            std::rename(QFile::encodeName(path("mine")).constData(), QFile::encodeName(target).constData()),
            0);
    } else if (kind == QLatin1String("remade")) {
        QVERIFY(QFile::remove(target));
        QVERIFY(writeFile(target, "my own"));
    } else if (kind == QLatin1String("gone")) {
        QVERIFY(QFile::remove(target));
    }
    if (kind != QLatin1String("running"))
        hand(ledger.ledgerPath(), endedProcess());

    TavroPartialFileLedger nextStart(ledger.ledgerPath());
    QCOMPARE(nextStart.removeLeftovers(), removed ? 1 : 0);
    QCOMPARE(QFileInfo::exists(target), !removed && kind != QLatin1String("gone"));
    QCOMPARE(nextStart.entries().size(), stillListed ? 1 : 0);
    if (kind.endsWith(QLatin1String("replaced")) || kind == QLatin1String("remade"))
        QCOMPARE(readFile(target), QByteArray("my own"));
}

void TestPartialFileLedger::probeListsItsCoverCopy()
{
    const auto ffmpeg = TestSupport::systemTool("ffmpeg");
    const auto ffprobe = TestSupport::systemTool("ffprobe");
    if (!ffmpeg || !ffprobe)
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    QVERIFY(TestSupport::makeFixture(m_dir->path(), "tone_cover.mp3"));
    // ffmpeg notes what the ledger lists while it extracts the picture.
    const auto ledger = TavroPartialFileLedger::shared();
    QVERIFY(QDir().mkdir(path("tools")));
    QVERIFY(QFile::link(*ffprobe, path("tools/ffprobe")));
    TestSupport::writeScript(
        path("tools"), "ffmpeg",
        QStringLiteral("cp '%1' '%2'\nexec '%3' \"$@\"").arg(ledger->ledgerPath(), path("listed"), *ffmpeg));
    FFMpegService::setToolDirectory(path("tools"));
    const TavroMediaInfo info =
        TestSupport::await(FFMpegService::probe(QUrl::fromLocalFile(path("tone_cover.mp3"))));
    FFMpegService::setToolDirectory(std::nullopt);

    QVERIFY(info.artwork && !info.artwork->isEmpty());
    const TavroJson::Json listed = TavroJson::parse(readFile(path("listed")));
    QCOMPARE(listed.size(), 1u);
    QVERIFY(listed[0].contains("inode")); // known before the tool started
    const QString folder = QString::fromStdString(listed[0]["path"].get<std::string>());
    QVERIFY(folder.startsWith(QDir::tempPath()));
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(ledger->entries().isEmpty());
}

void TestPartialFileLedger::scratchNames_data()
{
    QTest::addColumn<QString>("finalName");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("plain") << "Song.mp3"
                           << ".Song."
                           << ".mp3";
    QTest::newRow("counted") << "Song 1.flac"
                             << ".Song 1."
                             << ".flac";
    QTest::newRow("dots in the name") << "a.b.wav"
                                      << ".a.b."
                                      << ".wav";
    QTest::newRow("no extension") << "Song"
                                  << ".Song."
                                  << "";
}

void TestPartialFileLedger::scratchNames()
{
    QFETCH(QString, finalName);
    QFETCH(QString, start);
    QFETCH(QString, end);
    const QString scratch = TavroPartialFileLedger::scratchPath(path(finalName));
    QCOMPARE(QFileInfo(scratch).absolutePath(), QFileInfo(path(finalName)).absolutePath());
    const QString name = QFileInfo(scratch).fileName();
    QVERIFY2(name.startsWith(start) && name.endsWith(end), qPrintable(name));
    QCOMPARE(name.size(), start.size() + 36 + end.size());
    QVERIFY(TavroPartialFileLedger::isScratchPath(scratch));
    QVERIFY(scratch != TavroPartialFileLedger::scratchPath(path(finalName)));
    // Names a user or another program would give are not taken for one.
    QVERIFY(!TavroPartialFileLedger::isScratchPath(path(finalName)));
    QVERIFY(!TavroPartialFileLedger::isScratchPath(path("." + finalName)));
    QVERIFY(!TavroPartialFileLedger::isScratchPath(QString(scratch).replace(start, start.mid(1))));
    QVERIFY(!TavroPartialFileLedger::isScratchPath(scratch.toLower()));
}

void TestPartialFileLedger::failedWriteIsReported()
{
    TavroPartialFileLedger ledger(path("partial-files.json"));
    QVERIFY(ledger.record(path("first.mp3")));
    const QByteArray before = readFile(ledger.ledgerPath());
    {
        TestSupport::FileSizeLimit full(16);
        QVERIFY(full.ok());
        QVERIFY(!ledger.record(path("second.mp3")));
    }
    QCOMPARE(readFile(ledger.ledgerPath()), before);
    QCOMPARE(ledger.entries().size(), 1);
    ledger.strike(path("first.mp3"));
    QVERIFY(ledger.entries().isEmpty());
}

QTEST_GUILESS_MAIN(TestPartialFileLedger)
#include "tst_partialfileledger.moc"
