#pragma once

#include "services/auth/auth_session.h"

#include <qcoro/qcorotask.h>

#include <QString>

class QObject;

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class HostedAuthClient;

// What the process's sign-in client says, for the account objects the app still makes once per
// process and lends to its session (each goes once its session makes it). Read at each call:
// nothing before a client is shown or after it goes. It never hands out the client itself, so
// nothing can sign in, out or refresh past the client's own single refresh through it.
namespace process_sign_in {

// A client is shown (start-up made it), signed in or not.
bool ready();
std::optional<AuthSession> session();
std::optional<QString> userId();
std::optional<QString> currentToken();
// currentToken() read at each call: the token source of a backend client made once for the process.
std::function<std::optional<QString>()> tokenSource();
// The client's one shared refresh: a token good for the next minute, as getValidAccessToken(client).
[[nodiscard]] QCoro::Task<std::optional<QString>> freshToken();
[[nodiscard]] QCoro::Task<std::optional<AuthResponse>> refresh();

// Tells `listener` the shown client's user now and at each change of its session, until `context`
// goes; nothing when no client is shown now.
void listen(QObject* context, std::function<void(const std::optional<QString>& userId)> listener);

// Shows `client` until the answer is dropped (or the client goes). The sign-in setup shows its
// client; a test shows the client whose session the process-wide objects should speak with.
[[nodiscard]] std::shared_ptr<void> show(HostedAuthClient& client);
// Shows only a token source (no session, no user, no refresh): what a test or a gallery speaks with
// when it has a token but no sign-in client.
[[nodiscard]] std::shared_ptr<void> showTokenSource(std::function<std::optional<QString>()> tokens);

} // namespace process_sign_in

} // namespace tolvik
