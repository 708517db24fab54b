/*
 * Turns the JSON object that loudnorm prints into a MeasuredLoudness. Each numeric field goes
 * through lenientFloat, which never throws. normalization_type goes through TavroJson::field.
 */
#include "MeasuredLoudness.h"

#include "TavroNumbers.h"

namespace FFMpegService {
namespace {

// A missing key gives 0, as does a number too large for a float. A string such as "-23.45" is
// parsed in the C locale, giving -23.45. Any other JSON type also gives 0.
float lenientFloat(const TavroJson::Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return 0;
    if (it->is_number()) {
        try {
            return TavroJson::get<float>(*it);
        } catch (const TavroJson::DecodingError&) {
            return 0; // does not fit a float
        }
    }
    if (it->is_string())
        return TavroNumbers::parseCFloat(QString::fromStdString(it->get_ref<const std::string&>()))
            .value_or(0.0f);
    return 0;
}

} // namespace

MeasuredLoudness MeasuredLoudness::fromJson(const TavroJson::Json& json)
{
    // A value that is not an object throws before any field is read.
    if (!json.is_object())
        TavroJson::throwTypeMismatch("object", json);
    MeasuredLoudness m;
    m.inputI = lenientFloat(json, "input_i");
    m.inputTP = lenientFloat(json, "input_tp");
    m.inputLRA = lenientFloat(json, "input_lra");
    m.inputThresh = lenientFloat(json, "input_thresh");
    m.outputI = lenientFloat(json, "output_i");
    m.outputTP = lenientFloat(json, "output_tp");
    m.outputLRA = lenientFloat(json, "output_lra");
    m.outputThresh = lenientFloat(json, "output_thresh");
    m.normalizationType = TavroJson::field<QString>(json, "normalization_type");
    m.targetOffset = lenientFloat(json, "target_offset");
    return m;
}

} // namespace FFMpegService
