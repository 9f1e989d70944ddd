#pragma once

#include <QString>

namespace tolvik {

// Credits rounded to cents: no decimals when whole, two otherwise, after the credits mark.
QString formatMoney(double amount);
// formatMoney of the rate, then "/h".
QString formatRate(double ratePerHour);

} // namespace tolvik
