#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// The text of an amount in an input field: empty for none, "500" for a whole
// number, else the shortest decimal text.
QString amountFieldText(std::optional<double> amount);

// "₹" and the amount: above 0 and below 10 with up to three decimals; 0 and
// from 10 on rounded to a whole number in Indian grouping ("₹12,34,567").
QString formatInr(double amount);

} // namespace tolvik
