/*
 * Plays one audio file at a time by owning a single AudioFilePlayback, which play() replaces. Each
 * playback's finish and decode-error signals reach this object through lambdas that capture that
 * playback's pointer. The handlers compare it with the current one, so reports from a replaced
 * playback are dropped. State goes from playing to paused and back, and ends in finished. The
 * stored completion receives null on a normal end or the decoding error.
 */
#include "TavroAudioPlayer.h"

#include "AudioFilePlayback.h"
#include "TavroError.h"
#include "TavroLogger.h"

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
    m_player->updateMeters();
    // updateMeters runs first so the readings are current. Keys start at 1, so a stereo file gives
    // "1" and "2".
    for (int channel = 0; channel < m_player->numberOfChannels(); ++channel)
        levels.insert(QString::number(channel + 1), m_player->averagePower(channel));
    return levels;
}

void TavroAudioPlayer::play(const QUrl& url, Completion onComplete)
{
    if (m_player) {
        // Disconnecting first keeps the old playback's finish or error reports from reaching this
        // object after it is stopped.
        m_player->disconnect(this);
        m_player->stop();
        m_state = State::finished;
    }

    std::unique_ptr<AudioFilePlayback> playback;
    try {
        playback = std::make_unique<AudioFilePlayback>(url);
    } catch (const std::exception& error) {
        // On this path m_player is not replaced: the stopped earlier playback, if any, stays as
        // player(), with state finished.
        TavroLogger::shared().error(QStringLiteral("Failed to play: ") + localizedDescription(error));
        return;
    }

    m_player = std::move(playback);
    // The raw pointer is captured so each report can be matched against m_player.
    AudioFilePlayback* const current = m_player.get();
    connect(current, &AudioFilePlayback::didFinishPlaying, this,
            [this, current](bool successfully) { audioPlayerDidFinishPlaying(current, successfully); });
    connect(current, &AudioFilePlayback::decodeErrorDidOccur, this,
            [this, current](const QString& description) {
                audioPlayerDecodeErrorDidOccur(current, std::make_exception_ptr(PlatformError(description)));
            });
    current->setMeteringEnabled(true);

    // When preparation fails, the new playback is kept as player(), but the state and the stored
    // completion are left unchanged.
    if (current->prepareToPlay()) {
        current->play();
        m_state = State::playing;
        m_onComplete = std::move(onComplete);
    }
}

void TavroAudioPlayer::pause()
{
    // Pause works only from playing and resume only from paused, so repeated calls do nothing.
    if (m_state != State::playing || !m_player)
        return;
    m_player->pause();
    m_state = State::paused;
}

void TavroAudioPlayer::resume()
{
    if (m_state != State::paused || !m_player)
        return;
    m_player->play();
    m_state = State::playing;
}

void TavroAudioPlayer::stop()
{
    if (!m_player)
        return;
    m_player->stop();
    m_state = State::finished;
}

void TavroAudioPlayer::finish()
{
    m_state = State::finished;
    if (m_onComplete)
        m_onComplete(nullptr);
}

void TavroAudioPlayer::handleDecodeError(std::exception_ptr error)
{
    m_state = State::finished;
    if (error)
        TavroLogger::shared().error(QStringLiteral("Decode error: ") + localizedDescription(error));
    if (m_onComplete)
        m_onComplete(error);
}

void TavroAudioPlayer::audioPlayerDidFinishPlaying(AudioFilePlayback* playback, bool)
{
    // A report from a playback other than the current one is ignored.
    if (playback != m_player.get())
        return;
    m_state = State::finished;
    if (m_onComplete)
        m_onComplete(nullptr);
}

void TavroAudioPlayer::audioPlayerDecodeErrorDidOccur(AudioFilePlayback* playback, std::exception_ptr error)
{
    if (playback != m_player.get())
        return;
    handleDecodeError(error);
}
