#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// The text of an amount in an input field: empty for none, "500" for a whole
// number, else the shortest decimal text.
QString amountFieldText(std::optional<double> amount);

// How amounts of less than ₹10 are written: with up to three decimals
// ("₹2.5"), or always with two as the server settings show them ("₹2.50").
enum class InrSmallAmounts { upToThreeDecimals, twoDecimals };

// "₹" and the amount: not 0 and below 10 in size with decimals as asked; 0 and
// from 10 on rounded to a whole number in Indian grouping ("₹12,34,567").
QString formatInr(double amount, InrSmallAmounts small = InrSmallAmounts::upToThreeDecimals);

} // namespace tolvik
