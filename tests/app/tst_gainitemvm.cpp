/*
 * Exercises a gain row of the view model end to end, running each export either through the
 * system's ffmpeg or through a shell script written as "ffmpeg" into the sandbox's tools folder.
 * init gives every test a fresh settings sandbox, and makeViewModel builds the view model with a
 * slot limiter and points its output at the sandbox's "out" folder. importTone or fakeEntry then
 * adds rows, and start() runs them. Each test waits with QTRY for the row to reach complete and
 * then checks its state, error text, files on disk and error-log lines. cleanup resets the static
 * tool-directory and rename hooks before destroying the view model and then the sandbox.
 */
#include "AudioFixtures.h"
#include "AudioMeters.h"
#include "FileRights.h"
#include "GainItemVM.h"
#include "GainSourceReplacer.h"
#include "GainViewModel.h"
#include "MediaInfoSupport.h"
#include "SettingsSandbox.h"
#include "TavroDefaults.h"
#include "TavroLogger.h"
#include "TestAwait.h"
#include "TestSupport.h"
#include "dialogs/TavroAlertVM.h"
#include "engine/FFMpegService.h"
#include "transfer/TavroResourceLimiter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Hashes the whole file with SHA-256; a file that cannot be opened yields an empty array instead
// of failing the test.
QByteArray digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Waits for the logger to go idle so lines queued by an export that just finished are counted,
// then counts the export-failure marker in the current log; a missing log counts as zero. Tests
// compare a count taken before the run with one taken after.
int failureLines()
{
    TavroLogger::shared().waitForIdle();
    return TavroLogger::shared().readCurrentLog().value_or(QString()).count(
        QStringLiteral("] [ERROR] [Gain] Export failed: "));
}

// Lists only files, hidden and system ones included, sorted by name, so a leftover hidden partial
// output shows up in a comparison while subfolders such as "out" and "tools" do not.
QStringList entriesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Whether the folder holds the hidden file an export writes before it gets `finalName`.
bool partialExists(const QString& folder, const QString& finalName)
{
    // For "a.wav" the pattern becomes ^\.a\..*\.wav$, matching a hidden name like
    // ".a.<anything>.wav"; both parts are escaped so "what?.wav" is matched literally.
    const QFileInfo name(finalName);
    return !entriesIn(folder)
                .filter(QRegularExpression(QStringLiteral("^\\.%1\\..*\\.%2$")
                                               .arg(QRegularExpression::escape(name.completeBaseName()),
                                                    QRegularExpression::escape(name.suffix()))))
                .isEmpty();
}

} // namespace

// Each private slot is one Qt Test case; init and cleanup run around every one, and a row of a
// _data slot runs its case once.
class TestGainItemVM : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void exportsToTheFolder_data();
    void exportsToTheFolder();
    void replacesTheSource();
    void replacingTwiceDoesNotDoubleTheGain();
    void failedReplaceKeepsTheSource_data();
    void failedReplaceKeepsTheSource();
    void failureIsRecordedAndLoggedOnce();
    void noOutputSaysWhatHappened_data();
    void noOutputSaysWhatHappened();
    void writeErrorWordsInATagAreNoError();
    void aNameTheDiskRefusesIsNamed();
    void eachFinishLetsTheNextRun();
    void slotsQueueAndStopsFreeThem();
    void stopThenStartRunsOneToolAtATime();
    void shutdownEndsToolsAndRemovesPartialOutputs();
    void startNeedsAReadyEntryAndAnOutput();

private:
    // A per-test settings folder; path() resolves names inside it, and the view model's services
    // point at its defaults.
    std::unique_ptr<TestSupport::SettingsSandbox> m_sandbox;
    std::unique_ptr<GainViewModel> m_vm;
    QString path(const QString& name) const { return m_sandbox->path(name); }

    // slotCount sets how many exports the limiter lets run at once. QVERIFY here only returns from
    // this helper, so a failed mkpath still leaves the test running with its failure recorded.
    void makeViewModel(int slotCount)
    {
        m_vm = std::make_unique<GainViewModel>(GainViewModel::Services{
            std::make_shared<TavroResourceLimiter>(slotCount), &m_sandbox->defaults()});
        QVERIFY(QDir(m_sandbox->folder()).mkpath(QStringLiteral("out")));
        m_vm->outDir()->setUrl(QUrl::fromLocalFile(path("out")));
    }
    // A real file, imported through the view model.
    GainItemVM* importTone(const QString& name, const QStringList& extra = {})
    {
        // Generates 5 s of a stereo 1 kHz sine at amplitude 0.1 (about −23 dBFS RMS, −20 dBFS
        // peak), with the extra arguments placed before the output name. Returns null if
        // generation fails or the import does not grow the list within 30 s.
        const QString file = path(name);
        if (!TestSupport::ffmpeg(
                QStringList{"-f", "lavfi", "-i",
                            "aevalsrc=0.1*sin(2*PI*1000*t)|0.1*sin(2*PI*1000*t):s=44100:d=5"} +
                extra + QStringList{file}))
            return nullptr;
        // The count is taken before adding, so the wait sees this import and not entries that were
        // already there.
        const qint64 before = m_vm->mediaList().count();
        m_vm->add({QUrl::fromLocalFile(file)});
        if (!QTest::qWaitFor([&] { return m_vm->mediaList().count() > before; }, 30000))
            return nullptr;
        // The newest list item is taken as the imported one.
        return m_vm->gainItemVM(m_vm->mediaList().items().last().id);
    }
    // An entry for a made-up file, for runs of a fake ffmpeg.
    GainItemVM* fakeEntry(const QString& name, const QByteArray& content = "source audio")
    {
        // The file holds arbitrary bytes and is never probed: its media info comes from pcmTrack
        // and the item is appended straight to the list, bypassing import.
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly))
            return nullptr;
        file.write(content);
        file.close();
        TavroMediaInfo info = TestSupport::pcmTrack();
        GainItem item(QUrl::fromLocalFile(path(name)), info, {});
        item.config.type = GainType::rms;
        m_vm->mediaList().append(item);
        return m_vm->gainItemVM(item.id);
    }
    // A fake ffmpeg whose output the export proves with the system's tools; its
    // body may give "$MADE", 5 s of real audio, as its output.
    void fakeFfmpeg(const QString& body)
    {
        // The measuring prefix must be non-empty; the script then gets MADE pointing at
        // tools/made.wav and the given body, and the service is pointed at the tools folder so
        // later runs find this script.
        const QString measuring = TestSupport::realMeasuringRuns(path("tools"));
        QVERIFY(!measuring.isEmpty());
        TestSupport::writeScript(path("tools"), QStringLiteral("ffmpeg"),
                                 measuring + QStringLiteral("MADE='%1'\n").arg(path("tools/made.wav")) +
                                     body);
        FFMpegService::setToolDirectory(path("tools"));
    }
    static TavroTaskState stateOf(GainItemVM* row) { return row->item()->state; }
};

void TestGainItemVM::init()
{
    // A fresh sandbox per test keeps settings, logs of outputs and scripts from leaking between
    // cases.
    m_sandbox = std::make_unique<TestSupport::SettingsSandbox>();
    QVERIFY(QDir(m_sandbox->folder()).mkpath(QStringLiteral("tools")));
}

void TestGainItemVM::cleanup()
{
    // The tool directory and rename function are static hooks, so they are reset before the next
    // test. The view model goes before the sandbox because its services hold a pointer to the
    // sandbox's defaults.
    FFMpegService::setToolDirectory(std::nullopt);
    GainSourceReplacer::setRenameFunction({});
    m_vm.reset();
    m_sandbox.reset();
}

void TestGainItemVM::exportsToTheFolder_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("source");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("tolerance");
    // The expected value is both the target given to the export and the level measured afterwards;
    // the tolerance is how far the measurement may stray.
    QTest::newRow("EBU") << int(GainType::ebu) << "tone.wav" << -16.0 << 1.0;
    QTest::newRow("RMS") << int(GainType::rms) << "tone.wav" << -20.0 << 0.3;
    QTest::newRow("Peak") << int(GainType::peak) << "tone.wav" << -1.0 << 0.2;
    // MP3 re-encoding (padding, low-pass) moves the level by a few tenths of a dB.
    QTest::newRow("RMS, lossy source") << int(GainType::rms) << "tone.mp3" << -20.0 << 0.6;
}

void TestGainItemVM::exportsToTheFolder()
{
    QFETCH(int, type);
    QFETCH(QString, source);
    QFETCH(double, expected);
    QFETCH(double, tolerance);
    // Skipped rather than failed where ffmpeg is not installed.
    if (!TestSupport::systemTool("ffmpeg"))
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    makeViewModel(1);
    GainItemVM* row = importTone(source);
    QVERIFY(row);
    GainConfig config;
    // The type comes from the data row as an int and is cast back; outputVolume takes the target
    // level.
    config.type = static_cast<GainType>(type);
    config.outputVolume = static_cast<float>(expected);
    row->apply(config);
    const int failuresBefore = failureLines();
    QList<float> progress;
    // Records the progress on every change signal so the test can prove progress was reported at
    // least once.
    connect(row, &GainItemVM::changed, this, [&] { progress << row->progress(); });
    row->start();
    // start() changes the state at once, before any tool has run.
    QVERIFY(stateOf(row) != TavroTaskState::ready);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 60000);

    const GainItem item = *row->item();
    QVERIFY2(!item.errorMessage, qPrintable(item.errorMessage.value_or(QString())));
    // The output keeps the source's base name in the output folder, with the extension the item
    // reports.
    QCOMPARE(item.outputURL, QUrl::fromLocalFile(path("out/tone.") + item.fileExtension()));
    QCOMPARE(entriesIn(path("out")), QStringList{QStringLiteral("tone.") + item.fileExtension()});
    // Only settings and the source stay in the sandbox: no hidden partial or stray file is left
    // beside the source.
    QCOMPARE(entriesIn(m_sandbox->folder()), (QStringList{"settings.ini", source}));
    QVERIFY(!progress.isEmpty());
    const QString out = item.outputURL->toLocalFile();
    // EBU is checked as integrated loudness; RMS and peak are checked through astats levels.
    if (config.type == GainType::ebu) {
        const auto loudness = TestSupport::measureEbur128(out);
        QVERIFY(loudness);
        QVERIFY2(qAbs(loudness->integrated - expected) <= tolerance,
                 qPrintable(QString::number(loudness->integrated)));
    } else {
        const auto levels = TestSupport::measureAstats(out);
        QVERIFY(levels);
        const double measured = config.type == GainType::rms ? levels->rms : levels->peak;
        QVERIFY2(qAbs(measured - expected) <= tolerance, qPrintable(QString::number(measured)));
    }
    // A successful export adds no failure line to the log.
    QCOMPARE(failureLines(), failuresBefore);
}

void TestGainItemVM::replacesTheSource()
{
    if (!TestSupport::systemTool("ffmpeg"))
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    makeViewModel(1);
    GainItemVM* row = importTone("tone.wav");
    QVERIFY(row);
    // Mode 0600 is set so the check after replacing shows that the replaced file kept its
    // permissions.
    QVERIFY(QFile::setPermissions(path("tone.wav"), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QFileDevice::Permissions permissions = QFile::permissions(path("tone.wav"));
    const QByteArray before = digest(path("tone.wav"));
    GainConfig config;
    config.type = GainType::rms;
    m_vm->setReplaceOriginalFile(true);
    row->apply(config);
    row->start();
    // Switching replacing off right after start must not matter, because the run has already taken
    // the setting.
    m_vm->setReplaceOriginalFile(false); // decided at start
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 60000);
    const GainItem item = *row->item();
    QVERIFY2(!item.errorMessage, qPrintable(item.errorMessage.value_or(QString())));
    QCOMPARE(item.outputURL, item.fileURL);
    // A changed digest proves the source itself now holds the new audio, and outputURL equals
    // fileURL.
    QVERIFY(digest(path("tone.wav")) != before);
    QCOMPARE(QFile::permissions(path("tone.wav")), permissions);
    QCOMPARE(qAbs(TestSupport::measureAstats(path("tone.wav"))->rms - -20.0) <= 0.3, true);
    QCOMPARE(entriesIn(m_sandbox->folder()), (QStringList{"settings.ini", "tone.wav"}));
    QVERIFY(entriesIn(path("out")).isEmpty());
    // The test expects no file left in the output folder or in the system's temporary folder.
    QVERIFY(entriesIn(QDir::tempPath()).isEmpty());
    // The entry now carries the levels of the new audio.
    QVERIFY(qAbs(item.measureVolume.mean - -20.0f) <= 0.3f);
}

// The second run starts from the file the first run already levelled, so the level must stay at
// −20 dB and not move a second time.
void TestGainItemVM::replacingTwiceDoesNotDoubleTheGain()
{
    if (!TestSupport::systemTool("ffmpeg"))
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    makeViewModel(1);
    GainItemVM* row = importTone("tone.wav");
    QVERIFY(row);
    GainConfig config;
    config.type = GainType::rms;
    m_vm->setReplaceOriginalFile(true);
    for (int round = 0; round < 2; ++round) {
        row->apply(config);
        row->start();
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 60000);
        QVERIFY(!row->item()->errorMessage);
    }
    const double rms = TestSupport::measureAstats(path("tone.wav"))->rms;
    QVERIFY2(qAbs(rms - -20.0) <= 0.3, qPrintable(QString::number(rms)));
}

void TestGainItemVM::failedReplaceKeepsTheSource_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<bool>("renameFails");
    QTest::addColumn<QString>("message");
    // The output is the last argument.
    const QString writesOutput =
        QStringLiteral("for last in \"$@\"; do :; done\ncat \"$MADE\" > \"$last\"\n");
    // Three ways a replace can fail after output exists: the tool fails, the rename fails, or the
    // output is empty. The source must survive each.
    QTest::newRow("tool fails after writing part") << writesOutput + "echo broken >&2\nexit 1" << false
                                                   << "Tool execution failed: ffmpeg: source.wav: broken";
    QTest::newRow("rename fails") << writesOutput << true
                                  << "Could not replace source.wav: Invalid cross-device link";
    QTest::newRow("empty output") << "for last in \"$@\"; do :; done\n: > \"$last\"" << false
                                  << "The export of source.wav is empty: ffmpeg reported no error but wrote "
                                     "nothing";
}

void TestGainItemVM::failedReplaceKeepsTheSource()
{
    QFETCH(QString, tool);
    QFETCH(bool, renameFails);
    QFETCH(QString, message);
    makeViewModel(1);
    fakeFfmpeg(tool);
    if (renameFails)
        GainSourceReplacer::setRenameFunction([](const QString&, const QString&) { return EXDEV; });
    GainItemVM* row = fakeEntry("source.wav");
    const QByteArray before = digest(path("source.wav"));
    const int failuresBefore = failureLines();
    m_vm->setReplaceOriginalFile(true);
    row->start();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 30000);
    // Only the start of the message is compared.
    QVERIFY(row->item()->errorMessage->startsWith(message));
    QCOMPARE(digest(path("source.wav")), before);
    // The source is byte for byte unchanged and nothing new lies beside it.
    QCOMPARE(entriesIn(m_sandbox->folder()), (QStringList{"settings.ini", "source.wav"}));
    // Exactly one failure line is logged per failed export.
    QCOMPARE(failureLines(), failuresBefore + 1);
}

void TestGainItemVM::failureIsRecordedAndLoggedOnce()
{
    makeViewModel(1);
    // Writes an empty output, prints "boom" to stderr and exits with status 1.
    fakeFfmpeg(QStringLiteral("for last in \"$@\"; do :; done\n: > \"$last\"\nprintf boom >&2\nexit 1"));
    GainItemVM* row = fakeEntry("Song.wav");
    const int failuresBefore = failureLines();
    row->start();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 30000);
    QCOMPARE(row->errorMessage(), QStringLiteral("Tool execution failed: ffmpeg: Song.wav: boom"));
    QVERIFY(row->isFailed());
    QCOMPARE(failureLines(), failuresBefore + 1);
    // The log line names the entry by its base name, "Song", followed by an em dash and the
    // message.
    QVERIFY(TavroLogger::shared().readCurrentLog()->contains(
        QStringLiteral("[Gain] Export failed: Song \u2014 Tool execution failed: ffmpeg: Song.wav: boom\n")));
    QVERIFY(entriesIn(path("out")).isEmpty()); // its empty output is gone

    // A complete entry ignores start(); apply() returns it to ready and clears the error.
    row->start(); // a finished entry does not start again
    QCOMPARE(stateOf(row), TavroTaskState::complete);
    row->apply(row->item()->config);
    QCOMPARE(stateOf(row), TavroTaskState::ready);
    QVERIFY(!row->item()->errorMessage);
}

void TestGainItemVM::noOutputSaysWhatHappened_data()
{
    // Every script here exits with status 0, so the message must come from checking the output
    // alone.
    QTest::addColumn<QString>("tool"); // ends with status 0
    QTest::addColumn<QString>("message");
    // Puts the output path in $last and its folder in $folder for the rows that move the folder.
    const QString output = QStringLiteral("for last in \"$@\"; do :; done\nfolder=$(dirname \"$last\")\n");
    const QString notWritten =
        QStringLiteral("The export of Song.wav was not written: ffmpeg reported no error but made no file");
    QTest::newRow("nothing written") << output << notWritten;
    // 300000 random bytes as base64 on stderr still give the plain "not written" message.
    QTest::newRow("garbage printed") << output + "head -c 300000 /dev/urandom | base64 >&2" << notWritten;
    QTest::newRow("an empty file")
        << output + ": > \"$last\""
        << "The export of Song.wav is empty: ffmpeg reported no error but wrote nothing";
    // The tool writes on into the folder it opened, wherever that went.
    QTest::newRow("the folder renamed")
        << output + "cat \"$MADE\" > \"$last\"\nmv \"$folder\" \"$folder-moved\""
        << "The export of Song.wav was lost: its folder \u201cout\u201d was moved, renamed or removed while "
           "it "
           "was written";
    // Here a new folder takes the old name, so the message must say the folder was replaced.
    QTest::newRow("the folder swapped")
        << output + "cat \"$MADE\" > \"$last\"\nmv \"$folder\" \"$folder-old\"\nmkdir \"$folder\""
        << "The export of Song.wav was lost: its folder \u201cout\u201d was replaced by another while it was "
           "written";
}

void TestGainItemVM::noOutputSaysWhatHappened()
{
    QFETCH(QString, tool);
    QFETCH(QString, message);
    makeViewModel(1);
    fakeFfmpeg(tool);
    GainItemVM* row = fakeEntry("Song.wav");
    row->start();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 30000);
    QCOMPARE(row->errorMessage(), message);
}

void TestGainItemVM::writeErrorWordsInATagAreNoError()
{
    if (!TestSupport::haveSystemTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    makeViewModel(1);
    // ffmpeg shows the tag in its account of the input, and of the output.
    const QString title = QStringLiteral("Error closing file x: Disk quota exceeded");
    GainItemVM* row = importTone("tagged.flac", {"-metadata", "title=" + title});
    QVERIFY2(row, qPrintable(m_vm->alertVM()->message()));
    // The import must not have raised an alert either.
    QVERIFY(!m_vm->alertVM()->isPresented());
    row->start();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 60000);
    QCOMPARE(row->errorMessage(), QString());
    const auto probed = TestSupport::probeFile(path("out/tagged.flac"));
    QVERIFY(probed);
    // The tag is carried into the exported file unchanged.
    QCOMPARE(probed->tags.value("title"), title);
}

void TestGainItemVM::aNameTheDiskRefusesIsNamed()
{
    if (!TestSupport::haveSystemTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    makeViewModel(1);
    GainItemVM* row = importTone("what?.wav");
    QVERIFY(row);
    // A FAT disk refuses "?" in a name, the hidden one the export writes first included.
    if (!TestSupport::FatMount::toolsInstalled())
        TAVRO_SKIP_WITHOUT_TOOL("mkfs.vfat (dosfstools) or fusefat not installed");
    // Mounts a FAT image at "stick"; failure() gives a reason to skip when the mount cannot be
    // made.
    const TestSupport::FatMount fat(path("fat.img"), path("stick"));
    if (const auto reason = fat.failure())
        QSKIP(qPrintable(*reason));
    m_vm->outDir()->setUrl(QUrl::fromLocalFile(path("stick")));
    row->start();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 60000);
    // The error names the folder and the refused name, with the system's error text.
    QCOMPARE(
        row->errorMessage(),
        QStringLiteral("Tool execution failed: ffmpeg: what?.wav: the file system of the folder "
                       "\u201cstick\u201d refused the name \u201cwhat?.wav\u201d: Operation not permitted"));
    // Nothing stays on the stick, hidden partial included.
    QVERIFY(entriesIn(path("stick")).isEmpty());
}

// With one slot, three rows started together must run one after another.
void TestGainItemVM::eachFinishLetsTheNextRun()
{
    makeViewModel(1);
    // Each run takes 0.3 s, so overlapping runs would show as more than one processing entry.
    fakeFfmpeg(QStringLiteral("for last in \"$@\"; do :; done\nsleep 0.3\ncat \"$MADE\" > \"$last\"\n"));
    QList<GainItemVM*> rows{fakeEntry("a.wav"), fakeEntry("b.wav"), fakeEntry("c.wav")};
    int mostProcessing = 0;
    // Takes the highest number of processing entries seen at any list change.
    connect(m_vm->mediaListObject(), &TavroListObject::itemsChanged, this, [&] {
        int processing = 0;
        for (const GainItem& item : m_vm->mediaList().items())
            processing += item.state == TavroTaskState::processing;
        mostProcessing = std::max(mostProcessing, processing);
    });
    for (GainItemVM* row : rows)
        row->start();
    for (GainItemVM* row : rows)
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 30000);
    QCOMPARE(mostProcessing, 1);
    QCOMPARE(entriesIn(path("out")), (QStringList{"a.wav", "b.wav", "c.wav"}));
    // Succeeding here shows every run gave its slot back.
    QVERIFY(m_vm->resourceProvider()->tryAcquire());
}

void TestGainItemVM::slotsQueueAndStopsFreeThem()
{
    makeViewModel(1);
    // Writes its output, notes a TERM, and runs until it is ended. The trap comes
    // first: a stop may arrive as soon as the output exists.
    fakeFfmpeg(QStringLiteral("trap 'echo term >> \"%2\"; exit 255' TERM\n"
                              "for last in \"$@\"; do :; done\n"
                              "printf partial > \"$last\"\n"
                              "echo \"$last\" >> '%1'\n"
                              "sleep 30 & wait\n")
                   .arg(path("runs"), path("terms")));
    GainItemVM* a = fakeEntry("a.wav");
    GainItemVM* b = fakeEntry("b.wav");
    GainItemVM* c = fakeEntry("c.wav");
    const int failuresBefore = failureLines();
    a->start();
    b->start();
    c->start();
    // One slot: a runs, and b and c wait.
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(a), TavroTaskState::processing, 10000);
    QCOMPARE(stateOf(b), TavroTaskState::waiting);
    QCOMPARE(stateOf(c), TavroTaskState::waiting);
    QTRY_VERIFY(partialExists(path("out"), "a.wav"));

    c->stop(); // waiting: back to ready at once, its tool never runs
    QCOMPARE(stateOf(c), TavroTaskState::ready);

    // Stopping a returns it to ready at once; its slot passes to b, its script receives TERM, and
    // its partial output is then removed.
    a->stop();
    QCOMPARE(stateOf(a), TavroTaskState::ready);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(b), TavroTaskState::processing, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("terms")), 10000);
    QTRY_VERIFY(!partialExists(path("out"), "a.wav")); // its partial output is gone
    // A stopped run is reset, not failed: no progress and no error.
    QCOMPARE(a->item()->progress, 0.0f);
    QVERIFY(!a->item()->errorMessage);

    b->stop();
    // The folder can be empty before b's tool has even written: wait for the slot
    // itself. A leaked slot never comes back and fails here.
    QVERIFY(QTest::qWaitFor([&] { return m_vm->resourceProvider()->tryAcquire(); }, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(entriesIn(path("out")).isEmpty(), 10000);
    QFile runs(path("runs"));
    QVERIFY(runs.open(QIODevice::ReadOnly));
    const QByteArray started = runs.readAll();
    // c was stopped while waiting, so its tool never started.
    QVERIFY(!started.contains("c.wav"));
    // Stops are not logged as failures.
    QCOMPARE(failureLines(), failuresBefore);
}

void TestGainItemVM::stopThenStartRunsOneToolAtATime()
{
    // Two slots, so nothing but the row's own ending keeps a second run from starting beside the
    // stopped one.
    makeViewModel(2);
    // Counts overlapping runs: a run that finds another one running leaves a mark.
    fakeFfmpeg(QStringLiteral("for last in \"$@\"; do :; done\n"
                              "if [ -e '%1' ]; then echo overlap >> '%2'; fi\n"
                              ": > '%1'\n"
                              "trap 'rm -f \"%1\"; exit 255' TERM\n"
                              "sleep 1 & wait\n"
                              "rm -f '%1'\n"
                              "cat \"$MADE\" > \"$last\"\n")
                   .arg(path("running"), path("overlaps")));
    GainItemVM* row = fakeEntry("a.wav");
    row->start();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::processing, 10000);
    QTRY_VERIFY(QFileInfo::exists(path("running")));
    // Stop and start right after each other; the new run must not begin before the stopped one has
    // ended.
    row->stop();
    row->start();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 30000);
    QVERIFY2(!row->item()->errorMessage, qPrintable(row->errorMessage()));
    QVERIFY(!QFileInfo::exists(path("overlaps")));
    // One output: the stopped run's name stays taken until that run has ended.
    QCOMPARE(entriesIn(path("out")).size(), 1);
    QCOMPARE(row->item()->outputURL->toLocalFile(), path("out/") + entriesIn(path("out")).first());
}

void TestGainItemVM::shutdownEndsToolsAndRemovesPartialOutputs()
{
    makeViewModel(1);
    // Writes a partial output and then sleeps 30 s, so the tool is still running when shutdown
    // comes.
    fakeFfmpeg(QStringLiteral("for last in \"$@\"; do :; done\nprintf partial > \"$last\"\nexec sleep 30\n"));
    GainItemVM* a = fakeEntry("a.wav");
    GainItemVM* b = fakeEntry("b.wav");
    a->start();
    b->start();
    QTRY_VERIFY_WITH_TIMEOUT(partialExists(path("out"), "a.wav"), 10000);
    // Right after shutdown() returns, both rows are ready and the output folder is empty;
    // isProcessing is polled because it may clear later.
    m_vm->shutdown();
    QCOMPARE(stateOf(a), TavroTaskState::ready);
    QCOMPARE(stateOf(b), TavroTaskState::ready);
    QVERIFY(entriesIn(path("out")).isEmpty());
    QTRY_VERIFY(!m_vm->isProcessing());
}

void TestGainItemVM::startNeedsAReadyEntryAndAnOutput()
{
    makeViewModel(1);
    // No output folder, and replacing is not switched on.
    m_vm->outDir()->setUrl(QUrl());
    GainItemVM* row = fakeEntry("a.wav");
    row->start(); // no folder and no replacing: dropped silently
    QCOMPARE(stateOf(row), TavroTaskState::ready);
    // The dropped start must not mark the entry as cancelled.
    QVERIFY(!row->isCancelled());
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestGainItemVM)
#include "tst_gainitemvm.moc"
