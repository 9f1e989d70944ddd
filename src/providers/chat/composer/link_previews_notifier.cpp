#include "providers/chat/composer/link_previews_notifier.h"

#include "providers/auth/auth_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"

namespace tolvik {

LinkPreviewsNotifier::LinkPreviewsNotifier(InternalLinkPreviewSource::Fetcher fetcher, InternalLinkPreviewCache cache)
    : StateNotifier(std::nullopt), _cache(cache), _previews(std::move(fetcher))
{
}

void LinkPreviewsNotifier::setUser(const std::optional<QString>& userId)
{
    if (userId == state())
        return;
    // Loads still out for the last account are dropped by the clear.
    _previews.clear();
    _previews.setPersistence(userId.value_or(QString()), userId ? &_cache : nullptr);
    setState(userId);
}

const Provider<LinkPreviewsNotifier> linkPreviewsProvider{"linkPreviewsProvider", [](StateContainer& c) {
    auto notifier = std::make_unique<LinkPreviewsNotifier>();
    AuthNotifier& auth = c.read(authProvider);
    notifier->setUser(auth.state().signedInUserId());
    LinkPreviewsNotifier* raw = notifier.get();
    listen(auth, raw, [raw](const AppAuthState& state) { raw->setUser(state.signedInUserId()); });
    return notifier;
}};

} // namespace tolvik
