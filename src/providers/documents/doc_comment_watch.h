#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>

namespace tolvik {

// A document comment thread as the chat screens read it.
struct DocCommentThreadInfo
{
    QString anchorText;
    std::optional<Instant> resolvedAt;
    QString resolverName;

    bool isResolved() const { return resolvedAt.has_value(); }
    bool operator==(const DocCommentThreadInfo&) const = default;
};

// The comment a chat room discusses: its document, whether its anchor text
// was edited away, and the thread.
struct WatchedDocComment
{
    QString documentId;
    bool orphaned = false;
    DocCommentThreadInfo thread;

    bool operator==(const WatchedDocComment&) const = default;
};

// By room id: the comment the room discusses, or none. The documents core
// fills it for rooms that discuss a comment; until then every room reads none.
inline const FamilyProvider<ValueNotifier<std::optional<WatchedDocComment>>, QString> watchedDocCommentProvider{
    "watchedDocCommentProvider", [](StateContainer&, const QString&) {
        return std::make_unique<ValueNotifier<std::optional<WatchedDocComment>>>();
    }};

} // namespace tolvik
