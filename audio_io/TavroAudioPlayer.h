#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>

class AudioFilePlayback;

// Plays one audio file at a time and reports its position and channel levels.
// Not observable: a host polls it. Meant for the main thread; every playback
// event is handled there, and events of a playback that was replaced are dropped.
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

    // Stops an earlier file without its completion, then opens, prepares and
    // plays this one. A file that cannot be opened is logged and leaves no
    // completion; one that cannot be prepared changes nothing more.
    void play(const QUrl& url, Completion onComplete);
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

private:
    State m_state = State::ready;
    std::unique_ptr<AudioFilePlayback> m_player;
    Completion m_onComplete;
};
