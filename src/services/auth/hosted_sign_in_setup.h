#pragma once

#include "services/auth/session_store.h"

#include <memory>

class QObject;
class QString;

namespace tolvik {

class HostedAuthClient;

// Creates the process's one hosted sign-in client for the project at
// `projectUrl` and shows it to the process-wide account objects (process_sign_in), whose backend
// clients speak with its session's token. Undone when `owner` goes.
// `store`: where the session is kept; none = memory for this run.
HostedAuthClient* installHostedSignIn(const QString& projectUrl, const QString& anonKey, QObject* owner,
                                      std::unique_ptr<SessionStore> store = nullptr);

} // namespace tolvik
