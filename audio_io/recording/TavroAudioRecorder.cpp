/*
 * Drives one recording from the choice of device to a finished file. configure() makes the chosen
 * format active and wires a fresh AudioCapture to a fresh AudioFileWriter: captured samples go to
 * write(), a capture failure stops the writer with a failing error, and the writer's end report
 * reaches finishRecording(). The state turns finished only in the queued step of
 * finishRecording(). Each release of the outputs bumps m_recording, and reports tagged with an
 * older number change nothing.
 */
#include "TavroAudioRecorder.h"

#include "TavroLogger.h"
#include "TavroPaths.h"
#include "common/AudioFormatMapping.h"
#include "recording/AudioCapture.h"
#include "recording/AudioSettingsKeys.h"
#include "recording/TavroRecordingError.h"

#include <QFileInfo>

namespace {

// Sorts before: higher rate, then more channels, then more bits. A rate that
// is not a number is neither higher nor lower than any.
bool sortsBefore(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b)
{
    // Example: 48000 Hz mono sorts before 44100 Hz stereo, since rate is compared first; channels
    // and bits only break ties.
    if (a.mSampleRate != b.mSampleRate)
        return a.mSampleRate > b.mSampleRate;
    if (a.mChannelsPerFrame != b.mChannelsPerFrame)
        return a.mChannelsPerFrame > b.mChannelsPerFrame;
    return a.mBitsPerChannel > b.mBitsPerChannel;
}

bool recordingSucceeded(const std::exception_ptr& error)
{
    // The exception has to be rethrown to learn its type: a TavroRecordingError carries its own
    // verdict, and anything else is a failure.
    if (!error)
        return true;
    try {
        std::rethrow_exception(error);
    } catch (const TavroRecordingError& e) {
        return e.recordingSuccessfullyFinished();
    } catch (...) {
        return false;
    }
}

} // namespace

TavroAudioRecorder::TavroAudioRecorder(QObject* parent)
    : TavroAudioRecorder(TavroAudioDeviceMgr::shared(), parent)
{
}

TavroAudioRecorder::TavroAudioRecorder(TavroAudioDeviceMgr& devices, QObject* parent)
    : QObject(parent), m_devices(devices)
{
}

TavroAudioRecorder::~TavroAudioRecorder() = default;

double TavroAudioRecorder::recordedDuration() const
{
    return m_audioOutput ? m_audioOutput->recordedDuration() : 0.0;
}

QMap<QString, float> TavroAudioRecorder::channelLevels() const
{
    QMap<QString, float> levels;
    if (!m_audioOutput || !m_session)
        return levels;
    const QList<float> powers = m_session->averagePowerLevels();
    // Keys are strings, so with ten or more channels the map orders "10" before "2".
    for (qsizetype channel = 0; channel < powers.size(); ++channel)
        levels.insert(QString::number(channel + 1), powers[channel]);
    return levels;
}

std::optional<QUrl> TavroAudioRecorder::resultURL() const
{
    // A failed or still running recording yields none, although outputURL is already set.
    if (m_state == State::finished && m_success)
        return m_outputURL;
    return std::nullopt;
}

std::optional<qint64> TavroAudioRecorder::fileSize() const
{
    if (!m_outputURL || !m_outputURL->isLocalFile())
        return std::nullopt;
    const QFileInfo file(m_outputURL->toLocalFile());
    if (!file.exists())
        return std::nullopt;
    return file.size();
}

QList<AudioStreamBasicDescription> TavroAudioRecorder::formats(const QString& deviceName) const
{
    const auto device = m_devices.device(deviceName);
    if (!device)
        return {};
    // Insertion sort: stable, and sound even where NaN rates break a strict ordering.
    QList<AudioStreamBasicDescription> sorted;
    // Example: device order 44100/2, 48000/1, 48000/2 gives 48000/2, 48000/1, 44100/2; each
    // newcomer moves back only past the entries it beats.
    for (const AudioStreamBasicDescription& description : device->formats) {
        qsizetype position = sorted.size();
        while (position > 0 && sortsBefore(description, sorted[position - 1]))
            --position;
        sorted.insert(position, description);
    }
    return sorted;
}

std::optional<AudioStreamBasicDescription> TavroAudioRecorder::format(qint64 index,
                                                                      const QString& deviceName) const
{
    // The list is rebuilt on every call, so an index is a position in the current sorted order; a
    // negative or too large index gives none.
    const QList<AudioStreamBasicDescription> list = formats(deviceName);
    if (index < 0 || index >= list.size())
        return std::nullopt;
    return list[index];
}

AudioFileType TavroAudioRecorder::fileType(const TavroMediaFormat& format)
{
    switch (format.formatID) {
    case TavroFormatID::aiff:
        return AudioFileType::AIFF;
    case TavroFormatID::wav:
        return AudioFileType::WAVE;
    default:
        return AudioFileType::AppleM4A;
    }
}

std::optional<QVariantMap> TavroAudioRecorder::audioSettings(const TavroAudioDeviceConfig& config) const
{
    // When the index does not resolve, no settings are returned, even for M4A, where the chosen
    // format is otherwise unused.
    const auto chosen = format(config.formatIndex, config.selectedDeviceName);
    if (!chosen)
        return std::nullopt;
    QVariantMap settings;
    const TavroFormatID container = config.outputFormat.formatID;
    // PCM takes its bit depth from the capture format, as integers, big-endian for AIFF and
    // little-endian for WAV.
    if (container == TavroFormatID::aiff || container == TavroFormatID::wav) {
        settings.insert(AVFormatIDKey, kAudioFormatLinearPCM);
        settings.insert(AVLinearPCMBitDepthKey, chosen->mBitsPerChannel);
        settings.insert(AVLinearPCMIsFloatKey, false);
        settings.insert(AVLinearPCMIsBigEndianKey, container == TavroFormatID::aiff);
        return settings;
    }
    settings.insert(AVFormatIDKey, kAudioFormatMPEG4AAC);
    // Constant mode passes the configured bit rate; every other mode encodes variably at high
    // quality and ignores the bit rate.
    if (config.outputFormat.mode == TavroBitrateMode::CBR) {
        settings.insert(AVEncoderBitRateStrategyKey, AVAudioBitRateStrategy_Constant);
        settings.insert(AVEncoderBitRateKey, config.outputFormat.bitrate);
    } else {
        settings.insert(AVEncoderBitRateStrategyKey, AVAudioBitRateStrategy_Variable);
        settings.insert(AVEncoderAudioQualityKey, AVAudioQualityHigh);
    }
    return settings;
}

bool TavroAudioRecorder::configure(const TavroAudioDeviceConfig& config)
{
    // A new output now would abandon the running recording and its end report,
    // and stop() would then have nothing left to stop.
    if (m_state == State::recording || m_state == State::paused)
        return false;
    const auto device = m_devices.device(config.selectedDeviceName);
    if (!device)
        return false;
    AudioInputBackend& backend = m_devices.backend();
    if (const auto chosen = format(config.formatIndex, config.selectedDeviceName)) {
        // The switch happens only if the format is among the device's own and the lock is taken;
        // otherwise the device keeps its active format and the recording uses that one.
        if (device->formats.contains(*chosen) && backend.lockForConfiguration(*device)) {
            backend.setActiveFormat(*device, *chosen);
            backend.unlockForConfiguration(*device);
        }
    }

    // The device input: the device in its active format.
    const auto active = backend.activeFormat(*device);
    const auto captureFormat = active ? AudioFormatMapping::audioFormat(*active) : std::nullopt;
    if (device->audioDevice.isNull() || !captureFormat)
        return false;

    auto session = std::make_unique<AudioCapture>(device->audioDevice, *captureFormat);
    auto output = std::make_unique<AudioFileWriter>();
    output->setLimits(m_limits);
    output->setAudioSettings(audioSettings(config));

    // The old pair is released only here, after every false return, so a failed configure leaves
    // it in place. Releasing bumps m_recording, so the number captured next tags this output's
    // reports.
    releaseOutputs();
    const quint64 recording = m_recording;
    connect(output.get(), &AudioFileWriter::didFinishRecording, this,
            [this, recording](const QUrl&, std::exception_ptr error) { finishRecording(recording, error); });
    connect(session.get(), &AudioCapture::captured, output.get(), &AudioFileWriter::write);
    AudioFileWriter* const writer = output.get();
    // With the writer as context, the connection ends with the writer; the false flag makes a
    // device failure a failed recording.
    connect(session.get(), &AudioCapture::failed, writer, [writer](const QString& description) {
        writer->stopRecording(std::make_exception_ptr(TavroRecordingError(description, false)));
    });
    m_session = std::move(session);
    m_audioOutput = std::move(output);
    return true;
}

void TavroAudioRecorder::start(const TavroAudioDeviceConfig& config, const QUrl& url)
{
    if (m_state != State::ready)
        return;
    // If configure fails, the state stays ready and nothing is reported.
    if (!configure(config))
        return;
    m_success = false;
    m_outputURL = url;
    // When capture cannot start, the writer is never started; the queued report runs after the
    // state below is set to recording, so it ends as finished and unsuccessful.
    if (!m_session->startRunning()) {
        // Nothing is written; the recording ends at once as failed.
        const quint64 recording = m_recording;
        const auto error = std::make_exception_ptr(
            TavroRecordingError(QStringLiteral("The input device could not be opened."), false));
        QMetaObject::invokeMethod(
            this, [this, recording, error] { finishRecording(recording, error); }, Qt::QueuedConnection);
    } else {
        m_audioOutput->startRecording(url, fileType(config.outputFormat), m_session->format());
    }
    m_state = State::recording;
}

void TavroAudioRecorder::pause()
{
    if (m_state != State::recording || !m_audioOutput)
        return;
    // Capture keeps running; the writer drops what arrives while paused.
    m_audioOutput->pauseRecording();
    m_state = State::paused;
}

void TavroAudioRecorder::resume()
{
    if (m_state != State::paused || !m_audioOutput)
        return;
    m_audioOutput->resumeRecording();
    m_state = State::recording;
}

void TavroAudioRecorder::stop()
{
    if ((m_state != State::recording && m_state != State::paused) || !m_audioOutput || !m_session)
        return;
    // The state is left as it is; only the end report moves it to finished.
    m_audioOutput->stopRecording();
    m_session->stopRunning();
}

void TavroAudioRecorder::reset()
{
    // Releasing bumps m_recording, so a report of the abandoned recording still waiting in the
    // queue changes nothing.
    releaseOutputs();
    m_outputURL.reset();
    m_success = false;
    m_state = State::ready;
}

void TavroAudioRecorder::didFinishRecording(const QUrl&, std::exception_ptr error)
{
    finishRecording(m_recording, error);
}

void TavroAudioRecorder::finishRecording(quint64 recording, std::exception_ptr error)
{
    // Success is judged, and any failure logged, at once, even for a stale report; only the change
    // of state waits for the event loop.
    const bool succeeded = recordingSucceeded(error);
    if (!succeeded)
        TavroLogger::shared().error(QStringLiteral("Recording failed: ") + localizedDescription(error));
    QMetaObject::invokeMethod(
        this,
        [this, recording, succeeded] {
            // A report of an earlier recording must not end the current one.
            if (recording != m_recording)
                return;
            // A report arriving in ready or finished changes nothing, so a second report cannot
            // overturn m_success.
            if (m_state == State::recording || m_state == State::paused) {
                m_state = State::finished;
                m_success = succeeded;
            }
        },
        Qt::QueuedConnection);
}

void TavroAudioRecorder::releaseOutputs()
{
    // Bumped first, so the reports of the outputs released below are stale.
    ++m_recording;
    if (m_session) {
        m_session->disconnect(this);
        m_session->stopRunning();
        m_session.reset();
    }
    if (m_audioOutput) {
        // A recording that is still being written is finished in the background,
        // so the file is complete; its report changes nothing here.
        AudioFileWriter* const writer = m_audioOutput.release();
        // Released from the unique_ptr so its deletion can wait; parented to the recorder, it
        // stays owned in the meantime.
        writer->setParent(this);
        writer->stopRecording();
        // A writer still finishing is deleted only after its end report; its older connection to
        // finishRecording is ignored as stale.
        if (writer->isFinishing())
            connect(writer, &AudioFileWriter::didFinishRecording, writer, &QObject::deleteLater);
        else
            writer->deleteLater();
    }
}
