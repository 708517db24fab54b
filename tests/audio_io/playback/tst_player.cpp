/*
 * Tests TavroAudioPlayer and its view model TavroAudioPlayerVM against a private PulseAudio
 * server. initTestCase uses ffmpeg to write WAV, MP3 and text fixtures into a temporary folder.
 * Each test drives play, pause, resume and stop, then polls state, position, channel levels and
 * recorded completion calls, because opening a file finishes only after play() has returned.
 * Completions stores every call of a completion handler, so a test can check how often the player
 * reported an end and with what error text. Log checks count error lines before and after an
 * action, since the shared log keeps growing over the whole run.
 */
#include "PulseAudioServer.h"
#include "TavroError.h"
#include "TestSupport.h"
#include "media/TavroFormatInfo.h"
#include "playback/AudioFilePlayback.h"
#include "playback/TavroAudioPlayer.h"
#include "playback/TavroAudioPlayerVM.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

using TestSupport::currentLog;

// Opening a file starts ffprobe and a sound server stream; on a loaded machine
// (the suite runs in parallel) that alone can take seconds.
constexpr int kWait = 20000;

// Counts the error lines whose message begins with start. Callers take the difference of two
// counts because earlier tests leave lines in the same log.
qsizetype logLines(const QString& start)
{
    return currentLog().count(QStringLiteral("] [ERROR] ") + start);
}

// Every call of a completion, with the error's text ("" for none).
struct Completions {
    QStringList calls;
    // The returned handler captures this, so the Completions object must still exist whenever the
    // player calls it.
    TavroAudioPlayer::Completion handler()
    {
        return [this](std::exception_ptr error) {
            // A null exception_ptr means a normal end and is stored as an empty string, so
            // QStringList{QString()} means exactly one successful completion.
            calls.append(error ? localizedDescription(error) : QString());
        };
    }
};

} // namespace

class TestPlayer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void operationsOutOfTurnDoNothing();
    void playPauseResumeStop();
    void playsToTheEndAndKeepsItsCompletion();
    void aSecondFileReplacesTheFirst();
    void fileThatCannotBeOpened();
    void decodeErrorEndsPlaybackWithTheError();
    void levelsPerChannel();
    void playReturnsWhileTheFileOpens();
    void aLaterPlayOrStopAbandonsAnOpening();

    void viewModelFollowsPlaybackToTheEnd();
    void viewModelPauseAndResumeStopAndStartTheTimer();
    void viewModelFollowsASecondFileToItsEnd();
    void viewModelKeepsTickingAfterAFailedFirstPlay();

private:
    // Both helpers resolve a name inside the temporary folder. A name that initTestCase never
    // created, such as missing.wav, still yields a path.
    QString fixture(const QString& name) const { return m_folder.filePath(name); }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(fixture(name)); }

    TestSupport::PulseAudioServer m_server;
    QTemporaryDir m_folder;
};

// The server must be running before any player opens an output, and every fixture must exist
// before the first test runs.
void TestPlayer::initTestCase()
{
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    QVERIFY(m_folder.isValid());
    // The two expressions separated by | give two identical channels, and the duration is appended
    // after d=. So long.wav lasts 3 s and short.wav 0.3 s, both at 44.1 kHz.
    const QString fullScaleSine = QStringLiteral("aevalsrc=sin(2*PI*440*t)|sin(2*PI*440*t):s=44100:d=");
    QVERIFY(TestSupport::ffmpeg({"-f", "lavfi", "-i", fullScaleSine + "3", fixture("long.wav")}, &error));
    QVERIFY2(TestSupport::ffmpeg({"-f", "lavfi", "-i", fullScaleSine + "0.3", fixture("short.wav")}, &error),
             qPrintable(error));
    // Three seconds of mono silence at 48 kHz, used to check a single channel key and the silence
    // level.
    QVERIFY(TestSupport::ffmpeg(
        {"-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono", "-t", "3", fixture("silence_mono.wav")}, &error));
    // An MP3 whose middle is overwritten with noise: decoding stops there with an error.
    QVERIFY(TestSupport::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-ac", "2", "-b:a",
                                 "128k", fixture("damaged.mp3")},
                                &error));
    QFile damaged(fixture("damaged.mp3"));
    QVERIFY(damaged.open(QIODevice::ReadWrite));
    const qint64 size = damaged.size();
    // A third of the file is overwritten, starting one third in. A 2 s file at 128 kbit/s is about
    // 32000 bytes, so roughly bytes 10700 to 21300 are replaced, well before the file's end.
    QByteArray noise(size / 3, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    damaged.seek(size / 3);
    damaged.write(noise);
    damaged.close();
    // Text that is not audio, for the path where a file cannot be opened.
    QFile text(fixture("notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("These are words, not sound.\n");
}

void TestPlayer::cleanupTestCase()
{
    m_server.stop();
}

void TestPlayer::operationsOutOfTurnDoNothing()
{
    // A new player starts ready, with position zero and no channel levels. Pause, resume and stop
    // before any play must leave all of that unchanged.
    TavroAudioPlayer player;
    Completions completions;
    player.pause();
    player.resume();
    player.stop();
    QCOMPARE(player.state(), TavroAudioPlayer::State::ready);
    QCOMPARE(player.currentTime(), 0.0);
    QVERIFY(player.channelLevels().isEmpty());

    player.play(url("long.wav"), completions.handler());
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), TavroAudioPlayer::State::playing, kWait);
    // resume while already playing and a second pause while paused are both no-ops. After stop the
    // state stays finished whatever follows.
    player.resume();
    QCOMPARE(player.state(), TavroAudioPlayer::State::playing);
    player.pause();
    player.pause();
    QCOMPARE(player.state(), TavroAudioPlayer::State::paused);
    player.stop();
    QCOMPARE(player.state(), TavroAudioPlayer::State::finished);
    player.pause();
    player.resume();
    QCOMPARE(player.state(), TavroAudioPlayer::State::finished);
    // stop ends playback without calling the completion, so none of these calls reported anything.
    QVERIFY(completions.calls.isEmpty());
}

void TestPlayer::playPauseResumeStop()
{
    TavroAudioPlayer player;
    Completions completions;
    player.play(url("long.wav"), completions.handler());
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), TavroAudioPlayer::State::playing, kWait);
    QVERIFY(player.isPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 0.3, kWait);

    // A full-scale sine reads -3 dB in each channel.
    const QMap<QString, float> levels = player.channelLevels();
    // Channel keys are strings numbered from 1, one per channel of the file.
    QCOMPARE(levels.keys(), (QStringList{"1", "2"}));
    for (const float level : levels)
        QVERIFY2(std::fabs(level + 3.01f) < 0.5f, qPrintable(QString::number(level)));

    player.pause();
    QCOMPARE(player.state(), TavroAudioPlayer::State::paused);
    QVERIFY(!player.isPlaying());
    const double pausedAt = player.currentTime();
    QTest::qWait(300); // nothing to wait for: time must simply not move
    QCOMPARE(player.currentTime(), pausedAt);

    player.resume();
    QCOMPARE(player.state(), TavroAudioPlayer::State::playing);
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > pausedAt + 0.2, kWait);

    // Stopping freezes the position somewhere between the pause point plus 0.2 s and the 3 s
    // length, and it leaves the completion uncalled.
    player.stop();
    QCOMPARE(player.state(), TavroAudioPlayer::State::finished);
    const double stoppedAt = player.currentTime();
    QVERIFY(stoppedAt > pausedAt + 0.2 && stoppedAt < 3.0);
    QTest::qWait(200);
    QCOMPARE(player.currentTime(), stoppedAt);
    QVERIFY(completions.calls.isEmpty());
}

void TestPlayer::playsToTheEndAndKeepsItsCompletion()
{
    TavroAudioPlayer player;
    Completions completions;
    player.play(url("short.wav"), completions.handler());
    // One empty entry means the end of the file was reported once, without error.
    QTRY_COMPARE_WITH_TIMEOUT(completions.calls, QStringList{QString()}, kWait);
    QCOMPARE(player.state(), TavroAudioPlayer::State::finished);
    // The final position must match the 0.3 s fixture within 0.02 s.
    QVERIFY2(std::fabs(player.currentTime() - 0.3) < 0.02, qPrintable(QString::number(player.currentTime())));

    // The completion stays until the next successful play.
    player.finish();
    // Calling finish directly invokes the stored completion again, adding a second empty entry.
    QCOMPARE(completions.calls, (QStringList{QString(), QString()}));
    // handleDecodeError with a null error reaches the same stored completion, making three calls.
    player.handleDecodeError(nullptr);
    QCOMPARE(completions.calls.size(), 3);
}

void TestPlayer::aSecondFileReplacesTheFirst()
{
    TavroAudioPlayer player;
    Completions first, second;
    player.play(url("long.wav"), first.handler());
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 0.1, kWait);
    // Keeps the first playback object so the test can send a report on its behalf after it has
    // been replaced.
    AudioFilePlayback* const firstPlayback = player.player();

    player.play(url("short.wav"), second.handler());
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), TavroAudioPlayer::State::playing, kWait);
    // A second play builds a new AudioFilePlayback rather than reusing the first.
    QVERIFY(player.player() != firstPlayback);
    QTRY_COMPARE_WITH_TIMEOUT(second.calls, QStringList{QString()}, kWait);

    // A report of the replaced playback reaches nobody.
    player.audioPlayerDidFinishPlaying(firstPlayback, true);
    // Gives any queued delivery time to run before checking that neither handler saw the stale
    // report.
    QTest::qWait(100);
    QVERIFY(first.calls.isEmpty());
    QCOMPARE(second.calls.size(), 1);
}

void TestPlayer::fileThatCannotBeOpened()
{
    TavroAudioPlayer player;
    Completions completions;
    // Failures are counted as log lines, and each failed play below must add exactly one.
    const qsizetype before = logLines(QStringLiteral("Failed to play: "));

    // Nothing played before: the state stays ready and nothing is stored.
    player.play(url("notes.txt"), completions.handler());
    QTRY_VERIFY_WITH_TIMEOUT(!player.isOpening(), kWait);
    QCOMPARE(player.state(), TavroAudioPlayer::State::ready);
    // The completion is stored only once a file starts playing, and no playback object is created
    // for a file that fails to open.
    QVERIFY(!player.hasCompletion());
    QVERIFY(player.player() == nullptr);
    QCOMPARE(logLines(QStringLiteral("Failed to play: ")) - before, 1);
    // A file that does not exist fails the same way and adds a second log line.
    player.play(url("missing.wav"), completions.handler());
    QTRY_VERIFY_WITH_TIMEOUT(!player.isOpening(), kWait);
    QCOMPARE(logLines(QStringLiteral("Failed to play: ")) - before, 2);

    // While another file plays: that one is stopped and the state is finished.
    Completions playing;
    player.play(url("long.wav"), playing.handler());
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 0.1, kWait);
    AudioFilePlayback* const earlier = player.player();
    player.play(url("notes.txt"), completions.handler());
    // The running playback is stopped at once, before the new file has finished opening, so the
    // state is already finished here.
    QCOMPARE(player.state(), TavroAudioPlayer::State::finished);
    QTRY_VERIFY_WITH_TIMEOUT(!player.isOpening(), kWait);
    // The stopped playback object stays in place after the failed open, and its position no longer
    // moves.
    QCOMPARE(player.player(), earlier);
    const double stoppedAt = player.currentTime();
    QTest::qWait(200);
    QCOMPARE(player.currentTime(), stoppedAt);
    QVERIFY(playing.calls.isEmpty());
    QVERIFY(completions.calls.isEmpty());
    // Three failed plays in this test give three log lines.
    QCOMPARE(logLines(QStringLiteral("Failed to play: ")) - before, 3);
}

void TestPlayer::decodeErrorEndsPlaybackWithTheError()
{
    TavroAudioPlayer player;
    Completions completions;
    const qsizetype before = logLines(QStringLiteral("Decode error: "));
    player.play(url("damaged.mp3"), completions.handler());
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), TavroAudioPlayer::State::playing, kWait);
    // A separate 10 s limit applies to the error's arrival once playback has started.
    QTRY_COMPARE_WITH_TIMEOUT(completions.calls.size(), 1, 10000);
    // A decode error calls the completion with non-empty text, unlike a normal end.
    QVERIFY(!completions.calls.first().isEmpty());
    QCOMPARE(player.state(), TavroAudioPlayer::State::finished);
    QCOMPARE(logLines(QStringLiteral("Decode error: ")) - before, 1);
    // The logged line carries exactly the text handed to the completion.
    QVERIFY(currentLog().contains(QStringLiteral("Decode error: ") + completions.calls.first() + "\n"));
    // Played up to the damage, not to the end.
    QVERIFY(player.currentTime() < 1.5);
}

void TestPlayer::levelsPerChannel()
{
    TavroAudioPlayer player;
    // An empty completion is accepted, since this test checks levels only.
    player.play(url("silence_mono.wav"), {});
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 0.2, kWait);
    const QMap<QString, float> levels = player.channelLevels();
    QCOMPARE(levels.keys(), QStringList{"1"});
    // Digital silence must read exactly -160, not merely a low value.
    QCOMPARE(levels.value("1"), -160.0f);
    player.stop();
}

void TestPlayer::playReturnsWhileTheFileOpens()
{
    TavroAudioPlayer player;
    Completions completions;
    // Counts stateChanged emissions to show that opening by itself changes no state.
    QSignalSpy changes(&player, &TavroAudioPlayer::stateChanged);
    player.play(url("long.wav"), completions.handler());
    // Opening runs ffprobe: it is never waited for inside play().
    QVERIFY(player.isOpening());
    // play() has already returned while the file opens: the state is ready, and there is no
    // playback object and no stored completion yet.
    QCOMPARE(player.state(), TavroAudioPlayer::State::ready);
    QVERIFY(player.player() == nullptr);
    QVERIFY(!player.hasCompletion());
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), TavroAudioPlayer::State::playing, kWait);
    // One emission for ready to playing, and one more below for stop.
    QCOMPARE(changes.size(), 1);
    QVERIFY(!player.isOpening());
    QVERIFY(player.hasCompletion());
    player.stop();
    QCOMPARE(changes.size(), 2);
}

void TestPlayer::aLaterPlayOrStopAbandonsAnOpening()
{
    TavroAudioPlayer player;
    Completions first, second;
    player.play(url("long.wav"), first.handler());
    // The second play abandons the first opening, so only the second completion runs. A position
    // of 0.3 s shows that short.wav is what played.
    player.play(url("short.wav"), second.handler());
    QTRY_COMPARE_WITH_TIMEOUT(second.calls, QStringList{QString()}, kWait);
    QVERIFY(first.calls.isEmpty());
    QVERIFY2(std::fabs(player.currentTime() - 0.3) < 0.02, qPrintable(QString::number(player.currentTime())));

    // Stopped while opening: nothing starts afterwards.
    TavroAudioPlayer stopped;
    Completions never;
    stopped.play(url("short.wav"), never.handler());
    stopped.stop();
    // stop during opening clears isOpening at once.
    QVERIFY(!stopped.isOpening());
    QTest::qWait(1000); // nothing to wait for: the file must simply not start
    // After the wait nothing has started: the player is still ready, with no playback object and
    // no completion call.
    QCOMPARE(stopped.state(), TavroAudioPlayer::State::ready);
    QVERIFY(stopped.player() == nullptr);
    QVERIFY(never.calls.isEmpty());
}

void TestPlayer::viewModelFollowsPlaybackToTheEnd()
{
    // The view model starts ready, with time 0 and the text "0:00:00.00", and has no timer until
    // something plays.
    TavroAudioPlayerVM viewModel;
    QCOMPARE(viewModel.state(), TavroAudioPlayer::State::ready);
    QCOMPARE(viewModel.currentTime(), 0.0);
    QCOMPARE(viewModel.currentTimeText(), QStringLiteral("0:00:00.00"));
    QVERIFY(viewModel.timer() == nullptr);

    QSignalSpy times(&viewModel, &TavroAudioPlayerVM::currentTimeChanged);
    viewModel.play(url("short.wav"));
    // play creates a timer with a 50 ms interval that is already running before the file has
    // opened.
    QVERIFY(viewModel.timer() && viewModel.timer()->isActive());
    QCOMPARE(viewModel.timer()->interval(), 50);
    QTRY_COMPARE_WITH_TIMEOUT(viewModel.state(), TavroAudioPlayer::State::playing, kWait);

    QTRY_COMPARE_WITH_TIMEOUT(viewModel.state(), TavroAudioPlayer::State::finished, kWait);
    // Reaching the end removes the timer again.
    QVERIFY(viewModel.timer() == nullptr);
    // At least two currentTimeChanged emissions show that the timer pushed changing positions
    // while the file played.
    QVERIFY(times.size() >= 2); // the position moved while it played
    // The view model's time mirrors the player's, and its text is built with formatDuration.
    QCOMPARE(viewModel.currentTime(), viewModel.player().currentTime());
    QVERIFY(std::fabs(viewModel.currentTime() - 0.3) < 0.02);
    QVERIFY(viewModel.currentTimeText().startsWith(QStringLiteral("0:00:00.")));
    QCOMPARE(viewModel.currentTimeText(), TavroFormatInfo::formatDuration(viewModel.currentTime()));
}

void TestPlayer::viewModelPauseAndResumeStopAndStartTheTimer()
{
    TavroAudioPlayerVM viewModel;
    viewModel.play(url("long.wav"));
    QTRY_VERIFY_WITH_TIMEOUT(viewModel.currentTime() > 0.2, kWait);
    // Pausing removes the timer and resuming creates a running one. stop removes it while the
    // position stays where playback stopped.
    viewModel.pause();
    QCOMPARE(viewModel.state(), TavroAudioPlayer::State::paused);
    QVERIFY(viewModel.timer() == nullptr);
    viewModel.resume();
    QCOMPARE(viewModel.state(), TavroAudioPlayer::State::playing);
    QVERIFY(viewModel.timer() && viewModel.timer()->isActive());
    viewModel.stop();
    QCOMPARE(viewModel.state(), TavroAudioPlayer::State::finished);
    QVERIFY(viewModel.timer() == nullptr);
    QVERIFY(viewModel.currentTime() > 0.2);
}

void TestPlayer::viewModelFollowsASecondFileToItsEnd()
{
    TavroAudioPlayerVM viewModel;
    viewModel.play(url("long.wav"));
    QTRY_VERIFY_WITH_TIMEOUT(viewModel.currentTime() > 0.2, kWait);
    // The first file stops at once; the second plays once it is opened.
    viewModel.play(url("short.wav"));
    QTRY_COMPARE_WITH_TIMEOUT(viewModel.state(), TavroAudioPlayer::State::playing, kWait);
    // The timer runs again for the second file and is removed at its end. The final position shows
    // that the 0.3 s file played to its end.
    QVERIFY(viewModel.timer() && viewModel.timer()->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(viewModel.state(), TavroAudioPlayer::State::finished, kWait);
    QVERIFY(viewModel.timer() == nullptr);
    QVERIFY2(std::fabs(viewModel.currentTime() - 0.3) < 0.02,
             qPrintable(QString::number(viewModel.currentTime())));
}

void TestPlayer::viewModelKeepsTickingAfterAFailedFirstPlay()
{
    TavroAudioPlayerVM viewModel;
    viewModel.play(url("notes.txt"));
    // The failed open leaves the player ready, yet the timer that play created keeps running with
    // time 0 until stop removes it.
    QTRY_VERIFY_WITH_TIMEOUT(!viewModel.player().isOpening(), kWait);
    QCOMPARE(viewModel.player().state(), TavroAudioPlayer::State::ready);
    QVERIFY(viewModel.timer() && viewModel.timer()->isActive());
    QTest::qWait(200);
    QVERIFY(viewModel.timer() && viewModel.timer()->isActive());
    QCOMPARE(viewModel.state(), TavroAudioPlayer::State::ready);
    QCOMPARE(viewModel.currentTime(), 0.0);
    viewModel.stop();
    QVERIFY(viewModel.timer() == nullptr);
}

// Runs the tests with a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestPlayer)
#include "tst_player.moc"
