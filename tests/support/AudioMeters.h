#pragma once

#include "TestSupport.h"

#include <QString>

#include <optional>

namespace TestSupport {

// astats levels of the range [start, end) seconds of a file's first audio stream.
std::optional<Levels> measureAstatsBetween(const QString& path, double start, double end);

// ffprobe's channel layout of the first audio stream ("stereo", "5.1(side)").
QString probedChannelLayout(const QString& path);

} // namespace TestSupport
