#include "GainPresetStore.h"
#include "TavroEncryption.h"
#include "TavroPersistence.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

GainConfig preset(const QString& name, float volume = -20.0f)
{
    return {.type = GainType::peak, .outputVolume = volume, .name = name};
}

QStringList names(const QList<GainConfig>& presets)
{
    QStringList out;
    for (const GainConfig& p : presets)
        out << p.name;
    return out;
}

const QStringList builtInNames{"Default", "Podcast", "Music", "Streaming-video", "None"};

} // namespace

class TestPresetStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    // First: nothing in this process may have derived the sealing key before it.
    void nothingIsSavedWhileThePassphraseCannotBeKept();
    void startsEmpty();
    void savingABuiltInNameAddsASixthPreset();
    void savingReplacesEveryPresetOfThatName();
    void removingPresets();
    void choosingAPreset();
    void observersSeeTheOldArrayFirst();
    void presetsSurviveARestart();
    void unreadableEntryIsKeptAside_data();
    void unreadableEntryIsKeptAside();
    void everyUnreadableEntryIsKeptUnderItsOwnName();
    void failedSaveKeepsTheStoredEntry();
    void sharedStore();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TavroDefaults> m_defaults;
    QString settingsPath() const { return m_dir.filePath("settings.ini"); }
};

void TestPresetStore::init()
{
    QVERIFY(m_dir.isValid());
    m_defaults = std::make_unique<TavroDefaults>(settingsPath());
}

void TestPresetStore::cleanup()
{
    m_defaults.reset();
    QDir(settingsPath()).removeRecursively();
    QFile::remove(settingsPath());
}

void TestPresetStore::nothingIsSavedWhileThePassphraseCannotBeKept()
{
    const auto phraseFile = TavroEncryption::passphraseFileURL();
    if (!phraseFile)
        QSKIP("The build sets the pass phrase");
    // A regular file where the data folder must be, which stops root too.
    const QString folder = QFileInfo(phraseFile->toLocalFile()).absolutePath();
    QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto unblock = qScopeGuard([&] { QFile::remove(folder); });

    GainPresetStore store(*m_defaults);
    QSignalSpy failed(&store, &GainPresetStore::saveFailed);
    TestSupport::StdoutCapture out;
    store.savePreset(preset("Mine"), "Mine");
    QCOMPARE(failed.count(), 1);
    const QString reason = failed[0][0].toString();
    QVERIFY2(reason.startsWith("The pass phrase for sealing could not be kept in "), qPrintable(reason));
    QCOMPARE(out.lines(), QStringList{"TavroPersistence.save(Array<GainConfig>) failed: " + reason});
    QVERIFY(!m_defaults->contains(GainPresetStore::storageKey));
    QCOMPARE(names(store.customPresets()), QStringList{"Mine"});

    // Once the folder can be made, the next save keeps them for the next start.
    QVERIFY(QFile::remove(folder));
    store.savePreset(preset("Other"), "Other");
    QCOMPARE(failed.count(), 1);
    TavroDefaults reopened(settingsPath());
    QCOMPARE(names(GainPresetStore(reopened).customPresets()), (QStringList{"Mine", "Other"}));
}

void TestPresetStore::startsEmpty()
{
    TestSupport::StdoutCapture out;
    GainPresetStore store(*m_defaults);
    QVERIFY(store.customPresets().isEmpty());
    QCOMPARE(store.allPresets(), GainConfig::builtInPresets());
    QCOMPARE(out.text(), QString());
}

void TestPresetStore::savingABuiltInNameAddsASixthPreset()
{
    GainPresetStore store(*m_defaults);
    store.savePreset(GainConfig(), "Music");
    QCOMPARE(names(store.allPresets()), builtInNames + QStringList{"Music"});
    QCOMPARE(store.allPresets()[5].type, GainType::ebu);
    // A built-in name is never removed, not even its custom namesake.
    store.removePreset("Music");
    QCOMPARE(names(store.allPresets()), builtInNames + QStringList{"Music"});
}

void TestPresetStore::savingReplacesEveryPresetOfThatName()
{
    GainPresetStore store(*m_defaults);
    store.setCustomPresets({preset("A", -1), preset("B"), preset("A", -2), preset(" A ")});
    QSignalSpy changed(&store, &GainPresetStore::customPresetsChanged);
    const GainConfig edited{.type = GainType::rms, .outputVolume = -9, .name = "whatever"};
    store.savePreset(edited, "A");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(names(store.customPresets()), (QStringList{"B", " A ", "A"}));
    GainConfig expected = edited;
    expected.name = "A";
    QCOMPARE(store.customPresets().last(), expected);
}

void TestPresetStore::removingPresets()
{
    GainPresetStore store(*m_defaults);
    store.setCustomPresets({preset("A"), preset("B"), preset("A")});
    QSignalSpy changed(&store, &GainPresetStore::customPresetsChanged);
    store.removePreset("A");
    QCOMPARE(names(store.customPresets()), QStringList{"B"});
    store.removePreset("Default");
    QCOMPARE(changed.count(), 1);
    store.removePreset("absent"); // still one assignment
    QCOMPARE(changed.count(), 2);
    QCOMPARE(names(store.customPresets()), QStringList{"B"});
}

void TestPresetStore::choosingAPreset()
{
    GainPresetStore store(*m_defaults);
    store.setCustomPresets({preset("Music", -3), preset("Mine", -7)});
    const GainConfig edited{.type = GainType::ebu, .outputVolume = -1, .dualMono = false, .name = "edited"};

    // The built-in "Music" comes first; only method and targets are copied.
    const auto music = store.applyingPreset("Music", edited);
    QVERIFY(music);
    QCOMPARE(music->type, GainType::rms);
    QCOMPARE(music->outputVolume, -20.0f);
    QCOMPARE(music->outputLoudness, TavroLoudnessSettings::standard);
    QCOMPARE(music->dualMono, false);
    QCOMPARE(music->name, QString("edited"));

    const auto mine = store.applyingPreset("Mine", edited);
    QCOMPARE(mine->type, GainType::peak);
    QCOMPARE(mine->outputVolume, -7.0f);
    QCOMPARE(mine->name, QString("edited"));

    const auto streaming = store.applyingPreset("Streaming-video", edited);
    QCOMPARE(streaming->outputLoudness, TavroLoudnessSettings::streaming);
    QCOMPARE(store.applyingPreset("absent", edited), std::nullopt);
}

void TestPresetStore::observersSeeTheOldArrayFirst()
{
    GainPresetStore store(*m_defaults);
    QStringList seen;
    connect(&store, &GainPresetStore::customPresetsAboutToChange, this,
            [&] { seen << "before " + names(store.customPresets()).join(','); });
    connect(&store, &GainPresetStore::customPresetsChanged, this,
            [&] { seen << "after " + names(store.customPresets()).join(','); });
    store.savePreset(GainConfig(), "X");
    QCOMPARE(seen, (QStringList{"before ", "after X"}));
}

void TestPresetStore::presetsSurviveARestart()
{
    {
        GainPresetStore store(*m_defaults);
        store.savePreset(preset("Secret loud", -3), "Secret loud");
        store.savePreset(preset("Quiet", -30), "Quiet");
    }
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("Secret"));
    const QByteArray stored = *m_defaults->data(GainPresetStore::storageKey);
    QVERIFY(!stored.contains("Secret"));
    {
        TestSupport::StdoutCapture out;
        QCOMPARE(TavroPersistence::load<QList<GainConfig>>(GainPresetStore::storageKey, false, *m_defaults),
                 std::nullopt);
    }

    // A new store over the same settings file, as after a restart.
    TavroDefaults reopened(settingsPath());
    GainPresetStore store(reopened);
    QCOMPARE(names(store.customPresets()), (QStringList{"Secret loud", "Quiet"}));
    QCOMPARE(store.customPresets()[1].outputVolume, -30.0f);
}

void TestPresetStore::unreadableEntryIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("entry");
    const GainConfig good = preset("Good");
    TavroJson::Json oneBad = TavroJson::Json::array({good.toJson(), good.toJson()});
    oneBad[1].erase("dualMono");
    QTest::newRow("garbage") << QByteArray("garbage that is not sealed");
    QTest::newRow("plain JSON") << TavroJson::dump(TavroJson::Json::array({good.toJson()}));
    QTest::newRow("one bad element") << TavroEncryption::encrypt(TavroJson::dump(oneBad));
    QTest::newRow("another pass phrase") << TavroEncryption::seal(
        TavroJson::dump(TavroJson::Json::array({good.toJson()})),
        TavroEncryption::keyFromPassphrase("some other phrase"), QByteArray(12, 'n'));
}

void TestPresetStore::unreadableEntryIsKeptAside()
{
    QFETCH(QByteArray, entry);
    const QString key = GainPresetStore::storageKey;
    const QString aside = key + ".unreadable";
    QVERIFY(m_defaults->setData(entry, key));

    TestSupport::StdoutCapture out;
    GainPresetStore store(*m_defaults);
    QVERIFY(store.customPresets().isEmpty());
    QCOMPARE(out.lines().size(), 1);
    QVERIFY(out.lines()[0].startsWith("TavroPersistence.load(Array<GainConfig>) failed: "));
    // The same reason, for the window to show.
    QVERIFY(!store.loadFailure().isEmpty());
    QCOMPARE("TavroPersistence.load(Array<GainConfig>) failed: " + store.loadFailure(), out.lines()[0]);
    // Untouched until the next assignment...
    QCOMPARE(m_defaults->data(key), entry);
    QVERIFY(!m_defaults->contains(aside));

    // ...which first keeps the old bytes aside.
    store.savePreset(GainConfig(), "New");
    QCOMPARE(m_defaults->data(aside), entry);
    TavroDefaults reopened(settingsPath());
    QCOMPARE(reopened.data(aside), entry);
    QCOMPARE(names(GainPresetStore(reopened).customPresets()), QStringList{"New"});

    // Later saves leave the kept bytes alone.
    store.savePreset(GainConfig(), "Newer");
    QCOMPARE(m_defaults->data(aside), entry);
}

void TestPresetStore::everyUnreadableEntryIsKeptUnderItsOwnName()
{
    const QString key = GainPresetStore::storageKey;
    TestSupport::StdoutCapture out;
    const auto startWith = [&](const QByteArray& entry) {
        QVERIFY(m_defaults->setData(entry, key));
        GainPresetStore store(*m_defaults);
        QVERIFY(!store.loadFailure().isEmpty());
        store.savePreset(GainConfig(), "New");
    };
    // Three losses of the pass phrase, one after another.
    startWith("first set");
    startWith("second set");
    startWith("third set");
    QCOMPARE(GainPresetStore::unreadableKey(1), key + ".unreadable");
    QCOMPARE(m_defaults->data(GainPresetStore::unreadableKey(1)), QByteArray("first set"));
    QCOMPARE(m_defaults->data(GainPresetStore::unreadableKey(2)), QByteArray("second set"));
    QCOMPARE(m_defaults->data(GainPresetStore::unreadableKey(3)), QByteArray("third set"));
    // The same bytes again (their copy was made, the save after it failed) take no fourth name.
    startWith("second set");
    QVERIFY(!m_defaults->contains(GainPresetStore::unreadableKey(4)));

    // A restart still finds all three, and the readable presets.
    TavroDefaults reopened(settingsPath());
    QCOMPARE(reopened.data(GainPresetStore::unreadableKey(1)), QByteArray("first set"));
    QCOMPARE(reopened.data(GainPresetStore::unreadableKey(3)), QByteArray("third set"));
    QCOMPARE(names(GainPresetStore(reopened).customPresets()), QStringList{"New"});
}

void TestPresetStore::failedSaveKeepsTheStoredEntry()
{
    GainPresetStore store(*m_defaults);
    store.savePreset(GainConfig(), "Kept");
    const QByteArray stored = *m_defaults->data(GainPresetStore::storageKey);

    // A folder where the settings file should be: the file cannot be written.
    QVERIFY(QFile::remove(settingsPath()));
    QVERIFY(QDir().mkpath(settingsPath()));
    TestSupport::StdoutCapture out;
    QSignalSpy failed(&store, &GainPresetStore::saveFailed);
    store.savePreset(GainConfig(), "Lost");
    QCOMPARE(names(store.customPresets()), (QStringList{"Kept", "Lost"}));
    QCOMPARE(out.lines().size(), 1);
    QVERIFY(out.lines()[0].startsWith("TavroPersistence.save(Array<GainConfig>) failed: "));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed[0][0].toString(), "The settings file " + settingsPath() + " could not be written.");
    QCOMPARE(m_defaults->data(GainPresetStore::storageKey), stored);
}

void TestPresetStore::sharedStore()
{
    GainPresetStore& shared = GainPresetStore::shared();
    QCOMPARE(&GainPresetStore::shared(), &shared);
    QVERIFY(shared.customPresets().isEmpty());
    QCOMPARE(shared.allPresets().size(), 5);
}

QTEST_GUILESS_MAIN(TestPresetStore)
#include "tst_presetstore.moc"
