#pragma once

#include "GainConfig.h"
#include "GainSliderRow.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class GainPresetStore;

// What the settings sheet edits during one opening: a copy of the settings, the
// preset menu with its save and remove actions, the slider rows, and the three
// closing buttons. Made afresh by the presenter each time the sheet opens; the
// presenter sees the edits only through the OK or Apply-to-All callback, which
// runs before the sheet closes. Presets saved or removed are stored at once.
class GainConfigEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the presenter when the sheet opens")
    Q_PROPERTY(bool isPresented READ isPresented NOTIFY isPresentedChanged)
    Q_PROPERTY(bool hasApplyToAll READ hasApplyToAll CONSTANT)
    // The method picker: one title and help text per method, in picker order.
    Q_PROPERTY(int typeIndex READ typeIndex WRITE setTypeIndex NOTIFY typeChanged)
    Q_PROPERTY(QStringList methodTitles READ methodTitles CONSTANT)
    Q_PROPERTY(QStringList methodDetails READ methodDetails CONSTANT)
    Q_PROPERTY(QString detail READ detail NOTIFY typeChanged)
    // The rows of the chosen method: maps of label, field, lower, upper, step,
    // unit and sliderName. Changes only with the method, so open fields survive edits.
    Q_PROPERTY(QVariantList rows READ rowsForView NOTIFY typeChanged)
    // The rows of every method, so the sheet can size its columns once for all.
    Q_PROPERTY(QVariantList allRows READ allRowsForView CONSTANT)
    // Indexed by GainSliderField: the stored values and their one-decimal texts.
    Q_PROPERTY(QVariantList fieldValues READ fieldValues NOTIFY valuesChanged)
    Q_PROPERTY(QStringList fieldTexts READ fieldTexts NOTIFY valuesChanged)
    // The preset menu.
    Q_PROPERTY(QStringList presetNames READ presetNames NOTIFY presetMenuChanged)
    Q_PROPERTY(QString selectedPresetName READ selectedPresetName WRITE setSelectedPresetName NOTIFY
                   presetMenuChanged)
    // The first menu entry bearing the selected name.
    Q_PROPERTY(int selectedPresetIndex READ selectedPresetIndex NOTIFY presetMenuChanged)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY presetMenuChanged)
    Q_PROPERTY(QString deleteTooltip READ deleteTooltip NOTIFY presetMenuChanged)
    // The save-preset sheet.
    Q_PROPERTY(
        bool isPresentedSave READ isPresentedSave WRITE setIsPresentedSave NOTIFY isPresentedSaveChanged)
    Q_PROPERTY(QString newPresetName READ newPresetName WRITE setNewPresetName NOTIFY newPresetNameChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY newPresetNameChanged)

public:
    using Callback = std::function<void(const GainConfig&)>;

    // No `onApplyToAll`: the sheet has no Apply to All.
    GainConfigEditor(GainPresetStore& presetStore, const GainConfig& config, Callback onOK,
                     Callback onApplyToAll = {}, QObject* parent = nullptr);

    GainConfig config() const { return m_config; }
    bool isPresented() const { return m_isPresented; }
    bool hasApplyToAll() const { return bool(m_onApplyToAll); }

    int typeIndex() const;
    void setTypeIndex(int index);
    QStringList methodTitles() const;
    QStringList methodDetails() const;
    QString detail() const;
    QList<GainSliderRow> rows() const { return GainSliderRow::rows(m_config.type); }
    QVariantList rowsForView() const;
    QVariantList allRowsForView() const;
    QVariantList fieldValues() const;
    QStringList fieldTexts() const;

    QStringList presetNames() const;
    QString selectedPresetName() const { return m_selectedPresetName; }
    // A new name applies that preset, whoever sets it.
    void setSelectedPresetName(const QString& name);
    int selectedPresetIndex() const;
    bool canDelete() const;
    QString deleteTooltip() const;

    bool isPresentedSave() const { return m_isPresentedSave; }
    void setIsPresentedSave(bool presented);
    QString newPresetName() const { return m_newPresetName; }
    void setNewPresetName(const QString& name);
    // The name, trimmed of tabs and space separators (not line breaks), is not empty.
    bool canSave() const;

    // Method, target volume and loudness of the first preset of that name; dual
    // mono and name stay. Nothing when no preset bears the name.
    Q_INVOKABLE void applyPreset(const QString& name);
    // Stores the settings as a preset under the name as typed and selects it.
    Q_INVOKABLE void savePreset();
    // Removes every custom preset of the selected name and selects "None".
    Q_INVOKABLE void deletePreset();

    // Slider drags snap; typed text is clamped, and ignored when it is no number.
    Q_INVOKABLE void setSliderValue(int field, double value);
    Q_INVOKABLE void setFieldText(int field, const QString& text);

    Q_INVOKABLE void ok();
    Q_INVOKABLE void applyToAll();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void isPresentedChanged();
    void typeChanged();
    void valuesChanged();
    void presetMenuChanged();
    void isPresentedSaveChanged();
    void newPresetNameChanged();

private:
    void setConfig(const GainConfig& config);
    void close(const Callback& callback);

    GainPresetStore& m_presetStore;
    GainConfig m_config;
    Callback m_onOK;
    Callback m_onApplyToAll;
    bool m_isPresented = true;
    bool m_isClosing = false;
    QString m_selectedPresetName = QStringLiteral("None");
    QString m_newPresetName;
    bool m_isPresentedSave = false;
};
