/*
 * Captures one input device in push mode: QAudioSource writes each block into the Sink device,
 * which passes it to receive(), which feeds the meter and emits captured(). startRunning() and
 * stopRunning() create and destroy the source and sink together with m_running. A failure is
 * caught either by the source reaching the stopped state or by a 500 ms poll that finds the device
 * id gone from the input list; either way, capture stops and failed() is then emitted.
 */
#include "AudioCapture.h"

#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>

// Where the source writes what it captured.
class AudioCapture::Sink : public QIODevice {
public:
    // Write-only and unbuffered, so each block the source writes goes straight to receive().
    explicit Sink(AudioCapture* owner) : m_owner(owner)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        m_owner->receive(data, size);
        // Every byte is reported as taken.
        return size;
    }

private:
    AudioCapture* m_owner;
};

AudioCapture::AudioCapture(const QAudioDevice& device, const QAudioFormat& format, QObject* parent)
    : QObject(parent), m_device(device), m_format(format), m_meter(format)
{
    m_presence.setInterval(500);
    connect(&m_presence, &QTimer::timeout, this, &AudioCapture::checkDevicePresent);
}

AudioCapture::~AudioCapture()
{
    stopRunning();
}

bool AudioCapture::startRunning()
{
    if (m_running)
        return true;
    // A null device cannot be opened.
    if (m_device.isNull())
        return false;
    m_sink = std::make_unique<Sink>(this);
    m_source = std::make_unique<QAudioSource>(m_device, m_format);
    // Short blocks keep the levels current.
    m_source->setBufferSize(m_format.bytesForDuration(100'000));
    m_source->start(m_sink.get());
    // Both are released and nothing was connected, so the object stays idle and startRunning() can
    // be tried again.
    if (m_source->error() == QAudio::OpenError || m_source->state() == QAudio::StoppedState) {
        m_source.reset();
        m_sink.reset();
        return false;
    }
    // Connected only after a good start, so the failed start above reports no failure.
    connect(m_source.get(), &QAudioSource::stateChanged, this, &AudioCapture::sourceStateChanged);
    m_running = true;
    m_presence.start();
    return true;
}

void AudioCapture::stopRunning()
{
    if (!m_running)
        return;
    // Cleared first, so a block arriving during teardown is dropped by receive().
    m_running = false;
    m_presence.stop();
    // Disconnected before stop(), so stopping is not taken for a device failure.
    m_source->disconnect(this);
    m_source->stop();
    m_source.reset();
    m_sink.reset();
    m_meter.clear();
}

void AudioCapture::receive(const char* data, qint64 size)
{
    // Empty blocks and blocks after a stop are dropped.
    if (!m_running || size <= 0)
        return;
    m_meter.append(data, size);
    // A copy of the bytes, so receivers may keep it after the source reuses its buffer.
    Q_EMIT captured(QByteArray(data, size));
}

void AudioCapture::checkDevicePresent()
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    // Devices are matched by id; any match keeps the capture running.
    if (!m_running || std::any_of(inputs.cbegin(), inputs.cend(),
                                  [this](const QAudioDevice& input) { return input.id() == m_device.id(); }))
        return;
    stopRunning();
    Q_EMIT failed(QStringLiteral("The input device was disconnected."));
}

QList<float> AudioCapture::averagePowerLevels() const
{
    return m_meter.averagePower();
}

void AudioCapture::sourceStateChanged()
{
    if (!m_running || m_source->state() != QAudio::StoppedState)
        return;
    // Read before stopRunning() releases the source.
    const QAudio::Error error = m_source->error();
    stopRunning();
    // An IOError means the device stopped delivering; any other error is reported as failing to
    // open.
    Q_EMIT failed(error == QAudio::IOError ? QStringLiteral("The input device stopped delivering sound.")
                                           : QStringLiteral("The input device could not be opened."));
}
