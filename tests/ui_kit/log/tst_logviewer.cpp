/*
 * Qt Test suite for the log viewer: the static filter and chunk helpers, the model's deferred
 * loading and background filtering, export to disk directly and through the panel service, the
 * modifier that creates and drops viewer models, and the QML sheet bound to that modifier. Most
 * tests build the model from fixedLog services, call loadLog, and then wait with QTRY_ until
 * isLoading clears, because the read only runs once the event loop turns. UI tests load
 * TavroLoggerView into a QmlHarness with the modifier as a context value and reach its items by
 * object name.
 */
#include "FilePermissionsBind.h"
#include "FileSizeLimit.h"
#include "KitFakes.h"
#include "QmlHarness.h"
#include "TestAwait.h"
#include "TestSupport.h"
#include "dialogs/TavroAlertVM.h"
#include "log/LogDocument.h"
#include "log/TavroLogViewerModel.h"
#include "log/TavroLoggerModifier.h"
#include "panels/TavroPanelService.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Links the statically built plugin into the test binary so that "import Tavro.UIKit" in
// harness-loaded QML resolves.
Q_IMPORT_QML_PLUGIN(Tavro_UIKitPlugin)

namespace {

// Returns the marker "<missing>" when the file cannot be opened, so a comparison can tell an
// absent file from an empty one; the "cancel" export row relies on this.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

using TestSupport::writeFile;

// Services whose read always yields the given text, where nullopt stands for no log file, and
// whose today is a fixed date that every expected export name depends on; panel tests fill in
// panels and exportFolder afterwards.
TavroLogViewerModel::Services fixedLog(std::optional<QString> text)
{
    TavroLogViewerModel::Services services;
    // Captures the text by value so the lambda stays valid after fixedLog returns.
    services.readLog = [text] { return text; };
    services.today = [] { return QDate(2026, 3, 5); };
    return services;
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the table rows that the slot of
// the same name reads with QFETCH.
class TestLogViewer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void filter_data();
    void filter();
    void filterFollowsTheControls();
    void chunksJoinBack_data();
    void chunksJoinBack();
    void largeLogFiltersInTheBackground();
    void loadingThenContent_data();
    void loadingThenContent();
    void laterReadStays();
    void defaultExportName();
    void levelTitles();
    void documentReading();
    void exportWritesTheFilteredText();
    void failedExportKeepsTheFileAndTells_data();
    void failedExportKeepsTheFileAndTells();
    void exportThroughThePanel_data();
    void exportThroughThePanel();
    void modifierMakesAFreshViewerEachTime();
    void readQueuedWhenClosedNeverRuns();
    void sheetWiring();
    void sheetKeyboard();
    void opensOnTheGivenLine();
    void exportOpensWhereTheLastWent();
    void failedExportNamesTheFileAndReason();
    void screenshots();
};

// Level is an int column in which -1 means no level chosen; filter() maps it to nullopt. Results
// are joined with '\n', and empty content yields the placeholder "No log message" whatever the
// filters are.
void TestLogViewer::filter_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty content") << ""
                                   << "" << -1 << "No log message";
    QTest::newRow("empty content, filters set") << ""
                                                << "x" << 2 << "No log message";
    QTest::newRow("level marker is case-sensitive") << "[d] [WARN] a\n[d] [warn] b"
                                                    << "" << 2 << "[d] [WARN] a";
    QTest::newRow("search ignores case") << "x Export failed y\nz"
                                         << "export" << -1 << "x Export failed y";
    QTest::newRow("both filters") << "A [INFO] export\nB [WARN] export\nC [WARN] other"
                                  << "export" << 2 << "B [WARN] export";
    // "\r" and "\n" each end a line, so CRLF gives an empty line in between, and the empty piece
    // after the trailing "\n" is kept: "a", "", "b", "" joins to "a\n\nb\n".
    QTest::newRow("empty pieces kept") << "a\r\nb\n"
                                       << "" << -1 << "a\n\nb\n";
    // The literal is split after "\x0C" because "f" is a hex digit and would otherwise be read as
    // part of the escape; each separator here becomes "\n" in the output.
    QTest::newRow("every newline splits") << QString::fromUtf16(u"a\u2028b\u2029c\u0085d\re\x0C"
                                                                "f")
                                          << "" << -1 << "a\nb\nc\nd\ne\nf";
    // When filters remove every line the result is an empty string, not the "No log message"
    // placeholder.
    QTest::newRow("nothing left is empty") << "[x] [INFO] a"
                                           << "zzz" << -1 << "";
    QTest::newRow("search not trimmed") << "ab\na b"
                                        << " b" << -1 << "a b";
    // The indented line has no timestamp prefix but carries its own marker, so level 3 keeps both
    // ERROR lines and drops the INFO line.
    QTest::newRow("continuation lines") << "[d] [ERROR] one\n            [ERROR] two\n[d] [INFO] three"
                                        << "" << 3 << "[d] [ERROR] one\n            [ERROR] two";
    // The "Loading..." placeholder has no level marker, so any level leaves nothing;
    // loadingThenContent checks the same on the model.
    QTest::newRow("Loading... with a level") << "Loading..."
                                             << "" << 0 << "";
}

void TestLogViewer::filter()
{
    QFETCH(QString, content);
    QFETCH(QString, search);
    QFETCH(int, level);
    QFETCH(QString, expected);
    // Any negative level means no level filter; other values are cast straight to the enum.
    const auto chosen = level < 0 ? std::nullopt : std::optional(TavroLogger::Level(level));
    QCOMPARE(TavroLogViewerModel::filter(content, search, chosen), expected);
}

// On a small log the setters refilter at once, and filteredLogChanged fires once per setter call
// that changes the result; the search "EXPORT" matches the lowercase "export".
void TestLogViewer::filterFollowsTheControls()
{
    TavroLogViewerModel model(fixedLog(QStringLiteral("A [INFO] export\nB [WARN] export\nC [WARN] other")));
    model.loadLog();
    QTRY_VERIFY(!model.isLoading());
    QSignalSpy changed(&model, &TavroLogViewerModel::filteredLogChanged);
    model.setSelectedLevel(int(TavroLogger::Level::warn));
    QCOMPARE(model.filteredLog(), QStringLiteral("B [WARN] export\nC [WARN] other"));
    model.setSearchText(QStringLiteral("EXPORT"));
    QCOMPARE(model.filteredLog(), QStringLiteral("B [WARN] export"));
    QCOMPARE(changed.count(), 2);
    // Unchanged filters recompute nothing; an unknown level means all.
    model.setSearchText(QStringLiteral("EXPORT"));
    QCOMPARE(changed.count(), 2);
    // Seven matches no level, so the model resets the selection to -1 and only the search still
    // applies, leaving the two "export" lines.
    model.setSelectedLevel(7);
    QCOMPARE(model.selectedLevel(), -1);
    QCOMPARE(model.filteredLog(), QStringLiteral("A [INFO] export\nB [WARN] export"));
}

// Pieces is the expected chunk count. The join check in chunksJoinBack requires that the newline
// between two chunks belongs to neither of them.
void TestLogViewer::chunksJoinBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<int>("pieces");
    QTest::newRow("empty") << "" << 2 << 100 << 0;
    QTest::newRow("one line") << "abc" << 2 << 100 << 1;
    // Five lines at two per chunk give 2 + 2 + 1, so three chunks.
    QTest::newRow("by lines") << "a\nb\nc\nd\ne" << 2 << 100 << 3;
    // The empty line after the trailing "\n" becomes its own chunk: "a\nb" and "", which join back
    // to "a\nb\n".
    QTest::newRow("ends with a line feed") << "a\nb\n" << 2 << 100 << 2;
    // Three newlines delimit four empty lines; with one line per chunk that is four empty chunks.
    QTest::newRow("empty lines") << "\n\n\n" << 1 << 100 << 4;
    // Each 4-character line alone fits the 5-character limit, but two lines together do not, so
    // each line gets its own chunk.
    QTest::newRow("by characters") << "aaaa\nbbbb\ncccc" << 10 << 5 << 3;
    // A 50-character line over the 8-character limit is never split inside; it forms one chunk and
    // "y" forms the second.
    QTest::newRow("a long line stays whole") << QString(50, u'x') + "\ny" << 10 << 8 << 2;
}

void TestLogViewer::chunksJoinBack()
{
    QFETCH(QString, text);
    QFETCH(int, maxLines);
    QFETCH(int, maxChars);
    QFETCH(int, pieces);
    // For empty text, joining the zero chunks gives back the empty string, which the comparison
    // below accepts.
    const QStringList chunks = TavroLogViewerModel::chunks(text, maxLines, maxChars);
    QCOMPARE(chunks.size(), pieces);
    QCOMPARE(chunks.join(u'\n'), text);
}

// The log is grown until it just exceeds immediateFilterLimit, so the model filters it off the
// main thread instead of inside the setters.
void TestLogViewer::largeLogFiltersInTheBackground()
{
    QString log;
    for (int i = 0; log.size() <= TavroLogViewerModel::immediateFilterLimit; ++i)
        log += QStringLiteral("[d] [%1] line %2\n").arg(i % 2 ? "WARN" : "INFO").arg(i);
    TavroLogViewerModel model(fixedLog(log));
    model.loadLog();
    QTRY_VERIFY(!model.isLoading());
    // QTRY_ is needed because even the first unfiltered result of a large log arrives some time
    // after loading ends.
    QTRY_COMPARE(model.filteredLog(), TavroLogViewerModel::filter(log, {}, std::nullopt));
    QCOMPARE(model.filteredChunks().join(u'\n'), model.filteredLog());

    // Typing on: the result of every key but the last is dropped. The pool's
    // threads are held busy while the keys are typed, as on a loaded machine, so
    // no filter can finish before the last key, whatever the scheduler does.
    QThreadPool* pool = QThreadPool::globalInstance();
    // Each task releases one permit on started and then blocks on release, so acquiring `threads`
    // permits waits until every pool thread is occupied and any filter job the model queues must
    // wait behind them.
    const int threads = pool->maxThreadCount();
    QSemaphore started;
    QSemaphore release;
    for (int i = 0; i < threads; ++i)
        pool->start([&started, &release] {
            started.release();
            release.acquire();
        });
    started.acquire(threads);
    // Frees the blocked tasks even if a check below returns early, so pool threads are not left
    // waiting forever.
    auto releasePool = qScopeGuard([&release, threads] { release.release(threads); });
    QSignalSpy changed(&model, &TavroLogViewerModel::filteredLogChanged);
    model.setSearchText(QStringLiteral("line 1"));
    model.setSearchText(QStringLiteral("line 12"));
    model.setSelectedLevel(int(TavroLogger::Level::warn));
    const QString expected =
        TavroLogViewerModel::filter(log, QStringLiteral("line 12"), TavroLogger::Level::warn);
    // After a short wait neither the result nor a change signal may appear, which shows the
    // filtering was not done synchronously in the setters.
    QTest::qWait(20);
    QVERIFY(model.filteredLog() != expected); // not on the main thread
    QCOMPARE(changed.count(), 0);
    release.release(threads);
    // Already released by hand, so the guard must not add a second set of permits.
    releasePool.dismiss();
    QTRY_COMPARE(model.filteredLog(), expected);
    // The extra wait gives the results for the earlier keys time to turn up; exactly one change
    // shows that they were dropped.
    QTest::qWait(50);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.filteredLog(), expected);
    QCOMPARE(model.filteredChunks().join(u'\n'), expected);
}

// An empty log and a missing file, given as nullopt, both end up showing the "No log message"
// placeholder.
void TestLogViewer::loadingThenContent_data()
{
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a log") << true << "[d] [INFO] started"
                           << "[d] [INFO] started";
    QTest::newRow("an empty log") << true << ""
                                  << "No log message";
    QTest::newRow("no log file") << false << ""
                                 << "No log message";
}

void TestLogViewer::loadingThenContent()
{
    QFETCH(bool, hasFile);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    TavroLogViewerModel model(fixedLog(hasFile ? std::optional(text) : std::nullopt));
    // Even before loadLog the model shows the placeholder, not an empty string.
    QCOMPARE(model.filteredLog(), QStringLiteral("Loading..."));
    model.loadLog();
    // The read waits for the event loop: until then the sheet shows "Loading...",
    // which carries no level marker.
    QVERIFY(model.isLoading());
    QCOMPARE(model.filteredLog(), QStringLiteral("Loading..."));
    // While loading, a level filter applies to the placeholder and leaves an empty string;
    // clearing it again lets the final check see the content unfiltered.
    model.setSelectedLevel(int(TavroLogger::Level::info));
    QCOMPARE(model.filteredLog(), QString());
    model.setSelectedLevel(-1);
    QTRY_VERIFY(!model.isLoading());
    QCOMPARE(model.filteredLog(), shown);
}

// Two loads each run a read; the counter, captured by reference, makes the second read return "2",
// which must be the content that remains.
void TestLogViewer::laterReadStays()
{
    int reads = 0;
    TavroLogViewerModel::Services services;
    services.readLog = [&reads] { return std::optional(QString::number(++reads)); };
    TavroLogViewerModel model(services);
    model.loadLog();
    model.loadLog();
    // Waits for both reads to have run before checking which text the model keeps.
    QTRY_COMPARE(reads, 2);
    // The second read's text reaches the model after the read itself returns.
    QTRY_VERIFY(!model.isLoading());
    QCOMPARE(model.logContent(), QStringLiteral("2"));
}

// The export name must use ASCII digits even when the default locale has its own digits; the saved
// locale is set back afterwards.
void TestLogViewer::defaultExportName()
{
    TavroLogViewerModel model(fixedLog(std::nullopt));
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt)); // a locale with its own digits
    QCOMPARE(model.defaultExportName(), QStringLiteral("app_log_2026-03-05.txt"));
    QLocale::setDefault(saved);
}

void TestLogViewer::levelTitles()
{
    // Index 0 is "All" and the levels follow, so picker index n stands for level n - 1;
    // sheetWiring picks index 3 to get Warn.
    QCOMPARE(TavroLogViewerModel::levelTitles(), (QStringList{"All", "Debug", "Info", "Warn", "Error"}));
}

// An invalid UTF-8 byte becomes U+FFFD without an error, a folder gives no document and a
// non-empty error, and a missing file gives no document.
void TestLogViewer::documentReading()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.txt");
    // The literal is split because "b" is a hex digit and would otherwise extend the "\xFF"
    // escape.
    QVERIFY(writeFile(path, QByteArray("a\xFF"
                                       "b")));
    const auto read = LogDocument::read(path);
    QVERIFY(read.document);
    QCOMPARE(read.document->text, QString::fromUtf16(u"a\uFFFDb"));
    QVERIFY(read.error.isEmpty());

    const auto folder = LogDocument::read(dir.path());
    QVERIFY(!folder.document);
    QVERIFY(!folder.error.isEmpty());
    QVERIFY(!LogDocument::read(dir.filePath("missing.txt")).document);
}

// The target first holds a longer text, so the check shows that the export replaces the file whole
// with no leftover tail.
void TestLogViewer::exportWritesTheFilteredText()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("app_log.txt");
    QVERIFY(writeFile(path, "an older, longer export that must be replaced whole"));
    TavroLogViewerModel model(fixedLog(QString::fromUtf16(u"[d] [INFO] caf\u00e9\n[d] [WARN] w\n")));
    model.loadLog();
    QTRY_VERIFY(!model.isLoading());
    model.setSelectedLevel(int(TavroLogger::Level::info));
    QVERIFY(model.exportTo(QUrl::fromLocalFile(path)));
    // The é is written as the two UTF-8 bytes C3 A9; only the INFO line survives the filter, and
    // the file has no trailing newline.
    QCOMPARE(readFile(path), QByteArray("[d] [INFO] caf\xC3\xA9")); // UTF-8, no byte-order mark
    QVERIFY(!model.alertVM()->isPresented());

    // An empty log exports what is shown.
    TavroLogViewerModel empty(fixedLog(QString()));
    empty.loadLog();
    QTRY_VERIFY(!empty.isLoading());
    QVERIFY(empty.exportTo(QUrl::fromLocalFile(path)));
    QCOMPARE(readFile(path), QByteArray("No log message"));
}

void TestLogViewer::failedExportKeepsTheFileAndTells_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<bool>("full");
    QTest::newRow("read-only folder") << true << 12 << false;
    // The file itself fits, its temporary sibling's longer name does not.
    QTest::newRow("no room for the temporary file") << false << 250 << false;
    // Opening works, writing stops short (as on a full disk).
    QTest::newRow("short write") << false << 12 << true;
}

// Each row makes the export fail in a different way. The checks that follow require that the old
// file keeps "kept", that no temporary file stays behind, and that an "Export Failed" alert
// carries the system's reason.
void TestLogViewer::failedExportKeepsTheFileAndTells()
{
    QFETCH(bool, readOnlyFolder);
    QFETCH(int, nameLength);
    QFETCH(bool, full);
    QTemporaryDir dir;
    const QString folder = dir.filePath("out");
    QVERIFY(QDir().mkdir(folder));
    // Subtracting 4 leaves room for ".txt", so the file name is exactly nameLength characters.
    const QString path = folder + '/' + QString(nameLength - 4, 'x') + ".txt";
    QVERIFY(writeFile(path, "kept"));
    if (readOnlyFolder)
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    TavroLogViewerModel model(fixedLog(QStringLiteral("new text")));
    model.loadLog();
    QTRY_VERIFY(!model.isLoading());
    // Root passes folder permissions unless it sheds the capabilities that pass them.
    std::optional<TestSupport::FilePermissionsBind> bound;
    if (readOnlyFolder) {
        bound.emplace();
        QVERIFY(bound->ok());
    }
    std::optional<TestSupport::FileSizeLimit> limit;
    if (full) {
        limit.emplace(4);
        QVERIFY(limit->ok());
    }
    // Both helpers are released and write access is restored right after the call, so the checks
    // and the removal of the temporary directory run under normal conditions.
    const bool written = model.exportTo(QUrl::fromLocalFile(path));
    limit.reset();
    bound.reset();
    // Restored before any QVERIFY, so that a failing check cannot leave QTemporaryDir unable to
    // delete the folder.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!written);
    QCOMPARE(readFile(path), QByteArray("kept"));
    // Hidden files are counted too, so a leftover temporary sibling is caught whatever its name
    // looks like.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
    QVERIFY(model.alertVM()->isPresented());
    QCOMPARE(model.alertVM()->title(), QStringLiteral("Export Failed"));
    QVERIFY(!model.alertVM()->message().isEmpty());
    // The message must contain the platform's text for EFBIG in the size-limit row and for EACCES
    // in the read-only row.
    if (full)
        QVERIFY2(model.alertVM()->message().contains(qt_error_string(EFBIG)),
                 qPrintable(model.alertVM()->message()));
    if (readOnlyFolder)
        QVERIFY2(model.alertVM()->message().contains(qt_error_string(EACCES)),
                 qPrintable(model.alertVM()->message()));
}

void TestLogViewer::exportThroughThePanel_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QStringList>("answers"); // one per request: "cancel", "choose", "no", "yes"
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("cancel") << false << QStringList{"cancel"} << QByteArray("<missing>");
    QTest::newRow("new file") << false << QStringList{"choose"} << QByteArray("[d] [WARN] kept");
    // "No" to replacing goes back to the panel, which is then cancelled.
    QTest::newRow("existing, No") << true << QStringList{"choose", "no", "cancel"} << QByteArray("older");
    QTest::newRow("existing, Yes") << true << QStringList{"choose", "yes"} << QByteArray("[d] [WARN] kept");
}

// Panel requests are answered through a queued connection, so exportLog returns while the panel
// still counts as open; each answer is chosen by the request's position in answers.
void TestLogViewer::exportThroughThePanel()
{
    QFETCH(bool, exists);
    QFETCH(QStringList, answers);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath("chosen.txt");
    if (exists)
        QVERIFY(writeFile(path, "older"));
    TavroPanelService panels;
    QList<TavroPanelRequest::Options> asked;
    connect(
        &panels, &TavroPanelService::requested, this,
        [&](TavroPanelRequest* request) {
            asked << request->options();
            // Requests past the end of the list are cancelled, so an unexpected extra request ends
            // the flow and then fails the count check.
            const QString answer = answers.value(asked.size() - 1, "cancel");
            // "choose" accepts with the chosen URL, "yes" accepts a replace confirmation without
            // one, and anything else rejects.
            if (answer == "choose")
                request->accept({QUrl::fromLocalFile(path)});
            else if (answer == "yes")
                request->accept();
            else
                request->reject();
        },
        Qt::QueuedConnection); // answered later, as a person would
    auto services = fixedLog(QStringLiteral("[d] [INFO] dropped\n[d] [WARN] kept"));
    services.panels = &panels;
    services.exportFolder = dir.path();
    TavroLogViewerModel model(services);
    model.loadLog();
    QTRY_VERIFY(!model.isLoading());
    model.setSelectedLevel(int(TavroLogger::Level::warn));

    model.exportLog();
    // Still presented here, because the queued answer has not been delivered yet.
    QVERIFY(model.isPresentedFileExporter());
    // Must not add a request; asked.size() equal to answers.size() below proves it.
    model.exportLog(); // a second click while the panel is open asks nothing more
    QTRY_VERIFY(!model.isPresentedFileExporter());
    QCOMPARE(asked.size(), answers.size());
    QCOMPARE(asked[0].mode, TavroPanelRequest::SaveFile);
    // The first request proposes the default export name inside exportFolder.
    QCOMPARE(asked[0].selectedFile, QUrl::fromLocalFile(dir.filePath("app_log_2026-03-05.txt")));
    QCOMPARE(asked[0].nameFilters, QStringList{"Text files (*.txt)"});
    if (answers.size() > 1)
        QCOMPARE(asked[1].mode, TavroPanelRequest::ConfirmReplace);
    // Cancel leaves no file, "No" keeps "older", and an accepted save writes only the WARN line
    // that the filter kept.
    QCOMPARE(readFile(path), content);
    QVERIFY(!model.alertVM()->isPresented());
}

// The viewer exists only while presented. Presenting again while shown keeps the same viewer and
// emits nothing, and the QPointer clearing shows the old model object is destroyed; the new one
// starts with no search and the placeholder text. Three signals come from true, false, true.
void TestLogViewer::modifierMakesAFreshViewerEachTime()
{
    TavroLoggerModifier modifier(fixedLog(QStringLiteral("[d] [INFO] a")));
    QVERIFY(!modifier.viewer());
    QSignalSpy presented(&modifier, &TavroLoggerModifier::isPresentedChanged);
    modifier.setIsPresented(true);
    QPointer<TavroLogViewerModel> first = modifier.viewer();
    QVERIFY(first);
    QVERIFY(first->isLoading()); // showing it starts the read
    QTRY_COMPARE(first->filteredLog(), QStringLiteral("[d] [INFO] a"));
    first->setSearchText(QStringLiteral("zzz"));
    modifier.setIsPresented(true); // already shown: the same viewer
    QCOMPARE(modifier.viewer(), first.data());
    QCOMPARE(presented.count(), 1);

    modifier.setIsPresented(false);
    QVERIFY(!modifier.viewer());
    QTRY_VERIFY(!first); // its state is dropped
    modifier.setIsPresented(true);
    QCOMPARE(modifier.viewer()->searchText(), QString());
    QCOMPARE(modifier.viewer()->filteredLog(), QStringLiteral("Loading..."));
    QCOMPARE(presented.count(), 3);
}

// Closing before the event loop runs must cancel the read queued by opening, so the counter stays
// at zero after the wait.
void TestLogViewer::readQueuedWhenClosedNeverRuns()
{
    int reads = 0;
    TavroLogViewerModel::Services services;
    services.readLog = [&reads] {
        ++reads;
        return std::optional(QString());
    };
    TavroLoggerModifier modifier(services);
    modifier.setIsPresented(true);
    modifier.setIsPresented(false); // before the event loop ran the read
    QTest::qWait(20);
    QCOMPARE(reads, 0);
}

void TestLogViewer::sheetWiring()
{
    // Captured by reference below, so text appended later is what the reload reads.
    QString log =
        QStringLiteral("[d] [INFO] export started\n[d] [WARN] Export slow\n[d] [WARN] other <b>bold</b>");
    auto services = fixedLog(std::nullopt);
    services.readLog = [&log] { return std::optional(log); };
    TavroLoggerModifier modifier(services);
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load("TavroLoggerView { modifier: logModifier }",
                    {{"logModifier", QVariant::fromValue(&modifier)}},
                    "import QtQuick\nimport Tavro.UIKit\n"));
    QObject* sheet = ui.find("tavro_log_sheet");
    QVERIFY(sheet);
    // The sheet stays hidden until the modifier is presented.
    QVERIFY(!sheet->property("visible").toBool());

    modifier.setIsPresented(true);
    QTRY_VERIFY(sheet->property("opened").toBool());
    QCOMPARE(ui.text("tavro_log_text"), QStringLiteral("Loading..."));
    QTRY_VERIFY(!modifier.viewer()->isLoading());
    QCOMPARE(ui.text("tavro_log_text"), modifier.viewer()->filteredLog());
    QVERIFY(ui.text("tavro_log_text").endsWith("other <b>bold</b>"));
    // Markup in the log is shown literally, because the text item uses plain text format.
    QCOMPARE(ui.find("tavro_log_text")->property("textFormat").toInt(), int(Qt::PlainText));
    // The sheet is at least 800 by 400.
    QVERIFY(sheet->property("width").toDouble() >= 800);
    QVERIFY(sheet->property("height").toDouble() >= 400);

    QObject* picker = ui.find("tavro_log_level_picker");
    QCOMPARE(picker->property("count").toInt(), 5);
    // Invoking the activated signal stands in for a user's choice; index 3 is "Warn" in
    // levelTitles.
    QVERIFY(QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 3))); // "Warn"
    QCOMPARE(modifier.viewer()->selectedLevel(), int(TavroLogger::Level::warn));
    QCOMPARE(ui.text("tavro_log_text"),
             QStringLiteral("[d] [WARN] Export slow\n[d] [WARN] other <b>bold</b>"));

    QVERIFY(ui.click("tavro_log_search_field"));
    // Iterating the QByteArray covers its six letters without the terminator; Shift gives
    // uppercase keys, and the case-insensitive search still matches "Export slow".
    for (char c : QByteArray("EXPORT"))
        QTest::keyClick(ui.window(), c, Qt::ShiftModifier);
    QCOMPARE(modifier.viewer()->searchText(), QStringLiteral("EXPORT"));
    QCOMPARE(ui.text("tavro_log_text"), QStringLiteral("[d] [WARN] Export slow"));

    // Reload reads again and keeps the filters.
    log += QStringLiteral("\n[d] [WARN] export done");
    // Reload reads again with the filters kept, so the lowercase "export done" line appears under
    // Warn and the search.
    QVERIFY(ui.click("tavro_log_reload_btn"));
    QTRY_COMPARE(ui.text("tavro_log_text"), QStringLiteral("[d] [WARN] Export slow\n[d] [WARN] export done"));
    QVERIFY(!modifier.viewer()->isLoading());

    // The string-based SIGNAL form is used because closeRequested is declared on the QML side and
    // has no C++ member pointer.
    QSignalSpy closeRequested(sheet, SIGNAL(closeRequested()));
    QVERIFY(ui.click("tavro_log_close_btn"));
    QCOMPARE(closeRequested.count(), 1);
    // The close button sets the modifier to not presented.
    QVERIFY(!modifier.isPresented());
    QTRY_VERIFY(!sheet->property("visible").toBool());

    // A new opening starts clean.
    modifier.setIsPresented(true);
    QTRY_VERIFY(sheet->property("opened").toBool());
    // Reopening makes a fresh viewer, so the search field is empty and the picker is back at index
    // 0, "All".
    QCOMPARE(ui.text("tavro_log_search_field"), QString());
    QCOMPARE(picker->property("currentIndex").toInt(), 0);
}

void TestLogViewer::opensOnTheGivenLine()
{
    // A row's error, failed twice, far down a long log of lines that read alike.
    const QString sought =
        QStringLiteral("[Gain] Export failed: Song \u2014 Tool execution failed: ffmpeg: Song.wav: boom");
    QString log;
    // Appends numbered lines that look alike, so only the number tells them apart.
    const auto filler = [&log](int lines) {
        for (int i = 0; i < lines; ++i)
            log += QStringLiteral("[d] [WARN] [ffmpeg] Song.wav: report line %1\n").arg(i);
    };
    filler(300);
    log += "[d] [ERROR] " + sought + "\n";
    filler(300);
    const QString latest = "[e] [ERROR] " + sought;
    log += latest + "\n";
    filler(20);
    TavroLoggerModifier modifier(fixedLog(log));
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load("TavroLoggerView { modifier: logModifier }",
                    {{"logModifier", QVariant::fromValue(&modifier)}}, TestSupport::kitImports));
    modifier.presentAt(sought);
    QTRY_VERIFY(!modifier.viewer()->isLoading());
    TavroLogViewerModel* viewer = modifier.viewer();
    const int chunk = viewer->focusChunk();
    // Hundreds of lines come before the focused line, so it must lie past the first chunk.
    QVERIFY(chunk > 0);
    // focusStart and focusLength index into that chunk's string and must cover exactly the latest
    // line.
    QCOMPARE(viewer->filteredChunks().at(chunk).mid(viewer->focusStart(), viewer->focusLength()), latest);

    // The view shows that line, selected, not the top of the log.
    auto* list = ui.find<QQuickItem>("tavro_log_text");
    QVERIFY(list);
    // Scans the delegates inside the list's contentItem for the one whose selected text starts
    // with "[e] [ERROR]".
    const auto selectedPiece = [list]() -> QQuickItem* {
        const auto* content = list->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* piece : content->childItems())
            if (piece->property("selectedText").toString().startsWith(QStringLiteral("[e] [ERROR]")))
                return piece;
        return nullptr;
    };
    QTRY_VERIFY(selectedPiece());
    QCOMPARE(selectedPiece()->property("selectedText").toString(), latest);
    const double contentY = list->property("contentY").toDouble();
    // The list must have scrolled away from the top, and the selected line must be at least partly
    // inside the visible height.
    QVERIFY(contentY > 0);
    const double top = selectedPiece()->y() - contentY;
    QVERIFY2(top < list->height() && top + selectedPiece()->height() > 0, qPrintable(QString::number(top)));

    // Shown on another line while open: the text is read again but unchanged,
    // so only the focus moves; that line alone is selected, and in sight.
    const auto selectedPieces = [list] {
        QList<QQuickItem*> pieces;
        const auto* content = list->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* piece : content->childItems())
            if (!piece->property("selectedText").toString().isEmpty())
                pieces.append(piece);
        return pieces;
    };
    struct Move {
        int line;          // the filler line sought
        int chunk;         // the piece that holds it
        bool scrolledAway; // the user scrolled to the top first
    };
    const QList<Move> moves{{290, chunk, false}, {280, chunk, true}, {250, chunk - 1, false}};
    for (const Move& move : moves) {
        const QString other = QStringLiteral("[d] [WARN] [ffmpeg] Song.wav: report line %1").arg(move.line);
        QSignalSpy textChanged(viewer, &TavroLogViewerModel::filteredLogChanged);
        QSignalSpy focusChanged(viewer, &TavroLogViewerModel::focusChanged);
        if (move.scrolledAway)
            list->setProperty("contentY", 0);
        modifier.presentAt(QStringLiteral("report line %1").arg(move.line));
        QTRY_VERIFY(!viewer->isLoading());
        // The text read again is unchanged, so no text signal fires and exactly one focus signal
        // does.
        QCOMPARE(textChanged.count(), 0);
        QCOMPARE(focusChanged.count(), 1);
        QCOMPARE(viewer->focusChunk(), move.chunk);
        // Only one piece may stay selected, so the previous selection must be cleared.
        QTRY_COMPARE(selectedPieces().size(), 1);
        QQuickItem* moved = selectedPieces().first();
        QCOMPARE(moved->property("selectedText").toString(), other);
        const double movedTop = moved->y() - list->property("contentY").toDouble();
        QVERIFY2(movedTop < list->height() && movedTop + moved->height() > 0,
                 qPrintable(QString::number(movedTop)));
    }

    // Opened again without a line, it starts at the top.
    modifier.setIsPresented(false);
    modifier.setIsPresented(true);
    QTRY_VERIFY(!modifier.viewer()->isLoading());
    // Opening without a line gives focusChunk -1, meaning there is no focus.
    QCOMPARE(modifier.viewer()->focusChunk(), -1);
}

void TestLogViewer::sheetKeyboard()
{
    TavroLoggerModifier modifier(fixedLog(QStringLiteral("[d] [INFO] a")));
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load("Button { objectName: \"opener\"; text: \"Log\"; focus: true }\n"
                    "TavroLoggerView { modifier: logModifier }",
                    {{"logModifier", QVariant::fromValue(&modifier)}}, TestSupport::kitImports));
    ui.window()->requestActivate();
    // The window must be active before key clicks and active focus can be checked.
    QVERIFY(QTest::qWaitForWindowActive(ui.window()));
    auto* opener = ui.find<QQuickItem>("opener");
    opener->forceActiveFocus();
    QObject* sheet = ui.find("tavro_log_sheet");

    // Opening puts the focus in the search field; Escape closes and gives it back.
    modifier.setIsPresented(true);
    QTRY_VERIFY(sheet->property("opened").toBool());
    // Typing right after opening must reach the search field, which shows where the focus went.
    QQuickItem* focus = ui.window()->activeFocusItem();
    QVERIFY(focus);
    QVERIFY(!opener->hasActiveFocus());
    QTest::keyClick(ui.window(), 'x');
    QCOMPARE(modifier.viewer()->searchText(), QStringLiteral("x"));
    ui.pressKey(Qt::Key_Escape);
    QVERIFY(!modifier.isPresented());
    QTRY_VERIFY(!sheet->property("visible").toBool());
    // After the sheet closes, focus goes back to the item that held it before, the opener.
    QTRY_VERIFY(opener->hasActiveFocus());
}

void TestLogViewer::exportOpensWhereTheLastWent()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("first"));
    QVERIFY(QDir(dir.path()).mkpath("moved"));
    TavroPanelService panels;
    // FakePanels answers each request with host.answer and records its options in asked.
    TestSupport::FakePanels host(panels);
    // Typed without an extension: written as a text file.
    const QUrl chosen = QUrl::fromLocalFile(dir.filePath("moved/mine"));
    host.answer = [&](TavroPanelRequest* request) { request->accept({chosen}); };
    auto services = fixedLog(QStringLiteral("[d] [INFO] a"));
    services.panels = &panels;
    services.exportFolder = dir.filePath("first");
    TavroLogViewerModel model(services);
    model.loadLog();
    QTRY_VERIFY(!model.isLoading());

    model.exportLog();
    QTRY_VERIFY(!model.isPresentedFileExporter());
    QCOMPARE(host.asked[0].selectedFile, QUrl::fromLocalFile(dir.filePath("first/app_log_2026-03-05.txt")));
    QCOMPARE(readFile(dir.filePath("moved/mine.txt")), QByteArray("[d] [INFO] a"));

    // The next export starts in the folder the user moved to.
    host.answer = [](TavroPanelRequest* request) { request->reject(); };
    model.exportLog();
    QTRY_VERIFY(!model.isPresentedFileExporter());
    // The next proposal uses the folder of the last save, not exportFolder.
    QCOMPARE(host.asked[1].selectedFile, QUrl::fromLocalFile(dir.filePath("moved/app_log_2026-03-05.txt")));

    // Without a documents folder the export proposes home.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // This part requires that the documents location does not exist in the test environment;
    // defaults sets no exportFolder.
    QVERIFY(!QFileInfo::exists(documents));
    TavroPanelService fresh;
    TestSupport::FakePanels freshHost(fresh);
    freshHost.answer = [](TavroPanelRequest* request) { request->reject(); };
    auto defaults = fixedLog(QStringLiteral("x"));
    defaults.panels = &fresh;
    TavroLogViewerModel atHome(defaults);
    atHome.exportLog();
    QTRY_VERIFY(!atHome.isPresentedFileExporter());
    QCOMPARE(freshHost.asked[0].selectedFile,
             QUrl::fromLocalFile(QDir::home().filePath("app_log_2026-03-05.txt")));
}

void TestLogViewer::failedExportNamesTheFileAndReason()
{
    QTemporaryDir dir;
    TavroLogViewerModel model(fixedLog(QStringLiteral("text")));
    model.loadLog();
    QTRY_VERIFY(!model.isLoading());
    const QString folder = dir.filePath("gone");
    // The parent folder does not exist, so the export fails with "No such file or directory".
    QVERIFY(!model.exportTo(QUrl::fromLocalFile(folder + "/app_log.txt")));
    const QString message = model.alertVM()->message();
    // The message names the file and the native folder path in curly quotes, followed by the
    // reason.
    QVERIFY2(
        message.startsWith(QStringLiteral("The file \u201capp_log.txt\u201d couldn\u2019t be saved in the "
                                          "folder \u201c%1\u201d: ")
                               .arg(QDir::toNativeSeparators(folder))),
        qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("No such file or directory")), qPrintable(message));
}

void TestLogViewer::screenshots()
{
    // Runs only when the harness names a screenshot folder, and is skipped otherwise.
    if (TestSupport::QmlHarness::screenshotFolder().isEmpty())
        QSKIP("TAVRO_SCREENSHOTS names no folder");
    // A timestamp prefix whose %1 is filled with one digit per line; pad is a run of spaces for
    // the indented continuation line below.
    const QString d = QStringLiteral("[Mar 5, 2026, 9:41:0%1\u202fAM] ");
    const QString pad(d.size() - 2, QLatin1Char(' '));
    QString log;
    log += d.arg(1) + "[INFO] App started at:Mar 5, 2026, 9:41:01\u202fAM\n";
    log += d.arg(1) + "[INFO] Debian GNU/Linux:Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64)\n";
    log += d.arg(1) + "[INFO] Vezuda:1.0.0 (1)\n";
    log += d.arg(2) + "[DEBUG] ffprobe -v quiet -print_format json -show_format -show_streams "
                      "/home/user/Music/Live at the Old Town Hall (Remastered 2024)/01 Opening.flac\n";
    log += d.arg(3) + "[WARN] No cover picture in 02 Interlude.mp3\n";
    log += d.arg(4) + "[ERROR] [Gain] Export failed: 03 Finale - Tool failed: ffmpeg: "
                      "Error while decoding stream #0:0: Invalid data found when processing input\n";
    log += pad + "[ERROR] Conversion failed!\n";
    log += d.arg(5) + "[INFO] Exported 01 Opening.flac to /home/user/Music/Normalised/01 Opening.flac\n";
    for (int i = 0; i < 30; ++i)
        log += d.arg(6) + QStringLiteral("[DEBUG] ffmpeg progress %1 s of 245.3 s\n").arg(i * 8.2, 0, 'f', 1);
    auto services = fixedLog(log);
    TavroLoggerModifier modifier(services);
    TestSupport::QmlHarness ui;
    QVERIFY(
        ui.load("TavroStyle.value: TavroStyleDefaults.application\nTavroLoggerView { modifier: logModifier }",
                {{"logModifier", QVariant::fromValue(&modifier)}}, "import QtQuick\nimport Tavro.UIKit\n"));
    modifier.setIsPresented(true);
    QObject* sheet = ui.find("tavro_log_sheet");
    QTRY_VERIFY(sheet->property("opened").toBool());
    QTRY_VERIFY(!modifier.viewer()->isLoading());
    // Each window size must settle before the shot; each screenshots call must return three
    // images.
    for (const QSize size : {QSize(1000, 480), QSize(1600, 1000)}) {
        ui.window()->resize(size);
        QTRY_COMPARE(ui.window()->size(), size);
        const QString name = QStringLiteral("log-viewer-%1x%2").arg(size.width()).arg(size.height());
        QCOMPARE(ui.screenshots(name).size(), 3);
    }
    // Filtered by a level and a search, with the search field's clear button.
    modifier.viewer()->setSelectedLevel(int(TavroLogger::Level::error));
    QVERIFY(ui.click("tavro_log_search_field"));
    for (char c : QByteArray("failed"))
        QTest::keyClick(ui.window(), c);
    QCOMPARE(ui.screenshots("log-viewer-filtered").size(), 3);
    // The level picker open.
    QVERIFY(ui.click("tavro_log_level_picker"));
    // Reaches the ComboBox popup through its popup property so the test can wait until it has
    // opened.
    QObject* popup = ui.find("tavro_log_level_picker")->property("popup").value<QObject*>();
    QTRY_VERIFY(popup->property("opened").toBool());
    QCOMPARE(ui.screenshots("log-viewer-levels").size(), 3);
}

QTEST_MAIN(TestLogViewer)
#include "tst_logviewer.moc"
