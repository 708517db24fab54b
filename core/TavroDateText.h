#pragma once

#include <QDateTime>
#include <QString>

namespace TavroDateText {

// Date and time in the current locale's medium style ("Jan 2, 2024, 3:04:05 AM").
// Safe to call from any thread.
QString mediumDateTime(const QDateTime& dateTime);

} // namespace TavroDateText
