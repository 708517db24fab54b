#pragma once

#include <QList>
#include <QString>

#include <optional>

// The gain method: EBU R128 loudness normalisation, a fixed gain to a target mean
// (RMS) level, or a fixed gain to a target maximum (peak) level. Declaration
// order is the order the method picker shows.
enum class GainType { ebu, rms, peak };

namespace GainTypes {

// "EBU", "RMS", "Peak": the stored form.
QString rawValue(GainType type);
// Exact, case-sensitive match of a raw value.
std::optional<GainType> fromRawValue(const QString& text);
// Short label of the method.
QString title(GainType type);
// Help text shown beside the label.
QString detail(GainType type);
QList<GainType> allCases();

} // namespace GainTypes

// Hashes the raw value.
size_t qHash(GainType type, size_t seed = 0) noexcept;
