/*
 * Exercises GainViewModel from the outside: where outputs are placed, how imports of several files
 * run, fail and are cancelled, what is remembered among recent files and stored settings, and
 * which row view models hear of list changes. Each test gets a fresh SettingsSandbox in init(),
 * whose folder holds the files made and whose defaults back the view model; cleanup() drops it.
 * Many tests make real tones with ffmpeg and skip when it is absent. Others point FFMpegService at
 * a folder of wrapper scripts that log, slow or hang the tools, and a scope guard resets that
 * folder when the test returns. WatchedViewModel counts finishes and runs a hook at each one, so a
 * test can inspect running tools and temporary pictures at the moment an import ends.
 */
#include "AudioFixtures.h"
#include "GainItemVM.h"
#include "GainPresetStore.h"
#include "GainViewModel.h"
#include "SettingsSandbox.h"
#include "TavroDefaults.h"
#include "TavroJson.h"
#include "TavroPersistence.h"
#include "TestSupport.h"
#include "dialogs/TavroAlertVM.h"
#include "engine/FFMpegService.h"
#include "engine/ToolProcessRegistry.h"
#include "kept/TavroPartialFileLedger.h"
#include "transfer/TavroResourceLimiter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Canned media info with a single mp3 audio stream and a duration of 5, so itemFor can build a
// GainItem without probing any real file.
TavroMediaInfo audioInfo()
{
    TavroMediaInfo info;
    TavroStreamInfo audio;
    audio.type = TavroStreamType::audio;
    audio.codecName = QStringLiteral("mp3");
    info.streams = {audio};
    info.format.duration = 5;
    return info;
}

// Wraps a local path in a GainItem with the canned info and an empty third argument. The state
// defaults to ready, so list tests start from an idle entry unless they ask for another state.
GainItem itemFor(const QString& path, TavroTaskState state = TavroTaskState::ready)
{
    GainItem item(QUrl::fromLocalFile(path), audioInfo(), {});
    item.state = state;
    return item;
}

// Opening for writing creates the file, or truncates an existing one, and leaves it empty;
// outputLocations only needs the names to exist.
void touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// An ID3v2.3 tag with a title and padding, and nothing after it.
QByteArray id3TagOnly()
{
    // The frame is a four-byte id, a size field, two zero flag bytes and a 6-byte payload, which
    // makes 16 bytes in all.
    const QByteArray frame = QByteArray("TIT2") + QByteArray::fromHex("00000006") + QByteArray(2, '\0') +
                             QByteArray("\x03Song\0", 6);
    // The tag size counts the frame plus 1000 bytes of padding: 16 + 1000 = 1016.
    const int size = int(frame.size()) + 1000;
    QByteArray tag("ID3\x03\x00\x00", 6);
    // The size is written as four 7-bit groups, highest first, so no byte has its top bit set. For
    // 1016 this gives 0, 0, 7 and 120, since 7 × 128 + 120 = 1016.
    for (const int shift : {21, 14, 7, 0})
        tag.append(char((size >> shift) & 0x7f));
    // Zero padding fills out the declared size, so the data ends exactly where the tag does and
    // holds no audio frames after it.
    return tag + frame + QByteArray(1000, '\0');
}

// Tells when an import has ended: a cancel leaves nothing on screen to wait for.
class WatchedViewModel : public GainViewModel {
public:
    using GainViewModel::GainViewModel;
    // Rises once per call to importDidFinish, whether the import ended normally, failed or was
    // cancelled; importCancel waits for it to reach 1.
    int finishes = 0;
    // Optional hook. It runs before the count rises and before the base class handles the end, so
    // it sees the registered tools and temporary files as they are at that moment.
    std::function<void()> atFinish;
    // Runs the hook, counts, and then hands the same items, error and chosen URLs on to the base
    // class, moving the error pointer along.
    void importDidFinish(const QList<GainItem>& items, std::exception_ptr error,
                         const QList<QUrl>& chosen) override
    {
        if (atFinish)
            atFinish();
        ++finishes;
        GainViewModel::importDidFinish(items, std::move(error), chosen);
    }
};

} // namespace

// Qt test object: each private slot is one test, and a slot ending in _data feeds rows to the test
// of the same name.
class TestGainViewModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void outputLocations();
    void outputNamesAreReserved();
    void importsFilesWithProgress();
    void importStopsAtABadFile();
    void importFailureNamesTheFileAndCountsWhatWasLeft();
    void probeWritesItsCoverUnderTheWindowsLedger();
    void importCancel();
    void importCancelStopsTheFileBeingMade();
    void importRefusesWhatNoToolCanRead_data();
    void importRefusesWhatNoToolCanRead();
    void importFailureNamesAFewFilesNotAdded();
    void importEndLeavesNothingBehind_data();
    void importEndLeavesNothingBehind();
    void importMakesARepeatedFileOnce();
    void dropsAreNotRemembered();
    void applyToAllChangesIdleEntriesOnly();
    void storedWindowSettings();
    void storageFailuresReachTheAlert();
    void rowViewModelsAreCached();
    void rowsAreToldOfTheirOwnEntryOnly_data();
    void rowsAreToldOfTheirOwnEntryOnly();

private:
    // Recreated for every test by init(), so neither files nor settings carry over from one test
    // to the next.
    std::unique_ptr<TestSupport::SettingsSandbox> m_sandbox;
    // Points into m_sandbox. cleanup() clears it before the sandbox goes, so it is never left
    // pointing at destroyed defaults.
    TavroDefaults* m_defaults = nullptr;
    // Imports make three files at once, whatever this machine's slot count.
    std::unique_ptr<WatchedViewModel> makeViewModel()
    {
        // One slot in the limiter and the sandbox defaults. The empty third member is the ledger,
        // which probeWritesItsCoverUnderTheWindowsLedger fills in; the fourth is the per-import
        // count.
        return std::make_unique<WatchedViewModel>(
            GainViewModel::Services{std::make_shared<TavroResourceLimiter>(1), m_defaults, {}, 3});
    }
    // Absolute path of a name inside the sandbox folder. A name may include subfolders, as in
    // out/Song.mp3.
    QString path(const QString& name) const { return m_sandbox->path(name); }
    // Writes one second of a two-channel 1 kHz sine at 0.1 amplitude and 44100 Hz into the
    // sandbox, and returns whether ffmpeg succeeded.
    bool makeTone(const QString& name)
    {
        return TestSupport::ffmpeg({"-f", "lavfi", "-i",
                                    "aevalsrc=0.1*sin(2*PI*1000*t)|0.1*sin(2*PI*1000*t):s=44100:d=1",
                                    path(name)});
    }
};

// Runs before each test: a new sandbox, with m_defaults taken from it.
void TestGainViewModel::init()
{
    m_sandbox = std::make_unique<TestSupport::SettingsSandbox>();
    m_defaults = &m_sandbox->defaults();
}

// The order matters: the raw pointer is cleared first, then the sandbox that owns its target is
// destroyed.
void TestGainViewModel::cleanup()
{
    m_defaults = nullptr;
    m_sandbox.reset();
}

void TestGainViewModel::outputLocations()
{
    auto vm = makeViewModel();
    const GainItem song = itemFor(path("Song.mp3"));
    // The item is built from a path that does not exist, so none of these checks needs a real
    // source file.
    QCOMPARE(vm->outputURL(song), std::nullopt); // no folder, no replacing

    vm->setReplaceOriginalFile(true);
    // The destination is the file replaced: the source itself, or the file a
    // link points to; nothing is created.
    QCOMPARE(*vm->outputURL(song), QUrl::fromLocalFile(path("Song.mp3")));
    QVERIFY(QDir(m_sandbox->folder()).mkdir(QStringLiteral("store")));
    touch(path("store/blob.flac"));
    // Linked.mp3 is a symlink to store/blob.flac, a target with a different extension.
    QVERIFY(QFile::link(path("store/blob.flac"), path("Linked.mp3")));
    // The expected URL is the canonical path, so links anywhere in the sandbox path are resolved
    // as well.
    QCOMPARE(*vm->outputURL(itemFor(path("Linked.mp3"))),
             QUrl::fromLocalFile(QFileInfo(path("store/blob.flac")).canonicalFilePath()));
    QVERIFY(!QFileInfo::exists(path("Song.mp3")));

    // Back to writing into a folder. Names already taken there are skipped by putting a counter
    // after the stem.
    vm->setReplaceOriginalFile(false);
    QVERIFY(QDir(m_sandbox->folder()).mkdir(QStringLiteral("out")));
    vm->outDir()->setUrl(QUrl::fromLocalFile(path("out")));
    touch(path("out/Song.mp3"));
    touch(path("out/Song 1.mp3"));
    // Song.mp3 and Song 1.mp3 already exist, so the next free name is Song 2.mp3.
    QCOMPARE(*vm->outputURL(song), QUrl::fromLocalFile(path("out/Song 2.mp3")));
    GainItem untitled = itemFor(path("Take.flac"));
    untitled.displayTitle.clear();
    // With the display title cleared, the output takes the source's own file name, extension
    // included.
    QCOMPARE(*vm->outputURL(untitled), QUrl::fromLocalFile(path("out/Take.flac")));
}

void TestGainViewModel::outputNamesAreReserved()
{
    auto vm = makeViewModel();
    QVERIFY(QDir(m_sandbox->folder()).mkdir(QStringLiteral("out")));
    vm->outDir()->setUrl(QUrl::fromLocalFile(path("out")));
    GainItem a = itemFor(path("a/Song.mp3"));
    GainItem b = itemFor(path("b/Song.mp3"));
    // Two sources share the file name Song.mp3 from different folders. No output file is written,
    // yet the first name handed out is held.
    const QUrl first = *vm->outputURL(a);
    const QUrl second = *vm->outputURL(b);
    QCOMPARE(first, QUrl::fromLocalFile(path("out/Song.mp3")));
    // The held name pushes b on to Song 1.mp3, just as an existing file would.
    QCOMPARE(second, QUrl::fromLocalFile(path("out/Song 1.mp3")));
    // Releasing the first name makes Song.mp3 free again, so asking for b once more gets it.
    vm->releaseOutput(first);
    QCOMPARE(*vm->outputURL(b), first);
}

void TestGainViewModel::importsFilesWithProgress()
{
    if (!TestSupport::systemTool("ffmpeg"))
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    for (const char* name : {"one.wav", "two.wav", "three.wav"})
        QVERIFY(makeTone(QString::fromLatin1(name)));
    auto vm = makeViewModel();
    QList<float> shares;
    connect(vm->progressVM(), &TavroProgressVM::valueChanged, this,
            [&] { shares << vm->progressVM()->value(); });
    // The sheet showing and then hiding is two changes, so a count of 2 means the import is over.
    QSignalSpy presented(vm->progressVM(), &TavroProgressVM::isPresentedChanged);
    const QList<QUrl> urls{QUrl::fromLocalFile(path("one.wav")), QUrl::fromLocalFile(path("two.wav")),
                           QUrl::fromLocalFile(path("three.wav"))};
    vm->add(urls);
    QTRY_COMPARE_WITH_TIMEOUT(presented.count(), 2, 30000);
    QVERIFY(!vm->progressVM()->isPresented());
    // Four values for three files: 0 at the start, then another third after each file, ending at
    // 1.
    QCOMPARE(shares, (QList<float>{0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f}));
    QCOMPARE(vm->mediaList().count(), 3);
    for (const GainItem& item : vm->mediaList().items()) {
        QCOMPARE(item.state, TavroTaskState::ready);
        // Each added item takes the window's current config.
        QCOMPARE(item.config, vm->config());
        // A nonzero sample count shows that the measurement really ran on every file.
        QVERIFY(item.measureVolume.totalSamples > 0);
    }
    QCOMPARE(vm->alertVM()->isPresented(), false);
    // Recent files are listed newest first, so the chosen order comes back reversed.
    QCOMPARE(vm->recentFiles()->urls(), (QList<QUrl>{urls[2], urls[1], urls[0]}));

    // Listed files are neither probed again nor added twice.
    const QUuid firstId = vm->mediaList().items().first().id;
    vm->add({urls[0]});
    // The second import still shows and hides the sheet, which brings the count to four.
    QTRY_COMPARE_WITH_TIMEOUT(presented.count(), 4, 30000);
    QCOMPARE(vm->mediaList().count(), 3);
    // The same id shows the first entry was kept rather than replaced.
    QCOMPARE(vm->mediaList().items().first().id, firstId);
}

void TestGainViewModel::importStopsAtABadFile()
{
    if (!TestSupport::systemTool("ffmpeg"))
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    QVERIFY(makeTone("good.wav"));
    QVERIFY(makeTone("later.wav"));
    QFile bad(path("bad.wav"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // Plain text under a .wav name gives the tools a file they cannot read.
    bad.write("not audio at all");
    bad.close();
    auto vm = makeViewModel();
    vm->add({QUrl::fromLocalFile(path("good.wav")), QUrl::fromLocalFile(path("bad.wav")),
             QUrl::fromLocalFile(path("later.wav"))});
    QTRY_VERIFY_WITH_TIMEOUT(vm->alertVM()->isPresented(), 30000);
    QCOMPARE(vm->alertVM()->title(), QStringLiteral("Import Failed"));
    // Which file stopped the import and why; the good file after it was never tried.
    QCOMPARE(vm->alertVM()->message(),
             QStringLiteral("bad.wav: the file holds no audio ffmpeg can read\n\n"
                            "The import stopped at bad.wav. The file after it was not tried: later.wav"));
    // The failure closes the progress sheet, and the alert takes its place.
    QVERIFY(!vm->progressVM()->isPresented());
    // Only good.wav, which came before the failing file, was kept.
    QCOMPARE(vm->mediaList().count(), 1);
    QCOMPARE(vm->mediaList().items().first().fileURL, QUrl::fromLocalFile(path("good.wav")));
}

void TestGainViewModel::importFailureNamesTheFileAndCountsWhatWasLeft()
{
    if (!TestSupport::systemTool("ffmpeg"))
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    for (const char* name : {"first.wav", "later.wav", "last.wav"})
        QVERIFY(makeTone(QString::fromLatin1(name)));
    // A shopping list that only carries an audio file's extension.
    QByteArray text;
    // Forty lines of text, a file of readable size that holds no audio.
    for (int line = 1; line <= 40; ++line)
        text += "Shopping list, line " + QByteArray::number(line) + ": milk, eggs, bread\n";
    QFile notes(path("notes.mp3"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write(text);
    notes.close();
    auto vm = makeViewModel();
    vm->add({QUrl::fromLocalFile(path("first.wav")), QUrl::fromLocalFile(path("notes.mp3")),
             QUrl::fromLocalFile(path("later.wav")), QUrl::fromLocalFile(path("last.wav"))});
    QTRY_VERIFY_WITH_TIMEOUT(vm->alertVM()->isPresented(), 30000);
    QCOMPARE(vm->alertVM()->title(), QStringLiteral("Import Failed"));
    const QString message = vm->alertVM()->message();
    // What the user can act on in place of ffprobe's "Failed to read frame size", then
    // the files to add again.
    QCOMPARE(message, QStringLiteral("notes.mp3: the file holds no audio ffmpeg can read\n\n"
                                     "The import stopped at notes.mp3. The 2 files after it were not tried: "
                                     "later.wav, last.wav"));
    // The message uses bare file names; the sandbox folder path appears nowhere in it.
    QVERIFY2(!message.contains(m_sandbox->folder()), qPrintable(message));
    QCOMPARE(vm->mediaList().count(), 1);

    // One file chosen, one refused: the reason alone says it all.
    vm->alertVM()->dismiss();
    QTRY_VERIFY(!vm->alertVM()->isPresented());
    // With no file after the refused one, the message carries only the reason and no stopped-at
    // sentence.
    vm->add({QUrl::fromLocalFile(path("notes.mp3"))});
    QTRY_VERIFY_WITH_TIMEOUT(vm->alertVM()->isPresented(), 30000);
    QCOMPARE(vm->alertVM()->message(), QStringLiteral("notes.mp3: the file holds no audio ffmpeg can read"));
}

void TestGainViewModel::probeWritesItsCoverUnderTheWindowsLedger()
{
    const auto ffmpeg = TestSupport::systemTool("ffmpeg");
    const auto ffprobe = TestSupport::systemTool("ffprobe");
    if (!ffmpeg || !ffprobe)
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    QVERIFY(TestSupport::makeFixture(m_sandbox->folder(), "tone_cover.mp3"));
    // The ledger file lives in the sandbox, and the wrapper below reads it by path.
    const auto ledger = std::make_shared<TavroPartialFileLedger>(path("window-ledger.json"));
    // ffmpeg notes what the window's ledger lists while it copies the cover.
    QTemporaryDir tools;
    QVERIFY(tools.isValid());
    // ffprobe stays real; only ffmpeg is wrapped.
    QVERIFY(QFile::link(*ffprobe, tools.filePath("ffprobe")));
    // The wrapper copies the ledger file to listed once, on the first ffmpeg run after the ledger
    // exists, and only while listed is still missing. It then execs the real ffmpeg with the same
    // arguments.
    TestSupport::writeScript(tools.path(), "ffmpeg",
                             QStringLiteral("[ -e '%1' ] && [ ! -e '%2' ] && cp '%1' '%2'\nexec '%3' \"$@\"")
                                 .arg(ledger->ledgerPath(), path("listed"), *ffmpeg));
    FFMpegService::setToolDirectory(tools.path());
    // The guard resets the tool folder even when a failed check returns early, so later tests use
    // the system tools again.
    const auto resetTools = qScopeGuard([] { FFMpegService::setToolDirectory(std::nullopt); });
    auto vm = std::make_unique<GainViewModel>(
        GainViewModel::Services{std::make_shared<TavroResourceLimiter>(1), m_defaults, ledger, 1});
    vm->add({QUrl::fromLocalFile(path("tone_cover.mp3"))});
    QTRY_COMPARE_WITH_TIMEOUT(vm->mediaList().count(), 1, 30000);
    // The artwork is present, so the cover copy that the wrapper watched really ran.
    QVERIFY(vm->mediaList().items().first().mediaInfo.artwork);
    const TavroJson::Json listed = TavroJson::parse(TestSupport::readFile(path("listed")));
    // The snapshot lists exactly one folder.
    QCOMPARE(listed.size(), 1u);
    const QString folder = QString::fromStdString(listed[0]["path"].get<std::string>());
    // That folder lay in the temporary folder, is gone after the import, and the ledger no longer
    // lists it.
    QVERIFY2(folder.startsWith(QDir::tempPath()), qPrintable(folder));
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(ledger->entries().isEmpty());
}

void TestGainViewModel::importCancel()
{
    if (!TestSupport::systemTool("ffmpeg"))
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    QVERIFY(makeTone("one.wav"));
    QVERIFY(makeTone("two.wav"));
    auto vm = makeViewModel();
    vm->setIsCancelled(true); // raised before the start: no effect
    // The progress sheet's Cancel, pressed once the first file was added: it stays,
    // the second is not added, even when it was already made.
    // At once: the second file may be made by then, and added on the same turn.
    connect(vm->progressVM(), &TavroProgressVM::valueChanged, this, [&] {
        // value > 0 means the first file has been added. The isPresented check keeps this from
        // cancelling again once the sheet has closed.
        if (vm->progressVM()->value() > 0 && vm->progressVM()->isPresented())
            vm->progressVM()->cancel();
    });
    const QUrl one = QUrl::fromLocalFile(path("one.wav"));
    vm->add({one, QUrl::fromLocalFile(path("two.wav"))});
    QTRY_COMPARE_WITH_TIMEOUT(vm->finishes, 1, 30000);
    // A cancel is the user's own doing: no alert.
    QVERIFY(!vm->progressVM()->isPresented());
    QVERIFY(!vm->alertVM()->isPresented());
    QCOMPARE(vm->mediaList().count(), 1);
    // Only the file that was added is remembered.
    QCOMPARE(vm->recentFiles()->urls(), QList<QUrl>{one});
}

void TestGainViewModel::importCancelStopsTheFileBeingMade()
{
    const auto ffmpeg = TestSupport::systemTool("ffmpeg");
    const auto ffprobe = TestSupport::systemTool("ffprobe");
    if (!ffmpeg || !ffprobe)
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    // 120 seconds of a 440 Hz sine sampled at 8 kHz.
    QVERIFY(TestSupport::ffmpeg(
        {"-f", "lavfi", "-i", "aevalsrc=0.1*sin(2*PI*440*t):s=8000:d=120", path("long.wav")}));
    QVERIFY(makeTone("short.wav"));
    // Every input read at its own pace: measuring the long file takes two minutes.
    // The measuring tool leaves its process id behind.
    QTemporaryDir tools;
    QVERIFY(QFile::link(*ffprobe, tools.filePath("ffprobe")));
    const QString pidFile = tools.filePath("measuring.pid");
    // When the arguments mention volumedetect and long.wav, the script writes its own pid. It then
    // rebuilds the argument list with -readrate 1 before each -i, so '-i x out' becomes '-readrate
    // 1 -i x out', and execs the real ffmpeg. Because of exec, the pid it wrote is that of the
    // measuring process.
    TestSupport::writeScript(
        tools.path(), "ffmpeg",
        QStringLiteral("case \"$*\" in *volumedetect*long.wav) echo $$ > '%1';; esac\n"
                       "n=$#\nfor a; do\n  [ \"$a\" = -i ] && set -- \"$@\" -readrate 1\n"
                       "  set -- \"$@\" \"$a\"\ndone\nshift $n\nexec '%2' \"$@\"")
            .arg(pidFile, *ffmpeg));
    FFMpegService::setToolDirectory(tools.path());
    const auto restore = qScopeGuard([] { FFMpegService::setToolDirectory(std::nullopt); });

    auto vm = makeViewModel();
    int toolsAtFinish = -1;
    bool measuringAtFinish = true;
    qint64 pid = 0;
    // At the finish, records how many tool processes are still registered and whether the
    // measuring process exists. kill with signal 0 only checks that the process exists.
    vm->atFinish = [&] {
        toolsAtFinish = ToolProcessRegistry::shared().count();
        measuringAtFinish = pid > 0 && ::kill(pid_t(pid), 0) == 0;
    };
    // The short file after it is made ahead and done long before.
    vm->add({QUrl::fromLocalFile(path("long.wav")), QUrl::fromLocalFile(path("short.wav"))});
    // Waits until the wrapper has written the pid, which means the long measurement has started.
    QTRY_VERIFY_WITH_TIMEOUT(!TestSupport::readFile(pidFile).trimmed().isEmpty(), 30000);
    pid = TestSupport::readFile(pidFile).trimmed().toLongLong();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), 0), 0); // measuring
    // Cancels while long.wav is still being measured.
    vm->progressVM()->cancel();
    // Far sooner than the two minutes the measurement needs by itself, and with no alert.
    QTRY_VERIFY_WITH_TIMEOUT(toolsAtFinish >= 0, 60000);
    QVERIFY(!vm->progressVM()->isPresented());
    QVERIFY(!vm->alertVM()->isPresented());
    // When the finish ran, no tool process was registered and the measuring process was already
    // gone.
    QCOMPARE(toolsAtFinish, 0);
    QVERIFY(!measuringAtFinish);
    // Even the short file, finished earlier, was not added, because it comes after the cancelled
    // one.
    QCOMPARE(vm->mediaList().count(), 0);
    QVERIFY(vm->recentFiles()->isEmpty());
}

void TestGainViewModel::importRefusesWhatNoToolCanRead_data()
{
    QTest::addColumn<QString>("name"); // as the file is shown
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("toolsRead"); // else refused before any tool ran

    QTest::newRow("pipe") << "fifo.mp3"
                          << "fifo.mp3 is not a regular file" << false;
    QTest::newRow("link to a device") << "random.mp3"
                                      << "random.mp3 is not a regular file" << false;
    QTest::newRow("empty file") << "empty.mp3"
                                << "empty.mp3: the file is empty" << false;
    QTest::newRow("playlist") << "list.m3u"
                              << "list.m3u is a playlist, not an audio file" << false;
    // The name as shown holds U+FFFD where the byte that is not UTF-8 stands.
    QTest::newRow("name not UTF-8") << "caf\uFFFD.wav"
                                    << "caf\uFFFD.wav: the file name cannot be read, as it is not valid UTF-8"
                                    << false;
    // The rows from here on reach the tools and fail there; the rows above are refused before any
    // tool runs.
    QTest::newRow("text") << "notes.mp3"
                          << "notes.mp3: the file holds no audio ffmpeg can read" << true;
    QTest::newRow("text under a FLAC name") << "notes.flac"
                                            << "notes.flac: the file holds no audio ffmpeg can read" << true;
    QTest::newRow("only a tag") << "tag.mp3"
                                << "tag.mp3: the file holds no audio ffmpeg can read" << true;
    QTest::newRow("a header without samples")
        << "nothing.wav"
        << "nothing.wav: the file holds no audio ffmpeg can read" << true;
}

void TestGainViewModel::importRefusesWhatNoToolCanRead()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QFETCH(bool, toolsRead);
    if (!TestSupport::haveSystemTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    QVERIFY(makeTone("good.wav"));
    QVERIFY(makeTone("later.wav"));
    QTemporaryDir tools;
    // The logging tools record each call in the tool folder, and loggedCalls reads those calls
    // back below.
    QVERIFY(TestSupport::makeLoggingTools(tools.path()));
    FFMpegService::setToolDirectory(tools.path());
    const auto restore = qScopeGuard([] { FFMpegService::setToolDirectory(std::nullopt); });

    QUrl url = QUrl::fromLocalFile(path(name));
    QByteArray undecodable; // Qt can neither name nor remove it
    // Removes the Latin-1 file by its raw bytes when the test returns, whether it passed or
    // failed.
    const auto removeUndecodable = qScopeGuard([&undecodable] {
        if (!undecodable.isEmpty())
            ::unlink(undecodable.constData());
    });
    if (name == "fifo.mp3") {
        // A named pipe with mode 0600 stands in the place of the file.
        QCOMPARE(::mkfifo(QFile::encodeName(path(name)).constData(), 0600), 0);
    } else if (name == "random.mp3") {
        // A link that leads to a character device rather than a regular file.
        QVERIFY(QFile::link("/dev/urandom", path(name)));
    } else if (name == "empty.mp3") {
        QVERIFY(TestSupport::writeFile(path(name), {}));
    } else if (name == "list.m3u") {
        // A playlist that names good.wav.
        QVERIFY(TestSupport::writeFile(path(name), "#EXTM3U\n#EXTINF:1,Good\ngood.wav\n"));
    } else if (name.startsWith("caf")) {
        // A sound file named in Latin-1; a drop hands over its byte percent-encoded.
        undecodable = QFile::encodeName(m_sandbox->folder()) + QByteArray("/caf\xE9.wav");
        // later.wav is moved to the Latin-1 name and then made again, so a later.wav still follows
        // the refused file.
        QCOMPARE(::rename(QFile::encodeName(path("later.wav")).constData(), undecodable.constData()), 0);
        QVERIFY(makeTone("later.wav"));
        // The URL is built from encoded bytes, so the E9 byte stays percent-encoded instead of
        // passing through a QString.
        url = QUrl::fromEncoded(QUrl::fromLocalFile(m_sandbox->folder()).toEncoded() + "/caf%E9.wav");
        QCOMPARE(url.fileName(), name);
    } else if (name == "nothing.wav") {
        // -t 0 writes a header with no samples after it.
        QVERIFY(TestSupport::ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-t", "0", path(name)}));
    } else if (name == "tag.mp3") {
        QVERIFY(TestSupport::writeFile(path(name), id3TagOnly()));
    } else {
        // The remaining rows, notes.mp3 and notes.flac, get forty lines of text.
        QByteArray text;
        for (int line = 1; line <= 40; ++line)
            text += "Shopping list, line " + QByteArray::number(line) + ": milk, eggs, bread\n";
        QVERIFY(TestSupport::writeFile(path(name), text));
    }

    auto vm = makeViewModel();
    const QUrl good = QUrl::fromLocalFile(path("good.wav"));
    // The refused file sits between a good file and later.wav, so every row checks both what was
    // kept and what was left out.
    vm->add({good, url, QUrl::fromLocalFile(path("later.wav"))});
    QTRY_VERIFY_WITH_TIMEOUT(vm->alertVM()->isPresented(), 30000);
    QCOMPARE(vm->alertVM()->message(),
             reason + "\n\nThe import stopped at " + name + ". The file after it was not tried: later.wav");
    QCOMPARE(vm->mediaList().count(), 1);
    QCOMPARE(vm->mediaList().items().first().fileURL, good);
    // Only what was added is remembered.
    QCOMPARE(vm->recentFiles()->urls(), QList<QUrl>{good});
    // The stem is the part before the first dot: fifo.mp3 gives fifo, notes.flac gives notes.
    const QString stem = name.left(name.indexOf('.'));
    const QStringList calls = TestSupport::loggedCalls(tools.path()).filter(m_sandbox->folder() + '/' + stem);
    // When toolsRead is true there must be at least one logged call on the file; when it is false
    // there must be none.
    QVERIFY2(toolsRead != calls.isEmpty(), qPrintable(calls.join('\n')));
}

void TestGainViewModel::importFailureNamesAFewFilesNotAdded()
{
    if (!TestSupport::haveSystemTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    QList<QUrl> urls;
    // An empty file is refused before any tool runs.
    QVERIFY(TestSupport::writeFile(path("empty.wav"), {}));
    urls << QUrl::fromLocalFile(path("empty.wav"));
    // later1.wav to later8.wav are never created. The import stops first, so these files are only
    // named.
    for (int i = 1; i <= 8; ++i)
        urls << QUrl::fromLocalFile(path(QStringLiteral("later%1.wav").arg(i)));
    urls << urls[1] << urls[0]; // chosen twice: counted and named once
    auto vm = makeViewModel();
    vm->add(urls);
    QTRY_VERIFY_WITH_TIMEOUT(vm->alertVM()->isPresented(), 30000);
    // There are eight distinct files after it: five are named and the other 3 are counted.
    QCOMPARE(
        vm->alertVM()->message(),
        QStringLiteral("empty.wav: the file is empty\n\nThe import stopped at empty.wav. The 8 files after "
                       "it were not tried: later1.wav, later2.wav, later3.wav, later4.wav, later5.wav and 3 "
                       "more"));
    // Nothing was added, so nothing is remembered.
    QVERIFY(vm->recentFiles()->isEmpty());
}

void TestGainViewModel::importEndLeavesNothingBehind_data()
{
    QTest::addColumn<bool>("cancel"); // else a file fails
    QTest::newRow("failure") << false;
    QTest::newRow("cancel") << true;
}

void TestGainViewModel::importEndLeavesNothingBehind()
{
    QFETCH(bool, cancel);
    const auto ffmpeg = TestSupport::systemTool("ffmpeg");
    const auto ffprobe = TestSupport::systemTool("ffprobe");
    if (!ffmpeg || !ffprobe)
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    // Files with a cover: probing them writes a temporary picture. For the later
    // files the picture's copy writes its output and then hangs, so only a stop
    // ends it, and the picture is left for the probe to remove. The first file's
    // measurement takes a second, so the later files are under way when the
    // import ends; on a cancel it only ends when stopped, like the rest.
    QTemporaryDir tools;
    // The ffprobe wrapper just execs the real tool.
    QVERIFY(!TestSupport::writeScript(tools.path(), "ffprobe", "exec \"" + *ffprobe + "\" \"$@\"").isEmpty());
    // For a copy whose arguments mention later, the loop 'for last' leaves the final argument in
    // last; the script creates that file empty and then sleeps 60 s in place of ffmpeg. For the
    // measurement of tone_cover, a cancel row hangs for 60 s, while a failure row waits 1 s and
    // falls through to exec the real ffmpeg.
    const QString fakeFfmpeg = "case \"$*\" in\n"
                               "*later*copy*) for last; do :; done; : > \"$last\"; exec sleep 60;;\n"
                               "*volumedetect*tone_cover*) " + // the input comes last
                               QString(cancel ? "exec sleep 60" : "sleep 1") +
                               ";;\n"
                               "esac\n"
                               "exec \"" +
                               *ffmpeg + "\" \"$@\"";
    QVERIFY(!TestSupport::writeScript(tools.path(), "ffmpeg", fakeFfmpeg).isEmpty());
    FFMpegService::setToolDirectory(tools.path());
    const auto restore = qScopeGuard([] { FFMpegService::setToolDirectory(std::nullopt); });

    QString error;
    QVERIFY2(TestSupport::makeFixture(m_sandbox->folder(), QStringLiteral("tone_cover.mp3"), &error),
             qPrintable(error));
    QList<QUrl> urls{QUrl::fromLocalFile(path("tone_cover.mp3"))};
    // In the failure row bad.wav comes second, so the import stops there, after tone_cover.mp3.
    if (!cancel) {
        QFile bad(path("bad.wav"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not audio at all");
        urls.append(QUrl::fromLocalFile(bad.fileName()));
    }
    for (int i = 1; i <= 4; ++i) {
        const QString name = QStringLiteral("later%1.mp3").arg(i);
        // Four copies of the cover fixture, each of which writes a picture when probed.
        QVERIFY(QFile::copy(path("tone_cover.mp3"), path(name)));
        urls.append(QUrl::fromLocalFile(path(name)));
    }
    // Cover copies are written into folders of their own in the temporary folder,
    // which also holds this test's fixtures.
    const QString fixtures = m_sandbox->folder();
    const auto pictures = [fixtures] {
        QStringList found;
        QDirIterator it(QDir::tempPath(), {QStringLiteral("*.jpg")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            if (const QString next = it.next(); !next.startsWith(fixtures + QLatin1Char('/')))
                found << next;
        return found;
    };
    auto vm = makeViewModel();
    // The progress sheet's Cancel, once a later file's picture is being copied.
    if (cancel) {
        // Polls every 10 ms and is parented to the view model, so it is destroyed with it. It
        // stops itself before cancelling, so the cancel runs only once.
        auto* poll = new QTimer(vm.get());
        connect(poll, &QTimer::timeout, vm.get(), [&, poll] {
            if (!pictures().isEmpty()) {
                poll->stop();
                vm->progressVM()->cancel();
            }
        });
        poll->start(10);
    }
    // At the finish, when the sheet closes.
    int toolsAtFinish = -1;
    QStringList picturesAtFinish;
    vm->atFinish = [&] {
        toolsAtFinish = ToolProcessRegistry::shared().count();
        picturesAtFinish = pictures();
    };
    vm->add(urls);
    // The hook sets toolsAtFinish, so a value of 0 or more means the import has finished.
    QTRY_VERIFY_WITH_TIMEOUT(toolsAtFinish >= 0, 30000);
    // A failure is told, a cancel is not.
    QCOMPARE(vm->alertVM()->isPresented(), !cancel);
    if (cancel) {
        QCOMPARE(vm->mediaList().count(), 0); // the first file's stopped measurement included
    } else {
        // On a failure, tone_cover.mp3, the file before bad.wav, stays in the list.
        QCOMPARE(vm->mediaList().count(), 1);
        QCOMPARE(vm->mediaList().items().first().fileURL, urls.first());
    }
    // At the finish, no tool process was still registered and no cover picture was left in the
    // temporary folder.
    QCOMPARE(toolsAtFinish, 0);
    QCOMPARE(picturesAtFinish, QStringList());
}

void TestGainViewModel::importMakesARepeatedFileOnce()
{
    if (!TestSupport::systemTool("ffmpeg"))
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    QVERIFY(makeTone("one.wav"));
    QVERIFY(makeTone("two.wav"));
    QTemporaryDir tools;
    QVERIFY(TestSupport::makeLoggingTools(tools.path()));
    FFMpegService::setToolDirectory(tools.path());
    const auto restore = qScopeGuard([] { FFMpegService::setToolDirectory(std::nullopt); });
    auto vm = makeViewModel();
    const QUrl one = QUrl::fromLocalFile(path("one.wav"));
    const QUrl two = QUrl::fromLocalFile(path("two.wav"));
    QSignalSpy presented(vm->progressVM(), &TavroProgressVM::isPresentedChanged);
    // one.wav is chosen twice, once at each end of the list.
    vm->add({one, two, one});
    QTRY_COMPARE_WITH_TIMEOUT(presented.count(), 2, 30000);
    QVERIFY(!vm->alertVM()->isPresented());
    QCOMPARE(vm->mediaList().count(), 2);
    const QStringList probes = TestSupport::loggedCalls(tools.path()).filter(QStringLiteral("ffprobe"));
    // Two probes for three URLs, and one.wav was probed only once.
    QCOMPARE(probes.size(), 2);
    QCOMPARE(probes.filter(QStringLiteral("one.wav")).size(), 1);
    // Each file is remembered once.
    QCOMPARE(vm->recentFiles()->urls(), (QList<QUrl>{one, two}));
}

void TestGainViewModel::dropsAreNotRemembered()
{
    if (!TestSupport::systemTool("ffmpeg"))
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    QVERIFY(makeTone("dropped.wav"));
    auto vm = makeViewModel();
    // A remote URL is refused, and handleDrop reports false.
    QVERIFY(!vm->handleDrop({QUrl(QStringLiteral("https://example.com/a.mp3"))}));
    // A local file is accepted and imported.
    QVERIFY(vm->handleDrop({QUrl::fromLocalFile(path("dropped.wav"))}));
    QTRY_COMPARE_WITH_TIMEOUT(vm->mediaList().count(), qint64(1), 30000);
    // The dropped file was added, but it is not among the recent files.
    QVERIFY(vm->recentFiles()->isEmpty());
}

void TestGainViewModel::applyToAllChangesIdleEntriesOnly()
{
    auto vm = makeViewModel();
    // A completed entry with an error message stands for a failed one.
    GainItem failed = itemFor(path("c.mp3"), TavroTaskState::complete);
    failed.errorMessage = QStringLiteral("boom");
    vm->mediaList().append(
        {itemFor(path("a.mp3")), itemFor(path("b.mp3"), TavroTaskState::processing), failed});
    // Preset 2, which storedWindowSettings shows is of the rms type.
    GainConfig music = GainConfig::builtInPresets().at(2);
    vm->applyToAll(music);
    const auto items = vm->mediaList().items();
    QCOMPARE(items[0].config, music);
    // The entry being processed keeps the default config.
    QCOMPARE(items[1].config, GainConfig());
    QCOMPARE(items[1].state, TavroTaskState::processing);
    QCOMPARE(items[2].config, music);
    // The failed entry takes the new config, returns to ready, and loses its error.
    QCOMPARE(items[2].state, TavroTaskState::ready);
    QCOMPARE(items[2].errorMessage, std::nullopt);
    QCOMPARE(vm->config(), GainConfig()); // the window's own settings stay
}

void TestGainViewModel::storedWindowSettings()
{
    const GainConfig music = GainConfig::builtInPresets().at(2);
    QCOMPARE(music.type, GainType::rms);
    // Saves the preset under the view model's key, so a new view model starts from it.
    QVERIFY(TavroPersistence::save(music, QString::fromLatin1(GainViewModel::configKey), false, *m_defaults));
    QCOMPARE(makeViewModel()->config(), music);

    // An object holding only a type fails to load, so the new view model falls back to the default
    // config.
    QVERIFY(m_defaults->setData("{\"type\":\"ebu\"}", QString::fromLatin1(GainViewModel::configKey)));
    TestSupport::StdoutCapture capture; // the failed load prints its line
    QCOMPARE(makeViewModel()->config(), GainConfig());
}

void TestGainViewModel::storageFailuresReachTheAlert()
{
    TavroDefaults presetDefaults(path("presets.ini"));
    // Data the store cannot read, so it reports a load failure at construction.
    QVERIFY(presetDefaults.setData("not sealed", GainPresetStore::storageKey));
    TestSupport::StdoutCapture capture; // each failure also prints its line
    GainPresetStore store(presetDefaults);
    QVERIFY(!store.loadFailure().isEmpty());
    const auto vm = std::make_unique<GainViewModel>(
        GainViewModel::Services{std::make_shared<TavroResourceLimiter>(1), m_defaults, {}, 3, &store});
    TavroAlertVM& alert = *vm->alertVM();
    QVERIFY(alert.isPresented());
    QCOMPARE(alert.title(), "Presets Could Not Be Read");
    QVERIFY2(alert.message().endsWith(store.loadFailure()), qPrintable(alert.message()));
    alert.dismiss();

    // A folder where each settings file must be: neither can be written, also not by root.
    const auto block = [](const QString& file) { return QFile::remove(file) && QDir().mkpath(file); };
    QVERIFY(TavroPersistence::save(GainConfig(), QString::fromLatin1(GainViewModel::configKey), false,
                                   *m_defaults));
    // The settings file becomes a folder, so the save below cannot write it.
    QVERIFY(block(m_defaults->fileName()));
    vm->setConfig(GainConfig{.type = GainType::peak});
    // The failed write is raised in the alert under its own title.
    vm->saveConfig();
    QVERIFY(alert.isPresented());
    QCOMPARE(alert.title(), "Settings Not Saved");
    QVERIFY2(
        alert.message().endsWith("The settings file " + m_defaults->fileName() + " could not be written."),
        qPrintable(alert.message()));
    alert.dismiss();

    // The preset file is blocked in the same way before the save.
    QVERIFY(block(presetDefaults.fileName()));
    store.savePreset(GainConfig(), "Lost");
    QVERIFY(alert.isPresented());
    QCOMPARE(alert.title(), "Presets Not Saved");
    QVERIFY2(
        alert.message().endsWith("The settings file " + presetDefaults.fileName() + " could not be written."),
        qPrintable(alert.message()));
    // Nothing was overwritten: the unreadable entry is still there for a later start.
    QCOMPARE(presetDefaults.data(GainPresetStore::storageKey), QByteArray("not sealed"));
}

void TestGainViewModel::rowViewModelsAreCached()
{
    auto vm = makeViewModel();
    const GainItem item = itemFor(path("a.mp3"));
    vm->mediaList().append(item);
    GainItemVM* row = vm->gainItemVM(item.id);
    QCOMPARE(vm->gainItemVM(item.id), row);
    // The string form of the id leads to the same cached row.
    QCOMPARE(vm->gainItemVM(item.id.toString()), row);
    row->remove();
    QCOMPARE(vm->mediaList().count(), 0);
    // The row stays cached after removal and reports that its entry is gone.
    QCOMPARE(vm->gainItemVM(item.id), row);
    QVERIFY(!row->itemExists());
}

void TestGainViewModel::rowsAreToldOfTheirOwnEntryOnly_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("ownTold");   // the row of a, listed first
    QTest::addColumn<int>("otherTold"); // the row of b, listed second
    QTest::newRow("update own") << "update a" << 1 << 0;
    QTest::newRow("update other") << "update b" << 0 << 1;
    // a is removed first and listed again at index 0.
    QTest::newRow("insert own") << "insert a" << 1 << 0;
    QTest::newRow("remove own") << "remove a" << 1 << 0;
    QTest::newRow("remove other") << "remove b" << 0 << 1;
    // b moves to index 0 and a to index 1, so both rows are told once; c stays where it was.
    QTest::newRow("move own") << "order b,a,c" << 1 << 1;
    // a keeps index 0 and only b moves.
    QTest::newRow("move other") << "order a,c,b" << 0 << 1;
    QTest::newRow("settings of own row") << "apply a" << 1 << 0;
    // Selecting an entry tells no row.
    QTest::newRow("selection") << "select a" << 0 << 0;
}

void TestGainViewModel::rowsAreToldOfTheirOwnEntryOnly()
{
    QFETCH(QString, op);
    QFETCH(int, ownTold);
    QFETCH(int, otherTold);
    auto vm = makeViewModel();
    TavroList<GainItem>& list = vm->mediaList();
    QHash<QString, GainItem> items;
    for (const QString name : {"a", "b", "c"}) {
        items.insert(name, itemFor(path(name + ".mp3")));
        list.append(items[name]);
    }
    GainItemVM* own = vm->gainItemVM(items["a"].id);
    GainItemVM* other = vm->gainItemVM(items["b"].id);
    // 'update a' splits into update and a. For 'order b,a,c' the second part is b,a,c, so target
    // is a default item, which the order branch does not use.
    const QStringList parts = op.split(' ');
    const GainItem target = items.value(parts[1]);
    if (parts[0] == "insert")
        list.remove(target); // listed again below
    QSignalSpy ownSpy(own, &GainItemVM::changed);
    QSignalSpy otherSpy(other, &GainItemVM::changed);

    if (parts[0] == "update") {
        // A copy of the listed entry, changed only in progress.
        GainItem changed = *list.item(target.id);
        changed.progress = 0.5f;
        list.update(changed);
    } else if (parts[0] == "insert") {
        list.insert(target, 0);
    } else if (parts[0] == "remove") {
        list.remove(target);
    } else if (parts[0] == "order") {
        QList<GainItem> reordered;
        for (const QString& name : parts[1].split(','))
            reordered.append(*list.item(items[name].id));
        list.setItems(reordered);
    } else if (parts[0] == "apply") {
        vm->gainItemVM(target.id)->apply(GainConfig::builtInPresets().at(2));
    } else if (parts[0] == "select") {
        list.select(target.id);
    }
    QCOMPARE(ownSpy.count(), ownTold);
    QCOMPARE(otherSpy.count(), otherTold);
    // The own row's itemExists follows the list, and it is false only after a is removed.
    QCOMPARE(own->itemExists(), list.contains(items["a"].id));
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestGainViewModel)
#include "tst_gainviewmodel.moc"
