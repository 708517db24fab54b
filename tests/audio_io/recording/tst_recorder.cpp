/*
 * Tests TavroAudioRecorder in two settings. A FakeBackend, whose device lists chosen capture
 * formats but can never be opened, covers sorting, format lookup, settings, encoder arguments and
 * configuration. The microphone of a private PulseAudio server is used for real recordings, which
 * ffprobe checks afterwards. The recording tests call start, pause, resume, stop and reset, then
 * poll state, recordedDuration and the result until the encoder's report has been handled on the
 * main queue. microphoneConfig finds the format position a test needs in the recorder's own sorted
 * list, and cleanup empties the folder so tests can reuse file names.
 */
#include "AudioMeters.h"
#include "LinearPCM.h"
#include "PulseAudioServer.h"
#include "TestSupport.h"
#include "recording/AudioCapture.h"
#include "recording/AudioSettingsKeys.h"
#include "recording/TavroAudioRecorder.h"
#include "recording/TavroRecordingError.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

using TestSupport::lpcm;

// Devices with capture formats as a test sets them; none can be opened.
class FakeBackend : public AudioInputBackend {
public:
    // inputs returns this list. Tests edit it and call refresh on the manager to make it see the
    // change.
    QList<TavroCaptureDevice> devices;
    // When false, lockForConfiguration refuses, which lets a test check that a refused lock leaves
    // the active format alone.
    bool lockGranted = true;
    QList<TavroCaptureDevice> inputs() override { return devices; }
    std::optional<QString> defaultInputName() override { return std::nullopt; }
    bool isAuthorized() override { return true; }
    // Access is granted at once, by calling the answer synchronously.
    void requestAccess(std::function<void(bool)> answer) override { answer(true); }
    bool lockForConfiguration(const TavroCaptureDevice&) override { return lockGranted; }
};

const QList<AudioStreamBasicDescription>& deviceFormats()
{
    // 48k/2/24 twice, told apart by their flags.
    static const QList<AudioStreamBasicDescription> formats = {
        lpcm(44100, 2, 16), lpcm(48000, 1, 16), lpcm(48000, 2, 24),
        lpcm(48000, 2, 24, kAudioFormatFlagIsBigEndian)};
    // Built once and shared, so every test compares against the same four descriptions in this
    // input order.
    return formats;
}

std::shared_ptr<FakeBackend> fakeBackend()
{
    // One device, "Studio Mic", with the four formats above. The shared pointer lets a test keep
    // editing the backend the manager uses.
    auto backend = std::make_shared<FakeBackend>();
    TavroCaptureDevice device;
    device.uniqueID = QStringLiteral("mic-1");
    device.localizedName = QStringLiteral("Studio Mic");
    device.formats = deviceFormats();
    backend->devices.append(device);
    return backend;
}

// Builds a config for Studio Mic. index is a position in the recorder's sorted format list, not in
// deviceFormats.
TavroAudioDeviceConfig config(TavroFormatID container, TavroBitrateMode mode = TavroBitrateMode::CBR,
                              qint64 bitrate = 320000, qint64 index = 0)
{
    TavroAudioDeviceConfig config;
    config.selectedDeviceName = QStringLiteral("Studio Mic");
    config.formatIndex = index;
    config.outputFormat.formatID = container;
    config.outputFormat.mode = mode;
    config.outputFormat.bitrate = bitrate;
    return config;
}

using TestSupport::currentLog;

// ffprobe's view of a recording, read with Qt's JSON reader.
struct Probed {
    QString formatName;
    QString codec;
    int channels = 0;
    int sampleRate = 0;
    double duration = 0;
};

// Returns nullopt if ffprobe does not exit within 30 s or exits with a failure. This is how an
// unreadable or unfinished file shows up.
std::optional<Probed> probe(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-show_entries",
                   "format=format_name,duration:stream=codec_name,channels,sample_rate", "-of", "json",
                   path});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return std::nullopt;
    const QJsonObject json = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    // Only the first stream is read.
    const QJsonObject stream = json.value("streams").toArray().first().toObject();
    Probed probed;
    probed.formatName = json.value("format").toObject().value("format_name").toString();
    // ffprobe's JSON writes duration and sample_rate as strings, hence toString before the number
    // conversion.
    probed.duration = json.value("format").toObject().value("duration").toString().toDouble();
    probed.codec = stream.value("codec_name").toString();
    probed.channels = stream.value("channels").toInt();
    probed.sampleRate = stream.value("sample_rate").toString().toInt();
    return probed;
}

} // namespace

class TestRecorder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // Each test starts with an empty folder, so a name used by several tests, such as kept.wav,
    // never meets an earlier test's file.
    void cleanup();

    // Formats, settings and configuration, on devices a test describes.
    void formatsAreSortedStably();
    void formatPositionsOutsideTheListGiveNone();
    void fileTypes_data();
    void fileTypes();
    void audioSettingsAndTheirEncoderArguments_data();
    void audioSettingsAndTheirEncoderArguments();
    void configureSetsTheChosenFormatOnly();

    // Recording from the test server's microphone.
    void recordsIntoEachContainer_data();
    void recordsIntoEachContainer();
    void pausedTimeIsLeftOut();
    void anExistingFileIsNeverReplaced();
    void limitsEndTheRecordingSuccessfully_data();
    void limitsEndTheRecordingSuccessfully();
    void operationsOutOfTurnDoNothing();
    void aLateReportNeverEndsANewRecording();
    void configureIsRefusedWhileRecording();
    void aRecorderDestroyedWhileRecordingLeavesACompleteFile();
    void verdicts_data();
    void verdicts();
    void unpluggedDeviceFailsTheRecording();

private:
    QString path(const QString& name) const { return m_folder.filePath(name); }
    TavroAudioDeviceConfig microphoneConfig(TavroFormatID container, int bits = 16) const;
    bool record(TavroAudioRecorder& recorder, const TavroAudioDeviceConfig& config, const QString& name,
                double seconds);

    TestSupport::PulseAudioServer m_server;
    QTemporaryDir m_folder;
};

void TestRecorder::initTestCase()
{
    QString error;
    // Before anything asks Qt Multimedia for devices.
    QVERIFY2(m_server.start(&error), qPrintable(error));
    QVERIFY(m_folder.isValid());
    // Device discovery can lag behind the server start, so the test waits until the shared manager
    // lists the server's microphone.
    QTRY_VERIFY(TavroAudioDeviceMgr::shared().deviceNames().contains(
        QLatin1String(TestSupport::PulseAudioServer::microphoneName)));
}

void TestRecorder::cleanupTestCase()
{
    m_server.stop();
}

void TestRecorder::cleanup()
{
    QDir(m_folder.path()).removeRecursively();
    QDir().mkpath(m_folder.path());
}

TavroAudioDeviceConfig TestRecorder::microphoneConfig(TavroFormatID container, int bits) const
{
    TavroAudioDeviceConfig config;
    config.selectedDeviceName = QLatin1String(TestSupport::PulseAudioServer::microphoneName);
    config.outputFormat.formatID = container;
    // The position of 48 kHz stereo with the asked sample size in the sorted list.
    TavroAudioRecorder recorder;
    const QList<AudioStreamBasicDescription> formats = recorder.formats(config.selectedDeviceName);
    // The index stays -1 when no format matches, and tests assert formatIndex >= 0 before
    // recording.
    config.formatIndex = -1;
    for (qsizetype i = 0; i < formats.size(); ++i) {
        if (formats[i].mSampleRate == 48000 && formats[i].mChannelsPerFrame == 2 &&
            formats[i].mBitsPerChannel == quint32(bits) &&
            !(formats[i].mFormatFlags & kAudioFormatFlagIsFloat)) {
            config.formatIndex = i;
            break;
        }
    }
    return config;
}

// Returns false as soon as start does not reach recording, the duration is not reached within 20
// s, or the recorder does not finish within 20 s after stop.
bool TestRecorder::record(TavroAudioRecorder& recorder, const TavroAudioDeviceConfig& config,
                          const QString& name, double seconds)
{
    recorder.start(config, QUrl::fromLocalFile(path(name)));
    if (recorder.state() != TavroAudioRecorder::State::recording)
        return false;
    if (!QTest::qWaitFor([&] { return recorder.recordedDuration() >= seconds; }, 20000))
        return false;
    recorder.stop();
    return QTest::qWaitFor([&] { return recorder.state() == TavroAudioRecorder::State::finished; }, 20000);
}

void TestRecorder::formatsAreSortedStably()
{
    auto backend = fakeBackend();
    TavroAudioDeviceMgr devices(backend);
    TavroAudioRecorder recorder(devices);
    const QList<AudioStreamBasicDescription> sorted = recorder.formats(QStringLiteral("Studio Mic"));
    // The expected order puts the 48 kHz stereo 24-bit entries first, then 48 kHz mono, then 44.1
    // kHz stereo.
    const QList<AudioStreamBasicDescription> expected = {deviceFormats()[2], deviceFormats()[3],
                                                         deviceFormats()[1], deviceFormats()[0]};
    QCOMPARE(sorted.size(), expected.size());
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        QVERIFY2(sorted[i] == expected[i], qPrintable(QString::number(i)));
        // Comparing the flags separately shows that the two 48 kHz 24-bit stereo entries kept
        // their input order, [2] before [3].
        QCOMPARE(sorted[i].mFormatFlags, expected[i].mFormatFlags);
    }
    // Device names are matched case-sensitively, so the lower-case name finds nothing.
    QVERIFY(recorder.formats(QStringLiteral("studio mic")).isEmpty());

    // Equal descriptions are all kept, and a rate that is not a number breaks nothing.
    backend->devices[0].formats = {lpcm(std::numeric_limits<double>::quiet_NaN(), 2, 16), lpcm(44100, 1, 16),
                                   lpcm(44100, 1, 16), lpcm(96000, 2, 32)};
    // The manager reads the backend's list again only on refresh.
    devices.refresh();
    const QList<AudioStreamBasicDescription> withNaN = recorder.formats(QStringLiteral("Studio Mic"));
    // All four entries survive: the NaN rate neither drops nor duplicates an entry, and both equal
    // 44.1 kHz mono descriptions stay.
    QCOMPARE(withNaN.size(), 4);
    QCOMPARE(withNaN.count(lpcm(44100, 1, 16)), 2);
}

void TestRecorder::formatPositionsOutsideTheListGiveNone()
{
    auto backend = fakeBackend();
    TavroAudioDeviceMgr devices(backend);
    TavroAudioRecorder recorder(devices);
    // Positions run from 0 to 3 for four formats, so -1 and 4 give none. Position 3 is the last of
    // the sorted list, the 44.1 kHz entry. An unknown device gives none for any position.
    QVERIFY(!recorder.format(-1, QStringLiteral("Studio Mic")));
    QVERIFY(!recorder.format(4, QStringLiteral("Studio Mic")));
    QVERIFY(*recorder.format(3, QStringLiteral("Studio Mic")) == deviceFormats()[0]);
    QVERIFY(!recorder.format(0, QStringLiteral("Other")));
    // audioSettings also gives none when the config's index lies outside the list.
    QVERIFY(!recorder.audioSettings(config(TavroFormatID::wav, TavroBitrateMode::CBR, 320000, -1)));
    QVERIFY(!recorder.audioSettings(config(TavroFormatID::m4a, TavroBitrateMode::CBR, 320000, 4)));
}

void TestRecorder::fileTypes_data()
{
    QTest::addColumn<TavroFormatID>("container");
    QTest::addColumn<AudioFileType>("type");
    for (const TavroFormatID container : tavroFormatIDTable.allCases()) {
        // Only AIFF and WAV keep their own file type. Every other container, mp3 and opus
        // included, is written as Apple M4A.
        const AudioFileType type = container == TavroFormatID::aiff  ? AudioFileType::AIFF
                                   : container == TavroFormatID::wav ? AudioFileType::WAVE
                                                                     : AudioFileType::AppleM4A;
        QTest::newRow(qPrintable(tavroFormatIDTable.rawValue(container))) << container << type;
    }
}

void TestRecorder::fileTypes()
{
    QFETCH(TavroFormatID, container);
    QFETCH(AudioFileType, type);
    TavroMediaFormat format;
    format.formatID = container;
    QCOMPARE(TavroAudioRecorder::fileType(format), type);
}

void TestRecorder::audioSettingsAndTheirEncoderArguments_data()
{
    QTest::addColumn<TavroAudioDeviceConfig>("config");
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QStringList>("encoding"); // ffmpeg's arguments between the input and "-n"

    // Index 0 of the sorted list is 48 kHz 24-bit, so WAV gets 24-bit little-endian PCM. Index 2
    // below is 16-bit, and AIFF makes it big-endian.
    QTest::newRow("wav, 24-bit format") << config(TavroFormatID::wav)
                                        << QVariantMap{{AVFormatIDKey, kAudioFormatLinearPCM},
                                                       {AVLinearPCMBitDepthKey, 24u},
                                                       {AVLinearPCMIsFloatKey, false},
                                                       {AVLinearPCMIsBigEndianKey, false}}
                                        << QStringList{"-c:a", "pcm_s24le", "-f", "wav", "-rf64", "auto"};
    QTest::newRow("aiff, 16-bit format") << config(TavroFormatID::aiff, TavroBitrateMode::CBR, 320000, 2)
                                         << QVariantMap{{AVFormatIDKey, kAudioFormatLinearPCM},
                                                        {AVLinearPCMBitDepthKey, 16u},
                                                        {AVLinearPCMIsFloatKey, false},
                                                        {AVLinearPCMIsBigEndianKey, true}}
                                         << QStringList{"-c:a", "pcm_s16be", "-f", "aiff"};
    TavroAudioDeviceConfig mp3 = config(TavroFormatID::mp3, TavroBitrateMode::VBR);
    mp3.outputFormat.codecID = TavroCodecID::libmp3lame;
    // An mp3 container with the lame codec and a variable rate still yields AAC settings, since
    // fileType maps it to M4A. The quality key 96 appears as -q:a 1.51 in the arguments.
    QTest::newRow("mp3 and lame, variable: AAC at high quality")
        << mp3
        << QVariantMap{{AVFormatIDKey, kAudioFormatMPEG4AAC},
                       {AVEncoderBitRateStrategyKey, AVAudioBitRateStrategy_Variable},
                       {AVEncoderAudioQualityKey, 96}}
        << QStringList{"-c:a", "aac", "-q:a", "1.51", "-f", "ipod"};
    QTest::newRow("m4a, constant 256k")
        << config(TavroFormatID::m4a, TavroBitrateMode::CBR, 256000)
        << QVariantMap{{AVFormatIDKey, kAudioFormatMPEG4AAC},
                       {AVEncoderBitRateStrategyKey, AVAudioBitRateStrategy_Constant},
                       {AVEncoderBitRateKey, qint64(256000)}}
        << QStringList{"-c:a", "aac", "-b:a", "256000", "-f", "ipod"};
    // Opus is also encoded as AAC at a constant bit rate. Index 3 is the 44.1 kHz format.
    QTest::newRow("opus, constant 64k")
        << config(TavroFormatID::opus_f, TavroBitrateMode::CBR, 64000, 3)
        << QVariantMap{{AVFormatIDKey, kAudioFormatMPEG4AAC},
                       {AVEncoderBitRateStrategyKey, AVAudioBitRateStrategy_Constant},
                       {AVEncoderBitRateKey, qint64(64000)}}
        << QStringList{"-c:a", "aac", "-b:a", "64000", "-f", "ipod"};
}

void TestRecorder::audioSettingsAndTheirEncoderArguments()
{
    QFETCH(TavroAudioDeviceConfig, config);
    QFETCH(QVariantMap, settings);
    QFETCH(QStringList, encoding);
    TavroAudioDeviceMgr devices(fakeBackend());
    TavroAudioRecorder recorder(devices);
    const auto actual = recorder.audioSettings(config);
    QVERIFY(actual);
    // The keys must be the same and every value equal, so no extra setting may appear for a
    // format.
    QCOMPARE(actual->keys(), settings.keys());
    for (const QString& key : settings.keys())
        QVERIFY2(actual->value(key) == settings.value(key), qPrintable(key));

    QAudioFormat input;
    input.setSampleRate(48000);
    input.setChannelCount(2);
    input.setSampleFormat(QAudioFormat::Int32);
    const QStringList arguments = AudioFileWriter::arguments(
        TavroAudioRecorder::fileType(config.outputFormat), actual, input, QStringLiteral("/tmp/-out.wav"));
    // afterInput indexes the first argument after pipe:0. Everything from there on must be the
    // encoding arguments, then -n and the path.
    const qsizetype afterInput = arguments.indexOf(QStringLiteral("pipe:0")) + 1;
    const QStringList output = encoding + QStringList{"-n", "/tmp/-out.wav"};
    QCOMPARE(arguments.mid(afterInput), output);
    const QStringList rawInput = {"-f", "s32le", "-ar", "48000", "-ac", "2", "-i"};
    // pipe:0 sits at afterInput - 1, so the seven raw-input arguments before it start at
    // afterInput - 8. Int32 samples appear as s32le.
    QCOMPARE(arguments.mid(afterInput - 8, 7), rawInput);
}

void TestRecorder::configureSetsTheChosenFormatOnly()
{
    auto backend = fakeBackend();
    TavroAudioDeviceMgr devices(backend);
    TavroAudioRecorder recorder(devices);
    const TavroCaptureDevice device = backend->devices.first();
    // Before configure, the backend's active format is the first of deviceFormats.
    QVERIFY(*backend->activeFormat(device) == deviceFormats()[0]);

    // Outside the list: the active format stays.
    QVERIFY(!recorder.configure(config(TavroFormatID::wav, TavroBitrateMode::CBR, 0, 7)));
    QVERIFY(*backend->activeFormat(device) == deviceFormats()[0]);
    // Position 2 of the sorted list is 48 kHz mono; the device cannot be opened here.
    QVERIFY(!recorder.configure(config(TavroFormatID::wav, TavroBitrateMode::CBR, 0, 2)));
    // configure returns false because opening fails, yet the chosen format has already been set on
    // the device.
    QVERIFY(*backend->activeFormat(device) == deviceFormats()[1]);
    // A refused lock leaves it alone.
    backend->lockGranted = false;
    // With the lock refused, index 0 (48 kHz 24-bit) is not applied, and the mono format from the
    // previous step stays.
    QVERIFY(!recorder.configure(config(TavroFormatID::wav, TavroBitrateMode::CBR, 0, 0)));
    QVERIFY(*backend->activeFormat(device) == deviceFormats()[1]);
    // An unknown device configures nothing; start then does nothing.
    TavroAudioDeviceConfig unknown = config(TavroFormatID::wav);
    unknown.selectedDeviceName = QStringLiteral("Nobody");
    QVERIFY(!recorder.configure(unknown));
    recorder.start(unknown, QUrl::fromLocalFile(path("never.wav")));
    // start with an unknown device stays ready, sets no output URL or writer, and creates no file.
    QCOMPARE(recorder.state(), TavroAudioRecorder::State::ready);
    QVERIFY(!recorder.outputURL());
    QVERIFY(!recorder.audioOutput());
    QVERIFY(!QFile::exists(path("never.wav")));
}

void TestRecorder::recordsIntoEachContainer_data()
{
    QTest::addColumn<TavroFormatID>("container");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("formatName");
    QTest::addColumn<QString>("codec");
    // One row per container, each recording 16-bit stereo. aiff and wav become PCM, and the rest
    // become AAC under ffprobe's MP4 family name.
    for (const TavroFormatID container : tavroFormatIDTable.allCases()) {
        const QString extension = tavroFormatIDTable.rawValue(container);
        if (container == TavroFormatID::aiff)
            QTest::newRow("aiff") << container << 16 << "aiff"
                                  << "pcm_s16be";
        else if (container == TavroFormatID::wav)
            QTest::newRow("wav") << container << 16 << "wav"
                                 << "pcm_s16le";
        else
            QTest::newRow(qPrintable(extension)) << container << 16 << "mov,mp4,m4a,3gp,3g2,mj2"
                                                 << "aac";
    }
    // This row checks that the integer 32-bit format is found and written as pcm_s32le.
    QTest::newRow("wav, 32-bit") << TavroFormatID::wav << 32 << "wav"
                                 << "pcm_s32le";
}

void TestRecorder::recordsIntoEachContainer()
{
    QFETCH(TavroFormatID, container);
    QFETCH(int, bits);
    QFETCH(QString, formatName);
    QFETCH(QString, codec);
    const TavroAudioDeviceConfig config = microphoneConfig(container, bits);
    // A negative index means the server offers no 48 kHz stereo integer format of that size.
    QVERIFY(config.formatIndex >= 0);
    const QString name = QStringLiteral("take.") + tavroFormatIDTable.rawValue(container);

    TavroAudioRecorder recorder;
    // There are no levels before recording starts.
    QVERIFY(recorder.channelLevels().isEmpty());
    // Sound arrives in real time: no more can be recorded than the time the
    // recording ran, however long a busy machine takes between the steps.
    QElapsedTimer clock;
    clock.start();
    recorder.start(config, QUrl::fromLocalFile(path(name)));
    QCOMPARE(recorder.state(), TavroAudioRecorder::State::recording);
    QCOMPARE(recorder.outputURL(), QUrl::fromLocalFile(path(name)));
    // outputURL is set at start, while resultURL is set only after a successful finish.
    QVERIFY(!recorder.resultURL());
    QTRY_VERIFY_WITH_TIMEOUT(recorder.recordedDuration() >= 2.0, 20000);
    // The test sine reads -21 dB in each channel.
    const QMap<QString, float> levels = recorder.channelLevels();
    QCOMPARE(levels.keys(), (QStringList{"1", "2"}));
    for (const float level : levels)
        QVERIFY2(std::fabs(level + 21.07f) < 1.5f, qPrintable(QString::number(level)));
    // The file grows while recording, not only at the end.
    QTRY_VERIFY(recorder.fileSize().value_or(0) > 0);

    recorder.stop();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.state(), TavroAudioRecorder::State::finished, 20000);
    // Measured after finishing, so ranFor bounds all the sound that could have been captured.
    const double ranFor = clock.elapsed() / 1000.0;
    QVERIFY(recorder.success());
    QCOMPARE(recorder.resultURL(), recorder.outputURL());
    const double recorded = recorder.recordedDuration();

    const auto probed = probe(path(name));
    QVERIFY(probed);
    QCOMPARE(probed->formatName, formatName);
    QCOMPARE(probed->codec, codec);
    QCOMPARE(probed->channels, 2);
    QCOMPARE(probed->sampleRate, 48000);
    // The file's length must match recordedDuration within 0.1 s.
    QVERIFY2(
        std::fabs(probed->duration - recorded) < 0.1,
        qPrintable(QStringLiteral("%1 s in the file, %2 s recorded").arg(probed->duration).arg(recorded)));
    // Recording cannot run ahead of real time. With ranFor at 2.5 s, at most 2.8 s may be
    // recorded.
    QVERIFY2(recorded >= 2.0 && recorded < ranFor + 0.3,
             qPrintable(QStringLiteral("%1 s recorded in %2 s").arg(recorded).arg(ranFor)));
    // astats on the written file must show the same level as the live meter.
    const auto measured = TestSupport::measureAstats(path(name));
    QVERIFY(measured);
    QVERIFY2(std::fabs(measured->rms + 21.07) < 1.5, qPrintable(QString::number(measured->rms)));
}

void TestRecorder::pausedTimeIsLeftOut()
{
    TavroAudioRecorder recorder;
    QElapsedTimer clock;
    clock.start();
    recorder.start(microphoneConfig(TavroFormatID::wav), QUrl::fromLocalFile(path("paused.wav")));
    QTRY_VERIFY(recorder.recordedDuration() >= 0.5);
    recorder.pause();
    QCOMPARE(recorder.state(), TavroAudioRecorder::State::paused);
    const double pausedAt = recorder.recordedDuration();
    QTest::qWait(700); // a stretch of sound that must not reach the file
    // While paused, recordedDuration does not grow.
    QCOMPARE(recorder.recordedDuration(), pausedAt);
    recorder.resume();
    QCOMPARE(recorder.state(), TavroAudioRecorder::State::recording);
    QTRY_VERIFY(recorder.recordedDuration() >= pausedAt + 0.5);
    recorder.stop();
    QTRY_COMPARE(recorder.state(), TavroAudioRecorder::State::finished);
    const double ranFor = clock.elapsed() / 1000.0;
    QVERIFY(recorder.success());
    const auto probed = probe(path("paused.wav"));
    QVERIFY(probed);
    // The file's length must match recordedDuration within 0.05 s.
    QVERIFY2(std::fabs(probed->duration - recorder.recordedDuration()) < 0.05,
             qPrintable(QString::number(probed->duration)));
    // The pause is left out: the file is shorter than the time the recording
    // ran by the pause, whatever a busy machine added around it.
    QVERIFY2(probed->duration < ranFor - 0.7 + 0.3,
             qPrintable(QStringLiteral("%1 s in %2 s").arg(probed->duration).arg(ranFor)));
}

void TestRecorder::anExistingFileIsNeverReplaced()
{
    QFile existing(path("kept.wav"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("not to be replaced");
    existing.close();
    // Failures are counted in the log before starting, and exactly one must be added.
    const qsizetype failures = currentLog().count(QStringLiteral("[ERROR] Recording failed: "));

    TavroAudioRecorder recorder;
    recorder.start(microphoneConfig(TavroFormatID::wav), QUrl::fromLocalFile(path("kept.wav")));
    // An existing output file ends the recording at once, as finished and unsuccessful with no
    // result URL, and leaves the file's bytes untouched.
    QTRY_COMPARE(recorder.state(), TavroAudioRecorder::State::finished);
    QVERIFY(!recorder.success());
    QVERIFY(!recorder.resultURL());
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("not to be replaced"));
    const QString log = currentLog();
    QCOMPARE(log.count(QStringLiteral("[ERROR] Recording failed: ")) - failures, 1);
    QVERIFY(log.contains(QStringLiteral("already exists")));
}

void TestRecorder::limitsEndTheRecordingSuccessfully_data()
{
    QTest::addColumn<TavroFormatID>("container");
    QTest::addColumn<double>("maxDuration");
    QTest::addColumn<qint64>("maxSize");
    QTest::addColumn<double>("expectedDuration"); // 0: only that it stopped by itself
    // The size limit of 8589934592 bytes (2^33) is far beyond 0.5 s of audio, so only the duration
    // limit can end this row.
    QTest::newRow("duration") << TavroFormatID::wav << 0.5 << qint64(8589934592) << 0.5;
    // Header allowance plus 0.3 s of 48 kHz 16-bit stereo.
    QTest::newRow("size of a PCM file") << TavroFormatID::aiff << 14400.0 << qint64(4096 + 57600) << 0.3;
    // A 2000-byte compressed file ends at no predictable duration, so 0 asks only that the
    // recording stopped by itself.
    QTest::newRow("size of a compressed file") << TavroFormatID::m4a << 14400.0 << qint64(2000) << 0.0;
}

void TestRecorder::limitsEndTheRecordingSuccessfully()
{
    QFETCH(TavroFormatID, container);
    QFETCH(double, maxDuration);
    QFETCH(qint64, maxSize);
    QFETCH(double, expectedDuration);
    const QString name = QStringLiteral("limited.") + tavroFormatIDTable.rawValue(container);
    TavroAudioRecorder recorder;
    // Limits are set before start. Reaching one finishes the recording successfully, with the
    // result URL set.
    recorder.setLimits({maxDuration, maxSize});
    recorder.start(microphoneConfig(container), QUrl::fromLocalFile(path(name)));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.state(), TavroAudioRecorder::State::finished, 20000);
    QVERIFY(recorder.success());
    QCOMPARE(recorder.resultURL(), QUrl::fromLocalFile(path(name)));
    const auto probed = probe(path(name));
    QVERIFY(probed);
    if (expectedDuration > 0) {
        // The duration is compared exactly: the recorder stops at the limit, not after it.
        QCOMPARE(recorder.recordedDuration(), expectedDuration);
        QVERIFY2(std::fabs(probed->duration - expectedDuration) < 0.001,
                 qPrintable(QString::number(probed->duration)));
    }
    // The session runs on after a limit stop, until reset.
    QVERIFY(recorder.session() && recorder.session()->isRunning());
    // reset stops the still-running session and clears it.
    recorder.reset();
    QVERIFY(!recorder.session());
}

void TestRecorder::operationsOutOfTurnDoNothing()
{
    TavroAudioRecorder recorder;
    // Before any start, pause, resume and stop leave the recorder ready with nothing recorded.
    recorder.pause();
    recorder.resume();
    recorder.stop();
    QCOMPARE(recorder.state(), TavroAudioRecorder::State::ready);
    QCOMPARE(recorder.recordedDuration(), 0.0);

    const TavroAudioDeviceConfig config = microphoneConfig(TavroFormatID::wav);
    recorder.start(config, QUrl::fromLocalFile(path("one.wav")));
    // resume while recording changes nothing.
    recorder.resume();
    QCOMPARE(recorder.state(), TavroAudioRecorder::State::recording);
    recorder.pause();
    // start while paused is ignored: the state stays paused and the output URL stays one.wav.
    recorder.start(config, QUrl::fromLocalFile(path("other.wav")));
    QCOMPARE(recorder.state(), TavroAudioRecorder::State::paused);
    QCOMPARE(recorder.outputURL(), QUrl::fromLocalFile(path("one.wav")));
    recorder.stop();
    QTRY_COMPARE(recorder.state(), TavroAudioRecorder::State::finished);
    // After finishing, start and pause are ignored too and no new file is created. Only reset
    // allows another recording.
    recorder.start(config, QUrl::fromLocalFile(path("other.wav")));
    recorder.pause();
    QCOMPARE(recorder.state(), TavroAudioRecorder::State::finished);
    QVERIFY(!QFile::exists(path("other.wav")));

    // Reset, and it records again.
    recorder.reset();
    // reset returns to ready and clears the output URL, the success flag and the channel levels.
    QCOMPARE(recorder.state(), TavroAudioRecorder::State::ready);
    QVERIFY(!recorder.outputURL());
    QVERIFY(!recorder.success());
    QVERIFY(recorder.channelLevels().isEmpty());
    // The same recorder, with the name other.wav that was refused before, now records a readable
    // file.
    QVERIFY(record(recorder, config, "other.wav", 0.3));
    QVERIFY(recorder.success());
    QVERIFY(probe(path("other.wav")));
}

void TestRecorder::aLateReportNeverEndsANewRecording()
{
    TavroAudioRecorder recorder;
    const TavroAudioDeviceConfig config = microphoneConfig(TavroFormatID::m4a);
    recorder.start(config, QUrl::fromLocalFile(path("first.m4a")));
    QTRY_VERIFY(recorder.recordedDuration() >= 0.3);
    // The first file is finished in the background; its report arrives later.
    recorder.reset();
    recorder.start(config, QUrl::fromLocalFile(path("second.m4a")));
    QCOMPARE(recorder.state(), TavroAudioRecorder::State::recording);
    // Waits until the first file's writer is gone, so its report has been sent. processEvents then
    // delivers it, and the new recording must still be recording.
    QTRY_VERIFY(recorder.findChildren<AudioFileWriter*>().isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(recorder.state(), TavroAudioRecorder::State::recording);
    // The first file, though abandoned by reset, was finished into a readable M4A.
    QVERIFY(probe(path("first.m4a"))); // complete, though abandoned

    // A report after reset changes nothing either.
    recorder.reset();
    // A report for the current URL that arrives after reset is ignored: the state stays ready and
    // success stays false.
    recorder.didFinishRecording(QUrl::fromLocalFile(path("second.m4a")), nullptr);
    QCoreApplication::processEvents();
    QCOMPARE(recorder.state(), TavroAudioRecorder::State::ready);
    QVERIFY(!recorder.success());
}

void TestRecorder::configureIsRefusedWhileRecording()
{
    TavroAudioRecorder recorder;
    const TavroAudioDeviceConfig config = microphoneConfig(TavroFormatID::wav);
    const TavroAudioDeviceConfig other = microphoneConfig(TavroFormatID::m4a);
    recorder.start(config, QUrl::fromLocalFile(path("kept.wav")));
    QCOMPARE(recorder.state(), TavroAudioRecorder::State::recording);
    AudioCapture* const session = recorder.session();
    AudioFileWriter* const output = recorder.audioOutput();
    QTRY_VERIFY(recorder.recordedDuration() >= 0.3);

    // configure is refused both while recording and while paused, and neither the session nor the
    // writer is replaced.
    QVERIFY(!recorder.configure(other));
    recorder.pause();
    QVERIFY(!recorder.configure(other));
    QCOMPARE(recorder.state(), TavroAudioRecorder::State::paused);
    QCOMPARE(recorder.session(), session);
    QCOMPARE(recorder.audioOutput(), output);
    QVERIFY(output->isRecording());

    // The recording still ends with its own report.
    recorder.resume();
    recorder.stop();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.state(), TavroAudioRecorder::State::finished, 20000);
    QVERIFY(recorder.success());
    const auto probed = probe(path("kept.wav"));
    QVERIFY(probed);
    QCOMPARE(probed->formatName, QStringLiteral("wav"));

    // Once finished it may be configured again.
    QVERIFY(recorder.configure(other));
    recorder.reset();
}

void TestRecorder::aRecorderDestroyedWhileRecordingLeavesACompleteFile()
{
    // Held by unique_ptr so the test can destroy the recorder in the middle of a recording.
    auto recorder = std::make_unique<TavroAudioRecorder>();
    recorder->start(microphoneConfig(TavroFormatID::m4a), QUrl::fromLocalFile(path("dropped.m4a")));
    QTRY_VERIFY(recorder->recordedDuration() >= 0.5);
    // The encoder is not waited for: it finishes the file after the recorder has gone.
    recorder.reset();
    std::optional<Probed> probed;
    // An M4A file without its closing index does not probe at all.
    QTRY_VERIFY_WITH_TIMEOUT((probed = probe(path("dropped.m4a"))).has_value(), 20000);
    // At least 0.4 s of the 0.5 s recorded must reach the file.
    QVERIFY2(probed->duration >= 0.4, qPrintable(QString::number(probed->duration)));
    QCOMPARE(probed->codec, QStringLiteral("aac"));
}

void TestRecorder::verdicts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("success");
    // The kind column picks the error handed to didFinishRecording: none, a limit error, a
    // recording error that is not a limit, or an error of another type.
    QTest::newRow("no error") << 0 << true;
    QTest::newRow("limit reached") << 1 << true;
    QTest::newRow("not finished successfully") << 2 << false;
    QTest::newRow("any other error") << 3 << false;
}

void TestRecorder::verdicts()
{
    QFETCH(int, kind);
    QFETCH(bool, success);
    std::exception_ptr error;
    if (kind == 1)
        error = std::make_exception_ptr(TavroRecordingError(QStringLiteral("Maximum reached"), true));
    else if (kind == 2)
        error = std::make_exception_ptr(TavroRecordingError(QStringLiteral("Disk full"), false));
    else if (kind == 3)
        error = std::make_exception_ptr(PlatformError(QStringLiteral("Encoder exited with status 1")));
    const qsizetype failures = currentLog().count(QStringLiteral("[ERROR] Recording failed: "));

    TavroAudioRecorder recorder;
    recorder.start(microphoneConfig(TavroFormatID::wav), QUrl::fromLocalFile(path("verdict.wav")));
    // The report is handed over directly, as if the writer had finished. The recording started
    // above is real, but its file is not checked.
    recorder.didFinishRecording(*recorder.outputURL(), error);
    QCOMPARE(recorder.state(), TavroAudioRecorder::State::recording); // changed on the main queue
    QTRY_COMPARE(recorder.state(), TavroAudioRecorder::State::finished);
    QCOMPARE(recorder.success(), success);
    // A result URL exists exactly when the verdict is success.
    QCOMPARE(recorder.resultURL().has_value(), success);
    const QString log = currentLog();
    // Only failures log "Recording failed", followed by the error's text.
    QCOMPARE(log.count(QStringLiteral("[ERROR] Recording failed: ")) - failures, success ? 0 : 1);
    if (!success)
        QVERIFY(log.contains(QStringLiteral("Recording failed: ") + localizedDescription(error) + "\n"));
    recorder.reset();
}

void TestRecorder::unpluggedDeviceFailsTheRecording()
{
    // plugSource loads an extra source on the test server and returns its module for later
    // removal.
    const auto module = m_server.plugSource(QStringLiteral("tavro_usb"), QStringLiteral("USB Microphone"));
    QVERIFY(module);
    TavroAudioDeviceMgr& devices = TavroAudioDeviceMgr::shared();
    // Nobody observes the shared manager here: read its list afresh.
    QTRY_VERIFY((devices.refresh(), devices.device(QStringLiteral("USB Microphone"))));

    TavroAudioRecorder recorder;
    TavroAudioDeviceConfig config;
    // Only the device and the container are set, so the format index keeps its default.
    config.selectedDeviceName = QStringLiteral("USB Microphone");
    config.outputFormat.formatID = TavroFormatID::wav;
    recorder.start(config, QUrl::fromLocalFile(path("unplugged.wav")));
    QCOMPARE(recorder.state(), TavroAudioRecorder::State::recording);
    // Unloading the module removes the device while it records.
    QVERIFY(m_server.unloadModule(*module));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.state(), TavroAudioRecorder::State::finished, 10000);
    QVERIFY(!recorder.success());
    // The failure is logged with a fixed disconnection message.
    QVERIFY(currentLog().contains(
        QStringLiteral("[ERROR] Recording failed: The input device was disconnected.\n")));
}

// Runs the tests with a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestRecorder)
#include "tst_recorder.moc"
