/*
 * Adapts Qt Multimedia to the backend interface and watches for device changes and for the
 * server's default input. Both Qt's signal and a half-second timer call compareDevices(), which
 * diffs the current ids against the last seen set. If pactl is found, a long-running subscribe
 * process triggers get-default-source queries, one at a time. Their answer is what
 * defaultInputName() prefers over Qt's default.
 */
#include "QtAudioInputBackend.h"

#include "common/AudioFormatMapping.h"

#include <QMediaDevices>
#include <QStandardPaths>

#include <utility>

QtAudioInputBackend::QtAudioInputBackend(QObject* parent)
    : AudioInputBackend(parent), m_mediaDevices(new QMediaDevices(this)), m_knownIds(currentIds())
{
    connect(m_mediaDevices, &QMediaDevices::audioInputsChanged, this, &QtAudioInputBackend::compareDevices);
    m_watch.setInterval(500);
    connect(&m_watch, &QTimer::timeout, this, &QtAudioInputBackend::compareDevices);
    m_watch.start();
    followServer();
}

QList<TavroCaptureDevice> QtAudioInputBackend::inputs()
{
    QList<TavroCaptureDevice> devices;
    // Each call queries Qt afresh and probes every device's formats again.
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
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    // The server's id is matched against Qt's device ids; if it names no current input, Qt's own
    // default is used.
    if (m_serverDefaultId) {
        for (const QAudioDevice& input : inputs) {
            if (input.id() == *m_serverDefaultId)
                return input.description();
        }
    }
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    if (input.isNull())
        return std::nullopt;
    return input.description();
}

void QtAudioInputBackend::requestAccess(std::function<void(bool granted)> answer)
{
    // Queued, so `answer` runs only after requestAccess() has returned.
    QMetaObject::invokeMethod(
        this, [answer = std::move(answer)] { answer(true); }, Qt::QueuedConnection);
}

QString QtAudioInputBackend::modelID(const QAudioDevice& device)
{
    const QString id = QString::fromUtf8(device.id());
    // Either a ".monitor" id or a "Monitor of " description marks a monitor, and the appended "
    // loopback" contains "loop", one of the virtual-device keywords.
    if (id.endsWith(QLatin1String(".monitor")) ||
        device.description().startsWith(QLatin1String("Monitor of ")))
        return id + QStringLiteral(" loopback");
    return id;
}

void QtAudioInputBackend::compareDevices()
{
    const QSet<QByteArray> ids = currentIds();
    // Both flags can be true in one pass when a device was replaced between checks, and then both
    // signals are emitted.
    const bool connected = !(ids - m_knownIds).isEmpty();
    const bool disconnected = !(m_knownIds - ids).isEmpty();
    // Updated before emitting, so a handler that calls back in sees the new set.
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

void QtAudioInputBackend::followServer()
{
    m_pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    if (m_pactl.isEmpty())
        return; // no PulseAudio client tools: Qt's own default stands
    // One line per event; "Event 'change' on server" covers a new default.
    m_subscription = ToolProcess::make();
    ToolProcess& subscription = *m_subscription;
    connect(&subscription, &QProcess::readyReadStandardOutput, this, [this] {
        bool serverChanged = false;
        // Reads every complete line available; a partial line waits for the next readyRead.
        while (m_subscription->canReadLine()) {
            if (m_subscription->readLine().contains(" on server"))
                serverChanged = true;
        }
        if (serverChanged)
            askServerDefault();
    });
    subscription.setStandardErrorFile(QProcess::nullDevice());
    subscription.start(m_pactl, {QStringLiteral("subscribe")}, QIODevice::ReadOnly);
    askServerDefault();
}

void QtAudioInputBackend::askServerDefault()
{
    if (m_query) {
        // One question at a time; a change during it is asked about afterwards.
        m_askAgain = true;
        return;
    }
    m_query = ToolProcess::make();
    ToolProcess& query = *m_query;
    query.setStandardErrorFile(QProcess::nullDevice());
    connect(&query, &ToolProcess::ended, this, &QtAudioInputBackend::serverDefaultAnswered);
    query.start(m_pactl, {QStringLiteral("get-default-source")}, QIODevice::ReadOnly);
}

void QtAudioInputBackend::serverDefaultAnswered()
{
    if (!m_query)
        return;
    // Deleted once its own signal has returned.
    ToolProcess* const done = m_query.release();
    done->disconnect(this);
    done->deleteLater();
    // A failed query keeps the previous id. Empty output clears it, so defaultInputName() falls
    // back to Qt's default.
    if (done->succeeded()) {
        const QByteArray id = done->readAllStandardOutput().trimmed();
        m_serverDefaultId = id.isEmpty() ? std::nullopt : std::optional(id);
    }
    // The flag is cleared before asking again, so one extra query covers any number of changes
    // announced during the last one.
    if (std::exchange(m_askAgain, false))
        askServerDefault();
}
