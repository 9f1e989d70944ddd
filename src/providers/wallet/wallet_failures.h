#pragma once

#include <QString>

#include <exception>

namespace tolvik {

// What the wallet's views say about a failed write: the ledger's sentence for a backend refusal,
// "Something went wrong." for anything else.
QString walletFailureSentence(const std::exception_ptr& failure);

// What a failed read of a week says: for a 403 the time refusal's sentence, else
// "Couldn't load this week.".
QString weekReadFailure(const std::exception_ptr& failure);
QString weekReadFailure(const std::exception& failure);

// What a failed rate save says: the time refusal's sentence, else the ledger's.
QString rateSaveFailure(const std::exception_ptr& failure);

} // namespace tolvik
