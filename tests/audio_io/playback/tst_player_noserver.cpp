#include "TavroLogger.h"
#include "TestSupport.h"
#include "playback/TavroAudioPlayer.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Without an audio server no output can be opened: the file opens, cannot be
// prepared, and the player changes nothing and reports nothing.
class TestPlayerNoServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void fileThatCannotBePreparedChangesNothing();
};

void TestPlayerNoServer::initTestCase()
{
    // A socket that does not exist, so no server of the machine is found either.
    qputenv("PULSE_SERVER", QStringLiteral("unix:%1/no-server/native").arg(QDir::tempPath()).toUtf8());
}

void TestPlayerNoServer::fileThatCannotBePreparedChangesNothing()
{
    QTemporaryDir folder;
    QString error;
    const QString path = folder.filePath(QStringLiteral("tone.wav"));
    QVERIFY2(TestSupport::ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", path}, &error), qPrintable(error));

    TavroAudioPlayer player;
    int completions = 0;
    player.play(QUrl::fromLocalFile(path), [&](std::exception_ptr) { ++completions; });
    QTRY_VERIFY(!player.isOpening());
    QCOMPARE(player.state(), TavroAudioPlayer::State::ready);
    QVERIFY(!player.hasCompletion());
    QVERIFY(player.player() != nullptr); // opened, then kept though not prepared
    QCOMPARE(player.currentTime(), 0.0);
    QCOMPARE(player.channelLevels().keys(), QStringList{"1"});
    player.stop();
    QCOMPARE(player.state(), TavroAudioPlayer::State::finished);
    QCOMPARE(completions, 0);
    TavroLogger::shared().waitForIdle();
    QVERIFY(!TavroLogger::shared().readCurrentLog().value_or(QString()).contains(QLatin1String("[ERROR]")));
}

QTEST_GUILESS_MAIN(TestPlayerNoServer)
#include "tst_player_noserver.moc"
