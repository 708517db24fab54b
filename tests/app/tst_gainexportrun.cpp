/*
 * Runs the gain export end to end and checks what it leaves on disk after success, failure, a
 * crash, or a file system that lacks links, no-replace renames or permission bits. Each test works
 * in a fresh settings sandbox with its own "tools" and "out" folders. The export's ffmpeg is
 * either the system's own or a shell script written into "tools" and picked through
 * FFMpegService::setToolDirectory, so a test can make it stall, fail, write short output or kill
 * its parent. Tests that need a crash start a separate holder process that exports on the same
 * ledger file; a new view model then plays the next start. After each run the tests compare the
 * source's bytes, the hidden scratch entries, the output folder and the partial-file ledger with
 * what should remain.
 */
#include "AudioFixtures.h"
#include "AudioMeters.h"
#include "FilePermissionsBind.h"
#include "FileRights.h"
#include "GainItemVM.h"
#include "GainSourceReplacer.h"
#include "GainViewModel.h"
#include "MediaInfoSupport.h"
#include "SettingsSandbox.h"
#include "TavroFileUtilities.h"
#include "TavroLogger.h"
#include "TestSupport.h"
#include "WriterPermissionsBind.h"
#include "dialogs/TavroAlertVM.h"
#include "engine/FFMpegService.h"
#include "kept/TavroOutputFolder.h"
#include "kept/TavroPartialFileLedger.h"
#include "transfer/TavroResourceLimiter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using TestSupport::entriesIn;
using TestSupport::hiddenEntries;

namespace {

// Succeeds only when the file opens and the whole of `content` is written; a short write counts as
// a failure. WriteOnly without Append truncates whatever the file held before.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A file that cannot be opened reads as an empty array, so a missing file compares equal to an
// empty expectation rather than failing the read.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Running, and not a zombie waiting for a parent that is gone.
bool processRuns(qint64 pid)
{
    // The state letter comes after the command name, which sits in parentheses and may itself hold
    // spaces or ')', so the search takes the last ')'. For "123 (sleep) S 1 ..." the last ')' is
    // at index 10 and the state 'S' is at index 12.
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype end = stat.lastIndexOf(')');
    // A process that is gone yields an empty read, so `end` is -1 and it counts as not running;
    // the size check keeps at(end + 2) inside the data.
    if (end < 0 || end + 2 >= stat.size())
        return false;
    const char state = stat.at(end + 2);
    // 'Z' is a zombie and 'X' a dead task; every other state letter counts as running.
    return state != 'Z' && state != 'X';
}

// The tags that state a file's loudness, as a tagger writes them.
const QMap<QString, QString> loudnessTags{
    {"REPLAYGAIN_TRACK_GAIN", "-3.20 dB"},
    {"REPLAYGAIN_TRACK_PEAK", "0.316"},
    {"REPLAYGAIN_ALBUM_GAIN", "-2.10 dB"},
    {"replaygain_album_peak", "0.5"},
    {"REPLAYGAIN_REFERENCE_LOUDNESS", "89.0 dB"},
    {"R128_TRACK_GAIN", "-819"},
    {"R128_ALBUM_GAIN", "-538"},
};

// The keys of the tags ffprobe finds in the container and in its streams, lower-cased.
QStringList tagKeys(const QString& path)
{
    // Called only in tests that first checked for ffprobe, since the tool's optional path is
    // dereferenced here.
    QProcess probe;
    // -show_entries limits the JSON to the container's tag object and each stream's tag object,
    // the only parts read below.
    probe.start(*TestSupport::systemTool("ffprobe"),
                {"-v", "error", "-of", "json", "-show_entries", "format_tags:stream_tags", path});
    // -1 waits for the probe however long it takes.
    probe.waitForFinished(-1);
    // Output that is empty or not JSON gives an empty object, and the key list then comes back
    // empty.
    const QJsonObject root = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    QStringList keys;
    // Lower-casing lets a check such as contains("r128_track_gain") match however the muxer cased
    // the key; loudnessTags itself mixes "replaygain_album_peak" with upper-case keys.
    const auto add = [&keys](const QJsonObject& tags) {
        for (const QString& key : tags.keys())
            keys << key.toLower();
    };
    // Keys from the container and from every stream go into one list; a key found in both appears
    // twice.
    add(root.value("format").toObject().value("tags").toObject());
    for (const QJsonValue& stream : root.value("streams").toArray())
        add(stream.toObject().value("tags").toObject());
    return keys;
}

// The body of a fake ffmpeg (see fakeExporter()) that writes the export's whole
// output with the system's ffmpeg, then creates `written` and ends, with
// ffmpeg's status, only once `go` exists.
QString writesThenWaitsFor(const QString& written, const QString& go)
{
    // The script runs the real ffmpeg with the export's own arguments, keeps its status, touches
    // `written`, then polls for `go` every 0.05 s before exiting with that status. Between the two
    // files the test may change the source or rename folders while the output is whole but the
    // application has not yet seen the tool end. Both paths go into single quotes in the shell
    // text.
    return QStringLiteral("\"$FFMPEG\" \"$@\"\nstatus=$?\n: > '%1'\n"
                          "while [ ! -e '%2' ]; do sleep 0.05; done\nexit $status")
        .arg(written, go);
}

// The picture blocks of an Ogg Vorbis, Opus or (`flac`) Ogg FLAC file, as
// "type description WxH".
QStringList oggPictures(const QString& path, bool flac = false)
{
    // TagLib takes the path as a char string in the local 8-bit encoding, which encodeName gives.
    const QByteArray name = QFile::encodeName(path);
    // An invalid file or a missing comment gives an empty list. A picture added by tagWith prints
    // as "3 Front 500x500": the FrontCover type, the "Front" description and the 500 by 500 size
    // it states.
    const auto describe = [](TagLib::File& file, TagLib::Ogg::XiphComment* comment) {
        QStringList pictures;
        if (file.isValid() && comment)
            for (const TagLib::FLAC::Picture* picture : comment->pictureList())
                pictures << QStringLiteral("%1 %2 %3x%4")
                                .arg(picture->type())
                                .arg(QString::fromStdString(picture->description().to8Bit(true)))
                                .arg(picture->width())
                                .arg(picture->height());
        return pictures;
    };
    // Opus is chosen by the extension, while Ogg FLAC needs the flag, because such a file here
    // carries a .ogg name just like Vorbis.
    if (path.endsWith(".opus")) {
        TagLib::Ogg::Opus::File file(name.constData());
        return describe(file, file.tag());
    }
    if (flac) {
        TagLib::Ogg::FLAC::File file(name.constData());
        return describe(file, file.tag());
    }
    TagLib::Ogg::Vorbis::File file(name.constData());
    return describe(file, file.tag());
}

TagLib::ByteVector bytesOf(const QByteArray& data)
{
    // ByteVector takes an unsigned length, while QByteArray reports a qsizetype, hence the cast.
    return TagLib::ByteVector(data.constData(), static_cast<unsigned>(data.size()));
}

// An ID3v2 tag holding `jpeg` as its front cover.
TagLib::ID3v2::AttachedPictureFrame* pictureFrame(const QByteArray& jpeg)
{
    // The frame is created with new and handed back raw; TagLib's addFrame, which takes ownership,
    // is where every caller puts it.
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setMimeType("image/jpeg");
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    frame->setPicture(bytesOf(jpeg));
    return frame;
}

// What a tagger does that ffmpeg cannot: a picture comment in an Ogg file or
// in a FLAC file's Vorbis comment, an ID3 cover in a WAV file, ReplayGain atoms
// in an M4A file.
bool tagWith(const QString& path, const QString& how, const QByteArray& jpeg)
{
    const QByteArray name = QFile::encodeName(path);
    // The picture's 500 by 500 size is stated, not read from the JPEG. addPicture passes ownership
    // to the comment, and the result is whatever save() reports.
    const auto add = [&jpeg](TagLib::File& file, TagLib::Ogg::XiphComment* comment) {
        auto* picture = new TagLib::FLAC::Picture;
        picture->setType(TagLib::FLAC::Picture::FrontCover);
        picture->setMimeType("image/jpeg");
        picture->setDescription("Front");
        picture->setWidth(500);
        picture->setHeight(500);
        picture->setData(bytesOf(jpeg));
        comment->addPicture(picture);
        return file.save();
    };
    // The first file object lives in its own scope so it is saved and closed before the file is
    // opened again for the check.
    if (how == "flac comment") {
        {
            TagLib::FLAC::File file(name.constData());
            // xiphComment(true) creates the Vorbis comment when the FLAC file has none.
            if (!file.isValid() || !add(file, file.xiphComment(true)))
                return false;
        }
        // Only in the comment: no picture block holds it.
        TagLib::FLAC::File saved(name.constData());
        // The check passes only when the picture sits in the comment and in no FLAC picture block,
        // the one form the export must carry over here.
        return saved.isValid() && saved.pictureList().isEmpty() &&
               saved.xiphComment()->pictureList().size() == 1;
    }
    if (how == "xiph") {
        if (path.endsWith(".opus")) {
            TagLib::Ogg::Opus::File file(name.constData());
            return file.isValid() && add(file, file.tag());
        }
        TagLib::Ogg::Vorbis::File file(name.constData());
        return file.isValid() && add(file, file.tag());
    }
    if (how == "id3") {
        TagLib::RIFF::WAV::File file(name.constData());
        if (!file.isValid())
            return false;
        file.ID3v2Tag()->addFrame(pictureFrame(jpeg));
        // ID3v2 saves only that tag, and StripNone leaves any other tag the WAV file holds in
        // place.
        return file.save(TagLib::RIFF::WAV::File::ID3v2, TagLib::File::StripNone);
    }
    if (how == "atoms") {
        TagLib::MP4::File file(name.constData());
        if (!file.isValid())
            return false;
        // Each of the seven loudness tags becomes a freeform item named after its key under the
        // iTunes mean, holding its value as one string.
        for (auto it = loudnessTags.cbegin(); it != loudnessTags.cend(); ++it)
            file.tag()->setItem(QString("----:com.apple.iTunes:" + it.key()).toStdString(),
                                TagLib::StringList(it.value().toStdString()));
        return file.save();
    }
    // Any other `how`, such as "ffmpeg", needs nothing done after ffmpeg and counts as done.
    return true;
}

} // namespace

// A Qt Test object whose private slots are the test functions; each slot with a _data twin runs
// once for each row that twin adds.
class TestGainExportRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Gives every test function a fresh sandbox holding empty "tools" and "out" folders.
    void init();
    // Resets the process-wide hooks (tool folder, move calls, chmod function) so the next test
    // starts from the defaults. The view model goes before the FAT mount, and the mount, whose
    // folder lies inside the sandbox, goes before the sandbox.
    void cleanup();
    void killedExportLeavesNothingBehind_data();
    void killedExportLeavesNothingBehind();
    void killedAsTheOutputAppears_data();
    void killedAsTheOutputAppears();
    void outputFolderShowsOnlyCompleteFiles_data();
    void outputFolderShowsOnlyCompleteFiles();
    void replacementIsCompleteOnceMeasured();
    void failedWritesFailTheRow_data();
    void failedWritesFailTheRow();
    void damagedSourceIsNeverReplaced_data();
    void damagedSourceIsNeverReplaced();
    void shortOutputIsRefused_data();
    void shortOutputIsRefused();
    void estimatedLengthIsDecodedBeforeARefusal();
    void progressIsFullOnlyAsTheRowCompletes_data();
    void progressIsFullOnlyAsTheRowCompletes();
    void changedSourceIsLeftAsItIs_data();
    void changedSourceIsLeftAsItIs();
    void linkedSourceKeepsItsTargetsContainer();
    void writeProtectedSourceIsRefused();
    void replacementKeepsAccessRights_data();
    void replacementKeepsAccessRights();
    void lockedOrForeignSourceIsRefusedBeforeTheWork_data();
    void lockedOrForeignSourceIsRefusedBeforeTheWork();
    void exportsOnDisksWithoutLinksOrPermissionBits_data();
    void exportsOnDisksWithoutLinksOrPermissionBits();
    void longNamesExport_data();
    void longNamesExport();
    void exportGoesOnWhenTheLedgerCannotBeWritten_data();
    void exportGoesOnWhenTheLedgerCannotBeWritten();
    void exportKeepsCoverDropsLoudnessTags_data();
    void exportKeepsCoverDropsLoudnessTags();
    void coverThatCannotBeKeptIsRefused_data();
    void coverThatCannotBeKeptIsRefused();
    void failedRemovalStaysListedForTheNextStart_data();
    void failedRemovalStaysListedForTheNextStart();
    void renamedFolderKeepsNoScratchFile_data();
    void renamedFolderKeepsNoScratchFile();

private:
    // Settings and files for one test function, created in init() and dropped in cleanup().
    std::unique_ptr<TestSupport::SettingsSandbox> m_sandbox;
    // Created only through makeViewModel, which a test may call again to act as the application's
    // next start.
    std::unique_ptr<GainViewModel> m_vm;
    // Set only by the FAT test that mounts a disk image.
    std::unique_ptr<TestSupport::FatMount> m_fat;
    // Resolves a relative name inside the sandbox folder.
    QString path(const QString& name) const { return m_sandbox->path(name); }
    // The ledger file a view model uses unless given another one; holder processes get this same
    // path from startHolder.
    QString ledgerPath() const { return path("data/partial-files.json"); }

    // `slotCount` sizes the resource limiter, that is, how many rows may work at once; an empty
    // `ledger` means the sandbox's default one. Replacing m_vm drops the previous view model
    // first, and the output folder is always the sandbox's "out".
    void makeViewModel(int slotCount, const QString& ledger = {})
    {
        m_vm = std::make_unique<GainViewModel>(GainViewModel::Services{
            std::make_shared<TavroResourceLimiter>(slotCount), &m_sandbox->defaults(),
            std::make_shared<TavroPartialFileLedger>(ledger.isEmpty() ? ledgerPath() : ledger)});
        m_vm->outDir()->setUrl(QUrl::fromLocalFile(path("out")));
    }
    // Writes placeholder bytes and lists them with a PCM track's media info, skipping the import,
    // so only a fake exporter can work with such a row. Returns nullptr only when the placeholder
    // cannot be written; the gain type is set to rms so the row can start.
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
    // The path the fake exporter's $MADE names.
    QString made() const { return path("tools/made.wav"); }
    // A fake ffmpeg whose output the export proves with the system's tools; its
    // body may give "$MADE", 5 s of real audio, as its output, or run the
    // system's ffmpeg as "$FFMPEG".
    void fakeExporter(const QString& body)
    {
        // The preamble that keeps measuring runs on the real tools; an empty one fails the test
        // here.
        const QString measuring = TestSupport::realMeasuringRuns(path("tools"));
        QVERIFY(!measuring.isEmpty());
        // The variables come before the body so the body may use $MADE and $FFMPEG; without a
        // system ffmpeg, FFMPEG is set to an empty string.
        fakeTool("ffmpeg", measuring +
                               QStringLiteral("MADE='%1'\nFFMPEG='%2'\n")
                                   .arg(made(), TestSupport::systemTool("ffmpeg").value_or(QString())) +
                               body);
    }
    // Imports `name` from the sandbox with the real tools; the row once listed.
    GainItemVM* importFile(const QString& name)
    {
        // Drops any fake tool folder so the import probes with the system's tools.
        FFMpegService::setToolDirectory(std::nullopt);
        const qint64 before = m_vm->mediaList().count();
        m_vm->add({QUrl::fromLocalFile(path(name))});
        // Waits up to 60 s for a new row; on a timeout the caller gets nullptr, and otherwise the
        // last row is taken as the new one.
        if (!QTest::qWaitFor([&] { return m_vm->mediaList().count() > before; }, 60000))
            return nullptr;
        return m_vm->gainItemVM(m_vm->mediaList().items().last().id);
    }
    // 5 s of loud stereo noise in `name` (FLAC or a 192 kb/s MP3), imported.
    GainItemVM* importNoise(const QString& name)
    {
        // A fixed seed gives the same noise on every run, and amplitude 0.5 makes it loud enough
        // for any gain type to change it.
        QStringList arguments{
            "-f",  "lavfi", "-i", "anoisesrc=color=white:amplitude=0.5:duration=5:sample_rate=44100:seed=9",
            "-ac", "2"};
        // 192 kb/s for 5 s comes to about 120 KB, above the 60 KiB that failedWritesFailTheRow
        // requires of its source.
        if (name.endsWith(".mp3"))
            arguments << "-b:a"
                      << "192k";
        // A failed encode or a failed import yields nullptr, which the callers' QVERIFY(row)
        // reports.
        if (!TestSupport::ffmpeg(arguments << path(name)))
            return nullptr;
        GainItemVM* row = importFile(name);
        if (row) {
            // A default GainConfig with the rms type, so the row has a method to export with.
            GainConfig config;
            config.type = GainType::rms;
            row->apply(config);
        }
        return row;
    }
    // Waits for the logger to go idle so lines from the export are in the file before it is read;
    // a missing log reads as empty.
    static QString currentLog()
    {
        TavroLogger::shared().waitForIdle();
        return TavroLogger::shared().readCurrentLog().value_or(QString());
    }
    // The tool folder stays in effect until cleanup() or importFile() clears it, so imports that
    // need the real tools come before this call.
    void fakeTool(const QString& name, const QString& body)
    {
        TestSupport::writeScript(path("tools"), name, body);
        FFMpegService::setToolDirectory(path("tools"));
    }
    // The row's item holds the task state that every wait in these tests polls.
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
    void startHolder(QProcess& holder, bool replacing, bool bound = false)
    {
        QStringList arguments{ledgerPath(), path("holder.ini"), path("tools"), path("source.wav"),
                              replacing ? QStringLiteral("replace") : path("out")};
        if (bound)
            arguments << QStringLiteral("bound");
        // EXPORT_HOLDER names the helper program to run.
        holder.start(QStringLiteral(EXPORT_HOLDER), arguments);
    }
};

// Fails the test function at once if either folder cannot be made.
void TestGainExportRun::init()
{
    m_sandbox = std::make_unique<TestSupport::SettingsSandbox>();
    QVERIFY(QDir(m_sandbox->folder()).mkpath(QStringLiteral("tools")));
    QVERIFY(QDir(m_sandbox->folder()).mkpath(QStringLiteral("out")));
}

// Also runs after failed or skipped tests, so every hook set by a test is undone here.
void TestGainExportRun::cleanup()
{
    FFMpegService::setToolDirectory(std::nullopt);
    TavroFileUtilities::setMoveCalls({});
    GainSourceReplacer::setChmodFunction({});
    m_vm.reset();
    m_fat.reset();
    m_sandbox.reset();
}

// Four rows: scratch file in "out" or beside the source, and with or without a user's file renamed
// onto its name after the crash.
void TestGainExportRun::killedExportLeavesNothingBehind_data()
{
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<bool>("putThereAfterwards");
    QTest::newRow("output folder") << false << false;
    QTest::newRow("output folder, a file put there afterwards") << false << true;
    QTest::newRow("replacing") << true << false;
    QTest::newRow("replacing, a file put there afterwards") << true << true;
}

// Kills a holder mid-export, then lets a new view model clean up as at the next start.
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
    // Waits up to 20 s for the holder's first line, the one naming its scratch file.
    QTRY_VERIFY_WITH_TIMEOUT(holder.canReadLine(), 20000);
    // The 8-character prefix goes and the rest is the scratch file's path.
    const QString partial = QFile::decodeName(holder.readLine().trimmed().mid(8));
    // When replacing, the scratch file is made beside the source; otherwise it is made in "out".
    QCOMPARE(QFileInfo(partial).absolutePath(), replacing ? m_sandbox->folder() : path("out"));
    // The pid is written after the partial output, so waiting for a non-empty file also waits for
    // that output.
    QTRY_VERIFY(QFileInfo(path("tool.pid")).size() > 0);
    const qint64 tool = readFile(path("tool.pid")).trimmed().toLongLong();
    QVERIFY(processRuns(tool));

    // QProcess::kill sends SIGKILL, so the holder cannot clean up; its ledger entry and the
    // partial file stay behind.
    holder.kill();
    QVERIFY(holder.waitForFinished());
    // The tool does not outlive the application.
    QTRY_VERIFY_WITH_TIMEOUT(!processRuns(tool), 5000);
    QCOMPARE(readFile(partial), QByteArray("partial")); // left behind by the kill
    // A file of the user's own takes the scratch file's name through an atomic rename, as if made
    // there after the crash; the cleanup must leave it alone.
    if (putThereAfterwards) {
        QVERIFY(writeFile(path("mine"), "my own"));
        QCOMPARE(
            std::rename(QFile::encodeName(path("mine")).constData(), QFile::encodeName(partial).constData()),
            0);
    }

    makeViewModel(1); // the next start
    // What the application does as it starts.
    m_vm->partialFiles()->removeLeftovers();
    // The leftover is gone when nothing replaced it, and the user's file survives with its own
    // bytes when something did.
    QCOMPARE(QFileInfo::exists(partial), putThereAfterwards);
    if (putThereAfterwards)
        QCOMPARE(readFile(partial), QByteArray("my own"));
    QCOMPARE(readFile(path("source.wav")), QByteArray("source audio"));
    // Either way the ledger lists nothing afterwards.
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
    // Only the user's file may remain: as the one hidden entry beside the source when replacing,
    // or as the one entry in "out" otherwise.
    const QStringList hidden = hiddenEntries(m_sandbox->folder());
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

// Here the tool kills the holder the moment its output exists, before any poll could look at it.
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
    // A holder killed by a signal ends with CrashExit.
    QVERIFY(holder.waitForFinished(20000));
    QCOMPARE(holder.exitStatus(), QProcess::CrashExit);
    const qint64 tool = readFile(path("tool.pid")).trimmed().toLongLong();
    QVERIFY(tool > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!processRuns(tool), 5000);
    const QString made = QFile::decodeName(readFile(path("made")).trimmed());
    QVERIFY(QFileInfo::exists(made)); // left behind by the kill
    // The tool's output has a dot-name, so it was a hidden scratch file and not the final name.
    QVERIFY(QFileInfo(made).fileName().startsWith(QLatin1Char('.')));
    QCOMPARE(QFileInfo(made).absolutePath(), replacing ? m_sandbox->folder() : path("out"));
    // In the output folder the listing held that scratch name alone, so the final name never
    // appeared before the kill.
    if (!replacing) // the final name never showed up
        QCOMPARE(QString::fromUtf8(readFile(path("seen"))).split('\n', Qt::SkipEmptyParts),
                 QStringList{QFileInfo(made).fileName()});

    makeViewModel(1); // the next start: a view model alone touches nothing
    QVERIFY(QFileInfo::exists(made));
    // What the application does as it starts.
    m_vm->partialFiles()->removeLeftovers();
    // Nothing ran after the kill, so its removal shows the scratch name was listed in the ledger
    // before the tool started.
    QVERIFY(!QFileInfo::exists(made));
    QCOMPARE(readFile(path("source.wav")), QByteArray("source audio"));
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
    QCOMPARE(hiddenEntries(m_sandbox->folder()), QStringList());
    QCOMPARE(entriesIn(path("out")), QStringList());
}

void TestGainExportRun::outputFolderShowsOnlyCompleteFiles_data()
{
    QTest::addColumn<bool>("takenMeanwhile");
    QTest::addColumn<QString>("expectedName");
    QTest::newRow("free name") << false << "Song.wav";
    QTest::newRow("name taken while the tool ran") << true << "Song 1.wav";
}

// The tool writes the real file in two parts and lists the folder in between, to show that no one
// sees a half-written file under its final name.
void TestGainExportRun::outputFolderShowsOnlyCompleteFiles()
{
    QFETCH(bool, takenMeanwhile);
    QFETCH(QString, expectedName);
    makeViewModel(1);
    // Writes real audio in two steps and notes what the output folder shows in between.
    fakeExporter(QStringLiteral("for last in \"$@\"; do :; done\n"
                                "head -c 1000 \"$MADE\" > \"$last\"\n"
                                "ls -A \"$(dirname \"$last\")\" > '%1'\n"
                                "%2\n"
                                "tail -c +1001 \"$MADE\" >> \"$last\"")
                     .arg(path("seen"), takenMeanwhile
                                            ? QStringLiteral("printf mine > '%1'").arg(path("out/Song.wav"))
                                            : QString()));
    GainItemVM* row = fakeEntry("Song.wav");
    row->start();
    // Waits up to 30 s; the row must complete with no error message.
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 30000);
    QVERIFY2(!row->item()->errorMessage, qPrintable(row->errorMessage()));
    // When "Song.wav" was taken while the tool ran, the output goes to the next free name, "Song
    // 1.wav".
    QCOMPARE(row->item()->outputURL, QUrl::fromLocalFile(path("out/" + expectedName)));
    QCOMPARE(readFile(path("out/" + expectedName)), readFile(made()));
    const QStringList seen = QString::fromUtf8(readFile(path("seen"))).split('\n', Qt::SkipEmptyParts);
    // Mid-write, the folder showed one entry, and it had a dot-name.
    QCOMPARE(seen.size(), 1);
    QVERIFY(seen.first().startsWith(QLatin1Char('.')));
    const QStringList expectedFolder =
        takenMeanwhile ? QStringList{"Song 1.wav", "Song.wav"} : QStringList{"Song.wav"};
    QCOMPARE(entriesIn(path("out")), expectedFolder);
    if (takenMeanwhile)
        QCOMPARE(readFile(path("out/Song.wav")), QByteArray("mine"));
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
}

// Two rows share one slot, and the probe of the new audio blocks until the test allows it, so the
// test can check what holds while the replacement is measured.
void TestGainExportRun::replacementIsCompleteOnceMeasured()
{
    makeViewModel(1);
    fakeExporter(QStringLiteral("for last in \"$@\"; do :; done\ncat \"$MADE\" > \"$last\""));
    // Probing the new audio waits until the test lets it go on.
    const auto ffprobe = TestSupport::systemTool("ffprobe");
    QVERIFY(ffprobe);
    // The fake ffprobe logs its arguments, polls for "go", then hands over to the real ffprobe
    // with the same arguments.
    TestSupport::writeScript(path("tools"), "ffprobe",
                             QStringLiteral("echo \"$@\" >> '%1'\nwhile [ ! -e '%2' ]; do sleep 0.05; done\n"
                                            "exec '%3' \"$@\"")
                                 .arg(path("probing"), path("go"), *ffprobe));
    GainItemVM* a = fakeEntry("a.wav");
    GainItemVM* b = fakeEntry("b.wav");
    // A snapshot of the temp folder, so nothing may be left there afterwards.
    const QStringList temporaryBefore = entriesIn(QDir::tempPath());
    m_vm->setReplaceOriginalFile(true);
    a->start();
    b->start();
    // The new audio is measured before it takes the source's place, in the run's slot.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path("probing")), 10000);
    // "/.a." matches a path part beginning ".a.", the hidden scratch file beside a.wav, so the
    // probe is of the new audio before it replaces the source.
    QVERIFY(readFile(path("probing")).contains("/.a."));
    QCOMPARE(stateOf(a), TavroTaskState::processing);
    // b waits because a still holds the only slot during the measuring.
    QCOMPARE(stateOf(b), TavroTaskState::waiting);
    // The source keeps its bytes until the measuring ends.
    QCOMPARE(readFile(path("a.wav")), QByteArray("source audio"));

    QVERIFY(writeFile(path("go"), ""));
    for (GainItemVM* row : {a, b}) {
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 30000);
        QVERIFY2(!row->item()->errorMessage, qPrintable(row->errorMessage()));
        QCOMPARE(readFile(row->item()->fileURL.toLocalFile()), readFile(made()));
        // The entry holds the new audio's levels and form when it says complete.
        QCOMPARE(row->item()->measureVolume.totalSamples, qint64(5 * 44100 * 2));
        QCOMPARE(row->item()->mediaInfo.firstStream(TavroStreamType::audio)->channels, qint64(2));
    }
    a->stop(); // a finished replacement stays finished
    QCOMPARE(stateOf(a), TavroTaskState::complete);
    // A replacement writes over the source, so the output and the file are one URL.
    QCOMPARE(a->item()->outputURL, a->item()->fileURL);
    // The slot was given back: the one-slot limiter can be taken again.
    QVERIFY(m_vm->resourceProvider()->tryAcquire());
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
    QCOMPARE(entriesIn(QDir::tempPath()), temporaryBefore);
}

// FLAC and MP3 sources, each exported to "out" and in place of the source.
void TestGainExportRun::failedWritesFailTheRow_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("replacing");
    QTest::newRow("FLAC, output folder") << "noise.flac" << false;
    QTest::newRow("FLAC, replacing") << "noise.flac" << true;
    QTest::newRow("MP3, output folder") << "noise.mp3" << false;
    QTest::newRow("MP3, replacing") << "noise.mp3" << true;
}

// The real ffmpeg runs under a file-size limit so its writes fail partway, and the row must fail
// with ffmpeg's own reason.
void TestGainExportRun::failedWritesFailTheRow()
{
    QFETCH(QString, source);
    QFETCH(bool, replacing);
    const auto ffmpeg = TestSupport::systemTool("ffmpeg");
    if (!ffmpeg || !TestSupport::systemTool("ffprobe"))
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    makeViewModel(1);
    GainItemVM* row = importNoise(source);
    QVERIFY(row);
    const QByteArray before = readFile(path(source));
    // The source must be bigger than the limit lets ffmpeg write, or the limit would never be
    // reached.
    QVERIFY(before.size() > 60 * 1024);
    // The disk fills while ffmpeg writes: its writes beyond 40 KiB fail as on a
    // full disk, and ffmpeg still ends with status 0 when that is its trailer.
    TestSupport::writeScript(path("tools"), "ffmpeg",
                             QStringLiteral("ulimit -f 80\ntrap '' XFSZ\nexec '%1' \"$@\"").arg(*ffmpeg));
    // The tool folder needs an ffprobe too, so the system's one is linked in beside the script.
    QVERIFY(QFile::link(*TestSupport::systemTool("ffprobe"), path("tools/ffprobe")));
    FFMpegService::setToolDirectory(path("tools"));
    m_vm->setReplaceOriginalFile(replacing);
    row->start();
    // A failed row also reaches the complete state; isFailed() tells the outcome.
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 60000);
    QVERIFY(row->isFailed());
    qInfo().noquote() << source << "failed with:" << row->errorMessage();
    // The tool's own reason, not a mismatch found afterwards.
    QCOMPARE(row->errorMessage(),
             QStringLiteral("Tool execution failed: ffmpeg: ") + source + QStringLiteral(": File too large"));
    // Source, folders and ledger are exactly as before the run.
    QCOMPARE(readFile(path(source)), before);
    QCOMPARE(hiddenEntries(m_sandbox->folder()), QStringList());
    QCOMPARE(entriesIn(path("out")), QStringList());
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
}

void TestGainExportRun::damagedSourceIsNeverReplaced_data()
{
    QTest::addColumn<bool>("replacing");
    QTest::newRow("output folder") << false;
    QTest::newRow("replacing") << true;
}

// A source that decodes to less than its header states: in place of the source it is refused, and
// into "out" it is written with a warning.
void TestGainExportRun::damagedSourceIsNeverReplaced()
{
    QFETCH(bool, replacing);
    if (!TestSupport::haveSystemTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    // 10 s of FLAC whose middle stretch is overwritten with zeros: it decodes to
    // less than its header states.
    QVERIFY(TestSupport::ffmpeg({"-f", "lavfi", "-i",
                                 "anoisesrc=color=pink:amplitude=0.3:duration=10:sample_rate=44100:seed=5",
                                 "-ac", "2", path("damaged.flac")}));
    QByteArray bytes = readFile(path("damaged.flac"));
    // Bytes from 40% to 58% of the file become zeros; for a 1,000,000-byte file that is bytes
    // 400,000 up to 579,999.
    const qsizetype from = bytes.size() * 4 / 10;
    const qsizetype to = bytes.size() * 58 / 100;
    bytes.replace(from, to - from, QByteArray(to - from, '\0'));
    QVERIFY(writeFile(path("damaged.flac"), bytes));
    makeViewModel(1);
    GainItemVM* row = importFile("damaged.flac");
    QVERIFY(row);
    // Seconds that decode, from the import's sample count over two channels at 44100 Hz: 352,800
    // samples give 4.0 s.
    const double decodable = row->item()->measureVolume.totalSamples / (2.0 * 44100);
    // Under 9 of the 10 s, so the damage costs more than a second.
    QVERIFY2(decodable < 9.0, qPrintable(QString::number(decodable)));
    const QString warning = QStringLiteral("[Gain] The export of damaged is ");
    // Counts earlier warnings so that only the one from this export is counted below.
    const int warningsBefore = currentLog().count(warning);

    m_vm->setReplaceOriginalFile(replacing);
    row->start();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 60000);
    if (replacing) {
        QVERIFY(row->isFailed());
        QVERIFY2(
            row->errorMessage().endsWith(QStringLiteral("s shorter than the file; it was left as it is")),
            qPrintable(row->errorMessage()));
        QCOMPARE(readFile(path("damaged.flac")), bytes);
        QCOMPARE(hiddenEntries(m_sandbox->folder()), QStringList());
    } else {
        // Published all the same, with a word in the log about the seconds lost.
        QVERIFY2(!row->isFailed(), qPrintable(row->errorMessage()));
        const auto probed = TestSupport::probeFile(path("out/damaged.flac"));
        QVERIFY(probed);
        // The written file lasts what the import decoded, to within 0.2 s.
        QVERIFY(qAbs(probed->duration - decodable) < 0.2);
        QCOMPARE(currentLog().count(warning), warningsBefore + 1);
        QCOMPARE(readFile(path("damaged.flac")), bytes);
    }
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
}

void TestGainExportRun::shortOutputIsRefused_data()
{
    // Four rows: two kinds of short output, each written to "out" and in place of the source.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<QString>("message");
    // ffmpeg reads 2 s of the 5 and says so in its last report, exiting 0; or
    // it writes the whole file, which is then cut to half its length.
    const QString endedEarly = QStringLiteral("exec \"$FFMPEG\" -t 2 \"$@\"");
    // `|| exit` ends with ffmpeg's own status when it fails; otherwise stat gives the byte size
    // and truncate halves it, so a 900,000-byte output becomes 450,000 bytes.
    const QString cutShort = QStringLiteral("\"$FFMPEG\" \"$@\" || exit\nfor last in \"$@\"; do :; done\n"
                                            "truncate -s $(($(stat -c %s \"$last\") / 2)) \"$last\"");
    const QString incomplete = QStringLiteral("The export of noise.wav is incomplete: ");
    // With -t 2, 2.00 of the 5.00 s are written; in place of the source the same run is described
    // as 5.00 - 2.00 = 3.00 s shorter.
    QTest::newRow("ended early, output folder")
        << endedEarly << false << incomplete + "2.00 of 5.00 s written";
    QTest::newRow("ended early, replacing")
        << endedEarly << true
        << "The export of noise.wav is 3.00 s shorter than the file; it was left as it is";
    // For the cut file only the common start of the message is checked, in both modes.
    QTest::newRow("cut short, output folder") << cutShort << false << incomplete;
    QTest::newRow("cut short, replacing") << cutShort << true << incomplete;
}

void TestGainExportRun::shortOutputIsRefused()
{
    QFETCH(QString, fault);
    QFETCH(bool, replacing);
    QFETCH(QString, message);
    if (!TestSupport::haveSystemTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    makeViewModel(1);
    GainItemVM* row = importNoise("noise.wav");
    QVERIFY(row);
    const QByteArray before = readFile(path("noise.wav"));
    // Only the export's run is at fault; measuring runs are the real ffmpeg's.
    fakeExporter(fault);
    m_vm->setReplaceOriginalFile(replacing);
    row->start();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 60000);
    QVERIFY(row->isFailed());
    // startsWith, because the cut-short rows name only how the message begins.
    QVERIFY2(row->errorMessage().startsWith(message), qPrintable(row->errorMessage()));
    QCOMPARE(readFile(path("noise.wav")), before);
    QCOMPARE(hiddenEntries(m_sandbox->folder()), QStringList());
    QCOMPARE(entriesIn(path("out")), QStringList());
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
}

// Raw AAC whose probed length is only an estimate: the export must still succeed.
void TestGainExportRun::estimatedLengthIsDecodedBeforeARefusal()
{
    if (!TestSupport::haveSystemTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg or ffprobe not installed");
    // Raw AAC states no length; ffprobe estimates one from the bitrate of its
    // start, a quarter of the truth when the audio ends in silence.
    QVERIFY(TestSupport::ffmpeg({"-f", "lavfi", "-i",
                                 "anoisesrc=color=white:amplitude=0.5:duration=2:sample_rate=44100:seed=3",
                                 "-af", "apad=whole_dur=10", "-ac", "2", path("quiet end.aac")}));
    makeViewModel(1);
    GainItemVM* row = importFile("quiet end.aac");
    QVERIFY(row);
    GainConfig config;
    config.type = GainType::rms;
    row->apply(config);
    row->start();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 60000);
    // The row does not fail, so the estimated length alone did not cause a refusal.
    QVERIFY2(!row->isFailed(), qPrintable(row->errorMessage()));
    QCOMPARE(row->item()->outputURL, QUrl::fromLocalFile(path("out/quiet end.aac")));
    const auto probed = TestSupport::probeFile(path("out/quiet end.aac"));
    QVERIFY(probed);
    // ffprobe's estimate for the output still falls short, under 5 of its 10 s, which is the case
    // the row had to get through.
    QVERIFY2(probed->duration < 5, qPrintable(QString::number(probed->duration)));
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
}

void TestGainExportRun::progressIsFullOnlyAsTheRowCompletes_data()
{
    // The type travels as an int and is cast back to GainType in the test.
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("replacing");
    // Three gain types, each to "out" and in place of the source: six rows.
    for (const GainType type : {GainType::ebu, GainType::rms, GainType::peak})
        for (const bool replacing : {false, true})
            QTest::addRow("%s, %s", qPrintable(GainTypes::rawValue(type)),
                          replacing ? "replacing" : "output folder")
                << int(type) << replacing;
}

// Records every state and progress value the row shows, then checks that progress reaches 1 only
// together with the complete state.
void TestGainExportRun::progressIsFullOnlyAsTheRowCompletes()
{
    QFETCH(int, type);
    QFETCH(bool, replacing);
    if (!TestSupport::haveSystemTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg or ffprobe not installed");
    makeViewModel(1);
    GainItemVM* row = importNoise("noise.flac");
    QVERIFY(row);
    GainConfig config;
    config.type = static_cast<GainType>(type);
    row->apply(config);
    m_vm->setReplaceOriginalFile(replacing);
    // Every state and share the list holds for the row, as each write leaves it.
    struct Shown {
        TavroTaskState state;
        float progress;
    };
    QList<Shown> shown;
    // Each `changed` signal appends a snapshot of the item's state and progress, when the row has
    // an item.
    connect(row, &GainItemVM::changed, this, [&] {
        if (const auto item = row->item())
            shown.append({item->state, item->progress});
    });
    row->start();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 60000);
    QVERIFY2(!row->isFailed(), qPrintable(row->errorMessage()));

    // Formats the snapshots as "state:progress" pairs for the failure message.
    const auto text = [&] {
        QStringList seen;
        for (const Shown& s : std::as_const(shown))
            seen << QStringLiteral("%1:%2").arg(rawValue(s.state)).arg(s.progress);
        return seen.join(u' ').toLocal8Bit();
    };
    // The last snapshot must be the complete state, with progress exactly 1.
    QVERIFY2(!shown.isEmpty() && shown.last().state == TavroTaskState::complete, text().constData());
    QVERIFY2(shown.last().progress == 1.0f, text().constData());
    float previous = 0;
    bool processed = false;
    // Every earlier snapshot is not complete, below 1, and no lower than the one before, and at
    // least one is processing. "waiting:0 processing:0.4 complete:1" passes; "processing:1
    // complete:1" fails because 1 shows before completion.
    for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
        QVERIFY2(shown[i].state != TavroTaskState::complete, text().constData());
        QVERIFY2(shown[i].progress < 1.0f, text().constData());
        QVERIFY2(shown[i].progress >= previous, text().constData());
        previous = shown[i].progress;
        processed = processed || shown[i].state == TavroTaskState::processing;
    }
    QVERIFY2(processed, text().constData());
}

void TestGainExportRun::changedSourceIsLeftAsItIs_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("saved again (renamed over)") << "rename";
    QTest::newRow("overwritten in place") << "overwrite";
    QTest::newRow("deleted") << "delete";
}

// The source is changed after the export's output is whole and before the tool ends, and replacing
// must then leave it as it is.
void TestGainExportRun::changedSourceIsLeftAsItIs()
{
    QFETCH(QString, change);
    if (!TestSupport::haveSystemTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    makeViewModel(1);
    GainItemVM* row = importNoise("noise.flac");
    QVERIFY(row);
    // The export's tool writes its output, then waits until the test has changed the source.
    fakeExporter(writesThenWaitsFor(path("written"), path("go")));
    m_vm->setReplaceOriginalFile(true);
    row->start();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path("written")), 60000);
    const QByteArray newer = "a newer version, saved meanwhile";
    // The rename puts a new file in the source's place, the overwrite keeps the same file with new
    // bytes, and the delete removes it.
    if (change == "rename") {
        QVERIFY(writeFile(path("saved.tmp"), newer));
        QCOMPARE(std::rename(QFile::encodeName(path("saved.tmp")).constData(),
                             QFile::encodeName(path("noise.flac")).constData()),
                 0);
    } else if (change == "overwrite") {
        QVERIFY(writeFile(path("noise.flac"), newer));
    } else {
        QVERIFY(QFile::remove(path("noise.flac")));
    }
    // Only now may the tool end and the replacement go on.
    QVERIFY(writeFile(path("go"), ""));
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 60000);
    QCOMPARE(row->errorMessage(),
             QStringLiteral("noise.flac changed while it was being exported; it was left as it is"));
    if (change == "delete") {
        QVERIFY(!QFileInfo::exists(path("noise.flac")));
    } else {
        QCOMPARE(readFile(path("noise.flac")), newer);
        // The newer file is still readable by its owner.
        QVERIFY(QFileInfo(path("noise.flac")).permissions() & QFileDevice::ReadOwner);
    }
    // No scratch file is left beside the source.
    QCOMPARE(hiddenEntries(m_sandbox->folder()), QStringList());
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
}

// A symlink named .mp3 points at a FLAC file; in place of the source, the link's target is
// replaced, still as FLAC.
void TestGainExportRun::linkedSourceKeepsItsTargetsContainer()
{
    if (!TestSupport::haveSystemTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    makeViewModel(1);
    QVERIFY(QDir(m_sandbox->folder()).mkdir(QStringLiteral("store")));
    // A 3 s, 440 Hz tone at -12 dB, so a target of -20 changes it.
    QVERIFY(TestSupport::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3",
                                 "-af", "volume=-12dB", "-c:a", "flac", path("store/y.flac")}));
    QVERIFY(QFile::link(path("store/y.flac"), path("x.mp3")));
    GainItemVM* row = importFile("x.mp3");
    QVERIFY(row);
    GainConfig config;
    config.type = GainType::rms;
    config.outputVolume = -20;
    row->apply(config);
    m_vm->setReplaceOriginalFile(true);
    row->start();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 60000);
    QVERIFY2(!row->isFailed(), qPrintable(row->errorMessage()));
    // The lossless original's place holds lossless audio, under its own name.
    QVERIFY(QFileInfo(path("x.mp3")).isSymLink());
    QCOMPARE(QFileInfo(path("x.mp3")).symLinkTarget(), path("store/y.flac"));
    const auto probed = TestSupport::probeFile(path("store/y.flac"));
    QVERIFY(probed && probed->first("audio"));
    QCOMPARE(probed->first("audio")->codecName, QStringLiteral("flac"));
    // The new audio's RMS is within 0.3 of the -20 asked for.
    QVERIFY(qAbs(TestSupport::measureAstats(path("store/y.flac"))->rms - -20.0) <= 0.3);
    // The store folder holds only the target, with no scratch file beside it.
    QCOMPARE(entriesIn(path("store")), QStringList{"y.flac"});
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
}

void TestGainExportRun::writeProtectedSourceIsRefused()
{
    if (!TestSupport::haveSystemTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    makeViewModel(1);
    GainItemVM* row = importNoise("noise.flac");
    QVERIFY(row);
    const QByteArray before = readFile(path("noise.flac"));
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Read-only for everyone; the export must refuse it and leave its bits as they were.
    QVERIFY(QFile::setPermissions(path("noise.flac"), readOnly)); // 0444
    m_vm->setReplaceOriginalFile(true);
    row->start();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 60000);
    QCOMPARE(row->errorMessage(), QStringLiteral("noise.flac is write-protected"));
    QCOMPARE(readFile(path("noise.flac")), before);
    // The owner's, group's and others' bits (the "user" ones say what this process may do).
    const auto userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    QCOMPARE(QFile::permissions(path("noise.flac")) & ~userBits, readOnly);
    QCOMPARE(hiddenEntries(m_sandbox->folder()), QStringList());
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
}

// One row for a file of this user and one for a file owned by another uid.
void TestGainExportRun::replacementKeepsAccessRights_data()
{
    QTest::addColumn<uid_t>("owner");
    QTest::newRow("this user's file") << ::geteuid();
    // Root gives it back to its owner.
    QTest::newRow("another user's file") << uid_t(65534);
}

// A replacement must keep the source's owner, group, mode, ACL entries and extended attribute.
void TestGainExportRun::replacementKeepsAccessRights()
{
    QFETCH(uid_t, owner);
    if (!TestSupport::haveSystemTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg or ffprobe not installed");
    // Skips where the sandbox's file system keeps no extended attributes or ACLs.
    if (const auto reason = TestSupport::lacksAttributesOrAcls(m_sandbox->folder()))
        TAVRO_SKIP_BECAUSE(*reason);
    // Only root can give a file to another user.
    if (owner != ::geteuid() && ::geteuid() != 0)
        QSKIP("only root makes files of other users");
    makeViewModel(1);
    GainItemVM* row = importNoise("noise.flac");
    QVERIFY(row);
    const QString source = path("noise.flac");
    const QByteArray before = readFile(source);
    // Mode 640, the group users, read and write for another user through the
    // ACL, and a comment.
    const gid_t users = 100;
    // A uid for the ACL entry that differs from the file's owner.
    const uid_t aclUser = owner == 65534 ? 4242 : 65534;
    TestSupport::KeptRights rights;
    // Records the rights it gave in `rights`; a QVERIFY inside a helper cannot end this function,
    // so the failure check follows.
    TestSupport::giveRightsToKeep(source, owner, users, aclUser, &rights);
    if (QTest::currentTestFailed())
        return;

    m_vm->setReplaceOriginalFile(true);
    row->start();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 60000);
    QVERIFY2(!row->isFailed(), qPrintable(row->errorMessage()));
    // The bytes changed and still probe as media.
    QVERIFY(readFile(source) != before);
    QVERIFY(TestSupport::probeFile(source));
    // Compares what the replaced file holds with the recorded rights; the check after it stops
    // here on a mismatch.
    TestSupport::compareKeptRights(source, rights);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(hiddenEntries(m_sandbox->folder()), QStringList());
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
}

// An empty `flags` marks the row whose source belongs to another user.
void TestGainExportRun::lockedOrForeignSourceIsRefusedBeforeTheWork_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("message");
    QTest::newRow("immutable") << "+i"
                               << "source.wav is locked against changes; it was left as it is";
    QTest::newRow("append-only") << "+a"
                                 << "source.wav is locked against changes; it was left as it is";
    // Another user's 0644 file in a folder this user may write.
    QTest::newRow("another user's file") << ""
                                         << "source.wav cannot be changed by this user; it was left as it is";
}

// A source that is immutable, append-only or owned by another user must be refused before any tool
// runs.
void TestGainExportRun::lockedOrForeignSourceIsRefusedBeforeTheWork()
{
    QFETCH(QString, flags);
    QFETCH(QString, message);
    makeViewModel(1);
    // The script's first act is to touch "ran", so if that file is missing, no run of the tool
    // ever started.
    fakeExporter(QStringLiteral(": > '%1'\nfor last in \"$@\"; do :; done\ncat \"$MADE\" > \"$last\"")
                     .arg(path("ran")));
    GainItemVM* row = fakeEntry("source.wav");
    const QString source = path("source.wav");
    // Clears any flag even when the test ends early, since an immutable or append-only file would
    // resist the sandbox's removal.
    const auto unlock = qScopeGuard([&] { TestSupport::clearFlags(source); });
    std::optional<TestSupport::FilePermissionsBind> bound;
    if (flags.isEmpty()) {
        // Making the file another uid's works only as root; otherwise the row is skipped.
        if (::chown(QFile::encodeName(source).constData(), 65534, 65534) != 0)
            QSKIP("only root makes files of other users");
        // This thread, where the export starts, meets file permissions as a user does.
        bound.emplace();
        QVERIFY(bound->ok());
    } else if (!TestSupport::setFlags(source, flags)) {
        // Also where the right to set it (CAP_LINUX_IMMUTABLE) is withheld, as in containers.
        QSKIP("chattr failed: the file system lacks the flag, or setting it is not allowed here");
    }
    m_vm->setReplaceOriginalFile(true);
    row->start();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 30000);
    // Gives this thread back its own permissions once the row is done.
    bound.reset();
    QCOMPARE(row->errorMessage(), message);
    // Refused before any tool ran: the marker file was never made.
    QVERIFY(!QFileInfo::exists(path("ran"))); // before any tool ran
    QCOMPARE(readFile(source), QByteArray("source audio"));
    QCOMPARE(hiddenEntries(m_sandbox->folder()), QStringList());
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
}

// Each mode runs to "out" and in place of the source, either with calls that answer with errors or
// on a real FAT disk image.
void TestGainExportRun::exportsOnDisksWithoutLinksOrPermissionBits_data()
{
    QTest::addColumn<bool>("mounted");
    QTest::addColumn<bool>("replacing");
    // Calls that answer as FAT through FUSE does: no RENAME_NOREPLACE (EINVAL),
    // no hard links (EPERM), no chmod (ENOSYS).
    QTest::newRow("answering as FAT, output folder") << false << false;
    QTest::newRow("answering as FAT, replacing") << false << true;
    QTest::newRow("FAT through FUSE, output folder") << true << false;
    QTest::newRow("FAT through FUSE, replacing") << true << true;
}

// The export must still work where no-replace renames, hard links and chmod all fail.
void TestGainExportRun::exportsOnDisksWithoutLinksOrPermissionBits()
{
    QFETCH(bool, mounted);
    QFETCH(bool, replacing);
    if (!TestSupport::haveSystemTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg or ffprobe not installed");
    const QString disk = path("fat");
    if (mounted) {
        if (!TestSupport::FatMount::toolsInstalled())
            TAVRO_SKIP_WITHOUT_TOOL("mkfs.vfat (dosfstools) or fusefat not installed");
        m_fat = std::make_unique<TestSupport::FatMount>(path("fat.img"), disk);
        if (const auto reason = m_fat->failure())
            QSKIP(qPrintable(*reason));
    } else {
        // Without a mount, the hooks return the error codes a FAT disk gives, so the export must
        // take its other paths.
        QVERIFY(QDir().mkpath(disk));
        TavroFileUtilities::MoveCalls calls;
        calls.renameWithoutReplacing = [](const QString&, const QString&) { return EINVAL; };
        calls.link = [](const QString&, const QString&) { return EPERM; };
        TavroFileUtilities::setMoveCalls(calls);
        GainSourceReplacer::setChmodFunction([](int, unsigned) { return ENOSYS; });
    }
    QVERIFY(QDir(disk).mkpath(QStringLiteral("out")));
    makeViewModel(1);
    // The output folder moves onto the disk, so source, scratch file and output all live there.
    m_vm->outDir()->setUrl(QUrl::fromLocalFile(disk + "/out"));
    GainItemVM* row = importNoise("fat/noise.flac");
    QVERIFY(row);
    const QByteArray before = readFile(path("fat/noise.flac"));
    // Owner read and write only, the bits every file on such a disk shows.
    if (!mounted) // as on a disk whose files all show the same bits
        QVERIFY(
            QFile::setPermissions(path("fat/noise.flac"), QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    m_vm->setReplaceOriginalFile(replacing);
    row->start();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 60000);
    QVERIFY2(!row->isFailed(), qPrintable(row->errorMessage()));
    const QString written = replacing ? path("fat/noise.flac") : path("fat/out/noise.flac");
    QCOMPARE(row->item()->outputURL, QUrl::fromLocalFile(written));
    const auto probed = TestSupport::probeFile(written);
    QVERIFY(probed);
    // The written file lasts the 5 s of the source, to within 0.05 s.
    QVERIFY2(qAbs(probed->duration - 5.0) < 0.05, qPrintable(QString::number(probed->duration)));
    // The source's bytes changed exactly when it was replaced.
    QCOMPARE(readFile(path("fat/noise.flac")) == before, !replacing);
    // The disk holds the source and the "out" folder and nothing else, so no scratch file or link
    // remains.
    QCOMPARE(entriesIn(disk), (QStringList{"noise.flac", "out"}));
    QCOMPARE(entriesIn(disk + "/out"), replacing ? QStringList() : QStringList{"noise.flac"});
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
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

// Names near the file system's limit must still export, and leave nothing behind.
void TestGainExportRun::longNamesExport()
{
    QFETCH(QString, name);
    QFETCH(bool, replacing);
    if (!TestSupport::haveSystemTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg or ffprobe not installed");
    // Confirms the byte counts the rows rely on.
    QCOMPARE(QFile::encodeName(name).size(), name.endsWith(".flac") ? 250 : 253);
    const QString source = path(name);
    QString error;
    QVERIFY2(TestSupport::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2",
                                  "-af", "volume=-24dB", source},
                                 &error),
             qPrintable(error));
    // The source's levels, for comparison with the written file.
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
    // The peak moved by more than 1, so the gain was really applied.
    QVERIFY2(qAbs(after->peak - before->peak) > 1, qPrintable(QString::number(after->peak)));

    // Nothing left beside it, nothing left listed.
    if (replacing)
        QCOMPARE(hiddenEntries(m_sandbox->folder()), QStringList());
    else
        QCOMPARE(entriesIn(path("out")), QStringList{name});
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
}

void TestGainExportRun::exportGoesOnWhenTheLedgerCannotBeWritten_data()
{
    // Two ways to make the ledger file impossible to create.
    QTest::addColumn<bool>("readOnly");
    // Under a file: no one, root included, can make it.
    QTest::newRow("data folder under a file") << false;
    QTest::newRow("read-only data folder") << true;
}

// The export must succeed without its ledger, log the failure and alert the window once, however
// many exports meet it.
void TestGainExportRun::exportGoesOnWhenTheLedgerCannotBeWritten()
{
    QFETCH(bool, readOnly);
    if (!TestSupport::haveSystemTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg or ffprobe not installed");
    QString error;
    for (const QString& name : {QStringLiteral("Song.wav"), QStringLiteral("Other.wav")})
        QVERIFY2(TestSupport::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2",
                                      "-af", "volume=-24dB", path(name)},
                                     &error),
                 qPrintable(error));
    QString ledger;
    if (readOnly) {
        // The folder becomes read and search only for its owner, so the ledger inside it cannot be
        // created (EACCES).
        QVERIFY(QDir(m_sandbox->folder()).mkdir("locked"));
        ledger = path("locked/partial-files.json");
        QVERIFY(QFile::setPermissions(path("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else {
        // A regular file named "in the way" stands where the ledger's folder would be, so the path
        // fails with ENOTDIR.
        QVERIFY(writeFile(path("in the way"), ""));
        ledger = path("in the way/partial-files.json");
    }
    // The ledger is written on the writer thread: permissions bind it there, root's too.
    std::optional<TestSupport::WriterPermissionsBind> bound;
    if (readOnly)
        QVERIFY(bound.emplace().ok());
    makeViewModel(1, ledger);
    // Counts every message change on the alert view model.
    QSignalSpy alerts(m_vm->alertVM(), &TavroAlertVM::messageChanged);

    GainItemVM* row = importAndExport(path("Song.wav"));
    QVERIFY(row);
    QVERIFY2(!row->item()->errorMessage, qPrintable(row->item()->errorMessage.value_or(QString())));
    QCOMPARE(entriesIn(path("out")), QStringList{"Song.wav"});
    QVERIFY(TestSupport::probeFile(path("out/Song.wav")));
    QVERIFY(TestSupport::currentLog().contains(
        QStringLiteral("[Partial files] Could not write %1; after a crash, ")
            .arg(m_vm->partialFiles()->ledgerPath())));
    // The window tells why, once.
    const QString reason =
        QStringLiteral("Could not write %1: %2").arg(ledger, qt_error_string(readOnly ? EACCES : ENOTDIR));
    QCOMPARE(m_vm->alertVM()->title(), QStringLiteral("Unfinished Files Not Listed"));
    QVERIFY2(m_vm->alertVM()->message().endsWith(QStringLiteral("\n\n") + reason),
             qPrintable(m_vm->alertVM()->message()));
    QCOMPARE(alerts.size(), 1);

    // A second export meets the same fault and says nothing more.
    m_vm->handleDrop({QUrl::fromLocalFile(path("Other.wav"))});
    QTRY_COMPARE_WITH_TIMEOUT(m_vm->mediaList().count(), qint64(2), 60000);
    GainItemVM* other = m_vm->gainItemVM(m_vm->mediaList().items().last().id);
    other->start();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(other), TavroTaskState::complete, 120000);
    QVERIFY2(!other->isFailed(), qPrintable(other->errorMessage()));
    QCOMPARE(entriesIn(path("out")), (QStringList{"Other.wav", "Song.wav"}));
    // Still one alert after the second export.
    QCOMPARE(alerts.size(), 1);
    // The ledger was never created.
    QVERIFY(!QFileInfo::exists(ledger));
}

// Three ways to stop the removal of a failed export's scratch file: a read-only folder, an
// append-only folder, or a renamed and read-only one.
void TestGainExportRun::failedRemovalStaysListedForTheNextStart_data()
{
    QTest::addColumn<QString>("lock");
    QTest::addColumn<bool>("renamed");
    QTest::newRow("output folder made read-only") << "read-only" << false;
    QTest::newRow("output folder made append-only") << "append-only" << false;
    QTest::newRow("output folder renamed and made read-only") << "read-only" << true;
}

// When the scratch file of a failed export cannot be removed, it must stay listed, at the path it
// has now, for the next start to remove.
void TestGainExportRun::failedRemovalStaysListedForTheNextStart()
{
    QFETCH(QString, lock);
    QFETCH(bool, renamed);
    // Writes part of its output, then fails once the test has locked the folder.
    fakeTool("ffmpeg", QStringLiteral("for last in \"$@\"; do :; done\n"
                                      "printf partial > \"$last\"\n"
                                      "while [ ! -e '%1' ]; do sleep 0.05; done\n"
                                      "exit 1")
                           .arg(path("go")));
    QVERIFY(writeFile(path("source.wav"), "source audio"));
    QProcess holder;
    // Its clean-up runs on its main thread, which the folder's permissions bind.
    startHolder(holder, false, true);
    QVERIFY(holder.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(holder.canReadLine(), 20000);
    // The holder's first line names the scratch file after an 8-character prefix.
    const QString written = QFile::decodeName(holder.readLine().trimmed().mid(8));
    QCOMPARE(QFileInfo(written).absolutePath(), path("out"));
    // When the folder is renamed, the scratch file's path is taken in the new folder, where the
    // ledger must now list it.
    const QString folder = renamed ? path("moved") : path("out");
    if (renamed)
        QCOMPARE(
            std::rename(QFile::encodeName(path("out")).constData(), QFile::encodeName(folder).constData()),
            0);
    const QString partial = QDir(folder).filePath(QFileInfo(written).fileName());

    bool locked = false;
    const auto unlock = [&] {
        // std::exchange makes a second call do nothing, so the explicit call and the scope guard
        // never both undo the lock.
        if (!std::exchange(locked, false))
            return;
        if (lock == "append-only")
            TestSupport::clearFlags(folder);
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    const auto unlockAtTheEnd = qScopeGuard(unlock);
    if (lock == "append-only") {
        // The holder is killed before skipping so it does not outlive the test.
        if (!TestSupport::setFlags(folder, "+a")) {
            holder.kill();
            holder.waitForFinished();
            QSKIP("This file system keeps no append-only flag");
        }
    } else {
        // Read and search only: entries can be neither added nor removed.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    // Marks the lock as set so unlock() undoes it.
    locked = true;
    QVERIFY(writeFile(path("go"), ""));
    QVERIFY(holder.waitForFinished(60000));
    QCOMPARE(holder.exitStatus(), QProcess::NormalExit);
    QCOMPARE(holder.exitCode(), 0);
    // The holder exits normally and reports "ended" despite the failed removal.
    QVERIFY(holder.readAll().contains("ended"));
    // Left, and still listed, where it is now.
    QCOMPARE(readFile(partial), QByteArray("partial"));
    {
        TavroPartialFileLedger ledger(ledgerPath());
        const auto entries = ledger.entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().path, partial);
    }

    // The folder must be writable again for the next start's removal to succeed.
    unlock();
    makeViewModel(1); // the next start, the folder writable again
    m_vm->partialFiles()->removeLeftovers();
    QVERIFY(!QFileInfo::exists(partial));
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
    QCOMPARE(entriesIn(folder), QStringList());
    QCOMPARE(readFile(path("source.wav")), QByteArray("source audio"));
}

void TestGainExportRun::renamedFolderKeepsNoScratchFile_data()
{
    QTest::addColumn<bool>("replacing");
    QTest::newRow("output folder renamed") << false;
    QTest::newRow("source's folder renamed, replacing") << true;
}

// The folder holding the scratch file is renamed while the tool still runs, and the failed row
// must leave no scratch file in the renamed folder.
void TestGainExportRun::renamedFolderKeepsNoScratchFile()
{
    QFETCH(bool, replacing);
    if (!TestSupport::haveSystemTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg not installed");
    makeViewModel(1);
    QVERIFY(QDir(m_sandbox->folder()).mkdir("music"));
    GainItemVM* row = importNoise("music/noise.flac");
    QVERIFY(row);
    const QByteArray before = readFile(path("music/noise.flac"));
    // The export's tool writes its whole output, then waits while the test renames the folder.
    fakeExporter(writesThenWaitsFor(path("written"), path("go")));
    m_vm->setReplaceOriginalFile(replacing);
    row->start();
    // The whole output is written once "written" exists.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path("written")), 60000);
    const QString folder = replacing ? QStringLiteral("music") : QStringLiteral("out");
    const QStringList hidden = hiddenEntries(path(folder));
    // The folder holds one hidden entry, the scratch file, and over 100 KiB shows it holds the
    // whole output.
    QCOMPARE(hidden.size(), 1); // the scratch file, written
    QVERIFY(QFileInfo(path(folder + "/" + hidden.first())).size() > 100 * 1024);
    QCOMPARE(std::rename(QFile::encodeName(path(folder)).constData(),
                         QFile::encodeName(path("renamed")).constData()),
             0);
    // Lets the tool end, after the rename.
    QVERIFY(writeFile(path("go"), ""));
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 60000);
    qInfo().noquote() << "failed with:" << row->errorMessage();
    QVERIFY(row->isFailed());
    // The renamed folder keeps what it had, and nothing more.
    QCOMPARE(entriesIn(path("renamed")), replacing ? QStringList{"noise.flac"} : QStringList());
    if (replacing)
        QCOMPARE(readFile(path("renamed/noise.flac")), before);
    // The old folder name is not made again.
    QVERIFY(!QFileInfo::exists(path(folder)));
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
}

// Each row gives the file name, encoder arguments, how the cover or tags are added, the gain type
// and whether the source is replaced.
void TestGainExportRun::exportKeepsCoverDropsLoudnessTags_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("encoder");
    // "ffmpeg": cover and tags written by ffmpeg; else the cover ("xiph", "id3")
    // or the tags ("atoms") written afterwards as a tagger does.
    QTest::addColumn<QString>("how");
    QTest::addColumn<GainType>("method");
    QTest::addColumn<bool>("replacing");
    // Ogg Vorbis and Opus sources get their cover as a picture in the comment, added afterwards by
    // tagWith.
    const QStringList vorbis{"-c:a", "libvorbis"}, opus{"-c:a", "libopus"};
    QTest::newRow("Vorbis in Ogg") << "song.ogg" << vorbis << "xiph" << GainType::rms << true;
    QTest::newRow("Opus") << "song.opus" << opus << "xiph" << GainType::rms << true;
    QTest::newRow("Opus, loudness normalised") << "song.opus" << opus << "xiph" << GainType::ebu << true;
    QTest::newRow("Vorbis in Ogg, output folder") << "song.ogg" << vorbis << "xiph" << GainType::rms << false;
    QTest::newRow("AIFF") << "song.aiff" << QStringList{"-write_id3v2", "1"} << "ffmpeg" << GainType::rms
                          << true;
    QTest::newRow("MP3") << "song.mp3" << QStringList{"-c:a", "libmp3lame"} << "ffmpeg" << GainType::rms
                         << true;
    QTest::newRow("M4A") << "song.m4a" << QStringList{"-c:a", "aac"} << "atoms" << GainType::rms << true;
    QTest::newRow("FLAC") << "song.flac" << QStringList() << "ffmpeg" << GainType::rms << true;
    QTest::newRow("FLAC, loudness normalised")
        << "song.flac" << QStringList() << "ffmpeg" << GainType::ebu << true;
    QTest::newRow("WAV with an ID3 cover") << "song.wav" << QStringList() << "id3" << GainType::rms << true;
    // FLAC under an Ogg name, its cover in the Vorbis comment: ffmpeg reads it
    // as a cover, and the Ogg FLAC output gets it after the tool.
    const QStringList flacData{"-c:a", "flac", "-f", "flac"};
    QTest::newRow("FLAC named .ogg, cover in its comment")
        << "song.ogg" << flacData << "flac comment" << GainType::rms << true;
    QTest::newRow("FLAC named .ogg, cover in its comment, output folder")
        << "song.ogg" << flacData << "flac comment" << GainType::rms << false;
}

// The export must keep the source's cover picture and title while dropping every loudness tag.
void TestGainExportRun::exportKeepsCoverDropsLoudnessTags()
{
    QFETCH(QString, name);
    QFETCH(QStringList, encoder);
    QFETCH(QString, how);
    QFETCH(GainType, method);
    QFETCH(bool, replacing);
    if (!TestSupport::haveSystemTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg or ffprobe not installed");
    QVERIFY(TestSupport::makeFixture(m_sandbox->folder(), "cover.jpg"));
    const QByteArray jpeg = readFile(path("cover.jpg"));
    QStringList arguments{"-f", "lavfi", "-i", "sine=frequency=1000:duration=3:sample_rate=44100"};
    // For "ffmpeg" and "atoms" the cover is a second input, copied in as an attached picture
    // stream.
    const bool ffmpegCover = how == "ffmpeg" || how == "atoms";
    if (ffmpegCover)
        arguments << "-i" << path("cover.jpg") << "-map"
                  << "0"
                  << "-map"
                  << "1"
                  << "-c:v"
                  << "copy"
                  << "-disposition:v"
                  << "attached_pic";
    arguments << "-af"
              << "volume=-30dB" << encoder << "-metadata"
              << "title=Tone";
    // All seven loudness tags go in as metadata, which the export must drop.
    for (auto it = loudnessTags.cbegin(); it != loudnessTags.cend(); ++it)
        arguments << "-metadata" << it.key() + "=" + it.value();
    QString error;
    QVERIFY2(TestSupport::ffmpeg(arguments << path(name), &error), qPrintable(error));
    // Adds what ffmpeg could not write; for the "ffmpeg" rows it does nothing.
    QVERIFY(tagWith(path(name), how, jpeg));
    // The source as a collection holds it: its cover, and (but for WAV, whose
    // muxer writes none) its loudness tags.
    QCOMPARE(TestSupport::firstAttachedPicture(path(name)), jpeg);
    // Every other row must show a loudness tag before the export.
    const bool tagged = how != "id3";
    if (tagged)
        QVERIFY2(tagKeys(path(name)).contains("r128_track_gain"), qPrintable(tagKeys(path(name)).join(' ')));
    const QByteArray before = readFile(path(name));

    makeViewModel(1);
    GainItemVM* row = importFile(name);
    QVERIFY(row);
    GainConfig config;
    config.type = method;
    // Every row asks for -18 as the output volume.
    config.outputVolume = -18; // about +15 dB
    row->apply(config);
    m_vm->setReplaceOriginalFile(replacing);
    row->start();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 120000);
    QVERIFY2(!row->isFailed(), qPrintable(row->errorMessage()));
    const QString written = replacing ? path(name) : path("out/" + name);
    QCOMPARE(row->item()->outputURL, QUrl::fromLocalFile(written));
    if (replacing) {
        // Replaced in place: the bytes differ and the entry's artwork is the cover.
        QVERIFY(readFile(path(name)) != before);
        // The entry takes on what the new file holds.
        QCOMPARE(row->item()->mediaInfo.artwork.value_or(QByteArray()), jpeg);
    } else {
        QCOMPARE(readFile(path(name)), before);
    }

    QCOMPARE(TestSupport::firstAttachedPicture(written), jpeg);
    // The picture block as it was: its type, description and size too.
    if (how == "xiph" || how == "flac comment")
        QCOMPARE(oggPictures(written, how == "flac comment"), QStringList{"3 Front 500x500"});
    const QStringList keys = tagKeys(written);
    QVERIFY2(keys.contains("title"), qPrintable(keys.join(' ')));
    // Compared in lower case, as tagKeys returns the keys.
    for (const QString& key : loudnessTags.keys())
        QVERIFY2(!keys.contains(key.toLower()), qPrintable(keys.join(' ')));
    QCOMPARE(hiddenEntries(m_sandbox->folder()), QStringList());
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
}

void TestGainExportRun::coverThatCannotBeKeptIsRefused_data()
{
    QTest::addColumn<bool>("replacing");
    QTest::newRow("output folder") << false;
    QTest::newRow("replacing") << true;
}

// A cover a raw AAC file cannot keep: replacing refuses before any tool runs, while the output
// folder gets a file without it and a note in the log.
void TestGainExportRun::coverThatCannotBeKeptIsRefused()
{
    QFETCH(bool, replacing);
    if (!TestSupport::haveSystemTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg or ffprobe not installed");
    // Raw AAC with an ID3 cover in front, as taggers write it: ffmpeg reads the
    // cover, and its ADTS muxer writes none.
    QVERIFY(TestSupport::makeFixture(m_sandbox->folder(), "cover.jpg"));
    QVERIFY(TestSupport::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:duration=3:sample_rate=44100",
                                 "-af", "volume=-30dB", "-c:a", "aac", path("plain.aac")}));
    // An ID3v2 tag holding the cover, written in front of the raw AAC stream.
    TagLib::ID3v2::Tag tag;
    tag.addFrame(pictureFrame(readFile(path("cover.jpg"))));
    const TagLib::ByteVector id3 = tag.render();
    const QByteArray source = QByteArray(id3.data(), id3.size()) + readFile(path("plain.aac"));
    QVERIFY(writeFile(path("tone.aac"), source));
    QCOMPARE(TestSupport::firstAttachedPicture(path("tone.aac")), readFile(path("cover.jpg")));

    makeViewModel(1);
    GainItemVM* row = importFile("tone.aac");
    QVERIFY(row);
    GainConfig config;
    config.type = GainType::rms;
    row->apply(config);
    // Tools that record their calls, so the test can tell whether the export ran any.
    QVERIFY(TestSupport::makeLoggingTools(path("tools")));
    FFMpegService::setToolDirectory(path("tools"));
    const QString note = QStringLiteral(
        "[Gain] The export of tone leaves out its cover picture, which a .aac file cannot keep");
    // Earlier notes are counted so only this export's note counts.
    const int notesBefore = currentLog().count(note);
    m_vm->setReplaceOriginalFile(replacing);
    row->start();
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(row), TavroTaskState::complete, 120000);
    if (replacing) {
        QCOMPARE(row->errorMessage(),
                 QStringLiteral(
                     "tone.aac holds a cover picture, which a .aac file cannot keep; it was left as it is"));
        // The replacement was refused before any tool call.
        QCOMPARE(TestSupport::loggedCalls(path("tools")), QStringList());
        QCOMPARE(readFile(path("tone.aac")), source);
        // No note is logged when the export is refused.
        QCOMPARE(currentLog().count(note), notesBefore);
    } else {
        // Written without it, and the log says so.
        QVERIFY2(!row->isFailed(), qPrintable(row->errorMessage()));
        QVERIFY(TestSupport::probeFile(path("out/tone.aac")));
        QCOMPARE(TestSupport::firstAttachedPicture(path("out/tone.aac")), QByteArray());
        // One note for the cover that was left out.
        QCOMPARE(currentLog().count(note), notesBefore + 1);
    }
    QCOMPARE(hiddenEntries(m_sandbox->folder()), QStringList());
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
}

// Runs the tests with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestGainExportRun)
#include "tst_gainexportrun.moc"
