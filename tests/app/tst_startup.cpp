/*
 * Exercises application startup and shutdown: when the application names are set relative to the
 * first settings read and log write, the startup log lines, pruning of recent files whose files
 * have vanished, removal of partial files left by an ended process, the close-window decision
 * while exports wait or run, the help commands, the log-viewer flag, and quitting during an
 * export. Slots run in declaration order and share process-wide state (application names, shared
 * logger, shared write queue), so the names slot must stay first and the quitting slot last. Tests
 * that need settings keep a sandbox in m_sandbox, and cleanup() drops it together with the
 * tool-folder override. Several tests install a shell script named ffmpeg so that an export starts
 * a controllable process that records its own pid.
 */
#include "AppDelegate.h"
#include "GainItemVM.h"
#include "GainViewModel.h"
#include "MediaInfoSupport.h"
#include "SettingsSandbox.h"
#include "TavroDefaults.h"
#include "TavroJson.h"
#include "TavroLogger.h"
#include "TavroWriteQueue.h"
#include "TestSupport.h"
#include "VezudaApp.h"
#include "engine/FFMpegService.h"
#include "kept/TavroPartialFileLedger.h"
#include "kept/TavroRecentFiles.h"
#include "panels/TavroWorkspace.h"
#include "transfer/TavroResourceLimiter.h"
#include "transfer/TavroResourceProvider.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Never a free slot: a started entry stays waiting.
struct NoSlots : TavroResourceProvider {
    // Refusing every acquire means no entry ever runs, whatever the pool would allow; release has
    // nothing to return because nothing was ever granted.
    bool tryAcquire() override { return false; }
    void release() override {}
};

// Hidden files are included so dot-prefixed scratch outputs are counted, and directories are left
// out; sorting by name keeps comparisons with fixed lists stable.
QStringList entriesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// An unopenable path, such as /proc/<pid>/comm for an ended pid, yields an empty string, which
// callers treat as absent.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A process that no longer runs (a zombie has ended; init reaps it in its own time).
bool processGone(const QString& pidFile)
{
    // An empty or missing pid file counts as not gone, so polling keeps waiting until the script
    // has written its pid.
    const QString pid = readText(pidFile).trimmed();
    if (pid.isEmpty())
        return false;
    const QString status = readText(QStringLiteral("/proc/%1/stat").arg(pid));
    // The state letter follows the last ") " because the command name in parentheses may itself
    // contain spaces or parentheses; "123 (sleep) Z 1" gives "Z". An unreadable stat file is
    // empty, lastIndexOf returns -1, and the process counts as gone.
    const qsizetype afterName = status.lastIndexOf(QStringLiteral(") "));
    return afterName < 0 || status.mid(afterName + 2, 1) == QLatin1String("Z");
}

// Keeps the text after the first "] ", so "[d] [INFO] msg" becomes "[INFO] msg". A bracketed line
// without "] " gives -1 + 2 = 1, so only the leading bracket is dropped.
QStringList entryMessages(const QString& log)
{
    // "[date] [LEVEL] message"; continuation lines are indented.
    QStringList entries;
    for (const QString& line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.startsWith(QLatin1Char('[')))
            entries << line.mid(line.indexOf(QStringLiteral("] ")) + 2);
    return entries;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // First: nothing may have read a setting or logged before it.
    void namesComeBeforeSettingsAndTheLog();
    void startupLines();
    void missingRecentFilesAreDropped();
    void leftoversGoAtStartup();
    void closeDecision_data();
    void closeDecision();
    void closeQuestionInTwoSteps();
    void helpCommands();
    void logFlagFollowsTheViewer();
    // Last: the application quits.
    void quittingStopsExports();
    // Qt Test calls this after every test function, and after each row of a data-driven one, so
    // each row starts without a sandbox or tool override.
    void cleanup();

private:
    // Created by the tests that need isolated settings and files; reset in cleanup().
    std::unique_ptr<TestSupport::SettingsSandbox> m_sandbox;
};

void TestStartup::cleanup()
{
    // In the tests that set it, the override points into the sandbox folder, so it is cleared
    // before the sandbox is destroyed.
    FFMpegService::setToolDirectory(std::nullopt);
    m_sandbox.reset();
}

void TestStartup::namesComeBeforeSettingsAndTheLog()
{
    // An empty organization name shows that no earlier slot or static initializer has already set
    // the names.
    QVERIFY(QCoreApplication::organizationName().isEmpty());
    VezudaApp app;
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Tavro"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Vezuda"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0"));
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("com.tavro.Vezuda"));
    // The settings file and the log folder were placed by the names, so the
    // names came before the first read.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // Both XDG variables must be set by the test environment, because the expected paths are built
    // from them.
    QVERIFY(!config.isEmpty() && !data.isEmpty());
    QCOMPARE(app.gainVM()->defaults().fileName(), config + "/Tavro/Vezuda.ini");
    QCOMPARE(TavroLogger::shared().logDirectory()->toLocalFile(), data + "/Tavro/Vezuda/log");
    QCOMPARE(app.appDelegate()->viewModel(), app.gainVM());

    // Waits for pending log writes, so the read below sees every startup line.
    TavroLogger::shared().waitForIdle();
    const QStringList messages = entryMessages(TavroLogger::shared().readCurrentLog().value_or(QString()));
    // The first entry carries the start time, the second only has to be an INFO line, and the
    // third has the name:version (build) form.
    QVERIFY(messages.size() >= 3);
    QVERIFY2(messages[0].startsWith("[INFO] App started at:"), qPrintable(messages[0]));
    QVERIFY(messages[1].startsWith("[INFO] "));
    QCOMPARE(messages[2], QStringLiteral("[INFO] Vezuda:1.0.0 (1)"));
}

void TestStartup::startupLines()
{
    QTemporaryDir dir;
    // A separate logger writing into a temporary folder leaves the shared application log
    // untouched.
    TavroLogger logger(QStringLiteral("test"), nullptr, dir.path());
    // The three keys supply name, short version and build number; the expected third line "App:2.3
    // (45)" shows how they are joined.
    AppDelegate::logStartup(logger, {{"CFBundleName", QStringLiteral("App")},
                                     {"CFBundleShortVersionString", QStringLiteral("2.3")},
                                     {"CFBundleVersion", QStringLiteral("45")}});
    logger.waitForIdle();
    const QString log = logger.readCurrentLog().value_or(QString());
    const QStringList lines = log.split('\n', Qt::SkipEmptyParts);
    // Exactly three lines means no entry wrapped onto continuation lines.
    QCOMPARE(lines.size(), 3);
    const QRegularExpression entry(QStringLiteral("^\\[[^\\]]+\\] \\[INFO\\] (.*)$"));
    QStringList messages;
    for (const QString& line : lines) {
        const auto match = entry.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        messages << match.captured(1);
    }
    QVERIFY2(QRegularExpression("^App started at:\\S").match(messages[0]).hasMatch(),
             qPrintable(messages[0]));
    // The second message must contain a colon that is neither first nor followed by a space, and
    // must end with ')'; its wording is otherwise free.
    QVERIFY(messages[1].contains(':'));
    QVERIFY(!messages[1].startsWith(':') && !messages[1].contains(": "));
    QVERIFY(messages[1].endsWith(')'));
    QCOMPARE(messages[2], QStringLiteral("App:2.3 (45)"));
}

void TestStartup::missingRecentFilesAreDropped()
{
    m_sandbox = std::make_unique<TestSupport::SettingsSandbox>();
    const QString kept = m_sandbox->path("kept.wav");
    const QString gone = m_sandbox->path("gone.wav");
    for (const QString& path : {kept, gone}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    {
        // The inner scope ends this list before the application reads the same key from the
        // sandbox defaults.
        TavroRecentFiles recent(200, QStringLiteral("Tavro_Gain_Recent"), m_sandbox->defaults());
        recent.add(QUrl::fromLocalFile(kept));
        recent.add(QUrl::fromLocalFile(gone));
        QCOMPARE(recent.list().count(), 2);
    }
    // Only the second file is deleted, so startup has exactly one entry to drop.
    QVERIFY(QFile::remove(gone));

    VezudaApp::Services services;
    services.viewModel.defaults = &m_sandbox->defaults();
    services.viewModel.resourceProvider = std::make_shared<TavroResourceLimiter>(1);
    VezudaApp app(services);
    QCOMPARE(app.gainVM()->recentFiles()->urls(), QList<QUrl>{QUrl::fromLocalFile(kept)});
    // Reading through fresh defaults proves the pruned list was persisted, not only held in
    // memory.
    auto restarted = m_sandbox->restartedDefaults();
    const auto stored = QJsonDocument::fromJson(restarted->data("Tavro_Gain_Recent").value_or(QByteArray()));
    QVERIFY(stored.isArray());
    QCOMPARE(stored.array().size(), 1);
}

void TestStartup::leftoversGoAtStartup()
{
    m_sandbox = std::make_unique<TestSupport::SettingsSandbox>();
    const QString ledgerPath = m_sandbox->path("partial-files.json");
    const QString scratch = TavroPartialFileLedger::scratchPath(m_sandbox->path("Song.wav"));
    {
        // The ledger flow is record before writing the scratch file, then confirm once it exists,
        // as an export run would do it.
        TavroPartialFileLedger crashedRun(ledgerPath);
        QVERIFY(crashedRun.record(scratch));
        QVERIFY(TestSupport::writeFile(scratch, "part"));
        QVERIFY(crashedRun.confirm(scratch));
    }
    // Written by a process that has ended since, as after a crash.
    TavroWriteQueue::shared().waitForIdle();
    QProcess ended;
    // `echo $$` prints the shell's own pid; once waitForFinished returns, that process has exited.
    ended.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    QVERIFY(ended.waitForFinished());
    TavroJson::Json json = TavroJson::parse(TestSupport::readFile(ledgerPath));
    QCOMPARE(json.size(), 1u);
    // Rewrites the owning process of the single entry to the ended pid, so startup sees a leftover
    // from a dead run.
    json[0]["process"] = ended.readAllStandardOutput().trimmed().toLongLong();
    QVERIFY(TestSupport::writeFile(ledgerPath, TavroJson::dump(json)));

    VezudaApp::Services services;
    services.viewModel.defaults = &m_sandbox->defaults();
    services.viewModel.partialFiles = std::make_shared<TavroPartialFileLedger>(ledgerPath);
    {
        GainViewModel vm(services.viewModel);
        QCOMPARE(TestSupport::readFile(scratch), QByteArray("part")); // a view model alone touches nothing
    }
    // Building the whole application runs the startup cleanup: the scratch file is deleted and the
    // ledger emptied.
    VezudaApp app(services);
    QVERIFY(!QFileInfo::exists(scratch));
    QVERIFY(app.gainVM()->partialFiles()->entries().isEmpty());
}

void TestStartup::closeDecision_data()
{
    // The answer column is used only when a question is asked; with nothing queued, the window
    // closes without asking.
    QTest::addColumn<QString>("entry"); // "none", "waiting", "processing"
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("asked");
    const int stop = int(AppDelegate::CloseAnswer::StopAndClose);
    const int keep = int(AppDelegate::CloseAnswer::KeepExporting);
    QTest::newRow("nothing queued") << "none" << false << stop << true << false;
    QTest::newRow("waiting, Keep Exporting") << "waiting" << false << keep << false << true;
    QTest::newRow("processing, Keep Exporting") << "processing" << false << keep << false << true;
    QTest::newRow("processing, Stop & Close") << "processing" << false << stop << true << true;
    QTest::newRow("replacing, Stop & Close") << "processing" << true << stop << true << true;
}

void TestStartup::closeDecision()
{
    QFETCH(QString, entry);
    QFETCH(bool, replacing);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(bool, asked);
    m_sandbox = std::make_unique<TestSupport::SettingsSandbox>();
    const auto path = [this](const QString& name) { return m_sandbox->path(name); };
    for (const char* folder : {"out", "src", "tools"})
        QVERIFY(QDir(m_sandbox->folder()).mkpath(folder));
    // Writes a partial output, notes its pid and a TERM, and runs until ended.
    TestSupport::writeScript(path("tools"), "ffmpeg",
                             QStringLiteral("for last in \"$@\"; do :; done\n"
                                            "printf partial > \"$last\"\n"
                                            "echo $$ > '%1'\n"
                                            "trap 'echo term >> \"%2\"; kill $! 2>/dev/null; exit 255' TERM\n"
                                            "sleep 30 &\n"
                                            "echo $! > '%3'\n"
                                            "wait\n")
                                 .arg(path("tool.pid"), path("terms"), path("sleep.pid")));
    // The service now runs the script as ffmpeg. The script writes "partial" to its last argument,
    // records its pid, and on TERM appends "term", kills the background sleep and exits 255;
    // waiting on a background sleep lets the trap run at once.
    FFMpegService::setToolDirectory(path("tools"));

    std::shared_ptr<TavroResourceProvider> pool;
    // With no free slot the started row stays waiting; one slot lets it reach processing.
    if (entry == "waiting")
        pool = std::make_shared<NoSlots>();
    else
        pool = std::make_shared<TavroResourceLimiter>(1);
    GainViewModel vm(GainViewModel::Services{pool, &m_sandbox->defaults()});
    vm.outDir()->setUrl(QUrl::fromLocalFile(path("out")));
    // Replace mode is the case where output could land beside the source, which the checks on src
    // cover.
    vm.setReplaceOriginalFile(replacing);
    AppDelegate delegate(&vm);

    GainItemVM* row = nullptr;
    if (entry != "none") {
        QFile source(path("src/a.wav"));
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("source audio");
        source.close();
        TavroMediaInfo info = TestSupport::pcmTrack();
        GainItem item(QUrl::fromLocalFile(path("src/a.wav")), info, {});
        item.config.type = GainType::rms;
        vm.mediaList().append(item);
        row = vm.gainItemVM(item.id);
        row->start();
        if (entry == "processing") {
            QTRY_COMPARE_WITH_TIMEOUT(row->item()->state, TavroTaskState::processing, 10000);
            // Until the background child has become `sleep`, a TERM could reach
            // the shell's copy of itself and be lost.
            QTRY_VERIFY_WITH_TIMEOUT(
                readText(QStringLiteral("/proc/%1/comm").arg(readText(path("sleep.pid")).trimmed())) ==
                    QStringLiteral("sleep\n"),
                10000);
        } else {
            QCOMPARE(row->item()->state, TavroTaskState::waiting);
        }
    }

    // Counts calls of the asking closure; the int answer is converted back to CloseAnswer inside
    // it.
    int questions = 0;
    const bool result = delegate.confirmWindowClose([&] {
        ++questions;
        return AppDelegate::CloseAnswer(answer);
    });
    QCOMPARE(result, closes);
    QCOMPARE(questions, asked ? 1 : 0);

    // When the window stays open, after 300 ms the export must still be in its original state and
    // no TERM may have been sent; shutdown then stops it so the shared checks below apply.
    if (entry != "none" && !closes) {
        // The window stays and so does the export.
        QTest::qWait(300);
        QVERIFY(vm.isProcessing());
        QCOMPARE(row->item()->state,
                 entry == "waiting" ? TavroTaskState::waiting : TavroTaskState::processing);
        QVERIFY(!QFile::exists(path("terms")));
        vm.shutdown();
    }
    // Whether stopped by Stop & Close or by shutdown, both the script and its sleep must end, and
    // exactly one TERM must have been recorded.
    if (entry == "processing") {
        QTRY_VERIFY_WITH_TIMEOUT(processGone(path("tool.pid")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(processGone(path("sleep.pid")), 10000);
        QCOMPARE(readText(path("terms")), QStringLiteral("term\n"));
    }
    // No partial output and no hidden temporary file beside the source.
    QCOMPARE(entriesIn(path("out")), QStringList());
    if (entry != "none") {
        // The source keeps its name and bytes and gains no sibling file, including in replace
        // mode.
        QCOMPARE(entriesIn(path("src")), QStringList{"a.wav"});
        QCOMPARE(readText(path("src/a.wav")), QStringLiteral("source audio"));
        QVERIFY(!vm.isProcessing());
    }
}

void TestStartup::closeQuestionInTwoSteps()
{
    m_sandbox = std::make_unique<TestSupport::SettingsSandbox>();
    GainViewModel vm(GainViewModel::Services{std::make_shared<NoSlots>(), &m_sandbox->defaults()});
    QVERIFY(QDir(m_sandbox->folder()).mkpath("out"));
    vm.outDir()->setUrl(QUrl::fromLocalFile(m_sandbox->path("out")));
    AppDelegate delegate(&vm);
    QSignalSpy approved(&delegate, &AppDelegate::closeApproved);

    QVERIFY(delegate.windowShouldClose()); // nothing running: no question
    QVERIFY(!delegate.isPresentedCloseQuestion());

    // Empty media info is enough here: with no slot free, the row never reaches the tool, yet a
    // waiting row still counts as processing.
    GainItem item(QUrl::fromLocalFile(m_sandbox->path("a.wav")), {}, {});
    vm.mediaList().append(item);
    vm.gainItemVM(item.id)->start();
    QVERIFY(vm.isProcessing());

    // A refused close opens the question instead of blocking, and the answer arrives later through
    // answerCloseQuestion.
    QVERIFY(!delegate.windowShouldClose());
    QVERIFY(delegate.isPresentedCloseQuestion());
    // Keep Exporting closes the question without emitting closeApproved and leaves the export
    // queued.
    delegate.answerCloseQuestion(AppDelegate::CloseAnswer::KeepExporting);
    QVERIFY(!delegate.isPresentedCloseQuestion());
    QCOMPARE(approved.count(), 0);
    QVERIFY(vm.isProcessing());

    QVERIFY(!delegate.windowShouldClose());
    // Stop & Close emits closeApproved once and stops the export, so the next windowShouldClose
    // returns true without asking.
    delegate.answerCloseQuestion(AppDelegate::CloseAnswer::StopAndClose);
    QCOMPARE(approved.count(), 1);
    QVERIFY(!vm.isProcessing());
    QVERIFY(delegate.windowShouldClose());
    // Answering with no question open must not emit closeApproved a second time.
    delegate.answerCloseQuestion(AppDelegate::CloseAnswer::StopAndClose); // no question open
    QCOMPARE(approved.count(), 1);
}

void TestStartup::helpCommands()
{
    // Records the URLs it is asked to reveal instead of opening a file viewer; the completion
    // callback is ignored.
    struct RecordingWorkspace : TavroWorkspace {
        QList<QList<QUrl>> shown;
        void activateFileViewerSelectingURLs(const QList<QUrl>& urls, std::function<void()>) override
        {
            shown << urls;
        }
    } workspace;
    TavroWorkspace::setShared(&workspace);
    QList<QUrl> opened;
    // No view model is needed for help commands; the injected opener collects URLs instead of
    // launching a browser.
    AppDelegate delegate(nullptr, AppDelegate::Services{[&](const QUrl& url) { opened << url; }});
    delegate.openUserGuide();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0].path(), QStringLiteral("/loudrix/user-guide"));
    QCOMPARE(opened[0].scheme(), QStringLiteral("https"));
    delegate.revealLogFolder();
    // The shared pointer is cleared before any assertion, because a failing QCOMPARE returns early
    // and would leave it pointing at this stack object.
    TavroWorkspace::setShared(nullptr);
    // Exactly one reveal call with a single URL: the shared logger's log folder.
    QCOMPARE(workspace.shown, QList<QList<QUrl>>{{*TavroLogger::shared().logDirectory()}});
    QVERIFY(QFileInfo(workspace.shown[0][0].toLocalFile()).isDir());
}

void TestStartup::logFlagFollowsTheViewer()
{
    m_sandbox = std::make_unique<TestSupport::SettingsSandbox>();
    VezudaApp::Services services;
    services.viewModel.defaults = &m_sandbox->defaults();
    VezudaApp app(services);
    TavroLoggerModifier* viewer = app.appDelegate()->logViewer();
    QSignalSpy flag(app.gainVM(), &GainViewModel::isPresentedLogChanged);
    app.gainVM()->setIsPresentedLog(true);
    QVERIFY(viewer->isPresented());
    QVERIFY(viewer->viewer());
    viewer->setIsPresented(false); // the sheet's Close
    QVERIFY(!app.gainVM()->isPresentedLog());
    // Two emissions: true when the flag is set, false when the viewer's own close clears it.
    QCOMPARE(flag.count(), 2);
}

void TestStartup::quittingStopsExports()
{
    m_sandbox = std::make_unique<TestSupport::SettingsSandbox>();
    const auto path = [this](const QString& name) { return m_sandbox->path(name); };
    for (const char* folder : {"out", "tools"})
        QVERIFY(QDir(m_sandbox->folder()).mkpath(folder));
    TestSupport::writeScript(path("tools"), "ffmpeg",
                             QStringLiteral("for last in \"$@\"; do :; done\n"
                                            "printf partial > \"$last\"\n"
                                            "echo $$ > '%1'\n"
                                            "exec sleep 30\n")
                                 .arg(path("tool.pid")));
    // This script execs sleep, so the recorded pid is the sleeping process itself and a TERM ends
    // it directly without any trap.
    FFMpegService::setToolDirectory(path("tools"));
    VezudaApp::Services services;
    services.viewModel.defaults = &m_sandbox->defaults();
    services.viewModel.resourceProvider = std::make_shared<TavroResourceLimiter>(1);
    VezudaApp app(services);
    GainViewModel* vm = app.gainVM();
    vm->outDir()->setUrl(QUrl::fromLocalFile(path("out")));
    QFile source(path("a.wav"));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.close();
    // One audio stream makes the item exportable without running a real media probe.
    TavroMediaInfo info;
    TavroStreamInfo audio;
    audio.type = TavroStreamType::audio;
    info.streams = {audio};
    GainItem item(QUrl::fromLocalFile(path("a.wav")), info, {});
    item.config.type = GainType::rms;
    vm->mediaList().append(item);
    vm->gainItemVM(item.id)->start();
    // The tool writes under a hidden scratch name until the file is complete.
    QTRY_VERIFY_WITH_TIMEOUT(entriesIn(path("out")).size() == 1 && QFile::exists(path("tool.pid")), 10000);
    // A dot-prefixed name shows the output is still the hidden scratch file, not a finished
    // export.
    QVERIFY(entriesIn(path("out")).first().startsWith(QLatin1Char('.')));

    // The queued quit fires as soon as exec starts the event loop; the application's aboutToQuit
    // handling must stop the running export.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec(); // ends with aboutToQuit
    // After quitting, the item is back to ready and the scratch output is gone; the tool may exit
    // a little later, hence the polling check.
    QCOMPARE(vm->mediaList().items().first().state, TavroTaskState::ready);
    QCOMPARE(entriesIn(path("out")), QStringList());
    QTRY_VERIFY_WITH_TIMEOUT(processGone(path("tool.pid")), 10000);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
