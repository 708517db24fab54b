/*
 * Runs real gain exports through the ffmpeg engine and checks what the written file keeps of its
 * source's audio. Each row first makes a source with ffmpeg from generated noise (plus, in the
 * stream test, a second sine stream) and probes it to pin its starting codec. It then imports the
 * source with the installed tools and exports it through logging copies of them. A replacing
 * export of audio the extension cannot keep, or of a file with two audio streams, must be refused
 * before any tool runs, leaving the source byte for byte. An export into the output folder must
 * succeed and note a codec change or a dropped stream once in the log.
 */
#include "AudioFixtures.h"
#include "AudioMeters.h"
#include "GainItemVM.h"
#include "GainViewModel.h"
#include "SettingsSandbox.h"
#include "TestSupport.h"
#include "engine/FFMpegService.h"
#include "kept/TavroOutputFolder.h"
#include "kept/TavroPartialFileLedger.h"
#include "transfer/TavroResourceLimiter.h"

#include <QDir>
#include <QtTest>

using TestSupport::hiddenEntries;
using TestSupport::readFile;
using TestSupport::words;

namespace {

// The first audio stream as ffprobe reports it: codec, sample format and bits
// ("alac s32p 24"); the bits are the raw ones where it states them.
QString probedAudio(const QString& path)
{
    // Both bit counts are fetched; the raw one wins when it is positive, so the expected strings
    // carry the depth even where the sample format is wider, as in "flac s32 24".
    const QMap<QString, QString> fields = TestSupport::probedStreamFields(
        path, {"codec_name", "sample_fmt", "bits_per_sample", "bits_per_raw_sample"});
    const QString raw = fields.value(QStringLiteral("bits_per_raw_sample"));
    // An absent or non-numeric raw value gives toInt() 0 and falls back to bits_per_sample; lossy
    // rows such as MP3 expect 0 there, as in "mp3 fltp 0".
    const QString bits = raw.toInt() > 0 ? raw : fields.value(QStringLiteral("bits_per_sample"));
    // Parts are joined with single spaces; a field that ffprobe did not return leaves an empty
    // part, and the string then matches no expected row.
    return fields.value(QStringLiteral("codec_name")) + u' ' + fields.value(QStringLiteral("sample_fmt")) +
           u' ' + bits;
}

} // namespace

// What an export keeps of its source's audio, through the real engine: the
// codec, or a refusal to replace before any tool runs; the further audio
// streams, or the same refusal.
class TestKeptAudio : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    // Each _data slot fills QtTest's table, and QtTest runs the matching test slot once per row,
    // calling init before and cleanup after every row.
    void codecIsKeptOrNamed_data();
    void codecIsKeptOrNamed();
    void furtherAudioStreams_data();
    void furtherAudioStreams();

private:
    // Owns the temporary folder and settings for one row; m_vm gets a pointer to its defaults,
    // which is why cleanup resets m_vm first.
    std::unique_ptr<TestSupport::SettingsSandbox> m_sandbox;
    // Built afresh in init for every row, so each row's import finds an empty list.
    std::unique_ptr<GainViewModel> m_vm;
    // Resolves a name inside the sandbox folder, e.g. "out/song.mp3".
    QString path(const QString& name) const { return m_sandbox->path(name); }
    // Created by init; makeLoggingTools writes the tool copies here, and loggedCalls reads back
    // what they recorded.
    QString tools() const { return path("tools"); }

    // Imports `name` with the system's tools and exports it by `method`, in
    // place of the source or into "out", through tools that log their calls;
    // the row once it is complete.
    GainItemVM* importAndExport(const QString& name, bool replacing, GainType method = GainType::rms)
    {
        // Any tool folder left from before is cleared, so the import runs the installed tools; the
        // logging copies are made and selected only after the import, which keeps the import's own
        // calls out of the log that the refusal cases require to be empty.
        FFMpegService::setToolDirectory(std::nullopt);
        m_vm->add({QUrl::fromLocalFile(path(name))});
        // Waits up to 60 s for the import to list its one row; nullptr then makes the caller's
        // QVERIFY(row) fail rather than go on without a row.
        if (!QTest::qWaitFor([&] { return m_vm->mediaList().count() == 1; }, 60000))
            return nullptr;
        // The only listed item, since the view model is new for each row.
        GainItemVM* row = m_vm->gainItemVM(m_vm->mediaList().items().first().id);
        GainConfig config;
        // Set on the row's own config before it starts; rms is the default, and the rows that need
        // loudness normalisation's two passes pass ebu.
        config.type = method;
        row->apply(config);
        if (!TestSupport::makeLoggingTools(tools()))
            return nullptr;
        // From here on the engine runs the logging copies for the export.
        FFMpegService::setToolDirectory(tools());
        // Set before start, so the run knows whether to write over the source or into "out".
        m_vm->setReplaceOriginalFile(replacing);
        row->start();
        // Waits up to 120 s for the row to be complete and the view model idle; a refusal also
        // ends with the row complete and its error message set, so both outcomes return the row.
        if (!QTest::qWaitFor(
                [&] { return row->item()->state == TavroTaskState::complete && !m_vm->isProcessing(); },
                120000))
            return nullptr;
        return row;
    }
};

void TestKeptAudio::init()
{
    // Skips rather than fails where ffmpeg or ffprobe is absent, since both tests make and probe
    // real files.
    if (!TestSupport::haveSystemTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    // Log lines are counted before and after each export rather than from zero, because currentLog
    // may still hold lines from earlier rows.
    m_sandbox = std::make_unique<TestSupport::SettingsSandbox>();
    QVERIFY(QDir(m_sandbox->folder()).mkpath(QStringLiteral("tools")));
    QVERIFY(QDir(m_sandbox->folder()).mkpath(QStringLiteral("out")));
    // One resource slot, the sandbox's defaults, and a partial-file ledger inside the sandbox that
    // both tests require to hold no entries at the end.
    m_vm = std::make_unique<GainViewModel>(
        GainViewModel::Services{std::make_shared<TavroResourceLimiter>(1), &m_sandbox->defaults(),
                                std::make_shared<TavroPartialFileLedger>(path("data/partial-files.json"))});
    // Exports that do not replace land here as "out/<name>", which codecIsKeptOrNamed compares
    // with outputURL.
    m_vm->outDir()->setUrl(QUrl::fromLocalFile(path("out")));
}

void TestKeptAudio::cleanup()
{
    // The system tools are put back first; then the view model goes before the sandbox whose
    // defaults it points to.
    FFMpegService::setToolDirectory(std::nullopt);
    m_vm.reset();
    m_sandbox.reset();
}

void TestKeptAudio::codecIsKeptOrNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("make"); // how ffmpeg writes it from 3 s of stereo noise
    QTest::addColumn<QString>("audio");    // as ffprobe reports the source
    QTest::addColumn<QString>("becomes");  // the codec of a copy that cannot keep it, else empty
    QTest::addColumn<QString>("said");     // what the refusal and the log call the two codecs
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<GainType>("method");

    // One case before it is doubled into replacing and output-folder rows; an empty becomes means
    // the codec is kept.
    struct Case {
        const char* title;
        const char* name;
        const char* make;
        const char* audio;
        const char* becomes;
        // Two names joined by '/': the source codec, then the new one. section() splits them for
        // the refusal text and the log line.
        const char* said;
        // Loudness normalisation's two passes, which set the sample rate too.
        GainType method = GainType::rms;
    };
    // The last two cases force the format with -f, so the content is one the extension cannot
    // keep: FLAC data in song.mp3 becomes mp3, and 24-bit PCM in song.m4a becomes aac.
    const Case cases[] = {
        {"16-bit ALAC in .m4a", "song.m4a", "-c:a alac -sample_fmt s16p", "alac s16p 16", "", ""},
        {"24-bit ALAC in .m4a", "song.m4a", "-c:a alac -sample_fmt s32p", "alac s32p 24", "", "",
         GainType::ebu},
        {"FLAC in .mka", "song.mka", "-c:a flac -sample_fmt s16", "flac s16 16", "", ""},
        {"Opus in .ogg", "song.ogg", "-c:a libopus -b:a 96k", "opus fltp 0", "", "", GainType::ebu},
        {"Vorbis in .webm", "song.webm", "-c:a libvorbis", "vorbis fltp 0", "", ""},
        {"A-law WAV", "song.wav", "-c:a pcm_alaw", "pcm_alaw s16 8", "", ""},
        {"24-bit WAV", "song.wav", "-c:a pcm_s24le", "pcm_s24le s32 24", "", ""},
        {"24-bit FLAC", "song.flac", "-sample_fmt s32 -bits_per_raw_sample 24", "flac s32 24", "", ""},
        {"MP3", "song.mp3", "-c:a libmp3lame -b:a 192k", "mp3 fltp 0", "", ""},
        {"FLAC named .mp3", "song.mp3", "-f flac -sample_fmt s16", "flac s16 16", "mp3", "FLAC/MP3"},
        {"24-bit WAV named .m4a", "song.m4a", "-f wav -c:a pcm_s24le", "pcm_s24le s32 24", "aac",
         "PCM signed 24-bit little-endian/AAC"},
    };
    // Eleven cases times two modes give 22 rows, tagged e.g. "MP3, replacing" and "MP3, output
    // folder".
    for (const Case& c : cases)
        for (const bool replacing : {true, false})
            QTest::addRow("%s, %s", c.title, replacing ? "replacing" : "output folder")
                << c.name << words(c.make) << c.audio << c.becomes << c.said << replacing << c.method;
}

void TestKeptAudio::codecIsKeptOrNamed()
{
    QFETCH(QString, name);
    QFETCH(QStringList, make);
    QFETCH(QString, audio);
    QFETCH(QString, becomes);
    QFETCH(QString, said);
    QFETCH(bool, replacing);
    QFETCH(GainType, method);
    QString error;
    // The source is 3 s of two-channel pink noise at 44.1 kHz from a fixed seed, then the row's
    // encoder arguments, then the output path; on failure ffmpeg's error text is printed.
    QVERIFY2(TestSupport::ffmpeg(
                 QStringList{"-f", "lavfi", "-i",
                             "anoisesrc=color=pink:amplitude=0.3:duration=3:sample_rate=44100:seed=3", "-ac",
                             "2"} +
                     make + QStringList{path(name)},
                 &error),
             qPrintable(error));
    // Pins the source first, so a row whose local ffmpeg writes another codec, format or depth
    // fails here, before any export.
    QCOMPARE(probedAudio(path(name)), audio);
    const QByteArray source = readFile(path(name));
    // For "FLAC named .mp3" this reads "[Gain] song: its FLAC audio becomes MP3, as a .mp3 file
    // cannot keep it"; every row's file is song.<ext>, hence "song".
    const QString change =
        QStringLiteral("[Gain] song: its %1 audio becomes %2, as a .%3 file cannot keep it")
            .arg(said.section(u'/', 0, 0), said.section(u'/', 1, 1), QFileInfo(name).suffix());
    // Only the shared prefix is counted, so any codec-change line about song, matching or not,
    // shows in the difference checked below.
    const int changesBefore = TestSupport::currentLog().count(QStringLiteral("[Gain] song: its "));

    GainItemVM* row = importAndExport(name, replacing, method);
    QVERIFY(row);
    const bool kept = becomes.isEmpty();
    // Only a replacing export of audio the extension cannot keep is refused; the same file into
    // the output folder is exported in the new codec.
    if (replacing && !kept) {
        // For the .mp3 row: "song.mp3 holds FLAC audio, which a .mp3 file cannot keep; it was left
        // as it is".
        QCOMPARE(row->errorMessage(),
                 QStringLiteral("%1 holds %2 audio, which a .%3 file cannot keep; it was left "
                                "as it is")
                     .arg(name, said.section(u'/', 0, 0), QFileInfo(name).suffix()));
        // The refusal leaves the source's bytes untouched.
        QCOMPARE(readFile(path(name)), source);
        QCOMPARE(TestSupport::loggedCalls(tools()), QStringList()); // refused before any tool ran
    } else {
        // Every other combination must succeed: kept codecs in both modes, and changed codecs into
        // the output folder.
        QVERIFY2(!row->isFailed(), qPrintable(row->errorMessage()));
        const QString written = replacing ? path(name) : path("out/" + name);
        QCOMPARE(row->item()->outputURL, QUrl::fromLocalFile(written));
        // A kept codec must keep its sample format and depth too; a changed one is checked only by
        // its codec name, the first space-separated part.
        if (kept)
            QCOMPARE(probedAudio(written), audio);
        else
            QCOMPARE(probedAudio(written).section(u' ', 0, 0), becomes);
        // Replacing rewrites the source, so its bytes must differ; exporting to the folder leaves
        // them equal.
        QCOMPARE(readFile(path(name)) == source, !replacing);
    }
    // An output folder's copy that changes the codec says so, once; nothing else does.
    const int changes = TestSupport::currentLog().count(QStringLiteral("[Gain] song: its "));
    // The four cases: replacing and kept adds 0, replacing and changed is refused and adds 0,
    // folder and kept adds 0, folder and changed adds exactly 1.
    QCOMPARE(changes, changesBefore + (replacing || kept ? 0 : 1));
    // Beyond the count, the line must name both codecs and the extension exactly as built above.
    if (!replacing && !kept)
        QVERIFY2(TestSupport::currentLog().contains(change), qPrintable(change));
    // No hidden leftovers anywhere in the sandbox, however the row ended.
    QCOMPARE(hiddenEntries(m_sandbox->folder()), QStringList());
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
}

void TestKeptAudio::furtherAudioStreams_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<int>("secondLength"); // seconds; the first is 3
    QTest::addColumn<QString>("about");    // how the log names the stream left out
    QTest::addColumn<bool>("replacing");
    struct Case {
        const char* name;
        const char* codec;
        const char* about; // MP4 keeps no stream title
    };
    // Three containers, each with a second stream of 3 or 5 s, each replacing or into the output
    // folder: 12 rows. The 5 s rows make the file longer than its first stream.
    for (const Case& c :
         {Case{"multi.mka", "flac", "(\"Commentary\", eng)"}, Case{"multi.m4a", "alac", "(eng)"},
          Case{"multi.ogg", "vorbis", "(\"Commentary\", eng)"}})
        for (const int second : {3, 5})
            for (const bool replacing : {true, false})
                QTest::addRow("%s, second stream %d s, %s", c.name, second,
                              replacing ? "replacing" : "output folder")
                    << c.name << c.codec << second << c.about << replacing;
}

void TestKeptAudio::furtherAudioStreams()
{
    QFETCH(QString, name);
    QFETCH(QString, codec);
    QFETCH(int, secondLength);
    QFETCH(QString, about);
    QFETCH(bool, replacing);
    // ffmpeg names the Vorbis encoder libvorbis; flac and alac are encoded under their codec
    // names, which are also what the probe reports.
    const QString encoder = codec == "vorbis" ? QStringLiteral("libvorbis") : codec;
    QString error;
    // Input 0 is the 3 s noise and input 1 a sine of secondLength seconds; both are mapped, as
    // audio streams 0 and 1, and only stream 1 (a:1) gets the title and language that the log line
    // quotes.
    QVERIFY2(TestSupport::ffmpeg(
                 {"-f", "lavfi", "-i",
                  "anoisesrc=color=pink:amplitude=0.3:duration=3:sample_rate=44100:seed=3", "-f", "lavfi",
                  "-i", QStringLiteral("sine=frequency=880:sample_rate=44100:duration=%1").arg(secondLength),
                  "-map", "0:a", "-map", "1:a", "-c:a", encoder, "-metadata:s:a:1", "title=Commentary",
                  "-metadata:s:a:1", "language=eng", path(name)},
                 &error),
             qPrintable(error));
    const auto probed = TestSupport::probeFile(path(name));
    QVERIFY(probed);
    QCOMPARE(probed->count("audio"), 2);
    // The file's duration follows its longer stream: 5 s in the 5 s rows, 3 s otherwise.
    QVERIFY(qAbs(probed->duration - secondLength) < 0.1);
    const QByteArray source = readFile(path(name));
    // completeBaseName drops the extension: "multi.mka" gives "multi".
    const QString stem = QFileInfo(name).completeBaseName();
    // Only the prefix is needed, as no line starting with it may be added: the copy drops to 3 s
    // from a 5 s file, and must not be reported as shorter for that.
    const QString shorter = QStringLiteral("[Gain] The export of %1 is ").arg(stem);
    // For multi.mka: "[Gain] multi: its audio stream 1 ("Commentary", eng) is left out".
    const QString leftOut = QStringLiteral("[Gain] %1: its audio stream 1 %2 is left out").arg(stem, about);
    const int shorterBefore = TestSupport::currentLog().count(shorter);
    const int leftOutBefore = TestSupport::currentLog().count(leftOut);

    GainItemVM* row = importAndExport(name, replacing);
    QVERIFY(row);
    if (replacing) {
        // The refusal names the file and the stream count, e.g. "multi.ogg holds 2 audio streams;
        // ...".
        QCOMPARE(row->errorMessage(),
                 name + QStringLiteral(
                            " holds 2 audio streams; only the first would be adjusted, so it was left as "
                            "it is"));
        QCOMPARE(readFile(path(name)), source);
        QCOMPARE(TestSupport::loggedCalls(tools()), QStringList()); // refused before any tool ran
        // A refused export leaves no left-out note; only a written copy drops the stream.
        QCOMPARE(TestSupport::currentLog().count(leftOut), leftOutBefore);
    } else {
        // The first stream, proven against its own 3 s, not the longer file.
        QVERIFY2(!row->isFailed(), qPrintable(row->errorMessage()));
        const auto written = TestSupport::probeFile(path("out/" + name));
        QVERIFY(written);
        // Only the first stream is written, in the source's codec.
        QCOMPARE(written->count("audio"), 1);
        QCOMPARE(written->first("audio")->codecName, codec);
        // 3 s within 0.1 s in both rows, so the 5 s commentary stream did not lengthen the copy.
        QVERIFY2(qAbs(written->duration - 3.0) < 0.1, qPrintable(QString::number(written->duration)));
        QCOMPARE(TestSupport::currentLog().count(shorter), shorterBefore);
        // Exactly one note per export names the dropped stream.
        QCOMPARE(TestSupport::currentLog().count(leftOut), leftOutBefore + 1);
    }
    QCOMPARE(hiddenEntries(m_sandbox->folder()), QStringList());
    QVERIFY(m_vm->partialFiles()->entries().isEmpty());
}

// QtTest's main without a GUI application, enough for the engine and view model used here.
QTEST_GUILESS_MAIN(TestKeptAudio)
#include "tst_keptaudio.moc"
