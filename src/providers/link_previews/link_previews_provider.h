#pragma once

#include "providers/chat/composer/link_previews_notifier.h"
#include "providers/state/provider.h"

namespace tolvik {

// The window's in-app link previews, bound to the signed-in account and fed
// by what the window holds: its loaded tasks, its document reader and its
// upcoming meetings. Above chat, tasks and documents, which it reads.
extern const Provider<LinkPreviewsNotifier> linkPreviewsProvider;

} // namespace tolvik
