/*
 * Lists Qt Multimedia's audio inputs as capture devices, and reports when one appears or goes
 * away. Qt's audioInputsChanged signal and a 500 ms timer both run compareDevices, which diffs the
 * current set of device ids against the last known set. Access is always granted, but the answer
 * is delivered asynchronously.
 */
#include "QtAudioInputBackend.h"

#include "AudioFormatMapping.h"

#include <QMediaDevices>

QtAudioInputBackend::QtAudioInputBackend(QObject* parent)
    : AudioInputBackend(parent), m_mediaDevices(new QMediaDevices(this)), m_knownIds(currentIds())
{
    connect(m_mediaDevices, &QMediaDevices::audioInputsChanged, this, &QtAudioInputBackend::compareDevices);
    m_watch.setInterval(500);
    connect(&m_watch, &QTimer::timeout, this, &QtAudioInputBackend::compareDevices);
    m_watch.start();
}

QList<TavroCaptureDevice> QtAudioInputBackend::inputs()
{
    QList<TavroCaptureDevice> devices;
    for (const QAudioDevice& input : QMediaDevices::audioInputs()) {
        TavroCaptureDevice device;
        device.uniqueID = QString::fromUtf8(input.id());
        device.localizedName = input.description();
        device.modelID = modelID(input);
        device.formats = AudioFormatMapping::captureFormats(input);
        device.audioDevice = input;
        devices.append(device);
    }
    return devices;
}

std::optional<QString> QtAudioInputBackend::defaultInputName()
{
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    if (input.isNull())
        return std::nullopt;
    return input.description();
}

void QtAudioInputBackend::requestAccess(std::function<void(bool granted)> answer)
{
    // The answer is queued, so it runs on a later turn of this object's event loop, after
    // requestAccess has returned. Because `this` is the context, the answer is never run if the
    // backend is destroyed first.
    QMetaObject::invokeMethod(
        this, [answer = std::move(answer)] { answer(true); }, Qt::QueuedConnection);
}

QString QtAudioInputBackend::modelID(const QAudioDevice& device)
{
    const QString id = QString::fromUtf8(device.id());
    // Either test alone marks a monitor: an id "x.monitor" becomes "x.monitor loopback", and other
    // ids pass through unchanged.
    if (id.endsWith(QLatin1String(".monitor")) ||
        device.description().startsWith(QLatin1String("Monitor of ")))
        return id + QStringLiteral(" loopback");
    return id;
}

void QtAudioInputBackend::compareDevices()
{
    const QSet<QByteArray> ids = currentIds();
    // The two set differences are tested separately, so a swap inside one interval (one id gone,
    // another new) emits both signals, connected first.
    const bool connected = !(ids - m_knownIds).isEmpty();
    const bool disconnected = !(m_knownIds - ids).isEmpty();
    // The new set is stored before emitting, so a handler that calls compareDevices again finds no
    // difference and emits nothing twice.
    m_knownIds = ids;
    if (connected)
        Q_EMIT deviceWasConnected();
    if (disconnected)
        Q_EMIT deviceWasDisconnected();
}

QSet<QByteArray> QtAudioInputBackend::currentIds()
{
    QSet<QByteArray> ids;
    for (const QAudioDevice& input : QMediaDevices::audioInputs())
        ids.insert(input.id());
    return ids;
}
