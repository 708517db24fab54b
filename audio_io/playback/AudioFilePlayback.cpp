/*
 * Plays a file's first audio stream. ffmpeg runs through PcmDecoder and produces interleaved
 * 32-bit float PCM, which a QAudioSink pulls through the Feed device on the default output.
 * prepareToPlay() builds the decoder, feed and sink together and keeps them only if all three
 * started. play() then lets feed() hand over decoded bytes, which also feed the level meter and
 * add to m_handedBytes, the basis of the position. The end takes two steps: checkEnd() waits for a
 * finished, drained decoder and an idle sink, then the m_drain timer polls the sink until it
 * catches up or stalls, and finishPlaying() reports once.
 */
#include "AudioFilePlayback.h"

#include "TavroError.h"
#include "TavroPaths.h"
#include "engine/FFMpegRunner.h"
#include "engine/ToolLocator.h"
#include "media/TavroMediaInfo.h"
#include "playback/PcmDecoder.h"

#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <cmath>

// What the output reads from: decoded samples once playing has started, nothing before.
class AudioFilePlayback::Feed : public QIODevice {
public:
    // Opened at construction so the sink can read at once; unbuffered so each read reaches feed()
    // directly instead of a QIODevice buffer.
    explicit Feed(AudioFilePlayback* owner) : m_owner(owner)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // Sequential: the sink can only read forward, never seek or ask for a size.
    bool isSequential() const override { return true; }
    // Wakes a sink that went idle after an empty read; called when play() starts and each time the
    // decoder has new data.
    void announce() { Q_EMIT readyRead(); }

protected:
    // Returns 0 before play() and after the end, leaving the sink with nothing to play until the
    // next readyRead.
    qint64 readData(char* data, qint64 maxSize) override { return m_owner->feed(data, maxSize); }
    // The device is opened read-only, so writes always fail.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    AudioFilePlayback* m_owner;
};

AudioFilePlayback::AudioFilePlayback(const QUrl& url, const TavroMediaInfo& info, QObject* parent)
    : QObject(parent)
{
    // No audio stream, 0 or fewer channels, more than 64 channels, or a rate outside 1..1,000,000
    // Hz rejects the file before any process is started.
    const auto stream = info.firstStream(TavroStreamType::audio);
    if (!stream || stream->channels <= 0 || stream->sampleRate <= 0 || stream->channels > 64 ||
        stream->sampleRate > 1'000'000)
        throw TavroError::noAudioStream();
    const int channels = static_cast<int>(stream->channels);
    m_path = TavroPaths::toolPath(url);
    // Float matches the f32le that ffmpeg is told to write: 4 bytes per sample, so a stereo frame
    // is 8 bytes.
    m_format.setSampleFormat(QAudioFormat::Float);
    m_format.setChannelCount(channels);
    m_format.setSampleRate(static_cast<int>(stream->sampleRate));
    // Prefers the container's duration; a zero or negative one falls back to the stream's.
    m_duration = info.format.duration > 0 ? info.format.duration : stream->duration;
    m_meter = AudioLevelMeter(m_format);
    // One level per channel, starting at the floor, so averagePower() has an answer before the
    // first updateMeters().
    m_meters = QList<float>(channels, AudioLevelMeter::silence);
    // 20 ms between progress checks once decoding has ended; the 10 still ticks drainTick() allows
    // make 200 ms.
    m_drain.setInterval(20);
    connect(&m_drain, &QTimer::timeout, this, &AudioFilePlayback::drainTick);
}

AudioFilePlayback::~AudioFilePlayback()
{
    // Ends the decoder process and the sink before the unique_ptr members are destroyed.
    stop();
}

bool AudioFilePlayback::prepareToPlay()
{
    if (m_prepared)
        return true;
    // A stopped or ended playback is never prepared again.
    if (m_stopped || m_ended)
        return false;
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull())
        return false;
    QString ffmpeg;
    try {
        // A missing ffmpeg throws here and becomes a plain false, like the other failures.
        ffmpeg = ToolLocator::find(QStringLiteral("ffmpeg"), FFMpegService::toolDirectory());
    } catch (const TavroError&) {
        return false;
    }
    // -ac and -ar make ffmpeg remix and resample to exactly the sink's format, so the bytes need
    // no conversion; 0:a:0 picks the same first audio stream the constructor measured.
    const QStringList arguments = {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                                   QStringLiteral("-v"), QStringLiteral("error"),
                                   // A damaged stream ends decoding with an error instead of skipping on.
                                   QStringLiteral("-xerror"), QStringLiteral("-i"), m_path,
                                   QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-f"),
                                   QStringLiteral("f32le"), QStringLiteral("-ac"),
                                   QString::number(m_format.channelCount()), QStringLiteral("-ar"),
                                   QString::number(m_format.sampleRate()), QStringLiteral("pipe:1")};
    // One second of frames: 48 kHz stereo float gives 8 × 48,000 × 1.0 = 384,000 bytes held at
    // most.
    const auto bufferLimit =
        static_cast<qint64>(m_format.bytesPerFrame() * m_format.sampleRate() * bufferSeconds);
    auto decoder = std::make_unique<PcmDecoder>(ffmpeg, arguments, bufferLimit);
    if (!decoder->start())
        return false;

    auto feed = std::make_unique<Feed>(this);
    auto sink = std::make_unique<QAudioSink>(output, m_format);
    sink->start(feed.get());
    // On failure the locals free decoder, feed and sink on return, and the object stays
    // unprepared, so a later call can try again.
    if (sink->error() == QAudio::OpenError || sink->state() == QAudio::StoppedState) {
        sink->stop();
        return false;
    }
    // Members are set only after every part started, so m_decoder, m_feed and m_sink are either
    // all set or all null.
    m_decoder = std::move(decoder);
    m_feed = std::move(feed);
    m_sink = std::move(sink);
    connect(m_decoder.get(), &PcmDecoder::readyRead, m_feed.get(), &Feed::announce);
    // The end needs both a finished decoder and an idle sink, which can happen in either order, so
    // both signals lead to checkEnd().
    connect(m_decoder.get(), &PcmDecoder::finished, this, &AudioFilePlayback::checkEnd);
    connect(m_sink.get(), &QAudioSink::stateChanged, this, &AudioFilePlayback::checkEnd);
    m_prepared = true;
    return true;
}

bool AudioFilePlayback::play()
{
    if (!prepareToPlay())
        return false;
    // While already playing, a second play() only undoes a pause.
    if (m_playing) {
        if (m_paused) {
            m_paused = false;
            m_sink->resume();
        }
        return true;
    }
    // feed() hands over nothing until m_playing is set, so it is set before the sink is woken.
    m_playing = true;
    m_feed->announce();
    return true;
}

void AudioFilePlayback::pause()
{
    if (!m_sink || !m_playing || m_ended || m_stopped || m_paused)
        return;
    // The output stops asynchronously; the position stops here.
    m_heldTime = currentTime();
    m_paused = true;
    m_sink->suspend();
}

void AudioFilePlayback::stop()
{
    if (m_stopped)
        return;
    // Taken before m_stopped is set, because currentTime() returns m_heldTime from then on.
    m_heldTime = currentTime();
    m_stopped = true;
    m_drain.stop();
    if (m_decoder)
        m_decoder->stop();
    if (m_sink) {
        // Disconnected first so the state change caused by stopping never reaches checkEnd().
        m_sink->disconnect(this);
        m_sink->stop();
    }
}

double AudioFilePlayback::currentTime() const
{
    if (m_stopped || m_ended || m_paused)
        return m_heldTime;
    // Before play() nothing has been handed over, so the position is 0.
    if (!m_sink || !m_playing)
        return 0;
    // Never ahead of what was handed over.
    return std::min(static_cast<double>(m_sink->processedUSecs()) / 1e6, handedSeconds());
}

void AudioFilePlayback::updateMeters()
{
    // With metering off the stored levels stay as they were, the floor if never taken.
    if (m_meteringEnabled)
        m_meters = m_meter.averagePower();
}

float AudioFilePlayback::averagePower(int channel) const
{
    // Any channel outside 0..channels−1 reads as the floor.
    return channel >= 0 && channel < m_meters.size() ? m_meters[channel] : AudioLevelMeter::silence;
}

qint64 AudioFilePlayback::feed(char* data, qint64 maxSize)
{
    if (!m_playing || m_stopped || m_ended || !m_decoder)
        return 0;
    const int frameBytes = m_format.bytesPerFrame();
    // Only whole frames are read: with 8-byte stereo frames, a request for 1003 bytes reads at
    // most 1000, and one under 8 bytes reads nothing.
    const qint64 count = m_decoder->read(data, maxSize - maxSize % frameBytes);
    if (count > 0) {
        // This count drives handedSeconds(), and so both the cap on the position and the end test.
        m_handedBytes += count;
        if (m_meteringEnabled)
            m_meter.append(data, count);
    }
    return count;
}

void AudioFilePlayback::checkEnd()
{
    // Ignored before play(), after an end or stop, and while a drain runs, so the drain starts
    // only once.
    if (!m_playing || m_stopped || m_ended || m_drain.isActive() || !m_decoder || !m_sink)
        return;
    // Requires an exited decoder with all output read, an empty buffer and a sink that ran dry.
    if (!m_decoder->isFinished() || m_decoder->bytesAvailable() > 0 || m_sink->state() != QAudio::IdleState)
        return;
    // The output has taken everything; let it play out what it still holds.
    m_lastProcessed = -1;
    m_stillTicks = 0;
    m_drain.start();
}

void AudioFilePlayback::drainTick()
{
    // Paused ticks count nothing, so a long pause does not look like a stalled sink.
    if (m_paused)
        return;
    const qint64 processed = m_sink->processedUSecs();
    // Counts consecutive ticks with no progress.
    m_stillTicks = processed == m_lastProcessed ? m_stillTicks + 1 : 0;
    m_lastProcessed = processed;
    // Ends within 10 ms of all that was handed over, or after 10 still ticks (200 ms). For
    // example, 3.000 s handed with the count stuck at 2.95 s ends on the tenth tick.
    if (static_cast<double>(processed) / 1e6 >= handedSeconds() - 0.01 || m_stillTicks >= 10)
        finishPlaying();
}

void AudioFilePlayback::finishPlaying()
{
    m_drain.stop();
    m_ended = true;
    // The position lands on everything handed over, not on the sink's lagging count.
    m_heldTime = handedSeconds();
    m_sink->disconnect(this);
    m_sink->stop();
    m_meter.clear();
    // The decoder's exit status picks which of the two signals is emitted.
    if (m_decoder->succeeded())
        Q_EMIT didFinishPlaying(true);
    else
        Q_EMIT decodeErrorDidOccur(m_decoder->errorText());
}

double AudioFilePlayback::handedSeconds() const
{
    // qMax keeps a zero-size format from dividing by zero. For example, 768,000 bytes of 8-byte
    // frames is 96,000 frames, or 2.0 s at 48 kHz.
    const qint64 frames = m_handedBytes / qMax(1, m_format.bytesPerFrame());
    return static_cast<double>(frames) / qMax(1, m_format.sampleRate());
}
