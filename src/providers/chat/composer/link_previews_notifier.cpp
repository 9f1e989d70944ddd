#include "providers/chat/composer/link_previews_notifier.h"

namespace tolvik {

LinkPreviewsNotifier::LinkPreviewsNotifier(InternalLinkPreviewSource::Fetcher fetcher, InternalLinkPreviewCache cache)
    : StateNotifier(std::nullopt), _cache(cache), _previews(std::move(fetcher))
{
    // Nobody signed in yet.
    _previews.setPersistence(QStringLiteral("_"), &_cache);
}

void LinkPreviewsNotifier::setUser(const std::optional<QString>& userId)
{
    if (userId == state())
        return;
    // Loads still out for the last account are dropped by the clear. Signed
    // out, previews are kept under "_", apart from every account's.
    _previews.clear();
    _previews.setPersistence(userId.value_or(QStringLiteral("_")), &_cache);
    setState(userId);
}

} // namespace tolvik
