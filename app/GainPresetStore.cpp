/*
 * Loads the custom presets once, in the constructor, and writes the whole list on every
 * assignment; savePreset() and removePreset() build a changed copy and pass it through
 * setCustomPresets(). When the stored entry exists but cannot be read, the store starts empty and
 * remembers that. Before its first save, it copies the raw bytes to the first unreadableKey() not
 * already holding the same bytes. If that copy cannot be written, the save is skipped and
 * saveFailed() is emitted.
 */
#include "GainPresetStore.h"

#include "TavroPersistence.h"

GainPresetStore& GainPresetStore::shared()
{
    static GainPresetStore store(TavroDefaults::standard());
    return store;
}

QString GainPresetStore::unreadableKey(int number)
{
    const QString first = storageKey + unreadableSuffix;
    // For example, 0 or 1 gives "gain_custom_presets.unreadable", and 3 gives
    // "gain_custom_presets.unreadable.3".
    return number <= 1 ? first : first + QLatin1Char('.') + QString::number(number);
}

GainPresetStore::GainPresetStore(TavroDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults)
{
    QString failure;
    const auto loaded = TavroPersistence::load<QList<GainConfig>>(storageKey, true, m_defaults, &failure);
    if (loaded) {
        m_customPresets = *loaded;
    } else {
        // A missing key is a plain empty list with no failure; only a present but unreadable entry
        // is flagged.
        m_entryUnreadable = m_defaults.contains(storageKey);
        if (m_entryUnreadable)
            m_loadFailure = failure;
    }
}

void GainPresetStore::setCustomPresets(const QList<GainConfig>& presets)
{
    // Also an equal list: every assignment saves, which rewrites an entry that failed to load or save.
    Q_EMIT customPresetsAboutToChange();
    m_customPresets = presets;
    Q_EMIT customPresetsChanged();
    QString failure;
    // Without a copy of an unreadable entry, keep it rather than overwrite it.
    if ((m_entryUnreadable && !keepUnreadableEntryAside(&failure)) ||
        !TavroPersistence::save(m_customPresets, storageKey, true, m_defaults, &failure))
        Q_EMIT saveFailed(failure);
}

bool GainPresetStore::keepUnreadableEntryAside(QString* failure)
{
    const std::optional<QByteArray> bytes = m_defaults.data(storageKey);
    if (!bytes) {
        // The entry is gone, so there are no bytes to keep aside.
        m_entryUnreadable = false;
        return true;
    }
    // A copy kept at an earlier start (when that start's save then failed) is not made twice.
    int number = 1;
    // Stops at the first free number. For example, with ".unreadable" and ".unreadable.2" holding
    // other bytes, the copy goes to ".unreadable.3".
    for (; m_defaults.contains(unreadableKey(number)); ++number) {
        if (m_defaults.data(unreadableKey(number)) == bytes) {
            m_entryUnreadable = false;
            return true;
        }
    }
    if (!m_defaults.setData(*bytes, unreadableKey(number))) {
        *failure = QStringLiteral("The settings file %1 could not be written.").arg(m_defaults.fileName());
        return false;
    }
    m_entryUnreadable = false;
    return true;
}

QList<GainConfig> GainPresetStore::allPresets() const
{
    // Built-ins come first, so applyingPreset() picks a built-in over a custom preset of the same
    // name.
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
    // For a built-in name nothing is removed, not even custom presets saved under that name.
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
        // Only method, target volume and loudness are taken, so the caller's name and dual mono
        // stay as they were.
        result.type = preset.type;
        result.outputVolume = preset.outputVolume;
        result.outputLoudness = preset.outputLoudness;
        return result;
    }
    return std::nullopt;
}
