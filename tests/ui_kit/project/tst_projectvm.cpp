/*
 * Tests TavroProjectVM, the view model that creates, opens, saves and closes a project and drives
 * its commands, save prompts, alerts, progress sheet and recent-file list. Each test builds a
 * Fixture: a view model over TavroProject<FakeDocument>, a settings sandbox with its folder, and a
 * panel service that FakeHost answers from fields the test sets. FakeDocument's load follows the
 * global g_script, which a test points at a stack LoadScript and cleanup resets after every test
 * function. That lets a test script progress reports, pause a load at a gate, and decide how a
 * stop or failure ends it. Project files hold the document under "document"; the older "mixerJob"
 * key is still read.
 */
#include "FileSizeLimit.h"
#include "QmlHarness.h"
#include "SettingsSandbox.h"
#include "TavroError.h"
#include "TavroPaths.h"
#include "TestAwait.h"
#include "TestJson.h"
#include "TestSupport.h"
#include "project/TavroProject.h"
#include "project/TavroProjectVM.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <qcoro/qcorosignal.h>

#include <csignal>
#include <sys/resource.h>

// Links in the kit's QML plugin so that QmlHarness can create TavroPromptSheet, TavroAlertSheet
// and TavroCommandButton.
Q_IMPORT_QML_PLUGIN(Tavro_UIKitPlugin)

using TavroJson::Json;

namespace {

// Lets a test decide when a document's load goes on.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // Emitted by a test to let a load that waits on the gate continue.
    void released();
};

// What the next loads do: report these shares, optionally wait for the gate
// and report 1, then stop when asked (or not), or fail.
struct LoadScript {
    // Shares passed to progress in this order before any wait; values outside 0..1 are allowed, to
    // test clamping.
    QList<float> reports;
    bool wait = false;
    bool honourStop = true;
    bool fail = false;
    // The value each progress call returned: one per report, then one more after the gate when
    // wait is set.
    QList<bool> answers;
    Gate gate;
};
// While null, load returns at once with no progress calls.
LoadScript* g_script = nullptr;

class FakeDocument {
public:
    explicit FakeDocument(QString name = {}) : name(std::move(name)) {}

    QString name;
    bool modified = false;
    bool closable = true;
    // True for a document from the factory; fromJson clears it.
    bool empty = true;

    bool isModified() const { return modified; }
    void markSaved() { modified = false; }
    bool canClose() const { return closable; }
    bool isEmpty() const { return empty; }

    // Each progress call returns whether a stop was asked for, and only the last answer decides
    // the outcome. With reports {-0.5, 0.25, 1.7} and wait set, three answers are recorded, then
    // the load pauses at the gate, then progress(1.0) gives the fourth.
    QCoro::Task<void> load(TavroLoadProgress progress)
    {
        LoadScript* script = g_script;
        if (!script)
            co_return;
        bool stop = false;
        for (const float share : script->reports) {
            stop = co_await progress(share);
            script->answers << stop;
        }
        if (script->wait) {
            co_await qCoro(&script->gate, &Gate::released);
            stop = co_await progress(1.0f);
            script->answers << stop;
        }
        // With honourStop false, a requested stop is ignored and the load completes normally.
        if (stop && script->honourStop)
            throw TavroError::userCancelled();
        // Domain "test" and code 5 show up in the log as "(test 5)".
        if (script->fail)
            throw PlatformError("The media folder went away", "test", 5);
    }

    Json toJson() const
    {
        // Only the name is stored; the view model nests this object under "document", so a file
        // reads {"document":{"name":"..."}}.
        Json json = Json::object();
        json["name"] = name;
        return json;
    }
    static FakeDocument fromJson(const Json& json)
    {
        // A document read from a file is never empty, whatever its name.
        FakeDocument document(TavroJson::field<QString>(json, "name"));
        document.empty = false;
        return document;
    }
};

// Answers the panels as the test says and notes what was asked.
struct FakeHost {
    // Requests are answered from inside the requested signal, before the view model's request call
    // returns.
    explicit FakeHost(TavroPanelService& service)
    {
        QObject::connect(&service, &TavroPanelService::requested, &service,
                         [this](TavroPanelRequest* request) {
                             // Every request's options are kept before it is answered, so count()
                             // and asked.last() include cancelled ones.
                             asked.append(request->options());
                             switch (request->mode()) {
                             case TavroPanelRequest::OpenFile:
                                 if (onOpen)
                                     onOpen();
                                 // onOpen runs before the open panel's answer, so a test can read
                                 // the disk at the moment the panel appears.
                                 openAnswer.isEmpty() ? request->reject() : request->accept({openAnswer});
                                 break;
                             case TavroPanelRequest::SaveFile:
                                 saveAnswer.isEmpty() ? request->reject() : request->accept({saveAnswer});
                                 break;
                             // Replacing is always accepted, so Save As onto an existing file goes
                             // on to the write.
                             case TavroPanelRequest::ConfirmReplace:
                                 request->accept();
                                 break;
                             default:
                                 request->reject();
                             }
                         });
    }
    // The number of requests recorded for this mode.
    int count(TavroPanelRequest::Mode mode) const
    {
        return int(
            std::count_if(asked.begin(), asked.end(), [mode](const auto& o) { return o.mode == mode; }));
    }
    QList<TavroPanelRequest::Options> asked;
    QUrl openAnswer; // empty: cancel
    QUrl saveAnswer; // empty: cancel
    std::function<void()> onOpen;
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A missing file reads as "(missing)" rather than as empty, so such a comparison fails
    // visibly.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

using TestSupport::currentLog;
using TestSupport::keysOf;
using TestSupport::writeFile;

using TestSupport::FileSizeLimit;

} // namespace

// One view model over fake documents, panels, settings and a folder.
struct Fixture {
    // Members are initialised in declaration order, so sandbox, folder, panels and host exist
    // before vm. vm's constructor makes the first document, which is why made is 1 afterwards.
    Fixture()
        : folder(sandbox.folder()), vm(TavroFileType{"Test Project", {"tproj"}}, "Test_Recent_Projects",
                                       TavroProject<FakeDocument>::factory([this] {
                                           // Counts every document the factory creates; all of
                                           // them are named "new".
                                           ++made;
                                           return std::make_shared<FakeDocument>("new");
                                       }),
                                       &panels, sandbox.defaults())
    {
    }
    FakeDocument& document() const
    {
        // Always the current project's document, so after a replacement it refers to the new one.
        return *std::dynamic_pointer_cast<TavroProject<FakeDocument>>(vm.currentProject())->document();
    }
    QString path(const QString& name) const { return QDir(folder).filePath(name); }
    QUrl url(const QString& name) const { return TavroPaths::fileUrl(path(name)); }
    // A project file with this document name, known to the view model as open.
    void openSaved(const QString& name, const QString& fileName)
    {
        document().name = name;
        document().empty = false;
        // write() saves to this URL and makes it the current file, which also puts it on the
        // recent list.
        vm.write(url(fileName));
    }

    TestSupport::SettingsSandbox sandbox;
    QString folder;
    TavroPanelService panels;
    FakeHost host{panels};
    int made = 0;
    // The model under test is declared last because its constructor uses panels and the sandbox
    // defaults.
    TavroProjectVM vm;
};

class TestProjectVM : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test function, so no load keeps pointing at a LoadScript whose test has
    // already returned.
    void cleanup() { g_script = nullptr; }

    void newViewModel();
    void commandStates_data();
    void commandStates();
    void openWithUnsavedChanges_data();
    void openWithUnsavedChanges();
    void newWithUnsavedChanges();
    void openingTheOpenFileAsksNothing();
    void olderFileIsSavedWithTheCurrentKey();
    void saveAsLeadsTheRecentList();
    void saveAsAddsTheExtension();
    void recentCommandsOpenAndClear();
    void load_data();
    void load();
    void openFailures_data();
    void openFailures();
    void openAndNewWaitForTheLoad();
    void busyProjectIsNotReplaced();
    void confirmClose();
    void failedSaveKeepsTheOldFile();
    void hostBindsSheetsAndCommands();
};

void TestProjectVM::newViewModel()
{
    Fixture f;
    QCOMPARE(f.made, 1);
    // The new document is empty and unmodified, so New, Save and Save As start disabled and only
    // Open is enabled.
    QVERIFY(f.vm.newCommand()->isDisabled());
    QVERIFY(f.vm.saveCommand()->isDisabled());
    QVERIFY(f.vm.saveAsCommand()->isDisabled());
    QVERIFY(f.vm.clearRecentCommand()->isDisabled());
    QVERIFY(!f.vm.openCommand()->isDisabled());
    QVERIFY(f.vm.recentCommands().isEmpty());
    QCOMPARE(f.vm.displayName(), QStringLiteral("Untitled"));
    QCOMPARE(f.vm.suggestedSaveName(), QStringLiteral("Untitled"));
    QVERIFY(f.vm.currentFileURL().isEmpty());
    QVERIFY(!f.vm.savePromptVM()->isPresented() && !f.vm.alertVM()->isPresented());
    QVERIFY(!f.vm.progressVM()->isPresented());

    const QList<TavroCommandVM*> fixed{f.vm.newCommand(), f.vm.openCommand(), f.vm.saveCommand(),
                                       f.vm.saveAsCommand(), f.vm.clearRecentCommand()};
    QStringList rows;
    for (const TavroCommandVM* c : fixed)
        rows << c->id() + " | " + c->displayName() + " | " + c->shortcut();
    QCOMPARE(rows,
             (QStringList{"newProject | New Project | Ctrl+N", "openProject | Open Project... | Ctrl+O",
                          "saveProject | Save Project | Ctrl+S",
                          "saveAsProject | Save Project As... | Ctrl+Shift+S", "clearRecent | Clear | "}));
    // Lets any queued rebuild of the recent list run, and checks that the list is still empty.
    QTest::qWait(10);
    QVERIFY(f.vm.recentCommands().isEmpty());
    QVERIFY(f.vm.clearRecentCommand()->isDisabled());
}

void TestProjectVM::commandStates_data()
{
    QTest::addColumn<bool>("empty");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("closable");
    // Letters of the commands expected to be disabled: n for New, s for Save, a for Save As.
    QTest::addColumn<QString>("disabled"); // n(ew), s(ave), a(s)
    // An empty document disables all three even when modified; a saved one disables only Save. A
    // document that cannot close disables New and Save but keeps Save As while it has content.
    QTest::newRow("empty, saved") << true << false << true << "n s a";
    QTest::newRow("content, saved") << false << false << true << "s";
    QTest::newRow("content, modified") << false << true << true << "";
    QTest::newRow("content, modified, busy") << false << true << false << "n s";
    QTest::newRow("empty, modified, busy") << true << true << false << "n s a";
}

void TestProjectVM::commandStates()
{
    QFETCH(bool, empty);
    QFETCH(bool, modified);
    QFETCH(bool, closable);
    QFETCH(QString, disabled);
    Fixture f;
    f.document().empty = empty;
    f.document().modified = modified;
    f.document().closable = closable;
    // States change only when this is called, because the fake document sends no notifications.
    f.vm.updateCommandStates();
    QStringList found;
    if (f.vm.newCommand()->isDisabled())
        found << "n";
    if (f.vm.saveCommand()->isDisabled())
        found << "s";
    if (f.vm.saveAsCommand()->isDisabled())
        found << "a";
    QCOMPARE(found.join(' '), disabled);
    QVERIFY(!f.vm.openCommand()->isDisabled());
}

void TestProjectVM::openWithUnsavedChanges_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<QString>("save"); // "ok", "dismissed", "fails"
    QTest::addColumn<bool>("openPanel");
    QTest::addColumn<QString>("alert");
    const int yes = TavroPromptResponseType::yes, no = TavroPromptResponseType::no,
              cancel = TavroPromptResponseType::cancel;
    QTest::newRow("Cancel: nothing") << cancel << true << "-" << false << "";
    QTest::newRow("No: open panel, unsaved") << no << true << "-" << true << "";
    QTest::newRow("Yes, file known: written, then open panel") << yes << true << "ok" << true << "";
    QTest::newRow("Yes, no file: save panel, then open panel") << yes << false << "ok" << true << "";
    QTest::newRow("Yes, no file, panel dismissed: stays") << yes << false << "dismissed" << false << "";
    QTest::newRow("Yes, write fails: stays") << yes << true << "fails" << false << "Failed to save";
}

void TestProjectVM::openWithUnsavedChanges()
{
    QFETCH(int, answer);
    QFETCH(bool, hasFile);
    QFETCH(QString, save);
    QFETCH(bool, openPanel);
    QFETCH(QString, alert);
    Fixture f;
    QVERIFY(QDir(f.folder).mkdir("work"));
    // With a known file, the save goes to that file; otherwise it goes where the save panel answer
    // points.
    const QString file = hasFile ? f.path("work/song list.tproj") : f.path("chosen.tproj");
    if (hasFile)
        f.openSaved("before", "work/song list.tproj");
    if (save == "ok" && !hasFile)
        f.host.saveAnswer = QUrl::fromLocalFile(file);
    if (save == "fails")
        QVERIFY(QDir(f.path("work")).removeRecursively()); // the folder went away
    f.document().name = "after";
    f.document().modified = true;
    const auto project = f.vm.currentProject();
    QByteArray writtenAtOpen = "(no open panel)";
    // Records the file's bytes at the moment the open panel is requested, which shows whether the
    // save finished before it.
    f.host.onOpen = [&] { writtenAtOpen = readAll(file); };

    f.vm.openProject();
    // The question comes first; no panel yet.
    QVERIFY(f.vm.savePromptVM()->isPresented());
    QCOMPARE(f.vm.savePromptVM()->title(), QStringLiteral("Save changes?"));
    QCOMPARE(f.vm.savePromptVM()->text(), QStringLiteral("The current project has unsaved changes."));
    QVERIFY(f.vm.savePromptVM()->allowCancel());
    QVERIFY(f.host.asked.isEmpty());

    f.vm.savePromptVM()->respond(answer);
    // Gives the asynchronous save-then-open chain time to run.
    QTest::qWait(20);
    QCOMPARE(f.host.count(TavroPanelRequest::OpenFile), openPanel ? 1 : 0);
    // A save panel is shown only for Yes when no file is known yet.
    QCOMPARE(f.host.count(TavroPanelRequest::SaveFile),
             !hasFile && answer == TavroPromptResponseType::yes ? 1 : 0);
    if (openPanel && save == "ok")
        QCOMPARE(writtenAtOpen, QByteArray(R"({"document":{"name":"after"}})"));
    // No leaves the file as openSaved wrote it, with "before".
    if (answer == TavroPromptResponseType::no)
        QCOMPARE(writtenAtOpen, QByteArray(R"({"document":{"name":"before"}})"));
    QCOMPARE(f.vm.alertVM()->isPresented(), !alert.isEmpty());
    QCOMPARE(f.vm.alertVM()->title(), alert);
    // The open panel was cancelled: the project is the same in every row.
    QCOMPARE(f.vm.currentProject(), project);
    // The modified flag is cleared only in the rows where the save succeeded.
    QCOMPARE(f.document().isModified(), save != "ok");
}

void TestProjectVM::newWithUnsavedChanges()
{
    Fixture f;
    f.openSaved("kept", "kept.tproj");
    f.document().modified = true;
    const auto project = f.vm.currentProject();
    f.vm.createNewProject();
    QVERIFY(f.vm.savePromptVM()->isPresented());
    f.vm.savePromptVM()->respond(TavroPromptResponseType::cancel);
    QCOMPARE(f.vm.currentProject(), project);

    // The command takes the same path as createNewProject, and asks again because the document is
    // still modified.
    f.vm.newCommand()->perform();
    f.vm.savePromptVM()->respond(TavroPromptResponseType::no);
    QVERIFY(f.vm.currentProject() != project);
    // Two documents: the fixture's and the one that replaced the project after No.
    QCOMPARE(f.made, 2);
    QVERIFY(f.vm.currentFileURL().isEmpty());
    QCOMPARE(f.vm.displayName(), QStringLiteral("Untitled"));
    QVERIFY(f.vm.newCommand()->isDisabled()); // empty again
    QCOMPARE(readAll(f.path("kept.tproj")), QByteArray(R"({"document":{"name":"kept"}})"));
}

void TestProjectVM::openingTheOpenFileAsksNothing()
{
    Fixture f;
    f.openSaved("mine", "mine.tproj");
    f.document().modified = true;
    // Opening the file that is already current does nothing: there is no prompt despite the
    // changes, and no load starts.
    f.vm.openProject(f.url("mine.tproj"));
    QVERIFY(!f.vm.savePromptVM()->isPresented());
    QVERIFY(!f.vm.isLoading());
    QVERIFY(!f.vm.progressVM()->isPresented());
}

void TestProjectVM::olderFileIsSavedWithTheCurrentKey()
{
    Fixture f;
    // An older file that keeps the document under "mixerJob"; fromJson still gets the name from
    // it.
    QVERIFY(writeFile(f.path("old.tproj"), R"({"mixerJob":{"name":"from the old days"}})"));
    f.host.openAnswer = f.url("old.tproj");
    f.vm.openCommand()->perform();
    // Opening is asynchronous, so this waits until the current URL changes.
    QTRY_COMPARE(f.vm.currentFileURL(), f.url("old.tproj"));
    QCOMPARE(f.document().name, QStringLiteral("from the old days"));
    // The display name is the file name without its extension.
    QCOMPARE(f.vm.displayName(), QStringLiteral("old"));
    QCOMPARE(f.host.asked.first().nameFilters, QStringList{"Test Project (*.tproj)"});

    f.document().modified = true;
    f.vm.updateCommandStates();
    QVERIFY(!f.vm.saveCommand()->isDisabled());
    // await drives the coroutine to its end; the result is true when the save succeeded.
    QVERIFY(TestSupport::await(f.vm.save()));
    const Json written = TavroJson::parse(readAll(f.path("old.tproj")));
    // The file is rewritten with only the "document" key, so the "mixerJob" key is gone.
    QCOMPARE(keysOf(written), QStringList{"document"});
    QCOMPARE(TavroJson::field<QString>(written["document"], "name"), QStringLiteral("from the old days"));
    QVERIFY(!f.document().isModified());
    QVERIFY(f.vm.saveCommand()->isDisabled());
}

void TestProjectVM::saveAsLeadsTheRecentList()
{
    Fixture f;
    f.vm.recentFiles().add(f.url("older.tproj"));
    f.document().empty = false;
    f.document().modified = true;
    f.host.saveAnswer = f.url("Concert.tproj");
    QVERIFY(TestSupport::await(f.vm.saveAs()));
    const auto& suggested = f.host.asked.last();
    QCOMPARE(suggested.mode, TavroPanelRequest::SaveFile);
    // A project that was never saved suggests "Untitled" plus the type's extension.
    QCOMPARE(TavroPaths::lastPathComponent(suggested.selectedFile), QStringLiteral("Untitled.tproj"));
    QCOMPARE(suggested.nameFilters, QStringList{"Test Project (*.tproj)"});

    QCOMPARE(f.vm.currentFileURL(), f.url("Concert.tproj"));
    // The newly saved file moves to the front, ahead of the older entry.
    QCOMPARE(f.vm.recentFiles().urls(), (QList<QUrl>{f.url("Concert.tproj"), f.url("older.tproj")}));
    // Recent commands are rebuilt asynchronously, hence the polling compare.
    QTRY_COMPARE(f.vm.recentCommands().size(), 2);
    // Ids number entries by position; the display name is the file's base name, with no shortcut.
    QCOMPARE(f.vm.recentCommands()[0]->id(), QStringLiteral("openRecent_0"));
    QCOMPARE(f.vm.recentCommands()[0]->displayName(), QStringLiteral("Concert"));
    QCOMPARE(f.vm.recentCommands()[0]->shortcut(), QString());
    QCOMPARE(f.vm.recentCommands()[1]->id(), QStringLiteral("openRecent_1"));
    QVERIFY(!f.vm.clearRecentCommand()->isDisabled());

    // The next Save As suggests a copy beside the file.
    f.host.saveAnswer = QUrl();
    // A dismissed panel makes saveAs return false and leaves the current file unchanged.
    QVERIFY(!TestSupport::await(f.vm.saveAs()));
    QCOMPARE(f.host.asked.last().selectedFile, f.url("Concert copy.tproj"));
    QCOMPARE(f.vm.currentFileURL(), f.url("Concert.tproj"));
}

void TestProjectVM::saveAsAddsTheExtension()
{
    Fixture f;
    f.document().empty = false;
    f.document().modified = true;
    // Typed without the extension: written with it, so the open panel's filter shows it.
    f.host.saveAnswer = f.url("Concert");
    QVERIFY(TestSupport::await(f.vm.saveAs()));
    // The panel is given "tproj" as its default suffix, and the view model also appends it, as the
    // existing-file checks show.
    QCOMPARE(f.host.asked.last().defaultSuffix, QStringLiteral("tproj"));
    QCOMPARE(f.vm.currentFileURL(), f.url("Concert.tproj"));
    QVERIFY(QFileInfo::exists(f.path("Concert.tproj")));
    QVERIFY(!QFileInfo::exists(f.path("Concert")));

    // The open panel starts where the project was saved.
    f.host.openAnswer = QUrl();
    // std::nullopt asks for the open panel instead of a given file.
    f.vm.openProject(std::nullopt);
    QTRY_COMPARE(f.host.count(TavroPanelRequest::OpenFile), 1);
    QCOMPARE(f.host.asked.last().currentFolder,
             QUrl::fromLocalFile(QFileInfo(f.path("Concert.tproj")).absolutePath()));
}

void TestProjectVM::recentCommandsOpenAndClear()
{
    Fixture f;
    f.openSaved("first", "first.tproj");
    QTRY_COMPARE(f.vm.recentCommands().size(), 1);
    // A QPointer turns null once the command it points to is deleted.
    QPointer<TavroCommandVM> old = f.vm.recentCommands().first();
    QSignalSpy rebuilt(&f.vm, &TavroProjectVM::recentCommandsChanged);

    f.vm.createNewProject();
    QVERIFY(f.vm.currentFileURL().isEmpty());
    f.vm.recentCommands().first()->perform();
    QTRY_COMPARE(f.vm.currentFileURL(), f.url("first.tproj"));
    QCOMPARE(f.document().name, QStringLiteral("first"));
    // With g_script null the load reports no progress, and the sheet is down once the load has
    // finished.
    QVERIFY(!f.vm.progressVM()->isPresented());

    f.vm.clearRecentCommand()->perform();
    QVERIFY(f.vm.recentCommands().isEmpty());
    // Clear is disabled only after the queued state update, hence the polling check.
    QTRY_VERIFY(f.vm.clearRecentCommand()->isDisabled());
    QVERIFY(rebuilt.count() >= 1);
    QTRY_VERIFY(old.isNull()); // released after the change was announced
}

void TestProjectVM::load_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("honourStop");
    QTest::addColumn<bool>("fail");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QString>("alert");
    QTest::addColumn<QString>("logged");
    // Columns: cancel, honourStop, fail, replaced (the project changed), alert text and expected
    // log line.
    QTest::newRow("loads") << false << true << false << true << ""
                           << "";
    QTest::newRow("cancelled, the document stops: logged, no alert")
        << true << true << false << false << ""
        << "Failed to open project: Operation cancelled by user";
    // A load that finishes after a stop was requested is discarded silently: no alert and no log
    // line.
    QTest::newRow("cancelled, the document finishes: dropped") << true << false << false << false << ""
                                                               << "";
    // The alert shows the bare message; the log line adds the domain and code.
    QTest::newRow("fails") << false << true << true << false << "The media folder went away"
                           << "Failed to open project: The media folder went away (test 5)";
}

void TestProjectVM::load()
{
    QFETCH(bool, cancel);
    QFETCH(bool, honourStop);
    QFETCH(bool, fail);
    QFETCH(bool, replaced);
    QFETCH(QString, alert);
    QFETCH(QString, logged);
    Fixture f;
    QVERIFY(writeFile(f.path("big.tproj"), R"({"document":{"name":"big"}})"));
    LoadScript script;
    // With -0.5, 0.25 and 1.7, the last reported value, 1.7, becomes 1.0 on the sheet.
    script.reports = {-0.5f, 0.25f, 1.7f};
    script.wait = true;
    script.honourStop = honourStop;
    script.fail = fail;
    g_script = &script;
    const auto before = f.vm.currentProject();
    const qsizetype logBefore = currentLog().size();

    f.vm.openProject(f.url("big.tproj"));
    // By the time openProject returns, the three reports have been made and the load is waiting at
    // the gate.
    QVERIFY(f.vm.isLoading());
    QVERIFY(f.vm.progressVM()->isPresented());
    QCOMPARE(f.vm.progressVM()->value(), 1.0f); // 1.7 clamped
    QCOMPARE(script.answers, (QList<bool>{false, false, false}));
    // Cancelling before the gate opens makes the progress(1.0) call that follows it answer true.
    if (cancel)
        f.vm.progressVM()->cancel();
    Q_EMIT script.gate.released();

    QTRY_VERIFY(!f.vm.isLoading());
    QCOMPARE(script.answers.last(), cancel);
    QVERIFY(!f.vm.progressVM()->isPresented());
    QCOMPARE(f.vm.currentProject() != before, replaced);
    QCOMPARE(f.vm.currentFileURL(), replaced ? f.url("big.tproj") : QUrl());
    // The file joins the recent list only when it replaced the project.
    QCOMPARE(f.vm.recentFiles().urls().size(), replaced ? 1 : 0);
    QCOMPARE(f.vm.alertVM()->isPresented(), !alert.isEmpty());
    if (!alert.isEmpty()) {
        QCOMPARE(f.vm.alertVM()->title(), QStringLiteral("Failed to open"));
        QCOMPARE(f.vm.alertVM()->message(), alert);
    }
    // Only the log written since this test began is checked.
    const QString log = currentLog().mid(logBefore);
    if (logged.isEmpty())
        QVERIFY2(!log.contains("Failed to open project"), qPrintable(log));
    else
        QVERIFY2(log.contains("[ERROR] " + logged), qPrintable(log));
    if (replaced) {
        QCOMPARE(f.document().name, QStringLiteral("big"));
        QVERIFY(!f.vm.saveAsCommand()->isDisabled()); // states follow the new project
    }
}

void TestProjectVM::openFailures_data()
{
    // An empty content means no file is written, giving the missing-file row.
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<QString>("alert");
    QTest::addColumn<QString>("logged");
    QTest::newRow("not JSON") << QByteArray("{not json")
                              << "The data couldn\u2019t be read because it isn\u2019t in the correct format."
                              << "dataCorrupted: The given data was not valid JSON.";
    QTest::newRow("neither key") << QByteArray(R"({"project":{}})")
                                 << "The data couldn\u2019t be read because it is missing."
                                 << "keyNotFound at mixerJob: No value associated with key \"mixerJob\".";
    QTest::newRow("missing file") << QByteArray() << "The file \u201cgone.tproj\u201d couldn\u2019t be opened"
                                  << "The file \u201cgone.tproj\u201d couldn\u2019t be opened";
}

void TestProjectVM::openFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, alert);
    QFETCH(QString, logged);
    Fixture f;
    if (!content.isEmpty())
        QVERIFY(writeFile(f.path("gone.tproj"), content));
    const auto before = f.vm.currentProject();
    f.vm.openProject(f.url("gone.tproj"));
    QTRY_VERIFY(f.vm.alertVM()->isPresented());
    QCOMPARE(f.vm.alertVM()->title(), QStringLiteral("Failed to open"));
    // The alert is matched by prefix and the log by substring, so extra detail after either text
    // is allowed.
    QVERIFY2(f.vm.alertVM()->message().startsWith(alert), qPrintable(f.vm.alertVM()->message()));
    QVERIFY(!f.vm.progressVM()->isPresented());
    QVERIFY(!f.vm.isLoading());
    QCOMPARE(f.vm.currentProject(), before);
    QVERIFY(f.vm.recentFiles().isEmpty());
    QVERIFY2(currentLog().contains("Failed to open project: " + logged), qPrintable(currentLog()));
}

void TestProjectVM::openAndNewWaitForTheLoad()
{
    Fixture f;
    QVERIFY(writeFile(f.path("slow.tproj"), R"({"document":{"name":"slow"}})"));
    QVERIFY(writeFile(f.path("other.tproj"), R"({"document":{"name":"other"}})"));
    LoadScript script;
    // No reports: the load waits at the gate straight away.
    script.wait = true;
    g_script = &script;
    QSignalSpy loading(&f.vm, &TavroProjectVM::isLoadingChanged);
    f.vm.openProject(f.url("slow.tproj"));
    QVERIFY(f.vm.isLoading());
    // Loading was announced exactly once, when the load started.
    QCOMPARE(loading.count(), 1);

    // Shortcuts may still fire while the progress sheet is up: all ignored.
    f.vm.openProject(f.url("other.tproj"));
    f.vm.openProject();
    f.vm.createNewProject();
    // Ignored like the rest: it returns without starting a second load.
    TestSupport::await(f.vm.loadProject(f.url("other.tproj")));
    // No panel was asked for and no new document made while the first load was running.
    QVERIFY(f.host.asked.isEmpty());
    QCOMPARE(f.made, 1);

    Q_EMIT script.gate.released();
    QTRY_VERIFY(!f.vm.isLoading());
    QCOMPARE(f.document().name, QStringLiteral("slow"));
    QCOMPARE(f.vm.currentFileURL(), f.url("slow.tproj"));
    // Only the first file reaches the recent list.
    QCOMPARE(f.vm.recentFiles().urls(), QList<QUrl>{f.url("slow.tproj")});
}

void TestProjectVM::busyProjectIsNotReplaced()
{
    Fixture f;
    QVERIFY(writeFile(f.path("next.tproj"), R"({"document":{"name":"next"}})"));
    f.document().empty = false;
    // closable false makes the document busy: it cannot be closed or replaced.
    f.document().closable = false;
    const auto busy = f.vm.currentProject();

    // New is refused silently while the document is busy.
    f.vm.createNewProject();
    QCOMPARE(f.vm.currentProject(), busy);
    f.vm.openProject(f.url("next.tproj")); // a recent command is never disabled
    // The open is refused too, with no progress sheet and no alert.
    QTRY_VERIFY(!f.vm.isLoading());
    QCOMPARE(f.vm.currentProject(), busy);
    QVERIFY(!f.vm.progressVM()->isPresented());
    QVERIFY(!f.vm.alertVM()->isPresented());

    // Busy only by the time No is answered.
    f.document().closable = true;
    f.document().modified = true;
    f.vm.createNewProject();
    QVERIFY(f.vm.savePromptVM()->isPresented());
    // The document becomes busy after the prompt is shown, so the answer is checked against the
    // state it has then.
    f.document().closable = false;
    f.vm.savePromptVM()->respond(TavroPromptResponseType::no);
    QCOMPARE(f.vm.currentProject(), busy);
}

void TestProjectVM::confirmClose()
{
    Fixture f;
    QSignalSpy answered(&f.vm, &TavroProjectVM::closeAnswered);
    // An unmodified project may close at once.
    QVERIFY(f.vm.confirmClose()); // not modified
    QVERIFY(!f.vm.savePromptVM()->isPresented());

    f.document().closable = false;
    f.document().modified = true;
    // Modified but busy: closing is refused without a prompt.
    QVERIFY(!f.vm.confirmClose());
    QVERIFY(!f.vm.savePromptVM()->isPresented());

    f.document().closable = true;
    // Modified and closable: refused for now, and a prompt without a Cancel choice is shown.
    QVERIFY(!f.vm.confirmClose());
    QVERIFY(f.vm.savePromptVM()->isPresented());
    QCOMPARE(f.vm.savePromptVM()->title(), QStringLiteral("Save before closing?"));
    QCOMPARE(f.vm.savePromptVM()->text(), QStringLiteral("Your changes will be lost if you don't save."));
    QVERIFY(!f.vm.savePromptVM()->allowCancel());

    // No is remembered for the retry, once.
    f.vm.savePromptVM()->respond(TavroPromptResponseType::no);
    // closeAnswered tells the window to try closing again.
    QCOMPARE(answered.count(), 1);
    // The first retry passes because of the remembered No; the second prompts again.
    QVERIFY(f.vm.confirmClose());
    QVERIFY(!f.vm.confirmClose());
    QVERIFY(f.vm.savePromptVM()->isPresented());

    // Yes with a dismissed save panel: the window stays, no retry.
    f.vm.savePromptVM()->respond(TavroPromptResponseType::yes);
    QTest::qWait(20);
    // The save panel was dismissed because saveAnswer is empty, so there is no retry signal.
    QCOMPARE(f.host.count(TavroPanelRequest::SaveFile), 1);
    QCOMPARE(answered.count(), 1);
    QVERIFY(f.document().isModified());

    // Yes with a successful save: retry, and then it may close.
    f.host.saveAnswer = f.url("closing.tproj");
    QVERIFY(!f.vm.confirmClose());
    f.vm.savePromptVM()->respond(TavroPromptResponseType::yes);
    QTRY_COMPARE(answered.count(), 2);
    QVERIFY(f.vm.confirmClose());
    // The saved file holds the factory's document, named "new".
    QCOMPARE(readAll(f.path("closing.tproj")), QByteArray(R"({"document":{"name":"new"}})"));
}

void TestProjectVM::failedSaveKeepsTheOldFile()
{
    Fixture f;
    f.vm.recentFiles().add(f.url("other.tproj"));
    f.openSaved("old", "project.tproj");
    const QByteArray old = readAll(f.path("project.tproj"));
    QCOMPARE(old, QByteArray(R"({"document":{"name":"old"}})"));
    const QList<QUrl> recent = f.vm.recentFiles().urls();
    // 200 characters make the file far larger than the 16-byte limit below.
    f.document().name = QString(200, 'n');
    f.document().modified = true;
    {
        // While full exists, the save is expected to fail; ok() checks that the limit was set up.
        FileSizeLimit full(16);
        QVERIFY(full.ok());
        QVERIFY(!TestSupport::await(f.vm.save()));
    }
    // The old bytes survive, and no other file starting with "project" is left behind, hidden ones
    // included.
    QCOMPARE(readAll(f.path("project.tproj")), old);
    QCOMPARE(QDir(f.folder).entryList({"project*"}, QDir::Files | QDir::Hidden),
             QStringList{"project.tproj"});
    QVERIFY(f.vm.alertVM()->isPresented());
    QCOMPARE(f.vm.alertVM()->title(), QStringLiteral("Failed to save"));
    QVERIFY2(f.vm.alertVM()->message().contains("project.tproj"), qPrintable(f.vm.alertVM()->message()));
    QCOMPARE(f.vm.currentFileURL(), f.url("project.tproj"));
    // A failed save leaves the recent list as it was.
    QCOMPARE(f.vm.recentFiles().urls(), recent);
    QVERIFY(f.document().isModified());

    // Save As over another existing file fails the same way and keeps it too.
    QVERIFY(writeFile(f.path("other.tproj"), "other bytes"));
    f.host.saveAnswer = f.url("other.tproj");
    {
        FileSizeLimit full(16);
        QVERIFY(!TestSupport::await(f.vm.saveAs()));
    }
    // The target exists, so a replace confirmation is asked once, and FakeHost accepts it.
    QCOMPARE(f.host.count(TavroPanelRequest::ConfirmReplace), 1);
    QCOMPARE(readAll(f.path("other.tproj")), QByteArray("other bytes"));
    // The current file stays project.tproj after the failed Save As.
    QCOMPARE(f.vm.currentFileURL(), f.url("project.tproj"));

    // Once there is room again it is written.
    QVERIFY(TestSupport::await(f.vm.save()));
    // {"document":{"name":""}} is 24 bytes, so a 200-character name makes the file 224 bytes.
    QCOMPARE(readAll(f.path("project.tproj")).size(), qsizetype(200 + 24));
    QVERIFY(!f.document().isModified());
}

void TestProjectVM::hostBindsSheetsAndCommands()
{
    Fixture f;
    f.openSaved("shown", "shown.tproj");
    TestSupport::QmlHarness ui;
    // Binds a prompt sheet, an alert sheet and command buttons to the view model, which the QML
    // sees as "project".
    QVERIFY(ui.load("TavroPromptSheet { vm: project.savePromptVM }\n"
                    "TavroAlertSheet { vm: project.alertVM }\n"
                    "Row { TavroCommandButton { vm: project.openCommand }\n"
                    "  TavroCommandButton { vm: project.saveCommand }\n"
                    "  Repeater { model: project.recentCommands; TavroCommandButton { vm: modelData } } }",
                    {{"project", QVariant::fromValue(&f.vm)}}, TestSupport::kitImports));
    ui.window()->requestActivate();
    // The window must be active for the key presses to reach its shortcuts.
    QVERIFY(QTest::qWaitForWindowActive(ui.window()));
    // The recent button appears after the asynchronous rebuild; buttons are found by "tavro_cmd_"
    // plus the command id.
    QTRY_VERIFY(ui.find("tavro_cmd_openRecent_0"));
    QCOMPARE(ui.find("tavro_cmd_openRecent_0")->property("text").toString(), QString());
    QVERIFY(!ui.find("tavro_cmd_saveProject")->property("enabled").toBool());

    // Ctrl+S on a saved project does nothing; Ctrl+O asks first once modified.
    f.document().modified = true;
    // modified is set without updateCommandStates, so Save stays disabled and Ctrl+S asks for
    // nothing.
    ui.pressKey(Qt::Key_S, Qt::ControlModifier);
    QTest::qWait(20);
    QVERIFY(f.host.asked.isEmpty());
    // Counts each change of the prompt's presented state: once when shown, once when dismissed.
    QSignalSpy asked(f.vm.savePromptVM(), &TavroPromptVM::isPresentedChanged);
    ui.pressKey(Qt::Key_O, Qt::ControlModifier);
    QObject* prompt = ui.find("tavro_prompt_sheet");
    QTRY_VERIFY(prompt->property("opened").toBool());
    QCOMPARE(ui.text("tavro_prompt_title"), QStringLiteral("Save changes?"));
    QCOMPARE(asked.count(), 1);
    // The modal sheet holds the window's shortcuts back.
    ui.pressKey(Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(asked.count(), 1);
    // Escape dismisses the prompt like Cancel, so no panel is asked for.
    ui.pressKey(Qt::Key_Escape);
    QTRY_VERIFY(!prompt->property("visible").toBool());
    QCOMPARE(asked.count(), 2);
    QVERIFY(f.host.asked.isEmpty());

    ui.pressKey(Qt::Key_O, Qt::ControlModifier);
    QTRY_VERIFY(prompt->property("opened").toBool());
    ui.pressKey(Qt::Key_Return); // Yes: saved to its file, then the open panel
    // The file is already known, so Yes writes it without a save panel and then asks for the open
    // panel.
    QTRY_COMPARE(f.host.count(TavroPanelRequest::OpenFile), 1);
    QVERIFY(!f.document().isModified());
}

QTEST_MAIN(TestProjectVM)
#include "tst_projectvm.moc"
