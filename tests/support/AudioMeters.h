#pragma once

#include "TestSupport.h"

#include <QString>

#include <optional>

namespace TestSupport {

// astats levels of the range [start, end) seconds of a file's first audio stream.
std::optional<Levels> measureAstatsBetween(const QString& path, double start, double end);

// measureEbur128 with mono counted as dual mono (+3 LU), as the loudness export counts it.
std::optional<Loudness> measureEbur128DualMono(const QString& path);

// ffprobe's channel layout of the first audio stream ("stereo", "5.1(side)").
QString probedChannelLayout(const QString& path);

} // namespace TestSupport
