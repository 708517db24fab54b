#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>

class AudioFilePlayback;

// Plays one audio file at a time and reports its position and channel levels.
// A host polls it; stateChanged() tells when the state moved on by itself.
// Meant for the main thread; every playback event is handled there, and events
// of a playback that was replaced are dropped. Nothing it does waits on a tool.
class TavroAudioPlayer : public QObject {
    Q_OBJECT
public:
    enum class State { ready, playing, paused, finished };
    Q_ENUM(State)

    // Receives the decoding error, or null when playback ended normally.
    using Completion = std::function<void(std::exception_ptr error)>;

    explicit TavroAudioPlayer(QObject* parent = nullptr);
    ~TavroAudioPlayer() override;

    State state() const { return m_state; }
    bool isPlaying() const { return m_state == State::playing; }
    // The playback of the current or last file; null before the first file opened.
    AudioFilePlayback* player() const { return m_player.get(); }
    bool hasCompletion() const { return bool(m_onComplete); }

    // Seconds; 0 without a playback.
    double currentTime() const;
    // dB per channel keyed "1", "2", ...; empty without a playback.
    QMap<QString, float> channelLevels();

    // Stops an earlier file without its completion, then returns at once while
    // the file is opened (probed), prepared and played: the state turns
    // `playing` then. A file that cannot be opened is logged and leaves no
    // completion; one that cannot be prepared changes nothing more. A later
    // play() or stop() abandons an opening that has not finished.
    void play(const QUrl& url, Completion onComplete);
    // Whether a file is being opened for play() right now.
    bool isOpening() const { return m_opening; }
    void pause();
    void resume();
    // Ends playback without calling the completion.
    void stop();
    // `finished`, then the completion without an error.
    void finish();
    // `finished`, the error logged when there is one, then the completion with it.
    void handleDecodeError(std::exception_ptr error);

    // The playback's reports; ignored unless `playback` is the current one.
    void audioPlayerDidFinishPlaying(AudioFilePlayback* playback, bool successfully);
    void audioPlayerDecodeErrorDidOccur(AudioFilePlayback* playback, std::exception_ptr error);

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> open(QUrl url, Completion onComplete, quint64 attempt);
    void setState(State state);

    State m_state = State::ready;
    // Counts the calls of play(); an opening that is no longer the latest is dropped.
    quint64 m_attempt = 0;
    bool m_opening = false;
    std::unique_ptr<AudioFilePlayback> m_player;
    Completion m_onComplete;
};
