#pragma once

#include "models/community/community_post.h"
#include "models/community/pulse_entry.h"
#include "models/teams/group_records.h"
#include "services/community/community_service.h"
#include "providers/state/computed.h"
#include "providers/state/keyed_notifier.h"
#include "providers/state/provider.h"
#include "services/gateway/gateway_catch_up.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AccountSession;
class AllCommunityNotifier;
class CommunityCacheHelper;
class CommunityService;
class SyncRegistry;

// The Pulse kind shown; none shows every kind.
struct CommunityFilter
{
    std::optional<PulseKind> kind;
    bool operator==(const CommunityFilter&) const = default;
};

// The entries of `filter`'s kind, in order; all of them without a kind.
QList<PulseEntry> communityOfflineView(const QList<PulseEntry>& entries, const CommunityFilter& filter);

// What a delivery of a feed changed, per post id.
namespace CommunityFeedChange {
inline constexpr ChangeFields list = 1u << 0;   // the post came, went or moved
inline constexpr ChangeFields counts = 1u << 1; // like, comment or boost count
inline constexpr ChangeFields liked = 1u << 2;  // the user's like mark
inline constexpr ChangeFields text = 1u << 3;   // title, body, tags or author
} // namespace CommunityFeedChange

// One feed as the screens show it.
struct CommunityFeedState
{
    QList<PulseEntry> entries; // newest first, as the server sends them
    bool isLoading = true;
    bool isLoadingMore = false;
    std::optional<QString> nextCursor;
    std::optional<QString> error; // the last failed refresh

    struct Changes
    {
        std::optional<QList<PulseEntry>> entries;
        std::optional<bool> isLoading;
        std::optional<bool> isLoadingMore;
        std::optional<QString> nextCursor;
        std::optional<QString> error;
        bool clearCursor = false;
        bool clearError = false;
    };
    CommunityFeedState copyWith(Changes changes) const;

    // The post of the first entry holding a post with that id.
    std::optional<CommunityPost> postById(const QString& postId) const;
    bool holdsPost(const QString& postId) const;

    bool operator==(const CommunityFeedState&) const = default;
};

// The feeds of the account open in any window, in creation order: what the post actions walk.
class CommunityOpenFeeds
{
public:
    static CommunityOpenFeeds& of(AccountSession& session);

    void add(AllCommunityNotifier* feed) { _feeds.append(feed); }
    void remove(AllCommunityNotifier* feed) { _feeds.removeAll(feed); }
    QList<AllCommunityNotifier*> live() const { return _feeds; }

private:
    QList<AllCommunityNotifier*> _feeds;
};

// One feed: none is the public feed ("The Vandry"), else a workspace's. Opens with its cached
// first page, refreshes from the backend (the newest refresh wins), pages on, follows
// "community.post" on its topic and its groups' topics, and catches up on every gateway opening.
class AllCommunityNotifier final : public KeyedStateNotifier<CommunityFeedState>
{
    Q_OBJECT

public:
    static constexpr const char* kDomain = "community";
    static constexpr qint64 kRefreshDebounceMs = 1000;

    struct Deps
    {
        CommunityService* service = nullptr; // none (signed out): refreshes fail
        CommunityCacheHelper* cache = nullptr; // the session's, bound to its account
        SyncRegistry* registry = nullptr;     // the public feed registers its domain here
        CommunityOpenFeeds* open = nullptr;
        GatewayConnectHook onConnect;
        Scheduler* scheduler = nullptr; // the realtime debounce's; none: a refresh at once
    };

    AllCommunityNotifier(std::optional<QString> teamId, CommunityFilter filter, Deps deps);
    ~AllCommunityNotifier() override;

    const std::optional<QString>& teamId() const { return _teamId; }
    const CommunityFilter& filter() const { return _filter; }

    // `refresh` of the feed (the holder base owns that name): true when the first page was
    // fetched, applied and (unfiltered) cached.
    [[nodiscard]] QCoro::Task<bool> refreshFeed();
    [[nodiscard]] QCoro::Task<void> loadMore();
    [[nodiscard]] QCoro::Task<void> hydrateFromCache();

    void patchPost(const QString& postId, const std::function<CommunityPost(const CommunityPost&)>& change);
    void insertPost(const CommunityPost& post);
    void removePost(const QString& postId);
    // Shows a page read elsewhere (a fixture, a stand-in's answer) as the first page.
    void showFirstPage(const CommunityPage<PulseEntry>& page);

    // A new filter shows the last unfiltered page under it and refreshes.
    void setFilter(const CommunityFilter& filter);
    // Follows the topics of exactly these groups.
    void hearGroups(const QSet<QString>& groupIds);
    QSet<QString> heardGroups() const;
    // Nothing of the user stays on show.
    void signedOut();
    // One event of a feed topic, as the catch-up applies it.
    [[nodiscard]] QCoro::Task<void> applyEvent(Json event);

Q_SIGNALS:
    // The comments of the post changed (an "engaged" event with a comment).
    void commentChanges(const QString& postId);

private:
    // Every change of the shown value goes through here: it drops the index of posts.
    void showState(CommunityFeedState next, const KeyChanges& changes = KeyChanges::all());
    // Positions of each post id in the entries, made on first use after a change.
    const QHash<QString, QList<qsizetype>>& postIndex() const;
    void handOn(const Json& data);
    void debounceRefresh();
    QString cacheFeed() const;
    void onDispose() override;

    std::optional<QString> _teamId;
    CommunityFilter _filter;
    Deps _deps;
    std::function<void()> _releaseTopic;
    QMap<QString, std::function<void()>> _groupTopics;
    std::function<void(Json)> _eventSink;
    std::unique_ptr<GatewayCatchUp<Json>> _live;
    TimerHandle _pendingRefresh;
    QList<PulseEntry> _lastUnfiltered;
    quint64 _generation = 0;
    mutable std::optional<QHash<QString, QList<qsizetype>>> _postIndex;
};

// The active workspace as the community shows it.
struct CommunityWorkspace
{
    std::optional<QString> avatarUrl;
    QString name;
    bool personal = true;
    std::optional<QString> teamId;
    bool operator==(const CommunityWorkspace&) const = default;
};

extern const Provider<ValueNotifier<CommunityFilter>> communityFilterProvider;
extern const Computed<CommunityWorkspace> communityWorkspaceProvider;
// The current workspace's groups the user is in, by lower-cased name.
extern const Computed<QList<GroupSummary>> myPulseGroupsProvider;
extern const FamilyProvider<AllCommunityNotifier, std::optional<QString>> communityFeedProvider;
// The public feed; kept for the life of the window.
extern const FamilyMember<AllCommunityNotifier, std::optional<QString>> allCommunityProvider;

} // namespace tolvik
