#include "providers/community/community_feed.h"

#include "database/community/community_cache_helper.h"
#include "providers/presence/account_switch.h"
#include "providers/presence/presence_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/group_summaries_notifier.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "services/community/community_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/session/session_service.h"
#include "services/sync/holder_domain.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <QPointer>

#include <algorithm>

namespace tolvik {

namespace {

void communityFeedNote(const QString& line)
{
    qCDebug(logCategory("community")).noquote() << line;
}

ChangeFields communityPostChange(const CommunityPost& before, const CommunityPost& after)
{
    ChangeFields fields = 0;
    if (before.likeCount != after.likeCount || before.commentCount != after.commentCount ||
        before.boostCount != after.boostCount)
        fields |= CommunityFeedChange::counts;
    if (before.isLikedByMe != after.isLikedByMe)
        fields |= CommunityFeedChange::liked;
    if (before.title != after.title || before.body != after.body || before.tags != after.tags ||
        before.authorDisplayName != after.authorDisplayName || before.authorAvatarUrl != after.authorAvatarUrl ||
        before.bountyStatus != after.bountyStatus)
        fields |= CommunityFeedChange::text;
    return fields;
}

} // namespace

QList<PulseEntry> communityOfflineView(const QList<PulseEntry>& entries, const CommunityFilter& filter)
{
    if (!filter.kind)
        return entries;
    QList<PulseEntry> out;
    for (const PulseEntry& entry : entries) {
        if (entry.kind == *filter.kind)
            out.append(entry);
    }
    return out;
}

CommunityFeedState CommunityFeedState::copyWith(Changes changes) const
{
    CommunityFeedState copy = *this;
    if (changes.entries)
        copy.entries = std::move(*changes.entries);
    if (changes.isLoading)
        copy.isLoading = *changes.isLoading;
    if (changes.isLoadingMore)
        copy.isLoadingMore = *changes.isLoadingMore;
    if (changes.nextCursor)
        copy.nextCursor = std::move(changes.nextCursor);
    if (changes.clearCursor)
        copy.nextCursor.reset();
    if (changes.error)
        copy.error = std::move(changes.error);
    if (changes.clearError)
        copy.error.reset();
    return copy;
}

std::optional<CommunityPost> CommunityFeedState::postById(const QString& postId) const
{
    for (const PulseEntry& entry : entries) {
        if (entry.post && entry.post->id == postId)
            return entry.post;
    }
    return std::nullopt;
}

bool CommunityFeedState::holdsPost(const QString& postId) const
{
    return std::any_of(entries.cbegin(), entries.cend(),
                       [&postId](const PulseEntry& entry) { return entry.post && entry.post->id == postId; });
}

CommunityOpenFeeds& CommunityOpenFeeds::of(AccountSession& session)
{
    return sessionService<CommunityOpenFeeds>(session, [](AccountSession&) { return std::make_unique<CommunityOpenFeeds>(); });
}

AllCommunityNotifier::AllCommunityNotifier(std::optional<QString> teamId, CommunityFilter filter, Deps deps)
    : KeyedStateNotifier(CommunityFeedState{})
    , _teamId(std::move(teamId))
    , _filter(filter)
    , _deps(std::move(deps))
{
    if (_deps.open)
        _deps.open->add(this);
    spawn(hydrateFromCache(), "community.hydrate");
    if (!_teamId && _deps.registry)
        registerHolderDomain(*_deps.registry, QString::fromLatin1(kDomain), SyncPriority::low, false, this,
                             &AllCommunityNotifier::hydrateFromCache, &AllCommunityNotifier::refreshFeed);
    if (_deps.service) {
        QPointer<AllCommunityNotifier> self(this);
        _releaseTopic = _deps.service->listenFeed(_teamId, [self](const Json& data) {
            if (self && !self->isDisposed())
                self->handOn(data);
        });
    }
    QPointer<AllCommunityNotifier> self(this);
    GatewayCatchUp<Json>::Options options;
    options.catchUpNow = _teamId.has_value();
    options.onConnect = _deps.onConnect;
    _live = std::make_unique<GatewayCatchUp<Json>>(
        [self](Json event) -> QCoro::Task<void> {
            if (self && !self->isDisposed())
                co_await self->applyEvent(std::move(event));
        },
        [self]() -> QCoro::Task<void> {
            if (self && !self->isDisposed())
                (void)co_await self->refreshFeed();
        },
        [self](std::function<void(Json)> sink) -> std::function<void()> {
            if (self)
                self->_eventSink = std::move(sink);
            return [self] {
                if (self)
                    self->_eventSink = nullptr;
            };
        },
        std::move(options));
}

AllCommunityNotifier::~AllCommunityNotifier()
{
    if (!isDisposed())
        dispose();
}

void AllCommunityNotifier::onDispose()
{
    if (_deps.open)
        _deps.open->remove(this);
    _pendingRefresh.cancel();
    if (auto release = std::exchange(_releaseTopic, nullptr))
        release();
    for (const std::function<void()>& release : std::as_const(_groupTopics)) {
        if (release)
            release();
    }
    _groupTopics.clear();
    if (_live)
        _live->dispose();
    KeyedStateNotifier::onDispose();
}

void AllCommunityNotifier::handOn(const Json& data)
{
    if (_eventSink)
        _eventSink(data);
}

QString AllCommunityNotifier::cacheFeed() const
{
    return _teamId.value_or(QString::fromLatin1(CommunityCacheHelper::kPublicFeed));
}

QCoro::Task<void> AllCommunityNotifier::hydrateFromCache()
{
    QPointer<AllCommunityNotifier> self(this);
    CommunityCacheHelper* cache = _deps.cache;
    if (!cache)
        co_return;
    QList<PulseEntry> page;
    try {
        page = co_await cache->getEntries(cacheFeed());
    } catch (const std::exception& error) {
        communityFeedNote(QStringLiteral("hydration failed: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    if (!self || self->isDisposed() || page.isEmpty())
        co_return;
    self->_lastUnfiltered = page;
    if (self->state().entries.isEmpty())
        self->showState(self->state().copyWith({.entries = communityOfflineView(page, self->_filter)}));
}

QCoro::Task<bool> AllCommunityNotifier::refreshFeed()
{
    QPointer<AllCommunityNotifier> self(this);
    const CommunityFilter filter = _filter;
    const quint64 generation = ++_generation;
    // Loading while nothing is shown; a start that is already loading (creation, a new filter)
    // stays so until this page lands.
    showState(state().copyWith({.isLoading = state().entries.isEmpty() || state().isLoading, .clearError = true}));
    CommunityService* service = _deps.service;
    CommunityPage<PulseEntry> page;
    try {
        if (!service)
            throw BackendApiException(std::nullopt, QStringLiteral("not_authenticated"),
                                      QStringLiteral("You are signed out."));
        page = co_await service->getPulse(filter.kind, _teamId, std::nullopt);
    } catch (const std::exception& error) {
        if (self && !self->isDisposed() && self->_generation == generation) {
            const auto* refused = dynamic_cast<const BackendApiException*>(&error);
            const QString text = refused ? refused->message() : QString::fromUtf8(error.what());
            self->showState(self->state().copyWith({.isLoading = false, .error = text}));
        }
        co_return false;
    }
    if (!self || self->isDisposed() || self->_generation != generation)
        co_return false;
    CommunityFeedState next;
    next.entries = page.items;
    next.isLoading = false;
    next.isLoadingMore = false;
    next.nextCursor = page.nextCursor;
    self->showState(std::move(next));
    if (filter.kind)
        co_return true;
    self->_lastUnfiltered = page.items;
    CommunityCacheHelper* cache = self->_deps.cache;
    if (!cache)
        co_return true;
    try {
        co_await cache->saveEntries(std::move(page.items), self->cacheFeed());
    } catch (const std::exception& error) {
        communityFeedNote(QStringLiteral("saving failed: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> AllCommunityNotifier::loadMore()
{
    if (!state().nextCursor || state().isLoadingMore || !_deps.service)
        co_return;
    QPointer<AllCommunityNotifier> self(this);
    const quint64 generation = _generation;
    const QString cursor = *state().nextCursor;
    showState(state().copyWith({.isLoadingMore = true}));
    CommunityPage<PulseEntry> page;
    try {
        page = co_await _deps.service->getPulse(_filter.kind, _teamId, cursor);
    } catch (const std::exception& error) {
        communityFeedNote(QStringLiteral("a further page failed: ") + QString::fromUtf8(error.what()));
        if (self && !self->isDisposed() && self->_generation == generation)
            self->showState(self->state().copyWith({.isLoadingMore = false}));
        co_return;
    }
    if (!self || self->isDisposed() || self->_generation != generation)
        co_return;
    QSet<QString> shown;
    for (const PulseEntry& entry : self->state().entries)
        shown.insert(entry.id);
    QList<PulseEntry> entries = self->state().entries;
    KeyChanges changes;
    for (PulseEntry& entry : page.items) {
        if (shown.contains(entry.id))
            continue;
        shown.insert(entry.id);
        changes.note(entry.id, CommunityFeedChange::list);
        entries.append(std::move(entry));
    }
    CommunityFeedState next = self->state().copyWith(
        {.entries = std::move(entries), .isLoadingMore = false, .nextCursor = page.nextCursor,
         .clearCursor = !page.nextCursor});
    if (changes.isEmpty())
        self->showState(std::move(next));
    else
        self->showState(std::move(next), changes);
}

void AllCommunityNotifier::showState(CommunityFeedState next, const KeyChanges& changes)
{
    _postIndex.reset();
    setState(std::move(next), changes);
}

const QHash<QString, QList<qsizetype>>& AllCommunityNotifier::postIndex() const
{
    if (!_postIndex) {
        QHash<QString, QList<qsizetype>> index;
        const QList<PulseEntry>& entries = heldState().entries;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries[i].post)
                index[entries[i].post->id].append(i);
        }
        _postIndex = std::move(index);
    }
    return *_postIndex;
}

void AllCommunityNotifier::patchPost(const QString& postId,
                                     const std::function<CommunityPost(const CommunityPost&)>& change)
{
    if (isDisposed())
        return;
    // Worked out before the edit, so the delivery names exactly what moved.
    QList<QPair<qsizetype, CommunityPost>> replaced;
    ChangeFields fields = 0;
    const QList<PulseEntry>& entries = heldState().entries;
    const auto found = postIndex().constFind(postId);
    if (found == postIndex().cend())
        return;
    for (const qsizetype i : *found) {
        const CommunityPost& post = *entries[i].post;
        CommunityPost changed = change(post);
        const ChangeFields these = communityPostChange(post, changed);
        if (these == 0)
            continue;
        fields |= these;
        replaced.append({i, std::move(changed)});
    }
    if (replaced.isEmpty())
        return;
    KeyChanges changes;
    changes.note(postId, fields);
    editState(
        [&replaced](CommunityFeedState& feed) {
            for (const auto& [index, post] : std::as_const(replaced))
                feed.entries[index] = PulseEntry::forPost(post);
            return true;
        },
        changes);
}

void AllCommunityNotifier::insertPost(const CommunityPost& post)
{
    if (isDisposed() || _filter.kind == PulseKind::market)
        return;
    QList<PulseEntry> entries{PulseEntry::forPost(post)};
    for (const PulseEntry& entry : state().entries) {
        if (entry.id != post.id)
            entries.append(entry);
    }
    KeyChanges changes;
    changes.note(post.id, CommunityFeedChange::list | CommunityFeedChange::counts | CommunityFeedChange::liked |
                              CommunityFeedChange::text);
    showState(state().copyWith({.entries = std::move(entries)}), changes);
}

void AllCommunityNotifier::showFirstPage(const CommunityPage<PulseEntry>& page)
{
    if (isDisposed())
        return;
    showState(state().copyWith({.entries = page.items,
                                .isLoading = false,
                                .nextCursor = page.nextCursor,
                                .clearCursor = !page.nextCursor,
                                .clearError = true}));
}

void AllCommunityNotifier::removePost(const QString& postId)
{
    if (isDisposed())
        return;
    QList<PulseEntry> entries;
    for (const PulseEntry& entry : state().entries) {
        if (entry.id != postId)
            entries.append(entry);
    }
    if (entries.size() == state().entries.size())
        return;
    KeyChanges changes;
    changes.note(postId, CommunityFeedChange::list);
    showState(state().copyWith({.entries = std::move(entries)}), changes);
}

void AllCommunityNotifier::setFilter(const CommunityFilter& filter)
{
    if (isDisposed() || filter == _filter)
        return;
    _filter = filter;
    CommunityFeedState next;
    next.entries = communityOfflineView(_lastUnfiltered, _filter);
    showState(std::move(next));
    spawn(refreshFeed(), "community.filter.refresh");
}

void AllCommunityNotifier::hearGroups(const QSet<QString>& groupIds)
{
    if (isDisposed() || !_teamId)
        return;
    for (auto it = _groupTopics.begin(); it != _groupTopics.end();) {
        if (groupIds.contains(it.key())) {
            ++it;
            continue;
        }
        if (it.value())
            it.value()();
        it = _groupTopics.erase(it);
    }
    if (!_deps.service)
        return;
    QPointer<AllCommunityNotifier> self(this);
    for (const QString& id : groupIds) {
        if (_groupTopics.contains(id))
            continue;
        _groupTopics.insert(id, _deps.service->listenFeed(id, [self](const Json& data) {
            if (self && !self->isDisposed())
                self->handOn(data);
        }));
    }
}

QSet<QString> AllCommunityNotifier::heardGroups() const
{
    const QList<QString> keys = _groupTopics.keys();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

void AllCommunityNotifier::signedOut()
{
    _lastUnfiltered.clear();
    if (isDisposed())
        return;
    CommunityFeedState empty;
    empty.isLoading = false;
    showState(std::move(empty));
}

QCoro::Task<void> AllCommunityNotifier::applyEvent(Json event)
{
    if (isDisposed())
        co_return;
    const CommunityPostEvent read = CommunityPostEvent::fromJson(event);
    if (read.isEngaged()) {
        if (!read.postId)
            co_return;
        patchPost(*read.postId, [&read](const CommunityPost& post) {
            return post.copyWith({.likeCount = read.likeCount, .commentCount = read.commentCount, .boostCount = read.boostCount});
        });
        if (read.hasComment)
            Q_EMIT commentChanges(*read.postId);
        co_return;
    }
    debounceRefresh();
}

void AllCommunityNotifier::debounceRefresh()
{
    _pendingRefresh.cancel();
    if (!_deps.scheduler) {
        spawn(refreshFeed(), "community.realtime.refresh");
        return;
    }
    QPointer<AllCommunityNotifier> self(this);
    _pendingRefresh = _deps.scheduler->singleShot(kRefreshDebounceMs, [self] {
        if (self && !self->isDisposed())
            spawn(self->refreshFeed(), "community.realtime.refresh");
    });
}

// Providers.

const Provider<ValueNotifier<CommunityFilter>> communityFilterProvider{
    "communityFilterProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<CommunityFilter>>(); }};

const Computed<CommunityWorkspace> communityWorkspaceProvider{"communityWorkspaceProvider", [](Watch& watch) {
    CommunityWorkspace workspace;
    workspace.teamId = watch.watch(activeWorkspaceTeamIdProvider);
    const std::optional<QString> personalId = watch.watch(personalTeamIdProvider);
    workspace.personal = workspace.teamId == personalId;
    const std::optional<QList<Team>> teams = watch.watch(myTeamsAsyncProvider);
    const Team* found = nullptr;
    if (teams && workspace.teamId) {
        for (const Team& team : *teams) {
            if (team.id == *workspace.teamId) {
                found = &team;
                break;
            }
        }
    }
    if (found) {
        workspace.name = found->name;
        workspace.avatarUrl = found->avatarUrl;
    } else {
        workspace.name = workspace.personal ? QStringLiteral("My Space") : QStringLiteral("Workspace");
    }
    return workspace;
}};

const Computed<QList<GroupSummary>> myPulseGroupsProvider{"myPulseGroupsProvider", [](Watch& watch) {
    const std::optional<QString> userId = watch.watch(ownUserIdProvider);
    const GroupSummariesState& groups = watch.watch(groupSummariesProvider);
    QList<GroupSummary> mine;
    if (!userId)
        return mine;
    for (const GroupSummary& group : groups.groups) {
        const bool member = std::any_of(group.members.cbegin(), group.members.cend(),
                                        [&userId](const GroupPerson& person) { return person.userId == *userId; });
        if (member)
            mine.append(group);
    }
    std::stable_sort(mine.begin(), mine.end(), [](const GroupSummary& a, const GroupSummary& b) {
        return a.name.toLower() < b.name.toLower();
    });
    return mine;
}};

const FamilyProvider<AllCommunityNotifier, std::optional<QString>> communityFeedProvider{
    "communityFeedProvider",
    [](StateContainer& container, const std::optional<QString>& teamId) {
        AllCommunityNotifier::Deps deps;
        if (AccountSession* session = sessionOf(container)) {
            deps.service = &CommunityService::of(*session);
            deps.cache = &CommunityCacheHelper::of(*session);
            deps.registry = &session->syncRegistry();
            deps.open = &CommunityOpenFeeds::of(*session);
            deps.onConnect = gatewayOpenings(session->gateway());
        } else {
            deps.onConnect = gatewayNeverConnects();
        }
        if (ProcessContext* process = container.process())
            deps.scheduler = &process->scheduler;
        auto& filter = container.read(communityFilterProvider);
        auto feed = std::make_unique<AllCommunityNotifier>(teamId, filter.state(), std::move(deps));
        AllCommunityNotifier* raw = feed.get();
        listen(filter, raw, [raw](const CommunityFilter& next) { raw->setFilter(next); });
        if (teamId) {
            auto& groups = container.read(myPulseGroupsProvider);
            listen(groups, raw, [raw](const QList<GroupSummary>& mine) {
                QSet<QString> ids;
                for (const GroupSummary& group : mine)
                    ids.insert(group.id);
                raw->hearGroups(ids);
            }, true);
        } else {
            // The public feed stays for the life of the window: it holds itself.
            QObject::connect(raw, &StateNotifierBase::changed, raw, [] {});
        }
        followSignedInUser(container, raw, [raw](const std::optional<QString>& before, const std::optional<QString>& now) {
            if (before && !now)
                raw->signedOut();
        });
        return feed;
    },
    FamilyOptions{.autoDispose = true}};

const FamilyMember<AllCommunityNotifier, std::optional<QString>> allCommunityProvider = communityFeedProvider(std::nullopt);

} // namespace tolvik
