#pragma once

#include <QString>

#include <exception>

namespace tolvik {

// A failure of the connection (no network, refused, reset, timed out, TLS)
// rather than a refusal or a bug.
bool isConnectivityError(const std::exception& error);
bool isConnectivityError(const std::exception_ptr& error);

// "Couldn't <verb>. " then "Check your connection and try again." for a
// connection failure, else "Please try again.".
QString sendFailureMessage(const std::exception& error, const QString& verb = QStringLiteral("send"));
QString sendFailureMessage(const std::exception_ptr& error, const QString& verb = QStringLiteral("send"));

} // namespace tolvik
