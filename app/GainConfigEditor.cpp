/*
 * Backs one opening of the gain settings sheet. It holds an edited copy of the config, exposes the
 * slider rows and texts to QML, and drives the preset menu through the shared GainPresetStore.
 * Every edit goes through setConfig(), which emits typeChanged only when the method changes but
 * always emits valuesChanged. Choosing a preset name applies it at once. Saving or deleting writes
 * to the store, whose customPresetsChanged refreshes the menu. All three buttons lead to close(),
 * which hands the edited config to a callback before it clears isPresented.
 */
#include "GainConfigEditor.h"

#include "GainPresetStore.h"

#include <QPointer>
#include <QVariantMap>

namespace {

bool isTrimmedBlank(QChar c)
{
    // Tabs and Unicode space separators count as blank. Line breaks and other control characters
    // do not, so a name made only of "\n" can still be saved.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

GainConfigEditor::GainConfigEditor(GainPresetStore& presetStore, const GainConfig& config, Callback onOK,
                                   Callback onApplyToAll, QObject* parent)
    : QObject(parent), m_presetStore(presetStore), m_config(config), m_onOK(std::move(onOK)),
      m_onApplyToAll(std::move(onApplyToAll))
{
    connect(&m_presetStore, &GainPresetStore::customPresetsChanged, this,
            &GainConfigEditor::presetMenuChanged);
}

void GainConfigEditor::setConfig(const GainConfig& config)
{
    const bool typeChanges = config.type != m_config.type;
    m_config = config;
    if (typeChanges)
        Q_EMIT typeChanged();
    // Also when equal: a snapped drag must move the slider back onto the grid.
    Q_EMIT valuesChanged();
}

int GainConfigEditor::typeIndex() const
{
    // This is -1 when the current type is not among allCases().
    return int(GainTypes::allCases().indexOf(m_config.type));
}

void GainConfigEditor::setTypeIndex(int index)
{
    const QList<GainType> types = GainTypes::allCases();
    // Out-of-range indexes, and picking the method already chosen, change nothing and emit no
    // signal.
    if (index < 0 || index >= types.size() || types[index] == m_config.type)
        return;
    GainConfig edited = m_config;
    edited.type = types[index];
    setConfig(edited);
}

QStringList GainConfigEditor::methodTitles() const
{
    QStringList titles;
    for (GainType type : GainTypes::allCases())
        titles << GainTypes::title(type);
    return titles;
}

QStringList GainConfigEditor::methodDetails() const
{
    QStringList details;
    for (GainType type : GainTypes::allCases())
        details << GainTypes::detail(type);
    return details;
}

QString GainConfigEditor::detail() const
{
    return GainTypes::detail(m_config.type);
}

namespace {

QVariantMap rowForView(const GainSliderRow& row)
{
    return QVariantMap{{QStringLiteral("label"), row.label},
                       {QStringLiteral("field"), int(row.field)},
                       {QStringLiteral("lower"), row.lower},
                       {QStringLiteral("upper"), row.upper},
                       {QStringLiteral("step"), row.step},
                       {QStringLiteral("unit"), row.unit},
                       {QStringLiteral("sliderName"), row.sliderIdentifier()}};
}

} // namespace

QVariantList GainConfigEditor::rowsForView() const
{
    QVariantList list;
    for (const GainSliderRow& row : rows())
        list << rowForView(row);
    return list;
}

QVariantList GainConfigEditor::allRowsForView() const
{
    QVariantList list;
    QList<GainSliderField> seen;
    // A field already listed by an earlier method is skipped. The first method that lists a field,
    // in the order ebu, rms, peak, supplies its label and range.
    for (const GainType type : {GainType::ebu, GainType::rms, GainType::peak})
        for (const GainSliderRow& row : GainSliderRow::rows(type))
            if (!seen.contains(row.field)) {
                seen << row.field;
                list << rowForView(row);
            }
    return list;
}

QVariantList GainConfigEditor::fieldValues() const
{
    QVariantList values;
    // QML indexes this list by GainSliderField, so the order here must follow that enum.
    for (auto field : {GainSliderField::outputVolume, GainSliderField::integrated, GainSliderField::range,
                       GainSliderField::peak})
        values << GainSliderRow::row(field).value(m_config);
    return values;
}

QStringList GainConfigEditor::fieldTexts() const
{
    QStringList texts;
    for (const QVariant& value : fieldValues())
        texts << formatFieldValue(value.toFloat());
    return texts;
}

QStringList GainConfigEditor::presetNames() const
{
    QStringList names;
    for (const GainConfig& preset : m_presetStore.allPresets())
        names << preset.name;
    return names;
}

void GainConfigEditor::setSelectedPresetName(const QString& name)
{
    if (name == m_selectedPresetName)
        return;
    m_selectedPresetName = name;
    Q_EMIT presetMenuChanged();
    // The preset is applied after the menu signal. Setting the same name again returns above and
    // reapplies nothing. A name that no preset bears changes only the selection.
    applyPreset(name);
}

int GainConfigEditor::selectedPresetIndex() const
{
    // This is -1 when no preset bears the selected name.
    return int(presetNames().indexOf(m_selectedPresetName));
}

bool GainConfigEditor::canDelete() const
{
    return !GainConfig::isBuiltInPreset(m_selectedPresetName);
}

QString GainConfigEditor::deleteTooltip() const
{
    return canDelete() ? tr("Remove this preset") : tr("Built-in presets cannot be removed");
}

void GainConfigEditor::setIsPresentedSave(bool presented)
{
    if (presented == m_isPresentedSave)
        return;
    m_isPresentedSave = presented;
    Q_EMIT isPresentedSaveChanged();
}

void GainConfigEditor::setNewPresetName(const QString& name)
{
    if (name == m_newPresetName)
        return;
    m_newPresetName = name;
    Q_EMIT newPresetNameChanged();
}

bool GainConfigEditor::canSave() const
{
    qsizetype first = 0;
    qsizetype last = m_newPresetName.size();
    // Trims both ends by index without building a new string. For example, " \t" ends with first
    // == last and gives false, while " a " leaves one character and gives true.
    while (first < last && isTrimmedBlank(m_newPresetName[first]))
        ++first;
    while (last > first && isTrimmedBlank(m_newPresetName[last - 1]))
        --last;
    return first < last;
}

void GainConfigEditor::applyPreset(const QString& name)
{
    if (const auto applied = m_presetStore.applyingPreset(name, m_config))
        setConfig(*applied);
}

void GainConfigEditor::savePreset()
{
    const QString name = m_newPresetName;
    m_presetStore.savePreset(m_config, name);
    // When the saved name is already selected, setSelectedPresetName returns early and the preset
    // is not reapplied.
    setSelectedPresetName(name);
    setIsPresentedSave(false);
}

void GainConfigEditor::deletePreset()
{
    // Removal is refused by name, so a custom preset that shares a built-in's name is never
    // removed here.
    if (GainConfig::isBuiltInPreset(m_selectedPresetName))
        return;
    m_presetStore.removePreset(m_selectedPresetName);
    // Selecting "None" applies the first preset named "None" to the method and targets.
    setSelectedPresetName(QStringLiteral("None"));
}

void GainConfigEditor::setSliderValue(int field, double value)
{
    // A field index from QML outside the enum is ignored.
    if (field < 0 || field > int(GainSliderField::peak))
        return;
    const GainSliderRow row = GainSliderRow::row(GainSliderField(field));
    GainConfig edited = m_config;
    row.setValue(edited, snapSliderValue(float(value), row));
    setConfig(edited);
}

void GainConfigEditor::setFieldText(int field, const QString& text)
{
    if (field < 0 || field > int(GainSliderField::peak))
        return;
    const GainSliderRow row = GainSliderRow::row(GainSliderField(field));
    const auto value = parseTypedValue(text, row);
    // Text that parses to no number changes nothing and emits no signal.
    if (!value)
        return;
    GainConfig edited = m_config;
    row.setValue(edited, *value);
    setConfig(edited);
}

void GainConfigEditor::close(const Callback& callback)
{
    // Each callback runs at most once per opening, and before the sheet closes.
    if (!m_isPresented || m_isClosing)
        return;
    // Set before the callback, so a callback that calls ok(), applyToAll() or cancel() again
    // returns early instead of running twice.
    m_isClosing = true;
    // The callback may delete this editor. The QPointer detects that, so no member is touched
    // afterwards.
    QPointer<GainConfigEditor> self(this);
    // The callback gets a copy of the settings as they were at the click, even if it changes the
    // editor.
    const GainConfig edited = m_config;
    if (callback)
        callback(edited);
    if (!self)
        return;
    m_isPresented = false;
    Q_EMIT isPresentedChanged();
}

void GainConfigEditor::ok()
{
    close(m_onOK);
}

void GainConfigEditor::applyToAll()
{
    // Without an Apply-to-All callback this does nothing, and the sheet stays open.
    if (m_onApplyToAll)
        close(m_onApplyToAll);
}

void GainConfigEditor::cancel()
{
    // Closes with no callback, so the edits are dropped. Presets saved or removed meanwhile stay
    // in the store.
    close({});
}
