#include "providers/knowledge/explore_notifier.h"

#include "providers/knowledge/knowledge_services.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/knowledge/content_interaction_service.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace tolvik {

Q_LOGGING_CATEGORY(lcExplore, "tolvik.explore")

ExploreTabState ExploreTabState::loading()
{
    ExploreTabState tab;
    tab.isLoading = true;
    return tab;
}

const ExploreTabState* ExploreState::tab(KnowledgeContentType type) const
{
    for (const auto& [key, value] : tabs) {
        if (key == type)
            return &value;
    }
    return nullptr;
}

QString exploreTabKey(KnowledgeContentType type)
{
    return QStringLiteral("explore:tab:") + knowledgeTypeName(type);
}

ExploreNotifier::ExploreNotifier(KnowledgeFeed& feed, KnowledgeReactions& reactions, Clock& clock)
    : KeyedStateNotifier<ExploreState>(ExploreState{})
    , _feed(feed)
    , _reactions(reactions)
    , _clock(clock)
{
    // Ready before the first feed loads; nothing here depends on its answer.
    spawn(_feed.getSmartQueries(), "reading the knowledge smart queries");
}

ExploreNotifier::~ExploreNotifier() = default;

void ExploreNotifier::putTab(KnowledgeContentType type, ExploreTabState tab)
{
    ExploreState next = state();
    KeyChanges changes;
    changes.note(exploreTabKey(type), ExploreChange::tab);
    for (auto& entry : next.tabs) {
        if (entry.first == type) {
            if (entry.second == tab)
                return;
            entry.second = std::move(tab);
            setState(std::move(next), changes);
            return;
        }
    }
    next.tabs.append({type, std::move(tab)});
    setState(std::move(next), changes);
}

QCoro::Task<KnowledgeItems> ExploreNotifier::mergeEngagement(KnowledgeItems items)
{
    if (items.isEmpty())
        co_return items;
    QStringList ids;
    ids.reserve(items.size());
    for (const KnowledgeItem& item : items)
        ids.append(item.id);
    QPointer<ExploreNotifier> self(this);
    ContentEngagementBatch batch;
    try {
        batch = co_await _reactions.getEngagement(std::move(ids));
    } catch (...) {
        // The page shows with the counts it came with.
        logCaughtFailure(lcExplore(), "reading knowledge engagement", QtDebugMsg);
        co_return items;
    }
    if (!self)
        co_return items;
    QHash<QString, const ContentEngagement*> counts;
    for (const auto& [id, engagement] : batch.counts)
        counts.insert(id, &engagement);
    QHash<QString, const QSet<QString>*> mine;
    for (const auto& [id, kinds] : batch.mine)
        mine.insert(id, &kinds);
    for (KnowledgeItem& item : items) {
        const ContentEngagement* c = counts.value(item.id);
        const QSet<QString>* m = mine.value(item.id);
        item.likeCount = c ? c->like : 0;
        item.commentCount = c ? c->comment : 0;
        item.bookmarkCount = c ? c->bookmark : 0;
        item.shareCount = c ? c->share : 0;
        item.isLikedByMe = m && m->contains(QStringLiteral("like"));
        item.isBookmarkedByMe = m && m->contains(QStringLiteral("bookmark"));
    }
    co_return items;
}

void ExploreNotifier::setActiveTab(KnowledgeContentType type)
{
    if (state().activeTab != type) {
        ExploreState next = state();
        next.activeTab = type;
        KeyChanges changes;
        changes.note(ExploreChange::kActiveTabKey, ExploreChange::activeTab);
        setState(std::move(next), changes);
    }
    const ExploreTabState* tab = state().tab(type);
    if (!tab || tab->items.isEmpty())
        spawn(loadTab(type), "loading a knowledge tab");
}

QCoro::Task<void> ExploreNotifier::loadTab(KnowledgeContentType type)
{
    const Instant now = _clock.now();
    if (const ExploreTabState* tab = state().tab(type)) {
        if (!tab->items.isEmpty() && !tab->isStale(now))
            co_return;
        if (tab->isLoading)
            co_return;
        // A reload after a while reaches the sources, not their kept first pages.
        if (tab->isStale(now))
            _feed.clearCache();
    }
    putTab(type, ExploreTabState::loading());
    QPointer<ExploreNotifier> self(this);
    std::optional<PaginatedResult> page;
    try {
        page = co_await _feed.fetchByType(type, 1);
    } catch (...) {
        logCaughtFailure(lcExplore(), "loading a knowledge tab", QtDebugMsg);
    }
    if (!self)
        co_return;
    if (!page) {
        ExploreTabState failed;
        failed.error = QStringLiteral("Failed to load ") + knowledgeTypeLabel(type);
        putTab(type, std::move(failed));
        co_return;
    }
    KnowledgeItems items = co_await mergeEngagement(std::move(page->results));
    if (!self)
        co_return;
    ExploreTabState loaded;
    loaded.items = std::move(items);
    loaded.hasMore = page->hasMore;
    loaded.currentPage = 1;
    loaded.loadedAt = _clock.now();
    putTab(type, std::move(loaded));
}

QCoro::Task<void> ExploreNotifier::refreshActiveTab()
{
    const KnowledgeContentType type = state().activeTab;
    _feed.clearCache();
    putTab(type, ExploreTabState{});
    co_await loadTab(type);
}

QCoro::Task<void> ExploreNotifier::loadMore(KnowledgeContentType type)
{
    const ExploreTabState* current = state().tab(type);
    if (!current || current->isLoadingMore || !current->hasMore)
        co_return;
    ExploreTabState busy = *current;
    busy.isLoadingMore = true;
    busy.error.reset();
    const int nextPage = busy.currentPage + 1;
    putTab(type, std::move(busy));
    QPointer<ExploreNotifier> self(this);
    std::optional<PaginatedResult> page;
    try {
        page = co_await _feed.fetchByType(type, nextPage);
    } catch (...) {
        logCaughtFailure(lcExplore(), "loading more of a knowledge tab", QtDebugMsg);
    }
    if (!self)
        co_return;
    if (!page) {
        if (const ExploreTabState* tab = state().tab(type)) {
            ExploreTabState idle = *tab;
            idle.isLoadingMore = false;
            putTab(type, std::move(idle));
        }
        co_return;
    }
    KnowledgeItems merged = co_await mergeEngagement(std::move(page->results));
    if (!self)
        co_return;
    const ExploreTabState* tab = state().tab(type);
    if (!tab)
        co_return;
    ExploreTabState grown = *tab;
    // Cards are keyed by id: a repeat of what the tab holds is dropped, and a page with nothing
    // new ends paging (some sources answer the same first items on every page).
    QSet<QString> held;
    held.reserve(grown.items.size() + merged.size());
    for (const KnowledgeItem& item : grown.items)
        held.insert(item.id);
    qsizetype added = 0;
    for (KnowledgeItem& item : merged) {
        if (held.contains(item.id))
            continue;
        held.insert(item.id);
        grown.items.append(std::move(item));
        ++added;
    }
    grown.isLoadingMore = false;
    grown.hasMore = page->hasMore && added > 0;
    grown.currentPage = nextPage;
    grown.error.reset();
    putTab(type, std::move(grown));
}

QCoro::Task<void> ExploreNotifier::search(QString text)
{
    const QString query = text.trimmed();
    const quint64 generation = ++_searchGeneration;
    if (query.isEmpty()) {
        ExploreState next = state();
        next.searchQuery.clear();
        next.searchResults.clear();
        next.isSearching = false;
        setSearch(std::move(next));
        co_return;
    }
    {
        ExploreState next = state();
        next.searchQuery = query;
        next.isSearching = true;
        setSearch(std::move(next));
    }
    QPointer<ExploreNotifier> self(this);
    std::optional<KnowledgeSearchResults> results;
    try {
        results = co_await _feed.searchByQuery(query);
    } catch (...) {
        logCaughtFailure(lcExplore(), "searching knowledge", QtDebugMsg);
    }
    // A later search (or its clearing) owns the state now.
    if (!self || generation != _searchGeneration)
        co_return;
    ExploreState next = state();
    if (results)
        next.searchResults = std::move(*results);
    next.isSearching = false;
    setSearch(std::move(next));
}

void ExploreNotifier::setSearch(ExploreState next)
{
    const ExploreState& held = state();
    if (next.searchQuery == held.searchQuery && next.searchResults == held.searchResults &&
        next.isSearching == held.isSearching)
        return;
    KeyChanges changes;
    changes.note(ExploreChange::kSearchKey, ExploreChange::search);
    setState(std::move(next), changes);
}

std::optional<KnowledgeItem> ExploreNotifier::findItem(const QString& contentId) const
{
    const ExploreState& s = state();
    const auto inList = [&contentId](const KnowledgeItems& items) -> const KnowledgeItem* {
        for (const KnowledgeItem& item : items) {
            if (item.id == contentId)
                return &item;
        }
        return nullptr;
    };
    if (const ExploreTabState* active = s.tab(s.activeTab)) {
        if (const KnowledgeItem* item = inList(active->items))
            return *item;
    }
    for (const auto& [type, tab] : s.tabs) {
        if (const KnowledgeItem* item = inList(tab.items))
            return *item;
    }
    for (const auto& [type, items] : s.searchResults) {
        if (const KnowledgeItem* item = inList(items))
            return *item;
    }
    return std::nullopt;
}

void ExploreNotifier::showReaction(const QString& id, Reaction reaction, bool on)
{
    // Only lists that hold the item are copied; the others stay shared with the current state.
    const auto holds = [&id](const KnowledgeItems& items) {
        return std::any_of(items.cbegin(), items.cend(), [&id](const KnowledgeItem& item) { return item.id == id; });
    };
    KeyChanges changes;
    const auto apply = [&](KnowledgeItems& items) {
        for (KnowledgeItem& item : items) {
            if (item.id != id)
                continue;
            bool& flag = reaction == Reaction::like ? item.isLikedByMe : item.isBookmarkedByMe;
            qint64& count = reaction == Reaction::like ? item.likeCount : item.bookmarkCount;
            if (flag == on)
                continue;
            flag = on;
            count += on ? 1 : -1;
            changes.note(id, ExploreChange::engagement);
        }
    };
    ExploreState next = state();
    for (qsizetype i = 0; i < next.tabs.size(); ++i) {
        if (!holds(next.tabs.at(i).second.items))
            continue;
        ExploreTabState& tab = next.tabs[i].second;
        apply(tab.items);
        if (tab.error) {
            tab.error.reset();
            changes.note(exploreTabKey(next.tabs.at(i).first), ExploreChange::tab);
        }
    }
    for (qsizetype i = 0; i < next.searchResults.size(); ++i) {
        if (holds(next.searchResults.at(i).second))
            apply(next.searchResults[i].second);
    }
    if (changes.isEmpty())
        return;
    setState(std::move(next), changes);
}

QString ExploreNotifier::slotKey(const QString& id, Reaction reaction)
{
    return (reaction == Reaction::like ? QStringLiteral("like:") : QStringLiteral("bookmark:")) + id;
}

QCoro::Task<void> ExploreNotifier::toggleLike(QString contentId)
{
    return toggle(std::move(contentId), Reaction::like);
}

QCoro::Task<void> ExploreNotifier::toggleBookmark(QString contentId)
{
    return toggle(std::move(contentId), Reaction::bookmark);
}

QCoro::Task<void> ExploreNotifier::toggle(QString contentId, Reaction reaction)
{
    const std::optional<KnowledgeItem> found = findItem(contentId);
    if (!found)
        co_return;
    const bool fromSaved = state().activeTab == KnowledgeContentType::saved;
    const bool shown = reaction == Reaction::like ? found->isLikedByMe : found->isBookmarkedByMe;
    const bool value = !shown;
    showReaction(contentId, reaction, value);
    const QString key = slotKey(contentId, reaction);
    ReactionSlot& slot = _slots[key];
    if (slot.inFlight) {
        // Sent when the running one is answered, so answers cannot land out of order.
        slot.wanted = value;
        slot.wantedFromSaved = fromSaved;
        co_return;
    }
    slot.inFlight = true;
    slot.accepted = shown;
    co_await sendReactions(std::move(contentId), reaction, *found, value, fromSaved);
}

QCoro::Task<void> ExploreNotifier::sendReactions(QString contentId, Reaction reaction, KnowledgeItem found, bool value,
                                                 bool fromSaved)
{
    QPointer<ExploreNotifier> self(this);
    const QString key = slotKey(contentId, reaction);
    const QString kind = reaction == Reaction::like ? QStringLiteral("like") : QStringLiteral("bookmark");
    for (;;) {
        bool accepted = true;
        try {
            std::optional<Json> metadata;
            if (reaction == Reaction::bookmark && value)
                metadata = ContentInteractionService::bookmarkSnapshot(found);
            QCoro::Task<void> sending =
                _reactions.setInteraction(value, contentId, knowledgeTypeName(found.type), kind, std::move(metadata));
            co_await std::move(sending);
        } catch (...) {
            logCaughtFailure(lcExplore(), "changing a knowledge reaction", QtDebugMsg);
            accepted = false;
        }
        if (!self)
            co_return;
        ReactionSlot& slot = _slots[key];
        if (accepted) {
            slot.accepted = value;
            if (reaction == Reaction::bookmark && !value && fromSaved) {
                if (const ExploreTabState* saved = state().tab(KnowledgeContentType::saved)) {
                    ExploreTabState kept = *saved;
                    kept.items.removeIf([&contentId](const KnowledgeItem& item) { return item.id == contentId; });
                    kept.error.reset();
                    putTab(KnowledgeContentType::saved, std::move(kept));
                }
            }
        } else {
            // Back to what the server holds; a toggle made meanwhile is dropped with it.
            showReaction(contentId, reaction, slot.accepted);
            slot.wanted.reset();
        }
        if (slot.wanted && *slot.wanted != slot.accepted) {
            value = *slot.wanted;
            fromSaved = slot.wantedFromSaved;
            slot.wanted.reset();
            continue;
        }
        _slots.remove(key);
        co_return;
    }
}

const Provider<ExploreNotifier> knowledgeProvider{"knowledgeProvider", [](StateContainer& c) {
    // Read as a dependency: another account gets a state of its own.
    (void)sessionTokensOf(c);
    AccountSession& session = *sessionOrNoAccount(c);
    return std::make_unique<ExploreNotifier>(sessionKnowledgeContent(session), sessionContentInteractions(session),
                                             session.process().clock);
}};

} // namespace tolvik
