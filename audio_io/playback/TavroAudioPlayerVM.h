#pragma once

#include "playback/TavroAudioPlayer.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>

// Follows one player for a view: its state and position, refreshed every
// 0.05 s while it plays. Lives on the main thread.
class TavroAudioPlayerVM : public QObject {
    Q_OBJECT
    Q_PROPERTY(TavroAudioPlayer::State state READ state NOTIFY stateChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    // "H:MM:SS.hh" of currentTime.
    Q_PROPERTY(QString currentTimeText READ currentTimeText NOTIFY currentTimeChanged)
public:
    static constexpr int timerInterval = 50; // ms

    explicit TavroAudioPlayerVM(QObject* parent = nullptr);
    ~TavroAudioPlayerVM() override;

    TavroAudioPlayer& player() { return m_player; }
    TavroAudioPlayer::State state() const { return m_state; }
    double currentTime() const { return m_currentTime; }
    QString currentTimeText() const;
    // The running refresh timer; null while none runs.
    const QTimer* timer() const { return m_timer; }

    Q_INVOKABLE void play(const QUrl& url);
    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    Q_INVOKABLE void stop();

    void startTimer();
    void stopTimer();

Q_SIGNALS:
    void stateChanged();
    void currentTimeChanged();

private:
    void tick();
    void invalidateTimer();
    void copyState();
    void copyCurrentTime();

    TavroAudioPlayer m_player;
    TavroAudioPlayer::State m_state = TavroAudioPlayer::State::ready;
    double m_currentTime = 0;
    QTimer* m_timer = nullptr;
};
