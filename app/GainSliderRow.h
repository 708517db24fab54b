#pragma once

#include "GainConfig.h"

#include <QList>
#include <QString>

#include <optional>

// The settings field a slider row edits.
enum class GainSliderField { outputVolume, integrated, range, peak };

// One target row of the settings sheet: label, bounds, step and unit of one
// field. Slider writes snap to the step counted from `lower`; typed values are
// clamped but not snapped.
struct GainSliderRow {
    QString label;
    GainSliderField field;
    float lower;
    float upper;
    float step;
    QString unit;

    // "gain_config_slider_" + the label with blanks as "_", lower-cased.
    QString sliderIdentifier() const;

    float value(const GainConfig& config) const;
    void setValue(GainConfig& config, float value) const;

    // "Volume" for RMS and Peak; "Integrated Loudness", "Loudness Range" and
    // "True Peak" for EBU.
    static QList<GainSliderRow> rows(GainType type);
    // The row of a field, whatever the method.
    static GainSliderRow row(GainSliderField field);
};

// The value a slider stores when dragged to `v`: the nearest step from the lower
// bound, halves away from zero, in float arithmetic. No clamping: the slider's
// range already bounds `v`.
float snapSliderValue(float v, const GainSliderRow& row);

// What typing `text` stores: the whole text read as one C-locale float (hex
// floats, inf and nan included), clamped to the row's bounds, NaN giving the
// upper bound. Empty text, leading white space and trailing characters give
// nothing.
std::optional<float> parseTypedValue(const QString& text, const GainSliderRow& row);

// The text field's form of a value: one decimal.
QString formatFieldValue(float value);
