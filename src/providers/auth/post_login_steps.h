#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;

// The window's hosted session's access token, read at each call; none without a session.
std::function<std::optional<QString>()> windowAccessToken(StateContainer& state);

// Seeds a new account's first content on the backend at `backendUrl` once (asks its status first).
// Never throws.
[[nodiscard]] QCoro::Task<void> seedNewAccount(QString backendUrl, QString accessToken);

// Copies the window's account's recent chats into its own chat cache, reporting each step.
// NotSignedInException signed out (or once the window is gone).
[[nodiscard]] QCoro::Task<void> runInitialChatSync(StateContainer& state, QString userId,
                                                   std::function<void(double fraction, const QString& status)> progress);

} // namespace tolvik
