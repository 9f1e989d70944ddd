#pragma once

#include <QString>

#include <exception>

namespace tolvik {

// Sentences for refusals of the wallet (awards, exchange, transfers, token
// settings) and of time tracking. They never throw.
QString ledgerErrorMessage(const std::exception& error);
QString ledgerErrorMessage(const std::exception_ptr& error);
// "not_workspace_owner" names other people's time and rates; else as the ledger.
QString timeErrorMessage(const std::exception& error);
QString timeErrorMessage(const std::exception_ptr& error);

} // namespace tolvik
