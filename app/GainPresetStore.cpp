#include "GainPresetStore.h"

#include "TavroPersistence.h"

GainPresetStore& GainPresetStore::shared()
{
    static GainPresetStore store(TavroDefaults::standard());
    return store;
}

GainPresetStore::GainPresetStore(TavroDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults)
{
    const auto loaded = TavroPersistence::load<QList<GainConfig>>(storageKey, true, m_defaults);
    if (loaded)
        m_customPresets = *loaded;
    else
        m_entryUnreadable = m_defaults.contains(storageKey);
}

void GainPresetStore::setCustomPresets(const QList<GainConfig>& presets)
{
    Q_EMIT customPresetsAboutToChange();
    m_customPresets = presets;
    Q_EMIT customPresetsChanged();
    // Without a copy of an unreadable entry, keep it rather than overwrite it.
    if (m_entryUnreadable && !keepUnreadableEntryAside())
        return;
    TavroPersistence::save(m_customPresets, storageKey, true, m_defaults);
}

bool GainPresetStore::keepUnreadableEntryAside()
{
    const std::optional<QByteArray> bytes = m_defaults.data(storageKey);
    if (bytes && !m_defaults.setData(*bytes, storageKey + unreadableSuffix))
        return false;
    m_entryUnreadable = false;
    return true;
}

QList<GainConfig> GainPresetStore::allPresets() const
{
    return GainConfig::builtInPresets() + m_customPresets;
}

void GainPresetStore::savePreset(const GainConfig& settings, const QString& name)
{
    QList<GainConfig> presets = m_customPresets;
    presets.removeIf([&](const GainConfig& p) { return p.name == name; });
    GainConfig preset = settings;
    preset.name = name;
    presets.append(preset);
    setCustomPresets(presets);
}

void GainPresetStore::removePreset(const QString& name)
{
    if (GainConfig::isBuiltInPreset(name))
        return;
    QList<GainConfig> presets = m_customPresets;
    presets.removeIf([&](const GainConfig& p) { return p.name == name; });
    setCustomPresets(presets);
}

std::optional<GainConfig> GainPresetStore::applyingPreset(const QString& name,
                                                          const GainConfig& settings) const
{
    for (const GainConfig& preset : allPresets()) {
        if (preset.name != name)
            continue;
        GainConfig result = settings;
        result.type = preset.type;
        result.outputVolume = preset.outputVolume;
        result.outputLoudness = preset.outputLoudness;
        return result;
    }
    return std::nullopt;
}
