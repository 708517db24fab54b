#include "AudioFixtures.h"
#include "AudioMeters.h"
#include "FFMpegService.h"
#include "GainItemVM.h"
#include "GainViewModel.h"
#include "MediaInfoSupport.h"
#include "SettingsSandbox.h"
#include "TavroLogger.h"
#include "TavroOutputFolder.h"
#include "TavroPartialFileLedger.h"
#include "TavroResourceLimiter.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <cstdio>

namespace {

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Running, and not a zombie waiting for a parent that is gone.
bool processRuns(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype end = stat.lastIndexOf(')');
    if (end < 0 || end + 2 >= stat.size())
        return false;
    const char state = stat.at(end + 2);
    return state != 'Z' && state != 'X';
}

QStringList entriesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

int measureWarnings()
{
    TavroLogger::shared().waitForIdle();
    return TavroLogger::shared().readCurrentLog().value_or(QString()).count(
        QStringLiteral("] [WARN] [Gain] Could not measure "));
}

} // namespace

class TestGainExportRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void killedExportLeavesNothingBehind_data();
    void killedExportLeavesNothingBehind();
    void killedAsTheOutputAppears_data();
    void killedAsTheOutputAppears();
    void outputFolderShowsOnlyCompleteFiles_data();
    void outputFolderShowsOnlyCompleteFiles();
    void replacementEndsBeforeItIsMeasured();
    void hiddenOutputHasTheEntrysExtension();
    void longNamesExport_data();
    void longNamesExport();
    void exportGoesOnWhenTheLedgerCannotBeWritten();

private:
    std::unique_ptr<TestSupport::SettingsSandbox> m_sandbox;
    std::unique_ptr<GainViewModel> m_vm;
    QString path(const QString& name) const { return m_sandbox->path(name); }
    QString ledgerPath() const { return path("data/partial-files.json"); }

    void makeViewModel(int slotCount, const QString& ledger = {})
    {
        m_vm = std::make_unique<GainViewModel>(GainViewModel::Services{
            std::make_shared<TavroResourceLimiter>(slotCount), &m_sandbox->defaults(),
            std::make_shared<TavroPartialFileLedger>(ledger.isEmpty() ? ledgerPath() : ledger)});
        m_vm->outDir()->setUrl(QUrl::fromLocalFile(path("out")));
    }
    GainItemVM* fakeEntry(const QString& name)
    {
        if (!writeFile(path(name), "source audio"))
            return nullptr;
        TavroMediaInfo info = TestSupport::pcmTrack();
        GainItem item(QUrl::fromLocalFile(path(name)), info, {});
        item.config.type = GainType::rms;
        m_vm->mediaList().append(item);
        return m_vm->gainItemVM(item.id);
    }
    void fakeTool(const QString& name, const QString& body)
    {
        TestSupport::writeScript(path("tools"), name, body);
        FFMpegService::setToolDirectory(path("tools"));
    }
    static TavroTaskState stateOf(GainItemVM* row) { return row->item()->state; }
    // Imports `source` with the system's tools and exports it to its end.
    GainItemVM* importAndExport(const QString& source)
    {
        if (!m_vm->handleDrop({QUrl::fromLocalFile(source)}))
            return nullptr;
        if (!QTest::qWaitFor([&] { return m_vm->mediaList().items().size() == 1; }, 60000))
            return nullptr;
        GainItemVM* row = m_vm->gainItemVM(m_vm->mediaList().items().first().id);
        row->start();
        if (!QTest::qWaitFor(
                [&] { return stateOf(row) == TavroTaskState::complete && !m_vm->isProcessing(); }, 120000))
            return nullptr;
        return row;
    }
    // Another process that exports source.wav with the fake tools, in place of
    // the source or into "out", on this test's ledger.
    void startHolder(QProcess& holder, bool replacing)
    {
        holder.start(QStringLiteral(EXPORT_HOLDER),
                     {ledgerPath(), path("holder.ini"), path("tools"), path("source.wav"),
                      replacing ? QStringLiteral("replace") : path("out")});
    }
};

void TestGainExportRun::init()
{
    m_sandbox = std::make_unique<TestSupport::SettingsSandbox>();
    QVERIFY(QDir(m_sandbox->folder()).mkpath(QStringLiteral("tools")));
    QVERIFY(QDir(m_sandbox->folder()).mkpath(QStringLiteral("out")));
}

void TestGainExportRun::cleanup()
{
    FFMpegService::setToolDirectory(std::nullopt);
    m_vm.reset();
    m_sandbox.reset();
}

void TestGainExportRun::killedExportLeavesNothingBehind_data()
{
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<bool>("putThereAfterwards");
    QTest::newRow("output folder") << false << false;
    QTest::newRow("output folder, a file put there afterwards") << false << true;
    QTest::newRow("replacing") << true << false;
    QTest::newRow("replacing, a file put there afterwards") << true << true;
}

void TestGainExportRun::killedExportLeavesNothingBehind()
{
    QFETCH(bool, replacing);
    QFETCH(bool, putThereAfterwards);
    // Writes part of its output, then waits as a long pass would.
    fakeTool("ffmpeg", QStringLiteral("for last in \"$@\"; do :; done\n"
                                      "printf partial > \"$last\"\n"
                                      "echo $$ > '%1'\n"
                                      "exec sleep 60")
                           .arg(path("tool.pid")));
    QVERIFY(writeFile(path("source.wav"), "source audio"));
    QProcess holder;
    startHolder(holder, replacing);
    QVERIFY(holder.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(holder.canReadLine(), 20000);
    const QString partial = QFile::decodeName(holder.readLine().trimmed().mid(8));
    QCOMPARE(QFileInfo(partial).absolutePath(), replacing ? m_sandbox->folder() : path("out"));
    QTRY_VERIFY(QFileInfo(path("tool.pid")).size() > 0);
    const qint64 tool = readFile(path("tool.pid")).trimmed().toLongLong();
    QVERIFY(processRuns(tool));

    holder.kill();
    QVERIFY(holder.waitForFinished());
    // The tool does not outlive the application.
    QTRY_VERIFY_WITH_TIMEOUT(!processRuns(tool), 5000);
    QCOMPARE(readFile(partial), QByteArray("partial")); // left behind by the kill
    if (putThereAfterwards) {
        QVERIFY(writeFile(path("mine"), "my own"));
        QCOMPARE(
            std::rename(QFile::encodeName(path("mine")).constData(), QFile::encodeName(partial).constData()),
            0);
    }

    makeViewModel(1); // the next start
    QCOMPARE(QFileInfo::exists(partial), putThereAfterwards);
    if (putThereAfterwards)
        QCOMPARE(readFile(partial), QByteArray("my own"));
    QCOMPARE(readFile(path("source.wav")), QByteArray("source audio"));
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
    const QStringList hidden =
        entriesIn(m_sandbox->folder()).filter(QRegularExpression(QStringLiteral("^\\.")));
    QCOMPARE(hidden,
             putThereAfterwards && replacing ? QStringList{QFileInfo(partial).fileName()} : QStringList());
    QCOMPARE(entriesIn(path("out")).size(), putThereAfterwards && !replacing ? 1 : 0);
}

void TestGainExportRun::killedAsTheOutputAppears_data()
{
    QTest::addColumn<bool>("replacing");
    QTest::newRow("output folder") << false;
    QTest::newRow("replacing") << true;
}

void TestGainExportRun::killedAsTheOutputAppears()
{
    QFETCH(bool, replacing);
    // The tool makes its output and kills the application at once: no poll has
    // looked at the file yet.
    fakeTool("ffmpeg", QStringLiteral("for last in \"$@\"; do :; done\n"
                                      "echo $$ > '%1'\n"
                                      ": > \"$last\"\n"
                                      "ls -A \"$(dirname \"$last\")\" > '%2'\n"
                                      "echo \"$last\" > '%3'\n"
                                      "kill -KILL $PPID\n"
                                      "exec sleep 60")
                           .arg(path("tool.pid"), path("seen"), path("made")));
    QVERIFY(writeFile(path("source.wav"), "source audio"));
    QProcess holder;
    startHolder(holder, replacing);
    QVERIFY(holder.waitForStarted());
    QVERIFY(holder.waitForFinished(20000));
    QCOMPARE(holder.exitStatus(), QProcess::CrashExit);
    const qint64 tool = readFile(path("tool.pid")).trimmed().toLongLong();
    QVERIFY(tool > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!processRuns(tool), 5000);
    const QString made = QFile::decodeName(readFile(path("made")).trimmed());
    QVERIFY(QFileInfo::exists(made)); // left behind by the kill
    QVERIFY(QFileInfo(made).fileName().startsWith(QLatin1Char('.')));
    QCOMPARE(QFileInfo(made).absolutePath(), replacing ? m_sandbox->folder() : path("out"));
    if (!replacing) // the final name never showed up
        QCOMPARE(QString::fromUtf8(readFile(path("seen"))).split('\n', Qt::SkipEmptyParts),
                 QStringList{QFileInfo(made).fileName()});

    makeViewModel(1); // the next start
    QVERIFY(!QFileInfo::exists(made));
    QCOMPARE(readFile(path("source.wav")), QByteArray("source audio"));
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
    QCOMPARE(entriesIn(m_sandbox->folder()).filter(QRegularExpression(QStringLiteral("^\\."))),
             QStringList());
    QCOMPARE(entriesIn(path("out")), QStringList());
}

void TestGainExportRun::outputFolderShowsOnlyCompleteFiles_data()
{
    QTest::addColumn<bool>("takenMeanwhile");
    QTest::addColumn<QString>("expectedName");
    QTest::newRow("free name") << false << "Song.wav";
    QTest::newRow("name taken while the tool ran") << true << "Song 1.wav";
}

void TestGainExportRun::outputFolderShowsOnlyCompleteFiles()
{
    QFETCH(bool, takenMeanwhile);
    QFETCH(QString, expectedName);
    makeViewModel(1);
    // Writes in two steps and notes what the output folder shows in between.
    fakeTool("ffmpeg",
             QStringLiteral("for last in \"$@\"; do :; done\n"
                            "printf part > \"$last\"\n"
                            "ls -A \"$(dirname \"$last\")\" > '%1'\n"
                            "%2\n"
                            "printf rest >> \"$last\"")
                 .arg(path("seen"), takenMeanwhile
                                        ? QStringLiteral("printf mine > '%1'").arg(path("out/Song.wav"))
                                        : QString()));
    GainItemVM* row = fakeEntry("Song.wav");
    row->start();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 10000);
    QVERIFY(!row->item()->errorMessage);
    QCOMPARE(row->item()->outputURL, QUrl::fromLocalFile(path("out/" + expectedName)));
    QCOMPARE(readFile(path("out/" + expectedName)), QByteArray("partrest"));
    const QStringList seen = QString::fromUtf8(readFile(path("seen"))).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(seen.size(), 1);
    QVERIFY(seen.first().startsWith(QLatin1Char('.')));
    const QStringList expectedFolder =
        takenMeanwhile ? QStringList{"Song 1.wav", "Song.wav"} : QStringList{"Song.wav"};
    QCOMPARE(entriesIn(path("out")), expectedFolder);
    if (takenMeanwhile)
        QCOMPARE(readFile(path("out/Song.wav")), QByteArray("mine"));
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
}

void TestGainExportRun::replacementEndsBeforeItIsMeasured()
{
    makeViewModel(1);
    fakeTool("ffmpeg", QStringLiteral("for last in \"$@\"; do :; done\nprintf processed > \"$last\""));
    // Measuring the replaced source waits until the test lets it fail.
    fakeTool("ffprobe",
             QStringLiteral("echo \"$@\" >> '%1'\nwhile [ ! -e '%2' ]; do sleep 0.05; done\nexit 1")
                 .arg(path("measuring"), path("go")));
    GainItemVM* a = fakeEntry("a.wav");
    GainItemVM* b = fakeEntry("b.wav");
    const float target = a->item()->config.outputVolume;
    const int warningsBefore = measureWarnings();
    m_vm->setReplaceOriginalFile(true);
    a->start();
    b->start();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(a), TavroTaskState::complete, 10000);
    QTRY_VERIFY(QFileInfo::exists(path("measuring")));
    // The slot is free while the first source is measured: the second one runs.
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(b), TavroTaskState::complete, 10000);
    QVERIFY(!QFileInfo::exists(path("go")));
    QVERIFY(readFile(path("measuring")).contains("a.wav"));
    // Meanwhile the entry shows the levels the gain has given it.
    QVERIFY(qAbs(a->item()->measureVolume.mean - target) < 0.01f);

    a->stop(); // a finished replacement stays finished
    QCOMPARE(stateOf(a), TavroTaskState::complete);
    QCOMPARE(a->item()->outputURL, a->item()->fileURL);

    QVERIFY(writeFile(path("go"), ""));
    QTRY_COMPARE_WITH_TIMEOUT(measureWarnings(), warningsBefore + 2, 10000);
    for (GainItemVM* row : {a, b}) {
        QCOMPARE(stateOf(row), TavroTaskState::complete);
        QVERIFY(!row->item()->errorMessage);
        QCOMPARE(readFile(row->item()->fileURL.toLocalFile()), QByteArray("processed"));
    }
    QVERIFY(m_vm->resourceProvider()->tryAcquire());
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
}

void TestGainExportRun::hiddenOutputHasTheEntrysExtension()
{
    makeViewModel(1);
    fakeTool("ffmpeg", QStringLiteral("for last in \"$@\"; do :; done\necho \"$last\" > '%1'\n"
                                      "printf processed > \"$last\"")
                           .arg(path("written")));
    QVERIFY(QDir(m_sandbox->folder()).mkdir(QStringLiteral("store")));
    QVERIFY(writeFile(path("store/blob.wav"), "source audio"));
    QVERIFY(QFile::link(path("store/blob.wav"), path("Song.mp3")));
    TavroMediaInfo info;
    TavroStreamInfo audio;
    audio.type = TavroStreamType::audio;
    audio.codecName = QStringLiteral("mp3");
    info.streams = {audio};
    GainItem item(QUrl::fromLocalFile(path("Song.mp3")), info, {});
    item.config.type = GainType::rms;
    m_vm->mediaList().append(item);
    m_vm->setReplaceOriginalFile(true);

    // Beside the file the link points to, so it can be renamed over it, with the
    // extension the user sees, so the tool writes that container.
    const QUrl reserved = *m_vm->outputURL(item);
    m_vm->releaseOutput(reserved);
    const QString hidden = reserved.toLocalFile();
    QCOMPARE(QFileInfo(hidden).absolutePath(), path("store"));
    QVERIFY(QFileInfo(hidden).fileName().startsWith(QLatin1Char('.')));
    QVERIFY(hidden.endsWith(QStringLiteral(".mp3")));

    GainItemVM* row = m_vm->gainItemVM(item.id);
    row->start();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 10000);
    QVERIFY(readFile(path("written")).trimmed().endsWith(".mp3"));
    QVERIFY(QFileInfo(path("Song.mp3")).isSymLink());
    QCOMPARE(readFile(path("Song.mp3")), QByteArray("processed"));
    QCOMPARE(entriesIn(path("store")), QStringList{"blob.wav"});
}

void TestGainExportRun::longNamesExport_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("replacing");
    // The longest names the file system takes, less a byte or two: no room for
    // the scratch name's UUID unless its name part gives way.
    const QString ascii = QString(245, 'a') + ".flac";
    const QString cjk = QString(83, QChar(0x97F3)) + ".wav";
    QTest::newRow("250 bytes of ASCII, output folder") << ascii << false;
    QTest::newRow("250 bytes of ASCII, replacing") << ascii << true;
    QTest::newRow("253 bytes of CJK, output folder") << cjk << false;
    QTest::newRow("253 bytes of CJK, replacing") << cjk << true;
}

void TestGainExportRun::longNamesExport()
{
    QFETCH(QString, name);
    QFETCH(bool, replacing);
    if (!TestSupport::haveSystemTools())
        QSKIP("ffmpeg or ffprobe not installed");
    QCOMPARE(QFile::encodeName(name).size(), name.endsWith(".flac") ? 250 : 253);
    const QString source = path(name);
    QString error;
    QVERIFY2(TestSupport::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2",
                                  "-af", "volume=-24dB", source},
                                 &error),
             qPrintable(error));
    const auto before = TestSupport::measureAstats(source);
    QVERIFY(before);
    makeViewModel(1);
    m_vm->setReplaceOriginalFile(replacing);

    GainItemVM* row = importAndExport(source);
    QVERIFY(row);
    QVERIFY2(!row->item()->errorMessage, qPrintable(row->item()->errorMessage.value_or(QString())));
    const QString written = replacing ? source : path("out/" + name);
    QCOMPARE(row->item()->outputURL, QUrl::fromLocalFile(written));
    const auto probed = TestSupport::probeFile(written);
    QVERIFY(probed);
    QVERIFY2(qAbs(probed->duration - 2.0) < 0.05, qPrintable(QString::number(probed->duration)));
    const auto after = TestSupport::measureAstats(written);
    QVERIFY(after);
    QVERIFY2(qAbs(after->peak - before->peak) > 1, qPrintable(QString::number(after->peak)));

    // Nothing left beside it, nothing left listed.
    if (replacing)
        QCOMPARE(entriesIn(m_sandbox->folder()).filter(QRegularExpression(QStringLiteral("^\\."))),
                 QStringList());
    else
        QCOMPARE(entriesIn(path("out")), QStringList{name});
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
}

void TestGainExportRun::exportGoesOnWhenTheLedgerCannotBeWritten()
{
    if (!TestSupport::haveSystemTools())
        QSKIP("ffmpeg or ffprobe not installed");
    QString error;
    QVERIFY2(TestSupport::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2",
                                  "-af", "volume=-24dB", path("Song.wav")},
                                 &error),
             qPrintable(error));
    // Under a file: no one, root included, can make it.
    QVERIFY(writeFile(path("in the way"), ""));
    makeViewModel(1, path("in the way/partial-files.json"));

    GainItemVM* row = importAndExport(path("Song.wav"));
    QVERIFY(row);
    QVERIFY2(!row->item()->errorMessage, qPrintable(row->item()->errorMessage.value_or(QString())));
    QCOMPARE(entriesIn(path("out")), QStringList{"Song.wav"});
    QVERIFY(TestSupport::probeFile(path("out/Song.wav")));
    QVERIFY(TestSupport::currentLog().contains(
        QStringLiteral("[Partial files] Could not write %1; after a crash, ")
            .arg(m_vm->partialFiles()->ledgerPath())));
}

QTEST_GUILESS_MAIN(TestGainExportRun)
#include "tst_gainexportrun.moc"
