#pragma once

#include <QString>
#include <optional>

// Numbers as the account tools read and write them: typed or stored text read by its leading
// numeric part, whole numbers rounded half to even, amounts written as plain decimal text.
namespace account::moneytext {

// The leading numeric part of the trimmed text ("2.5", "3abc" -> 3); no number gives 0.
double leadingNumber(const QString& text);

// Rounded to the nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4);
// nothing when the result does not fit in 32 bits (or the value is not a number).
std::optional<qint32> toInt32HalfEven(double value);

// Plain decimal text with "." and no exponent: 60, 12.5, -3.
QString decimal(double value);

// The promoter's commission on a purchase total: one tenth, rounded half to even. Computed as
// total / 10 so that 25 gives exactly 2.5 (and so 2), not 2.5000000000000004.
std::optional<qint32> commission(double total);

}  // namespace account::moneytext
