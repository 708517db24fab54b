/*
 * Keeps at most one AudioFilePlayback and turns its events into a four-state machine and a
 * completion callback. play() stops any current playback and starts the open() coroutine, which
 * probes the file asynchronously, builds the playback and, if it is still the latest attempt,
 * installs and plays it. play() and stop() both advance m_attempt, so an older open() that resumes
 * later finds a different number and drops its result. Reports from a replaced playback are
 * filtered by comparing the sender with m_player.
 */
#include "TavroAudioPlayer.h"

#include "TavroError.h"
#include "TavroLogger.h"
#include "engine/FFMpegProbe.h"
#include "playback/AudioFilePlayback.h"

#include <QPointer>

TavroAudioPlayer::TavroAudioPlayer(QObject* parent) : QObject(parent) {}

TavroAudioPlayer::~TavroAudioPlayer() = default;

double TavroAudioPlayer::currentTime() const
{
    return m_player ? m_player->currentTime() : 0;
}

QMap<QString, float> TavroAudioPlayer::channelLevels()
{
    QMap<QString, float> levels;
    if (!m_player)
        return levels;
    // Levels are refreshed on each call, so they are as current as the polling.
    m_player->updateMeters();
    // Keys count from 1: a stereo file gives "1" and "2".
    for (int channel = 0; channel < m_player->numberOfChannels(); ++channel)
        levels.insert(QString::number(channel + 1), m_player->averagePower(channel));
    return levels;
}

void TavroAudioPlayer::play(const QUrl& url, Completion onComplete)
{
    if (m_player) {
        // Disconnected first, so no late report from the old playback can call the earlier
        // completion.
        m_player->disconnect(this);
        m_player->stop();
        setState(State::finished);
    }
    // The task is not awaited: play() returns while the probe runs.
    open(url, std::move(onComplete), ++m_attempt);
}

QCoro::Task<> TavroAudioPlayer::open(QUrl url, Completion onComplete, quint64 attempt)
{
    // Tells whether this object was destroyed while the coroutine was suspended.
    const QPointer<TavroAudioPlayer> self(this);
    m_opening = true;
    std::unique_ptr<AudioFilePlayback> playback;
    std::exception_ptr failure;
    try {
        // ffprobe's start-up alone takes longer than a frame: never waited for here.
        const TavroMediaInfo info = co_await FFMpegService::probe(url);
        playback = std::make_unique<AudioFilePlayback>(url, info);
    } catch (...) {
        // A failure of the probe or of the constructor is kept and handled only after the
        // staleness check.
        failure = std::current_exception();
    }
    // A destroyed or superseded attempt leaves m_opening to the newer one.
    if (!self || self->m_attempt != attempt)
        co_return;
    m_opening = false;
    if (failure) {
        TavroLogger::shared().error(QStringLiteral("Failed to play: ") + localizedDescription(failure));
        co_return;
    }

    // Replacing m_player destroys the previous playback, whose destructor stops it.
    m_player = std::move(playback);
    AudioFilePlayback* const current = m_player.get();
    // The sender is passed along so the handlers can tell whether it is still current.
    connect(current, &AudioFilePlayback::didFinishPlaying, this,
            [this, current](bool successfully) { audioPlayerDidFinishPlaying(current, successfully); });
    connect(current, &AudioFilePlayback::decodeErrorDidOccur, this,
            [this, current](const QString& description) {
                audioPlayerDecodeErrorDidOccur(current, std::make_exception_ptr(PlatformError(description)));
            });
    current->setMeteringEnabled(true);

    // A failed prepare keeps the playback in m_player but leaves the state and the stored
    // completion as they were.
    if (current->prepareToPlay()) {
        current->play();
        m_onComplete = std::move(onComplete);
        setState(State::playing);
    }
}

void TavroAudioPlayer::pause()
{
    if (m_state != State::playing || !m_player)
        return;
    m_player->pause();
    setState(State::paused);
}

void TavroAudioPlayer::resume()
{
    if (m_state != State::paused || !m_player)
        return;
    m_player->play();
    setState(State::playing);
}

void TavroAudioPlayer::stop()
{
    // An opening under way is abandoned: nothing starts playing after a stop.
    ++m_attempt;
    m_opening = false;
    if (!m_player)
        return;
    m_player->stop();
    setState(State::finished);
}

void TavroAudioPlayer::finish()
{
    setState(State::finished);
    if (m_onComplete)
        m_onComplete(nullptr);
}

void TavroAudioPlayer::handleDecodeError(std::exception_ptr error)
{
    setState(State::finished);
    if (error)
        TavroLogger::shared().error(QStringLiteral("Decode error: ") + localizedDescription(error));
    if (m_onComplete)
        m_onComplete(error);
}

void TavroAudioPlayer::audioPlayerDidFinishPlaying(AudioFilePlayback* playback, bool)
{
    // Reports from a playback that was replaced are dropped.
    if (playback != m_player.get())
        return;
    setState(State::finished);
    if (m_onComplete)
        m_onComplete(nullptr);
}

void TavroAudioPlayer::audioPlayerDecodeErrorDidOccur(AudioFilePlayback* playback, std::exception_ptr error)
{
    if (playback != m_player.get())
        return;
    handleDecodeError(error);
}

void TavroAudioPlayer::setState(State state)
{
    // stateChanged() is emitted only on an actual change.
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}
