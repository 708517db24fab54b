#pragma once

#include "common/AudioLevelMeter.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>

class QAudioSource;

// The running capture of one input device in one format: hands on every block
// of samples it receives and keeps the levels of the latest ones.
class AudioCapture : public QObject {
    Q_OBJECT
public:
    AudioCapture(const QAudioDevice& device, const QAudioFormat& format, QObject* parent = nullptr);
    ~AudioCapture() override;

    const QAudioFormat& format() const { return m_format; }
    bool isRunning() const { return m_running; }

    // False when the device cannot be opened.
    bool startRunning();
    void stopRunning();

    // dB per channel of about the last 50 ms received; the floor while nothing arrives.
    QList<float> averagePowerLevels() const;

Q_SIGNALS:
    void captured(const QByteArray& samples);
    // The device went away or stopped delivering while running.
    void failed(const QString& description);

private:
    class Sink;

    void receive(const char* data, qint64 size);
    void sourceStateChanged();
    void checkDevicePresent();

    QAudioDevice m_device;
    QAudioFormat m_format;
    std::unique_ptr<Sink> m_sink;
    std::unique_ptr<QAudioSource> m_source;
    AudioLevelMeter m_meter;
    // The audio system may simply stop delivering when a device is unplugged.
    QTimer m_presence;
    bool m_running = false;
};
