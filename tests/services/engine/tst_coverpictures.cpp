/*
 * Checks how CoverPictures decides whether an export keeps its cover, and how carryCover copies
 * pictures from a source file into an already encoded output. keepsCover is tested as a pure
 * function of the probed source format and the output extension. carryCover is run for real on
 * outputs that freshOutput encodes from tone.wav, and each result is probed with ffprobe. Its
 * failures are caught as PlatformError and compared by message. The tool-running slots skip when
 * ffmpeg and ffprobe are missing.
 */
#include "AudioFixtures.h"
#include "EngineFixture.h"
#include "MediaInfoSupport.h"
#include "PlatformError.h"
#include "TestSupport.h"
#include "engine/CoverPictures.h"

#include <QtTest>

namespace {

using TestSupport::firstAttachedPicture;
using TestSupport::media;
using TestSupport::readFile;
using TestSupport::stream;

// Takes the media info by value and sets only its container format name, so each row can give the
// same streams a different source format.
TavroMediaInfo withFormat(TavroMediaInfo info, const char* formatName)
{
    // formatName is what keepsCover and carryCover look at when they judge whether the source's
    // pictures can be read.
    info.format.formatName = QString::fromLatin1(formatName);
    return info;
}

} // namespace

class TestCoverPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void keepsCover_data();
    void keepsCover();
    void carriesPicturesAcrossContainers_data();
    void carriesPicturesAcrossContainers();
    void failuresSayWhatFailed();

private:
    TestSupport::EngineFixture m_engine;
    // A fresh copy of tone.wav encoded into `name`, as an export would leave it.
    QString freshOutput(const QString& name)
    {
        const QString out = m_engine.output(name);
        // Any output left by an earlier row is removed first, so the encode starts from nothing
        // and carryCover always meets a fresh file.
        QFile::remove(out);
        QStringList arguments{"-i", m_engine.fixture("tone.wav")};
        // An Ogg output is encoded with libvorbis explicitly; every other extension gets ffmpeg's
        // default encoder for that container.
        if (name.endsWith(".ogg"))
            arguments << "-c:a"
                      << "libvorbis";
        // An empty path means the encode failed, and each caller checks for it with QVERIFY before
        // going on.
        return TestSupport::ffmpeg(arguments << out) ? out : QString();
    }
};

void TestCoverPictures::initTestCase()
{
    QString error;
    // Copies every fixture named here into the engine's fixture folder, and fills error when one
    // is missing so the whole test stops with that text.
    QVERIFY2(m_engine.setUp({"tone.wav", "cover.jpg", "cover.png", "tone_cover.mp3", "tone_cover.m4a",
                             "tone_2covers.flac", "tone_cover.opus", "tone_comment_cover.flac"},
                            &error),
             qPrintable(error));
}

void TestCoverPictures::keepsCover_data()
{
    QTest::addColumn<TavroMediaInfo>("source");
    QTest::addColumn<QString>("out");
    QTest::addColumn<bool>("keeps");
    const auto audio = stream(0, TavroStreamType::audio);
    // One audio stream and a 500x500 image stream: a source that has a cover to keep.
    const TavroMediaInfo covered = media({audio, stream(1, TavroStreamType::image, 500, 500)});
    QTest::newRow("mp3 by ffmpeg") << withFormat(covered, "mp3") << "/o/x.mp3" << true;
    QTest::newRow("aiff by ffmpeg") << withFormat(covered, "aiff") << "/o/x.aif" << true;
    QTest::newRow("ogg afterwards") << withFormat(covered, "ogg") << "/o/x.ogg" << true;
    // The extension is matched without regard to case, so ".OPUS" counts as an Opus output.
    QTest::newRow("upper-case OPUS afterwards") << withFormat(covered, "ogg") << "/o/x.OPUS" << true;
    QTest::newRow("m4a data into ogg")
        << withFormat(covered, "mov,mp4,m4a,3gp,3g2,mj2") << "/o/x.oga" << true;
    QTest::newRow("wav afterwards") << withFormat(covered, "wav") << "/o/x.wav" << true;
    QTest::newRow("raw aac cannot") << withFormat(covered, "aac") << "/o/x.aac" << false;
    QTest::newRow("quicktime cannot") << withFormat(covered, "mp3") << "/o/x.mov" << false;
    QTest::newRow("webm cannot") << withFormat(covered, "matroska,webm") << "/o/x.webm" << false;
    // Even into Ogg the answer is false, because pictures are not read from an ASF source.
    QTest::newRow("asf pictures are not read") << withFormat(covered, "asf") << "/o/x.ogg" << false;
    // With no image stream there is nothing to lose, so even a raw AAC output counts as keeping
    // the cover.
    QTest::newRow("nothing to keep") << withFormat(media({audio}), "aac") << "/o/x.aac" << true;
}

void TestCoverPictures::keepsCover()
{
    QFETCH(TavroMediaInfo, source);
    QFETCH(QString, out);
    QFETCH(bool, keeps);
    // keepsCover takes the output as a URL, so the row's path goes through QUrl::fromLocalFile.
    QCOMPARE(CoverPictures::keepsCover(source, QUrl::fromLocalFile(out)), keeps);
}

void TestCoverPictures::carriesPicturesAcrossContainers_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("out");
    QTest::addColumn<int>("pictures");
    QTest::addColumn<QString>("first"); // the fixture the first picture is
    QTest::newRow("Opus picture into Vorbis") << "tone_cover.opus"
                                              << "c.ogg" << 1 << "cover.jpg";
    QTest::newRow("MP3 picture frame into Ogg") << "tone_cover.mp3"
                                                << "c.ogg" << 1 << "cover.jpg";
    QTest::newRow("M4A cover atom into Ogg") << "tone_cover.m4a"
                                             << "c.ogg" << 1 << "cover.png";
    QTest::newRow("both FLAC pictures into WAV") << "tone_2covers.flac"
                                                 << "c.wav" << 2 << "cover.jpg";
    // Read by ffmpeg as a cover too, though no picture block holds it.
    QTest::newRow("FLAC comment picture into Ogg") << "tone_comment_cover.flac"
                                                   << "c.ogg" << 1 << "cover.jpg";
    // tone.wav has no picture, so carryCover must leave the output byte for byte as it was.
    QTest::newRow("no picture: the output untouched") << "tone.wav"
                                                      << "c.ogg" << 0 << "";
}

void TestCoverPictures::carriesPicturesAcrossContainers()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    QFETCH(QString, source);
    QFETCH(QString, out);
    QFETCH(int, pictures);
    QFETCH(QString, first);
    const QString output = freshOutput(out);
    QVERIFY(!output.isEmpty());
    // The bytes are read before carryCover runs, so the no-picture row can prove nothing was
    // rewritten.
    const QByteArray before = readFile(output);
    // The source is probed by TestSupport rather than by the engine; carryCover receives this info
    // along with the path.
    const TavroMediaInfo info = TestSupport::probe(m_engine.fixture(source));

    CoverPictures::carryCover(m_engine.fixture(source), info, output);
    if (pictures == 0) {
        QCOMPARE(readFile(output), before);
        return;
    }
    const auto probed = TestSupport::probeFile(output);
    QVERIFY(probed);
    QCOMPARE(probed->count("audio"), 1);
    // Pictures show up in ffprobe as video streams, so their count must equal the row's picture
    // count.
    QCOMPARE(probed->count("video"), pictures);
    QVERIFY(probed->first("video")->attachedPicture);
    // The first attached picture is extracted from the output and must equal the fixture image
    // byte for byte, which shows it was copied and not re-encoded.
    QCOMPARE(firstAttachedPicture(output), readFile(m_engine.fixture(first)));
    // As long as before: the audio itself is untouched.
    const auto original = TestSupport::probeFile(m_engine.fixture("tone.wav"));
    QVERIFY(original);
    // The tolerance is 0.05 s against tone.wav, the file the output was encoded from.
    QVERIFY(qAbs(probed->duration - original->duration) < 0.05);
}

void TestCoverPictures::failuresSayWhatFailed()
{
    if (!m_engine.haveTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg and ffprobe are needed");
    const QString output = freshOutput("f.ogg");
    QVERIFY(!output.isEmpty());
    const QString cover = m_engine.fixture("tone_cover.mp3");
    const TavroMediaInfo info = TestSupport::probe(cover);
    // Runs the call and returns the message of any PlatformError it throws, or an empty string
    // when nothing is thrown, so a missing error fails the comparison.
    const auto failure = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const PlatformError& error) {
            return error.message();
        }
        return QString();
    };
    // A picture the probe saw where none can be read.
    QCOMPARE(failure([&] { CoverPictures::carryCover(cover, withFormat(info, "asf"), output); }),
             QStringLiteral("could not be read"));
    // An output that is no Ogg file.
    const QString broken = m_engine.output("broken.ogg");
    // The file has an .ogg name but only plain text inside, so writing pictures into it must fail.
    QVERIFY(TestSupport::writeFile(broken, "not an ogg file"));
    QCOMPARE(failure([&] { CoverPictures::carryCover(cover, info, broken); }),
             QStringLiteral("could not be written into the new file"));
}

QTEST_GUILESS_MAIN(TestCoverPictures)
#include "tst_coverpictures.moc"
