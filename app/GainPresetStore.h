#pragma once

#include "GainConfig.h"
#include "TavroDefaults.h"

#include <QList>
#include <QObject>

#include <optional>

// The user's own presets, kept sealed under "gain_custom_presets" and written
// whole on every assignment. One shared instance serves the application; tests
// make their own over their own settings file.
//
// An entry that cannot be opened or decoded gives an empty list; its bytes are
// copied aside under the first free name of unreadableKey() before the first
// save replaces them, so such presets are never silently wiped, not even when
// it happens again. Failures are told by loadFailure() and saveFailed(), for
// the window to show.
class GainPresetStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        QList<GainConfig> customPresets READ customPresets WRITE setCustomPresets NOTIFY customPresetsChanged)

public:
    static inline const QString storageKey = QStringLiteral("gain_custom_presets");
    static inline const QString unreadableSuffix = QStringLiteral(".unreadable");
    // Where the `number`th unreadable entry is kept: "gain_custom_presets.unreadable",
    // then ".unreadable.2", ".unreadable.3" and so on.
    static QString unreadableKey(int number);

    // Created on first use over the standard user defaults.
    static GainPresetStore& shared();

    explicit GainPresetStore(TavroDefaults& defaults, QObject* parent = nullptr);

    // In the user's order of saving.
    QList<GainConfig> customPresets() const { return m_customPresets; }
    // Publishes the array, then saves it sealed; a failed save leaves the array
    // changed here and the stored entry as it was, and emits saveFailed().
    void setCustomPresets(const QList<GainConfig>& presets);

    // Why the stored presets could not be read when the store was made; empty
    // when they could or there were none.
    QString loadFailure() const { return m_loadFailure; }

    // The built-in presets followed by the custom ones.
    QList<GainConfig> allPresets() const;

    // Replaces every custom preset of that name by a copy of `settings` bearing
    // the name, at the end. Built-in names are not refused.
    void savePreset(const GainConfig& settings, const QString& name);
    // Removes every custom preset of that name, unless a built-in preset bears it.
    void removePreset(const QString& name);
    // `settings` with method, target volume and loudness of the first preset of
    // that name (built-ins first); dual mono and name stay. Nothing when no preset
    // bears the name.
    std::optional<GainConfig> applyingPreset(const QString& name, const GainConfig& settings) const;

Q_SIGNALS:
    void customPresetsAboutToChange();
    void customPresetsChanged();
    // The presets could not be stored, for the reason given.
    void saveFailed(const QString& reason);

private:
    bool keepUnreadableEntryAside(QString* failure);

    TavroDefaults& m_defaults;
    QList<GainConfig> m_customPresets;
    bool m_entryUnreadable = false;
    QString m_loadFailure;
};
