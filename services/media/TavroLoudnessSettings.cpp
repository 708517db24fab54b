/*
 * Writes the four loudness targets as JSON floats, reads them back, and hashes the same four
 * fields that the defaulted equality compares.
 */
#include "TavroLoudnessSettings.h"

#include <QHash>

TavroJson::Json TavroLoudnessSettings::toJson() const
{
    TavroJson::Json json = TavroJson::Json::object();
    json["integrated"] = TavroJson::fromFloat(integrated);
    json["range"] = TavroJson::fromFloat(range);
    json["peak"] = TavroJson::fromFloat(peak);
    json["threshold"] = TavroJson::fromFloat(threshold);
    return json;
}

TavroLoudnessSettings TavroLoudnessSettings::fromJson(const TavroJson::Json& json)
{
    using TavroJson::field;
    // The braces fill integrated, range, peak and threshold in member order, so reordering the
    // struct's fields would swap the values read.
    return {field<float>(json, "integrated"), field<float>(json, "range"), field<float>(json, "peak"),
            field<float>(json, "threshold")};
}

// Qt's qHash(float) already maps -0 to 0, which equality needs.
size_t qHash(const TavroLoudnessSettings& s, size_t seed) noexcept
{
    return qHashMulti(seed, s.integrated, s.range, s.peak, s.threshold);
}
