/*
 * Checks the stored-settings stack. TavroDefaults keeps byte blobs in an INI file inside a
 * temporary folder. TavroEncryption seals and opens data with a key drawn from a pass-phrase file.
 * TavroPersistence sits on both to save and load JSON values such as Sample, either plain or
 * sealed. Each test gets a fresh TavroDefaults from init, and cleanup clears whatever file or
 * folder a test left at the settings path. Failures are reported as one stdout line, captured with
 * StdoutCapture and compared with the failure text handed back to the caller.
 */
#include "TavroDefaults.h"
#include "TavroEncryption.h"
#include "TavroPersistence.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using TavroJson::Json;

namespace {

// A small stored record.
struct Sample {
    QString name;
    // A level that is not finite cannot be encoded, so saving such a Sample fails.
    float level = 0;

    // This name is used in failure lines, as in save(Sample), and becomes Array<Sample> for a
    // list.
    static QString typeName() { return QStringLiteral("Sample"); }
    Json toJson() const
    {
        Json json;
        json["name"] = name;
        json["level"] = TavroJson::fromFloat(level);
        return json;
    }
    // Both fields are read through TavroJson::field; a missing or wrongly typed field makes the
    // load fail, as the wrongForms rows show.
    static Sample fromJson(const Json& json)
    {
        return {TavroJson::field<QString>(json, "name"), TavroJson::field<float>(json, "level")};
    }
    friend bool operator==(const Sample&, const Sample&) = default;
};

} // namespace

class TestPersistence : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // First: nothing in this process may have derived the key before it.
    void nothingIsSealedWhileThePassphraseCannotBeKept();
    void defaultsStoreBlobsOnly();
    void defaultsWriteThroughToTheFile();
    void knownAnswerSeal();
    void openRefusesShortOrAlteredData();
    void keyComesFromAPrivatePassphraseFile();
    void sealedSavesDifferButLoadAlike();
    void plainSaveStoresTheJsonText();
    void wrongForms_data();
    void wrongForms();
    void silentLoads();
    void loadWithDefaultAndRemove();
    void arrayTypeNameInFailureLine();
    void unencodableValueIsNotSaved();
    void saveFailsWhenTheFileCannotBeWritten();
    void backgroundWritesKeepTheirOrder();
    void failedBackgroundWriteGoesWithTheNext();
    void oversizedValueIsSetAside();
    void linkAtTheSettingsFileIsReplaced_data();
    void linkAtTheSettingsFileIsReplaced();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TavroDefaults> m_defaults;
    QString settingsPath() const { return m_dir.filePath(QStringLiteral("settings.ini")); }
};

void TestPersistence::initTestCase()
{
    // These names decide where TavroDefaults::standard() keeps its file.
    QCoreApplication::setOrganizationName("Tavro");
    QCoreApplication::setApplicationName("Vezuda");
}

void TestPersistence::init()
{
    QVERIFY(m_dir.isValid());
    // Each test starts with no settings file at the path.
    QFile::remove(settingsPath());
    m_defaults = std::make_unique<TavroDefaults>(settingsPath());
}

void TestPersistence::cleanup()
{
    // Both removals run because a test may leave either a folder or a file at the settings path.
    m_defaults.reset();
    QDir(settingsPath()).removeRecursively();
    QFile::remove(settingsPath());
}

void TestPersistence::nothingIsSealedWhileThePassphraseCannotBeKept()
{
    // passphraseFileURL is empty when the build supplies the phrase, and then there is no file to
    // block.
    const auto file = TavroEncryption::passphraseFileURL();
    if (!file)
        QSKIP("The build sets the pass phrase");
    // A regular file where the data folder must be: nothing can be created in it,
    // not even by root.
    const QString folder = QFileInfo(file->toLocalFile()).absolutePath();
    // The folder must not exist yet. A regular file is then put at its path, and the guard removes
    // it on any exit.
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto unblock = qScopeGuard([&] { QFile::remove(folder); });

    // Plain saves do not need the key and still work.
    QVERIFY(TavroPersistence::save(Sample{"plain", 1}, "k", false, *m_defaults));
    {
        TestSupport::StdoutCapture out;
        QString failure;
        QVERIFY(!TavroPersistence::save(Sample{"sealed", 2}, "k", true, *m_defaults, &failure));
        // The failure text names the pass-phrase file path, and the single stdout line carries the
        // same text.
        QVERIFY2(failure.startsWith("The pass phrase for sealing could not be kept in " +
                                    file->toLocalFile() + ": "),
                 qPrintable(failure));
        QCOMPARE(out.lines(), QStringList{"TavroPersistence.save(Sample) failed: " + failure});
        // The failed sealed save left the earlier plain value in place and did not turn the
        // blocking file into a folder.
        QCOMPARE(TavroPersistence::load<Sample>("k", false, *m_defaults), (Sample{"plain", 1}));
        QVERIFY(!QFileInfo(folder).isDir());
    }
    {
        // Not sealed with a throwaway phrase: a second try fails alike.
        TestSupport::StdoutCapture out;
        // encrypt throws CryptoError instead of falling back, and save turns that into false with
        // one printed line.
        QVERIFY_THROWS_EXCEPTION(TavroEncryption::CryptoError, TavroEncryption::encrypt("x"));
        QVERIFY(!TavroPersistence::save(Sample{"sealed", 2}, "k", true, *m_defaults));
        QCOMPARE(out.lines().size(), 1);
    }

    // Once the folder can be made, the phrase is kept and sealing works.
    QVERIFY(QFile::remove(folder));
    // With the path free, the phrase file is written and the sealed value loads back.
    QVERIFY(TavroPersistence::save(Sample{"sealed", 3}, "k", true, *m_defaults));
    QVERIFY(QFileInfo(file->toLocalFile()).isFile());
    QCOMPARE(TavroPersistence::load<Sample>("k", true, *m_defaults), (Sample{"sealed", 3}));
}

void TestPersistence::defaultsStoreBlobsOnly()
{
    // data gives nullopt for a missing key but an empty array for a key stored as empty, so the
    // two cases stay apart. Bytes such as NUL and 0xff are kept as they are.
    QVERIFY(!m_defaults->data("k"));
    QVERIFY(m_defaults->setData(QByteArray("\x00\x01\xff", 3), "k"));
    QCOMPARE(m_defaults->data("k"), QByteArray("\x00\x01\xff", 3));
    QVERIFY(m_defaults->setData({}, "empty"));
    QCOMPARE(m_defaults->data("empty"), QByteArray());
    // removeObject reports success, and the key is gone afterwards.
    QVERIFY(m_defaults->removeObject("k"));
    QVERIFY(!m_defaults->contains("k"));
    QVERIFY(!m_defaults->data("k"));
}

void TestPersistence::defaultsWriteThroughToTheFile()
{
    QVERIFY(m_defaults->setData("blob", "gain_custom_presets"));
    // Another reader of the same file sees it at once: nothing waits for a later sync.
    TavroDefaults other(settingsPath());
    QCOMPARE(other.data("gain_custom_presets"), QByteArray("blob"));
    // standard() places Tavro/Vezuda.ini, from the names set in initTestCase, under
    // XDG_CONFIG_HOME.
    QCOMPARE(TavroDefaults::standard().fileName(),
             QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("Tavro/Vezuda.ini"));
}

void TestPersistence::knownAnswerSeal()
{
    const QByteArray key(32, '\0');
    const QByteArray nonce(12, '\0');
    // The output is the given nonce, then ciphertext as long as the input, then a 16-byte tag.
    // That is 12 + 0 + 16 bytes here, and 12 + 16 + 16 for the block below.
    const QByteArray empty = TavroEncryption::seal({}, key, nonce);
    QCOMPARE(empty.toHex(), nonce.toHex() + "530f8afbc74536b9a963b4f1c4cb738b");
    const QByteArray block = TavroEncryption::seal(QByteArray(16, '\0'), key, nonce);
    // nonce | ciphertext | tag
    QCOMPARE(block.toHex(),
             nonce.toHex() + "cea7403d4d606b6e074ec5d3baf39d18" + "d0d1c8a799996bf0265b98b5d48ab919");
    // open reverses seal with the same key, for empty input as well.
    QCOMPARE(TavroEncryption::open(block, key), QByteArray(16, '\0'));
    QCOMPARE(TavroEncryption::open(empty, key), QByteArray());
}

void TestPersistence::openRefusesShortOrAlteredData()
{
    // Like seal, encrypt adds 28 bytes, the 12-byte nonce and the 16-byte tag: 7 + 28 = 35 here.
    const QByteArray sealed = TavroEncryption::encrypt("payload");
    QCOMPARE(sealed.size(), 7 + 28);
    QCOMPARE(TavroEncryption::decrypt(sealed), QByteArray("payload"));
    // 27 bytes cannot hold a nonce and tag, and dropping the last byte cuts the tag, so both
    // throw. A key from another phrase fails to open as well.
    QVERIFY_THROWS_EXCEPTION(TavroEncryption::CryptoError, TavroEncryption::decrypt(sealed.left(27)));
    QVERIFY_THROWS_EXCEPTION(TavroEncryption::CryptoError, TavroEncryption::decrypt(sealed.chopped(1)));
    QVERIFY_THROWS_EXCEPTION(TavroEncryption::CryptoError,
                             TavroEncryption::open(sealed, TavroEncryption::keyFromPassphrase("another")));
}

void TestPersistence::keyComesFromAPrivatePassphraseFile()
{
    const auto file = TavroEncryption::passphraseFileURL();
    if (!file)
        QSKIP("The build sets the pass phrase");
    const QByteArray key = TavroEncryption::key();
    QFile phraseFile(file->toLocalFile());
    QVERIFY(phraseFile.open(QIODevice::ReadOnly));
    const QByteArray phrase = phraseFile.readAll();
    // The phrase is 24 printable ASCII characters, with space excluded.
    QCOMPARE(phrase.size(), 24);
    for (const char c : phrase)
        QVERIFY2(c > ' ' && c < 127, phrase.constData());
    // No permission beyond read and write for the owner may be set.
    QCOMPARE(phraseFile.permissions() &
                 ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
             QFileDevice::Permissions());
    // The key is the SHA-256 hash of the phrase bytes, and repeated calls give the same key.
    QCOMPARE(key, QCryptographicHash::hash(phrase, QCryptographicHash::Sha256));
    QCOMPARE(TavroEncryption::key(), key);
    // The phrase never reaches the settings.
    QVERIFY(TavroPersistence::save(Sample{"x", 1}, "sealed", true, *m_defaults));
    QFile settings(settingsPath());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(!settings.readAll().contains(phrase));
}

void TestPersistence::sealedSavesDifferButLoadAlike()
{
    const Sample value{"Podcast", -16.5f};
    const QByteArray json = TavroJson::dump(value.toJson());
    // Saving the same value twice gives different bytes, each the JSON size plus 28. Both load
    // back to the same value without printing anything.
    QVERIFY(TavroPersistence::save(value, "a", true, *m_defaults));
    QVERIFY(TavroPersistence::save(value, "b", true, *m_defaults));
    const QByteArray a = *m_defaults->data("a");
    const QByteArray b = *m_defaults->data("b");
    QVERIFY(a != b);
    QCOMPARE(a.size(), json.size() + 28);
    QCOMPARE(b.size(), json.size() + 28);
    // The name cannot be read in the stored bytes.
    QVERIFY(!a.contains("Podcast"));
    TestSupport::StdoutCapture out;
    QCOMPARE(TavroPersistence::load<Sample>("a", true, *m_defaults), value);
    QCOMPARE(TavroPersistence::load<Sample>("b", true, *m_defaults), value);
    QCOMPARE(out.text(), QString());
}

void TestPersistence::plainSaveStoresTheJsonText()
{
    const Sample value{"Ünïcode", 0.1f};
    QVERIFY(TavroPersistence::save(value, "plain", false, *m_defaults));
    // The stored form is compact JSON with the fields in toJson order, non-ASCII letters
    // unescaped, and 0.1f written in its shortest form.
    QCOMPARE(*m_defaults->data("plain"), QByteArray(R"({"name":"Ünïcode","level":0.1})"));
    // A new process reading the same file gets it back.
    TavroDefaults reopened(settingsPath());
    QCOMPARE(TavroPersistence::load<Sample>("plain", false, reopened), value);
}

void TestPersistence::wrongForms_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("encrypted");

    const Sample value{"Music", -20};
    const QByteArray json = TavroJson::dump(value.toJson());
    const QByteArray sealed = TavroEncryption::encrypt(json);
    // Returns a copy of the sealed bytes with the lowest bit of one byte flipped.
    const auto flipped = [&](qsizetype at) {
        QByteArray bytes = sealed;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        return bytes;
    };
    QTest::newRow("plain loaded sealed") << json << true;
    QTest::newRow("sealed loaded plain") << sealed << false;
    // Index 3 lies inside the 12-byte nonce, 12 + 2 is the third ciphertext byte, and the last
    // index is in the tag; every one of them must fail to open.
    QTest::newRow("flipped nonce byte") << flipped(3) << true;
    QTest::newRow("flipped ciphertext byte") << flipped(12 + 2) << true;
    QTest::newRow("flipped tag byte") << flipped(sealed.size() - 1) << true;
    // 27 bytes is one less than nonce plus tag, and chopped(1) drops the last tag byte.
    QTest::newRow("27 bytes") << sealed.left(27) << true;
    QTest::newRow("truncated") << sealed.chopped(1) << true;
    // Plain JSON that lacks level, or holds it as a string, fails decoding; garbage fails parsing.
    QTest::newRow("wrong shape") << QByteArray(R"({"name":"Music"})") << false;
    QTest::newRow("wrong type") << QByteArray(R"({"name":"Music","level":"-20"})") << false;
    QTest::newRow("not JSON") << QByteArray("garbage") << false;
    // These bytes are sealed correctly but under a key from another phrase, so the process key
    // cannot open them.
    QTest::newRow("another pass phrase")
        << TavroEncryption::seal(json, TavroEncryption::keyFromPassphrase("0123456789abcdefABCDEF!?"),
                                 QByteArray(12, '\x07'))
        << true;
}

void TestPersistence::wrongForms()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, encrypted);
    // Every row fails with exactly one stdout line. Its reason is not empty and equals the failure
    // text handed back.
    QVERIFY(m_defaults->setData(stored, "entry"));
    TestSupport::StdoutCapture out;
    QString failure;
    QCOMPARE(TavroPersistence::load<Sample>("entry", encrypted, *m_defaults, &failure), std::nullopt);
    const QStringList lines = out.lines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith("TavroPersistence.load(Sample) failed: "), qPrintable(lines[0]));
    QVERIFY(lines[0].size() > QStringLiteral("TavroPersistence.load(Sample) failed: ").size());
    // The caller is given the same reason, to show.
    QCOMPARE("TavroPersistence.load(Sample) failed: " + failure, lines[0]);
    // A failed load leaves the stored bytes in place.
    QCOMPARE(m_defaults->data("entry"), stored);
}

void TestPersistence::silentLoads()
{
    TestSupport::StdoutCapture out;
    // A key that was never saved gives nullopt and prints nothing, sealed or not.
    QCOMPARE(TavroPersistence::load<Sample>("never saved", true, *m_defaults), std::nullopt);
    QCOMPARE(TavroPersistence::load<Sample>("never saved", false, *m_defaults), std::nullopt);

    // An entry that is text, not a byte blob, is no stored value.
    m_defaults.reset();
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[General]\ntext=hello\n");
    file.close();
    m_defaults = std::make_unique<TavroDefaults>(settingsPath());
    QVERIFY(m_defaults->contains("text"));
    // contains sees the key while data does not, and the load prints nothing either.
    QVERIFY(!m_defaults->data("text"));
    QCOMPARE(TavroPersistence::load<Sample>("text", false, *m_defaults), std::nullopt);
    QCOMPARE(out.text(), QString());
}

void TestPersistence::loadWithDefaultAndRemove()
{
    const Sample fallback{"fallback", 1};
    // This overload returns the fallback when nothing is stored, and the stored value otherwise.
    QCOMPARE(TavroPersistence::load<Sample>("k", fallback, false, *m_defaults), fallback);
    QVERIFY(TavroPersistence::save(Sample{"saved", 2}, "k", false, *m_defaults));
    QCOMPARE(TavroPersistence::load<Sample>("k", fallback, false, *m_defaults), (Sample{"saved", 2}));
    // remove deletes the key, so the fallback comes back.
    TavroPersistence::remove("k", *m_defaults);
    QVERIFY(!m_defaults->contains("k"));
    QCOMPARE(TavroPersistence::load<Sample>("k", fallback, false, *m_defaults), fallback);
}

void TestPersistence::arrayTypeNameInFailureLine()
{
    const QList<Sample> values{{"a", 1}, {"b", 2}};
    // A list is sealed and loaded whole.
    QVERIFY(TavroPersistence::save(values, "list", true, *m_defaults));
    QCOMPARE(TavroPersistence::load<QList<Sample>>("list", true, *m_defaults), values);
    // One bad element fails the whole array.
    QVERIFY(m_defaults->setData(R"([{"name":"a","level":1},{"name":"b"}])", "list"));
    TestSupport::StdoutCapture out;
    QCOMPARE(TavroPersistence::load<QList<Sample>>("list", false, *m_defaults), std::nullopt);
    // The reason text is fixed, so the whole line is compared.
    QCOMPARE(out.lines(), QStringList{"TavroPersistence.load(Array<Sample>) failed: "
                                      "The data couldn\u2019t be read because it is missing."});
}

void TestPersistence::unencodableValueIsNotSaved()
{
    QVERIFY(TavroPersistence::save(Sample{"kept", 1}, "k", false, *m_defaults));
    TestSupport::StdoutCapture out;
    // NaN and infinity cannot be written as JSON, so both saves fail, sealed or not. Each prints
    // one line, and the earlier value stays.
    QVERIFY(!TavroPersistence::save(Sample{"nan", std::numeric_limits<float>::quiet_NaN()}, "k", false,
                                    *m_defaults));
    QVERIFY(!TavroPersistence::save(Sample{"inf", std::numeric_limits<float>::infinity()}, "k", true,
                                    *m_defaults));
    const QStringList lines = out.lines();
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith("TavroPersistence.save(Sample) failed: "));
    QVERIFY(lines[1].startsWith("TavroPersistence.save(Sample) failed: "));
    QCOMPARE(TavroPersistence::load<Sample>("k", false, *m_defaults), (Sample{"kept", 1}));
}

void TestPersistence::saveFailsWhenTheFileCannotBeWritten()
{
    QVERIFY(TavroPersistence::save(Sample{"before", 1}, "k", false, *m_defaults));
    m_defaults.reset();
    // A folder where the settings file should be: nothing can be written there.
    QVERIFY(QFile::remove(settingsPath()));
    QVERIFY(QDir().mkpath(settingsPath()));
    // The new instance opens over a folder, so it starts with nothing stored.
    m_defaults = std::make_unique<TavroDefaults>(settingsPath());
    {
        TestSupport::StdoutCapture out;
        QString failure;
        // The failure text names the settings path.
        QVERIFY(!TavroPersistence::save(Sample{"lost", 2}, "k", true, *m_defaults, &failure));
        const QStringList lines = out.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("TavroPersistence.save(Sample) failed: "), qPrintable(lines[0]));
        QCOMPARE(failure, "The settings file " + settingsPath() + " could not be written.");
        // Reads match the file, not the failed write.
        QVERIFY(!m_defaults->contains("k"));
    }
    // Once the file can be written again, saving works again.
    QVERIFY(QDir(settingsPath()).removeRecursively());
    // Once the folder is removed, the next save writes a regular file that a new instance reads.
    QVERIFY(TavroPersistence::save(Sample{"after", 3}, "k", false, *m_defaults));
    TavroDefaults reopened(settingsPath());
    QCOMPARE(TavroPersistence::load<Sample>("k", false, reopened), (Sample{"after", 3}));
}

void TestPersistence::backgroundWritesKeepTheirOrder()
{
    // Fifty writes to one key are queued.
    for (int i = 0; i < 50; ++i)
        m_defaults->setDataLater(QByteArray::number(i), "counter");
    QCOMPARE(m_defaults->data("counter"), QByteArray("49")); // read at once, from memory
    QVERIFY(m_defaults->setData("waited", "other"));
    // A queued write after a direct one on the same key must land last, so the file ends with
    // last, not waited.
    m_defaults->setDataLater("last", "other");
    // waitForWrites blocks until the queue is written, so a new instance reads the final values.
    m_defaults->waitForWrites();
    TavroDefaults reopened(settingsPath());
    QCOMPARE(reopened.data("counter"), QByteArray("49"));
    QCOMPARE(reopened.data("other"), QByteArray("last"));
}

void TestPersistence::failedBackgroundWriteGoesWithTheNext()
{
    m_defaults.reset();
    // init may have left no file, so either outcome passes; a folder then takes the file's place.
    QVERIFY(QFile::remove(settingsPath()) || !QFileInfo::exists(settingsPath()));
    QVERIFY(QDir().mkpath(settingsPath()));
    m_defaults = std::make_unique<TavroDefaults>(settingsPath());
    // The queued write fails on the folder, but the value stays readable from memory.
    m_defaults->setDataLater("recent", "recent");
    m_defaults->waitForWrites();
    QCOMPARE(m_defaults->data("recent"), QByteArray("recent"));
    QVERIFY(QDir(settingsPath()).removeRecursively());
    // Once the folder is gone, a direct write stores both the new value and the one whose
    // background write failed.
    QVERIFY(m_defaults->setData("config", "config"));
    TavroDefaults reopened(settingsPath());
    QCOMPARE(reopened.data("recent"), QByteArray("recent"));
    QCOMPARE(reopened.data("config"), QByteArray("config"));
}

void TestPersistence::linkAtTheSettingsFileIsReplaced_data()
{
    // dangling makes the link point at a file that does not exist; background writes through
    // setDataLater.
    QTest::addColumn<bool>("dangling");
    QTest::addColumn<bool>("background");
    QTest::newRow("a link to a user's file") << false << false;
    QTest::newRow("a link to a user's file, written in the background") << false << true;
    QTest::newRow("a link to a file not made yet") << true << false;
}

void TestPersistence::linkAtTheSettingsFileIsReplaced()
{
    QFETCH(bool, dangling);
    QFETCH(bool, background);
    m_defaults.reset();
    QTemporaryDir mine;
    const QString users = mine.filePath("notes.ini");
    const QByteArray words = "[notes]\nfirst=the user's own words\n";
    if (!dangling)
        QVERIFY(TestSupport::writeFile(users, words));
    // A symbolic link sits at the settings path before the instance is made.
    QVERIFY(QFile::link(users, settingsPath()));
    m_defaults = std::make_unique<TavroDefaults>(settingsPath());
    if (background) {
        m_defaults->setDataLater("value", "k");
        m_defaults->waitForWrites();
    } else {
        QVERIFY(m_defaults->setData("value", "k"));
    }
    // The target is left as it was and a dangling target is not created, while the link has become
    // a regular file holding the new value.
    QCOMPARE(QFileInfo::exists(users), !dangling);
    if (!dangling)
        QCOMPARE(TestSupport::readFile(users), words);
    QVERIFY(!QFileInfo(settingsPath()).isSymLink());
    TavroDefaults reopened(settingsPath());
    QCOMPARE(reopened.data("k"), QByteArray("value"));
}

void TestPersistence::oversizedValueIsSetAside()
{
    // A value far larger than any the application writes (a damaged list of a
    // million recent files) is not parsed: its line is left out of the file,
    // which is kept whole beside it, and the other values stay.
    const QByteArray huge(17 * 1024 * 1024, 'x');
    QVERIFY(m_defaults->setData("before", "a"));
    QVERIFY(m_defaults->setData(huge, "Tavro_Gain_Recent"));
    QVERIFY(m_defaults->setData("after", "z"));
    // Closing the instance leaves a file larger than the 17 MiB value.
    m_defaults.reset();
    const qint64 size = QFileInfo(settingsPath()).size();
    QVERIFY(size > huge.size());

    TestSupport::StdoutCapture out;
    // On opening, the whole file is copied to settings.ini.damaged at the same size. The file is
    // rewritten under 1024 bytes with only the small values, and one line naming the key is
    // printed.
    TavroDefaults reopened(settingsPath());
    QVERIFY(!reopened.contains("Tavro_Gain_Recent"));
    QCOMPARE(reopened.data("a"), QByteArray("before"));
    QCOMPARE(reopened.data("z"), QByteArray("after"));
    QCOMPARE(QFileInfo(settingsPath() + ".damaged").size(), size);
    QVERIFY(QFileInfo(settingsPath()).size() < 1024);
    QCOMPARE(out.lines().size(), 1);
    QVERIFY2(out.lines().constFirst().contains("Tavro_Gain_Recent"), qPrintable(out.lines().join('\n')));

    // Written and read again as usual from then on.
    QVERIFY(reopened.setData("again", "b"));
    QCOMPARE(TavroDefaults(settingsPath()).data("b"), QByteArray("again"));
    // The copy is removed so later tests do not find it.
    QFile::remove(settingsPath() + ".damaged");
}

QTEST_GUILESS_MAIN(TestPersistence)
#include "tst_persistence.moc"
