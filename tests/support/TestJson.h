#pragma once

#include "TavroJson.h"

#include <QStringList>

namespace TestSupport {

// An object's keys in the order they are stored (and written).
QStringList keysOf(const TavroJson::Json& object);

} // namespace TestSupport
