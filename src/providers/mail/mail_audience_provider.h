#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <memory>

namespace tolvik {

class MailAudienceService;
class RoomAudienceCache;
class StateContainer;

// The window's account's client of rooms' e-mail side: it speaks with the session's token over
// the process's transport and goes with the account (a call in flight keeps its copy). With no
// session open it carries the process's sign-in token, as before any account is bound.
extern const Provider<ValueNotifier<std::shared_ptr<MailAudienceService>>> mailAudienceProvider;

// The last room audiences the window's account loaded: a new account starts with none, and a load
// in flight stores into the cache of the account that asked (its copy).
extern const Provider<ValueNotifier<std::shared_ptr<RoomAudienceCache>>> roomAudienceCacheProvider;

// `injected` when one is given (not owned: it must outlive its calls), else the window's; with
// neither, one over the process's sign-in token.
std::shared_ptr<MailAudienceService> mailAudienceOf(StateContainer* container, MailAudienceService* injected = nullptr);

} // namespace tolvik
