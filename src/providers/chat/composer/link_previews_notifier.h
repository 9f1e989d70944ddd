#pragma once

#include "providers/state/state_notifier.h"
#include "services/link_preview/internal_link_preview_cache.h"
#include "services/link_preview/internal_link_preview_source.h"

#include <QString>

#include <optional>

namespace tolvik {

// The in-app link previews of a window, bound to the signed-in account (the
// state is its id): another account or a sign-out empties them first, so no
// row of the next account ever shows a preview the last one loaded.
class LinkPreviewsNotifier final : public StateNotifier<std::optional<QString>>
{
public:
    explicit LinkPreviewsNotifier(InternalLinkPreviewSource::Fetcher fetcher = {},
                                  InternalLinkPreviewCache cache = InternalLinkPreviewCache());

    // Binds to this user (nothing happens when it is the same one).
    void setUser(const std::optional<QString>& userId);
    // What the message rows and link cards read.
    InternalLinkPreviewSource* previews() { return &_previews; }

private:
    InternalLinkPreviewCache _cache;
    InternalLinkPreviewSource _previews;
};

} // namespace tolvik
