/*
 * Mirrors a TavroAudioPlayer's state and position into properties for a view. Updates come from
 * the player's stateChanged(), from each of its own commands and from a 50 ms timer that runs
 * while playing. The timer is created anew on each start and deleted on stop. The completion given
 * to play() stops the timer once playback ends.
 */
#include "TavroAudioPlayerVM.h"

#include "media/TavroFormatInfo.h"

#include <QPointer>

TavroAudioPlayerVM::TavroAudioPlayerVM(QObject* parent) : QObject(parent)
{
    // play() returns before the file plays: the player says when it does.
    connect(&m_player, &TavroAudioPlayer::stateChanged, this, &TavroAudioPlayerVM::copyState);
}

TavroAudioPlayerVM::~TavroAudioPlayerVM()
{
    delete m_timer;
}

QString TavroAudioPlayerVM::currentTimeText() const
{
    return TavroFormatInfo::formatDuration(m_currentTime);
}

void TavroAudioPlayerVM::play(const QUrl& url)
{
    QPointer<TavroAudioPlayerVM> weakSelf(this);
    // Holds a QPointer, so an end reported after this object is gone does nothing.
    m_player.play(url, [weakSelf](std::exception_ptr) {
        if (weakSelf)
            weakSelf->stopTimer();
    });
    copyState();
    // Starts at once, so the ticks also cover the time the file is still being opened.
    startTimer();
}

void TavroAudioPlayerVM::pause()
{
    m_player.pause();
    copyState();
    stopTimer();
}

void TavroAudioPlayerVM::resume()
{
    m_player.resume();
    copyState();
    startTimer();
}

void TavroAudioPlayerVM::stop()
{
    m_player.stop();
    copyState();
    stopTimer();
}

void TavroAudioPlayerVM::startTimer()
{
    // Any earlier timer is removed first, so only one ever ticks.
    invalidateTimer();
    m_timer = new QTimer(this);
    m_timer->setInterval(timerInterval);
    connect(m_timer, &QTimer::timeout, this, &TavroAudioPlayerVM::tick);
    m_timer->start();
}

void TavroAudioPlayerVM::stopTimer()
{
    // Final copies, so the view ends on the last state and position.
    copyState();
    copyCurrentTime();
    invalidateTimer();
}

void TavroAudioPlayerVM::invalidateTimer()
{
    if (!m_timer)
        return;
    m_timer->stop();
    // May run inside the timer's own tick.
    m_timer->deleteLater();
    m_timer = nullptr;
}

void TavroAudioPlayerVM::tick()
{
    copyState();
    copyCurrentTime();
    // A file still opening follows the one stopped for it: not the end yet.
    if (m_state == TavroAudioPlayer::State::finished && !m_player.isOpening())
        stopTimer();
}

void TavroAudioPlayerVM::copyState()
{
    if (m_state == m_player.state())
        return;
    m_state = m_player.state();
    Q_EMIT stateChanged();
}

void TavroAudioPlayerVM::copyCurrentTime()
{
    const double time = m_player.currentTime();
    // Exact comparison: a held position sends no further signals.
    if (time == m_currentTime)
        return;
    m_currentTime = time;
    Q_EMIT currentTimeChanged();
}
