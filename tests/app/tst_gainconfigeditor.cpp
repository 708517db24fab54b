/*
 * Drives GainConfigEditor, the model behind the gain settings sheet, the way its controls would,
 * and checks the config it builds, the preset menu and the closing buttons. Each test gets a fresh
 * SettingsSandbox and a GainPresetStore on its defaults, so custom presets saved in one test never
 * reach another. presetMenu also reads them back through restarted defaults to check they were
 * persisted. The run helper turns short step strings into editor calls, which lets presetMenu_data
 * describe whole menu sessions as data. Slid and typed values are checked against the pure
 * snapSliderValue and parseTypedValue rules as well as against the editor.
 */
#include "GainConfigEditor.h"
#include "GainPresetStore.h"
#include "SettingsSandbox.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

// Lets GainConfig be held in QVariant and used as a column type in the data-driven tests below.
Q_DECLARE_METATYPE(GainConfig)

// Readable failures of QCOMPARE on settings.
char* toString(const GainConfig& config)
{
    // QTest prints this text on a failed QCOMPARE and frees it with delete[], hence the qstrdup
    // copy of the JSON text.
    return qstrdup(TavroJson::dump(config.toJson()).constData());
}

namespace {

const float unchanged = -20.0f; // the default target volume

// Only type, volume, integrated loudness and name are set; dual mono and the remaining loudness
// fields keep their defaults.
GainConfig preset(const QString& name, GainType type, float volume, float integrated = -16.0f)
{
    GainConfig config{.type = type, .outputVolume = volume, .name = name};
    config.outputLoudness.integrated = integrated;
    return config;
}

GainConfig builtIn(const QString& name)
{
    for (const GainConfig& p : GainConfig::builtInPresets())
        if (p.name == name)
            return p;
    // An unknown name yields a default config, so a mistyped name shows up as a mismatch rather
    // than a crash.
    return {};
}

// `base` with the method and targets of `from`.
GainConfig withTargets(GainConfig base, const GainConfig& from)
{
    // dualMono and name stay from base, which is what choosing a preset in the editor is expected
    // to do.
    base.type = from.type;
    base.outputVolume = from.outputVolume;
    base.outputLoudness = from.outputLoudness;
    return base;
}

QStringList names(const QList<GainConfig>& presets)
{
    QStringList out;
    for (const GainConfig& p : presets)
        out << p.name;
    return out;
}

// Runs steps written "op:argument[:argument]" on an editor, as the sheet's controls would.
void run(GainConfigEditor& editor, const QStringList& steps)
{
    for (const QString& step : steps) {
        // section(':', 1) keeps everything after the first colon. So "slide:0:-12.3" gives op
        // slide, field 0 and -12.3, and "save: x " keeps the blanks around the name.
        const QString op = step.section(QLatin1Char(':'), 0, 0);
        const QString rest = step.section(QLatin1Char(':'), 1);
        if (op == "choose")
            editor.setSelectedPresetName(rest);
        else if (op == "method")
            editor.setTypeIndex(rest.toInt());
        else if (op == "slide")
            editor.setSliderValue(rest.section(':', 0, 0).toInt(), rest.section(':', 1).toDouble());
        else if (op == "type")
            editor.setFieldText(rest.section(':', 0, 0).toInt(), rest.section(':', 1));
        else if (op == "save") {
            // Mirrors the save prompt: it is opened, the name is typed, then the preset is saved.
            editor.setIsPresentedSave(true);
            editor.setNewPresetName(rest);
            editor.savePreset();
        } else if (op == "remove")
            editor.deletePreset();
        else
            QFAIL(qPrintable("unknown step " + step));
    }
}

} // namespace

class TestGainConfigEditor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void rowsOfEachMethod();
    void sliderAndTypedValues_data();
    void sliderAndTypedValues();
    void presetMenu_data();
    void presetMenu();
    void openingAppliesNothing();
    void savedPresetHoldsTheEditedSettings();
    void canSave_data();
    void canSave();
    void closingButtons_data();
    void closingButtons();
    void callbackRunsBeforeClosingAndOnlyOnce();
    void presetsSavedBeforeCancelStay();

private:
    std::unique_ptr<TestSupport::SettingsSandbox> m_sandbox;
    std::unique_ptr<GainPresetStore> m_store;
};

void TestGainConfigEditor::init()
{
    // Recreated before every test, so presets saved in one test are not seen by the next.
    m_sandbox = std::make_unique<TestSupport::SettingsSandbox>();
    m_store = std::make_unique<GainPresetStore>(m_sandbox->defaults());
}

void TestGainConfigEditor::cleanup()
{
    // Reset in reverse order of creation, so the store never outlives the sandbox whose defaults
    // it was given.
    m_store.reset();
    m_sandbox.reset();
}

void TestGainConfigEditor::rowsOfEachMethod()
{
    // EBU shows three sliders (integrated, range and peak) in that order; the other two methods
    // share a single volume slider in dB.
    const QList<GainSliderRow> ebu = GainSliderRow::rows(GainType::ebu);
    QCOMPARE(ebu.size(), 3);
    QStringList identifiers;
    for (const GainSliderRow& row : ebu)
        identifiers << row.sliderIdentifier();
    QCOMPARE(identifiers, (QStringList{"gain_config_slider_integrated_loudness",
                                       "gain_config_slider_loudness_range", "gain_config_slider_true_peak"}));
    for (GainType type : {GainType::rms, GainType::peak}) {
        const QList<GainSliderRow> rows = GainSliderRow::rows(type);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].sliderIdentifier(), QStringLiteral("gain_config_slider_volume"));
        QCOMPARE(rows[0].unit, QStringLiteral("dB"));
    }
    QCOMPARE(ebu[0].unit, QStringLiteral("LUFS"));
    QCOMPARE(ebu[1].unit, QStringLiteral("LU"));
    QCOMPARE(ebu[2].unit, QStringLiteral("dB"));
}

void TestGainConfigEditor::sliderAndTypedValues_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("input");
    QTest::addColumn<float>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("accepted");

    // Fields are passed as int, as the sheet does, and the same ints index fieldTexts and
    // fieldValues.
    const int volume = int(GainSliderField::outputVolume);
    const int integrated = int(GainSliderField::integrated);
    const int range = int(GainSliderField::range);
    const int peak = int(GainSliderField::peak);
    // Volume slides snap to half steps: -12.3 goes to -12.5 and -12.2 to -12.0. Integrated
    // loudness snaps to tenths instead.
    QTest::newRow("slide down to the step") << volume << "slide"
                                            << "-12.3" << -12.5f << "-12.5" << true;
    QTest::newRow("slide up to the step") << volume << "slide"
                                          << "-12.2" << -12.0f << "-12.0" << true;
    // q = 74.5: halves go away from zero (-12.5), not to even (-13.0).
    QTest::newRow("slide half step") << volume << "slide"
                                     << "-12.75" << -12.5f << "-12.5" << true;
    QTest::newRow("slide on the tenth grid") << integrated << "slide"
                                             << "-23.04" << -23.0f << "-23.0" << true;
    QTest::newRow("slide to the lower end") << range << "slide"
                                            << "1" << 1.0f << "1.0" << true;
    // Typed values are clamped to the slider's range but not snapped. For volume, 5 becomes 0 and
    // -80 becomes -50, and -3.27 is kept while its field shows -3.3.
    QTest::newRow("typed above") << volume << "type"
                                 << "5" << 0.0f << "0.0" << true;
    QTest::newRow("typed below") << volume << "type"
                                 << "-80" << -50.0f << "-50.0" << true;
    QTest::newRow("typed off the grid") << volume << "type"
                                        << "-3.27" << -3.27f << "-3.3" << true;
    QTest::newRow("typed with plus") << volume << "type"
                                     << "+3" << 0.0f << "0.0" << true;
    // Typed text accepts exponents, infinities and hex. 1e999 overflows to infinity and clamps to
    // range's 50, -inf clamps peak to -9, and 0x1p-3 is 0.125, above integrated's -5, so it
    // becomes -5. For peak, nan and NaN are both accepted and read as 0.
    QTest::newRow("typed exponent") << range << "type"
                                    << "1e1" << 10.0f << "10.0" << true;
    QTest::newRow("typed huge") << range << "type"
                                << "1e999" << 50.0f << "50.0" << true;
    QTest::newRow("typed nan") << peak << "type"
                               << "nan" << 0.0f << "0.0" << true;
    QTest::newRow("typed NaN") << peak << "type"
                               << "NaN" << 0.0f << "0.0" << true;
    QTest::newRow("typed -inf") << peak << "type"
                                << "-inf" << -9.0f << "-9.0" << true;
    QTest::newRow("typed Infinity") << peak << "type"
                                    << "Infinity" << 0.0f << "0.0" << true;
    QTest::newRow("typed hex") << integrated << "type"
                               << "0x1p-3" << -5.0f << "-5.0" << true;
    // Refused texts include blanks at either end, a decimal comma, a bare sign or point, an
    // incomplete exponent, a double sign, characters outside ASCII and an embedded NUL. Each
    // leaves volume at its default, with the field showing -20.0.
    const QStringList refused{"abc",
                              "3,5",
                              " -3",
                              "-3 ",
                              "\t-3",
                              "-3\n",
                              "",
                              "-",
                              ".",
                              "1e",
                              "--3",
                              QString::fromUtf8("\u0663"),
                              QString::fromUtf8("\uff13"),
                              QString(QChar(0)) + "3",
                              "3" + QString(QChar(0))};
    // Row names are percent-encoded, so blanks, NUL and control characters stay readable in the
    // test output.
    for (const QString& text : refused)
        QTest::addRow("refused \"%s\"", qPrintable(text.toUtf8().toPercentEncoding()))
            << volume << "type" << text << unchanged << "-20.0" << false;
}

void TestGainConfigEditor::sliderAndTypedValues()
{
    QFETCH(int, field);
    QFETCH(QString, op);
    QFETCH(QString, input);
    QFETCH(float, stored);
    QFETCH(QString, shown);
    QFETCH(bool, accepted);
    // A default config and no callbacks, so the field under test starts from its default value.
    GainConfigEditor editor(*m_store, {}, {});
    const GainSliderRow row = GainSliderRow::row(GainSliderField(field));
    // The pure rules and the editor that applies them agree.
    if (op == "slide") {
        // The editor must agree with the pure rules: snapSliderValue for slides and
        // parseTypedValue for typed text, where an empty result marks a refused entry.
        QVERIFY(qAbs(snapSliderValue(input.toFloat(), row) - stored) < 1e-4f);
        editor.setSliderValue(field, input.toDouble());
    } else {
        const auto parsed = parseTypedValue(input, row);
        QCOMPARE(parsed.has_value(), accepted);
        editor.setFieldText(field, input);
    }
    const float value = row.value(editor.config());
    QVERIFY2(qAbs(value - stored) < 1e-4f, qPrintable(QString::number(value)));
    // fieldTexts shows one decimal even where the stored value has more, while fieldValues carries
    // the stored value itself.
    QCOMPARE(editor.fieldTexts()[field], shown);
    QCOMPARE(editor.fieldValues()[field].toFloat(), value);
}

void TestGainConfigEditor::presetMenu_data()
{
    QTest::addColumn<GainConfig>("start");
    QTest::addColumn<QList<GainConfig>>("custom");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<GainConfig>("expected");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<bool>("canDelete");

    // mine holds settings that no built-in preset has, so any change a step makes is visible. Its
    // name and dual mono flag must survive every preset choice.
    const GainConfig mine{.type = GainType::peak, .outputVolume = -7.5f, .dualMono = false, .name = "Window"};
    const GainConfig music = builtIn("Music");
    const GainConfig none = builtIn("None");

    QTest::newRow("choosing Music keeps dual mono and name")
        << mine << QList<GainConfig>{} << QStringList{"choose:Music"} << withTargets(mine, music) << "Music"
        << QStringList{} << false;
    QTest::newRow("Default") << mine << QList<GainConfig>{} << QStringList{"choose:Default"}
                             << withTargets(mine, builtIn("Default")) << "Default" << QStringList{} << false;
    QTest::newRow("Default, then None")
        << mine << QList<GainConfig>{} << QStringList{"choose:Default", "choose:None"}
        << withTargets(mine, none) << "None" << QStringList{} << false;
    // Choosing Music, sliding volume to -12.5, then choosing Music again keeps the slide, because
    // re-choosing the selected preset applies nothing.
    GainConfig dragged = withTargets(mine, music);
    dragged.outputVolume = -12.5f;
    QTest::newRow("choosing the shown preset again changes nothing")
        << mine << QList<GainConfig>{} << QStringList{"choose:Music", "slide:0:-12.3", "choose:Music"}
        << dragged << "Music" << QStringList{} << false;
    // Slide volume to -12 under the peak method, switch to EBU, type integrated -20, then switch
    // back. Both edits survive, and the selection stays None because no preset was chosen.
    GainConfig switched = mine;
    switched.outputVolume = -12.0f;
    QTest::newRow("switching the method keeps the other targets")
        << mine << QList<GainConfig>{} << QStringList{"slide:0:-12", "method:0", "type:1:-20", "method:2"} <<
        [&] {
            GainConfig c = switched;
            c.outputLoudness.integrated = -20.0f;
            return c;
        }()
        << "None" << QStringList{} << false;
    // The targets come from the custom preset, but the window keeps its own name, Window, and a
    // custom selection can be removed.
    QTest::newRow("a custom preset is found by name")
        << mine << QList<GainConfig>{preset("Mine", GainType::ebu, -30.0f, -33.0f)}
        << QStringList{"choose:Mine"} << withTargets(mine, preset("", GainType::ebu, -30.0f, -33.0f))
        << "Mine" << QStringList{"Mine"} << true;
    // Saving stores the current settings under the name as typed, blanks included, and selects it
    // without changing the config.
    QTest::newRow("saving keeps blanks and selects the name")
        << mine << QList<GainConfig>{} << QStringList{"save: x "} << mine << " x " << QStringList{" x "}
        << true;
    // Both older presets named A are dropped, and the new one is appended after B.
    QTest::newRow("saving an existing name leaves one, last")
        << mine
        << QList<GainConfig>{preset("A", GainType::rms, -10), preset("B", GainType::rms, -11),
                             preset("A", GainType::rms, -12)}
        << QStringList{"save:A"} << mine << "A" << QStringList{"B", "A"} << true;
    // The custom Podcast is stored, but the menu lists built-ins first, so selecting Podcast
    // applies the built-in targets and removal stays disabled.
    QTest::newRow("saving under a built-in name applies the built-in")
        << mine << QList<GainConfig>{} << QStringList{"save:Podcast"} << withTargets(mine, builtIn("Podcast"))
        << "Podcast" << QStringList{"Podcast"} << false;
    QTest::newRow("removing drops every preset of the name and applies None")
        << mine
        << QList<GainConfig>{preset("Mine", GainType::rms, -10), preset("Other", GainType::rms, -11),
                             preset("Mine", GainType::peak, -12)}
        << QStringList{"choose:Mine", "remove"} << withTargets(mine, none) << "None" << QStringList{"Other"}
        << false;
    // With a custom preset also named Music, the built-in wins for both choosing and removing, so
    // the custom one stays stored.
    QTest::newRow("removing with a built-in name selected does nothing")
        << mine << QList<GainConfig>{preset("Music", GainType::peak, -5)}
        << QStringList{"choose:Music", "remove"} << withTargets(mine, music) << "Music"
        << QStringList{"Music"} << false;
    QTest::newRow("removing a just-saved preset")
        << mine << QList<GainConfig>{} << QStringList{"save:Loud", "remove"} << withTargets(mine, none)
        << "None" << QStringList{} << false;
    // An unknown name is selected as typed with index -1 and leaves the config unchanged. It still
    // counts as removable because it is not a built-in name.
    QTest::newRow("an unknown name changes nothing")
        << mine << QList<GainConfig>{} << QStringList{"choose:Nope"} << mine << "Nope" << QStringList{}
        << true;
}

void TestGainConfigEditor::presetMenu()
{
    QFETCH(GainConfig, start);
    QFETCH(QList<GainConfig>, custom);
    QFETCH(QStringList, steps);
    QFETCH(GainConfig, expected);
    QFETCH(QString, selected);
    QFETCH(QStringList, stored);
    QFETCH(bool, canDelete);
    m_store->setCustomPresets(custom);
    int okCalls = 0;
    GainConfigEditor editor(*m_store, start, [&](const GainConfig&) { ++okCalls; });
    run(editor, steps);
    QCOMPARE(editor.config(), expected);
    QCOMPARE(editor.selectedPresetName(), selected);
    // The index must match the first occurrence in presetNames, which lists the five built-ins and
    // then the stored names in order, duplicates included.
    QCOMPARE(editor.selectedPresetIndex(), int(editor.presetNames().indexOf(selected)));
    QCOMPARE(names(m_store->customPresets()), stored);
    QCOMPARE(editor.presetNames(), names(GainConfig::builtInPresets()) + stored);
    QCOMPARE(editor.canDelete(), canDelete);
    QCOMPARE(editor.deleteTooltip(), canDelete ? QStringLiteral("Remove this preset")
                                               : QStringLiteral("Built-in presets cannot be removed"));
    // After a save the prompt is closed again, and no step closes the sheet or calls the OK
    // callback.
    QVERIFY(!editor.isPresentedSave());
    QVERIFY(editor.isPresented());
    QCOMPARE(okCalls, 0);
    // What was stored is what a restart reads.
    const auto restarted = m_sandbox->restartedDefaults();
    QCOMPARE(names(GainPresetStore(*restarted).customPresets()), stored);
}

void TestGainConfigEditor::openingAppliesNothing()
{
    GainConfig music = builtIn("Music");
    music.name = "Mine";
    music.dualMono = false;
    GainConfigEditor editor(*m_store, music, {});
    // Targets equal to Music do not select Music on opening: the menu starts at None, the fifth
    // entry, and the config is kept unchanged, name and dual mono included.
    QCOMPARE(editor.selectedPresetName(), QStringLiteral("None"));
    QCOMPARE(editor.selectedPresetIndex(), 4);
    QCOMPARE(editor.config(), music);
    QCOMPARE(editor.newPresetName(), QString());
    QVERIFY(!editor.isPresentedSave());
    // No Apply to All callback was passed, so that button is not offered.
    QVERIFY(!editor.hasApplyToAll());
    // The method index follows GainTypes::allCases, so RMS is 1 and only its volume row is shown.
    QCOMPARE(editor.typeIndex(), 1);
    QCOMPARE(editor.methodTitles(), (QStringList{"Loudness", "Volume", "Peak Limit"}));
    QCOMPARE(editor.detail(), GainTypes::detail(GainType::rms));
    QCOMPARE(editor.rows().size(), 1);

    // "None" is already selected: choosing it again is no change and applies nothing.
    QSignalSpy values(&editor, &GainConfigEditor::valuesChanged);
    QSignalSpy types(&editor, &GainConfigEditor::typeChanged);
    editor.setSelectedPresetName("None");
    QCOMPARE(values.count(), 0);
    QCOMPARE(types.count(), 0);
    editor.setSelectedPresetName("Default");
    QCOMPARE(types.count(), 1);
    QCOMPARE(editor.rows().size(), 3);
}

void TestGainConfigEditor::savedPresetHoldsTheEditedSettings()
{
    // The off-grid volume checks that saving copies the value as held, without snapping.
    const GainConfig start{.type = GainType::peak, .outputVolume = -3.27f, .dualMono = false, .name = "W"};
    GainConfigEditor editor(*m_store, start, {});
    editor.setIsPresentedSave(true);
    editor.setNewPresetName("Loud");
    editor.savePreset();
    // The stored preset is the edited config under the new name, while the editor's own config
    // keeps the name W.
    GainConfig expected = start;
    expected.name = "Loud";
    QCOMPARE(m_store->customPresets(), QList<GainConfig>{expected});
    QCOMPARE(editor.config().name, QStringLiteral("W"));
    // The field keeps its text for the next save during this opening.
    QCOMPARE(editor.newPresetName(), QStringLiteral("Loud"));
}

void TestGainConfigEditor::canSave_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabled");
    // Empty and space-only names, tabs and no-break or em spaces included, disable saving, while a
    // lone line feed or line separator still enables it.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks") << "   " << false;
    QTest::newRow("tabs") << "\t\t" << false;
    QTest::newRow("no-break and em spaces") << QString::fromUtf8("\u00a0\u2003 ") << false;
    QTest::newRow("line feed") << "\n" << true;
    QTest::newRow("line separator") << QString::fromUtf8("\u2028") << true;
    QTest::newRow("word in blanks") << " x " << true;
    QTest::newRow("word") << "Mine" << true;
}

void TestGainConfigEditor::canSave()
{
    QFETCH(QString, name);
    QFETCH(bool, enabled);
    GainConfigEditor editor(*m_store, {}, {});
    QSignalSpy spy(&editor, &GainConfigEditor::newPresetNameChanged);
    editor.setNewPresetName(name);
    QCOMPARE(editor.canSave(), enabled);
}

void TestGainConfigEditor::closingButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("withApplyToAll");
    QTest::addColumn<int>("okCalls");
    QTest::addColumn<int>("allCalls");
    QTest::addColumn<bool>("closes");
    // Apply to All without a callback is not offered, so pressing it neither calls anything nor
    // closes the sheet. Cancel closes without calling either callback.
    QTest::newRow("OK") << "ok" << true << 1 << 0 << true;
    QTest::newRow("OK without Apply to All") << "ok" << false << 1 << 0 << true;
    QTest::newRow("Apply to All") << "all" << true << 0 << 1 << true;
    QTest::newRow("Apply to All missing") << "all" << false << 0 << 0 << false;
    QTest::newRow("Cancel") << "cancel" << true << 0 << 0 << true;
}

void TestGainConfigEditor::closingButtons()
{
    QFETCH(QString, button);
    QFETCH(bool, withApplyToAll);
    QFETCH(int, okCalls);
    QFETCH(int, allCalls);
    QFETCH(bool, closes);
    QList<GainConfig> ok, all;
    // Left empty when the row has no Apply to All, which makes hasApplyToAll false.
    GainConfigEditor::Callback onAll;
    if (withApplyToAll)
        onAll = [&](const GainConfig& c) { all << c; };
    const GainConfig start{.type = GainType::rms, .dualMono = false, .name = "Kept"};
    GainConfigEditor editor(
        *m_store, start, [&](const GainConfig& c) { ok << c; }, onAll);
    QCOMPARE(editor.hasApplyToAll(), withApplyToAll);
    // A typed edit, so the callbacks must receive volume -7 with the starting method, dual mono
    // and name.
    editor.setFieldText(int(GainSliderField::outputVolume), "-7");
    GainConfig edited = start;
    edited.outputVolume = -7;
    for (int i = 0; i < 2; ++i) { // a second press finds the sheet closed
        if (button == "ok")
            editor.ok();
        else if (button == "all")
            editor.applyToAll();
        else
            editor.cancel();
    }
    // Counts of at most one show that the second press found the sheet closed and did nothing.
    QCOMPARE(ok.size(), okCalls);
    QCOMPARE(all.size(), allCalls);
    for (const GainConfig& c : ok + all)
        QCOMPARE(c, edited);
    QCOMPARE(editor.isPresented(), !closes);
}

void TestGainConfigEditor::callbackRunsBeforeClosingAndOnlyOnce()
{
    QStringList order;
    // The callback needs the editor, which does not exist yet when the lambda is written, so it
    // reaches it through a pointer set right after construction.
    GainConfigEditor* editorPtr = nullptr;
    GainConfigEditor editor(*m_store, {}, [&](const GainConfig&) {
        order << (editorPtr->isPresented() ? "ok while presented" : "ok after closing");
        editorPtr->cancel(); // a presenter closing the sheet from inside the callback
    });
    editorPtr = &editor;
    connect(&editor, &GainConfigEditor::isPresentedChanged, this, [&] { order << "closed"; });
    // The callback sees the sheet still presented and closes it itself. isPresentedChanged fires
    // once in total, and the second ok does nothing.
    editor.ok();
    editor.ok();
    QCOMPARE(order, (QStringList{"ok while presented", "closed"}));
}

void TestGainConfigEditor::presetsSavedBeforeCancelStay()
{
    int calls = 0;
    GainConfigEditor editor(*m_store, {}, [&](const GainConfig&) { ++calls; });
    // Saving without opening the save prompt still stores the preset, and cancel neither calls the
    // OK callback nor undoes the save.
    editor.setNewPresetName("Kept");
    editor.savePreset();
    editor.cancel();
    QCOMPARE(calls, 0);
    QCOMPARE(names(m_store->customPresets()), QStringList{"Kept"});
}

QTEST_MAIN(TestGainConfigEditor)
#include "tst_gainconfigeditor.moc"
