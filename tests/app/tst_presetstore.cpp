#include "GainPresetStore.h"
#include "TavroEncryption.h"
#include "TavroPersistence.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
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

    void startsEmpty();
    void savingABuiltInNameAddsASixthPreset();
    void savingReplacesEveryPresetOfThatName();
    void removingPresets();
    void choosingAPreset();
    void observersSeeTheOldArrayFirst();
    void presetsSurviveARestart();
    void unreadableEntryIsKeptAside_data();
    void unreadableEntryIsKeptAside();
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

void TestPresetStore::failedSaveKeepsTheStoredEntry()
{
    GainPresetStore store(*m_defaults);
    store.savePreset(GainConfig(), "Kept");
    const QByteArray stored = *m_defaults->data(GainPresetStore::storageKey);

    // A folder where the settings file should be: the file cannot be written.
    QVERIFY(QFile::remove(settingsPath()));
    QVERIFY(QDir().mkpath(settingsPath()));
    TestSupport::StdoutCapture out;
    store.savePreset(GainConfig(), "Lost");
    QCOMPARE(names(store.customPresets()), (QStringList{"Kept", "Lost"}));
    QCOMPARE(out.lines().size(), 1);
    QVERIFY(out.lines()[0].startsWith("TavroPersistence.save(Array<GainConfig>) failed: "));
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
