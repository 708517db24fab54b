#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Number texts for tool command lines and tool output. Always the C locale:
// Qt switches the C library to the user's locale at start-up, and a decimal
// comma would break filter arguments and parsing.
namespace TavroNumbers {

// printf("%.Nf") in the C locale.
QString formatFixed(double value, int decimals);

// The shortest decimal text that reads back as the same value, always with a
// decimal point ("-16.0", "7.0", "-23.45", "0.00001"). Non-finite values give
// "inf", "-inf" or "nan".
QString shortestFloat(float value);
QString shortestDouble(double value);

// Whole-text parses with the C library's rules in the C locale: no leading
// blank, nothing left over. "inf", "nan", a leading "+" and hex floats are accepted.
std::optional<double> parseCDouble(QStringView text);
std::optional<float> parseCFloat(QStringView text);
// Optional sign and decimal digits only, range checked.
std::optional<qint64> parseCInt64(QStringView text);

} // namespace TavroNumbers
