#pragma once

#include "models/knowledge/knowledge_item.h"
#include "providers/state/keyed_notifier.h"
#include "providers/state/provider.h"
#include "services/knowledge/knowledge_content_service.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class Clock;
class KnowledgeReactions;

// One tab's feed.
struct ExploreTabState
{
    static constexpr qint64 kStaleMicros = 15LL * 60 * 1000000;

    KnowledgeItems items;
    bool isLoading = false;
    bool isLoadingMore = false;
    bool hasMore = true;
    std::optional<QString> error;
    int currentPage = 0;
    std::optional<Instant> loadedAt;

    // More than 15 minutes since the first page loaded, or never loaded.
    bool isStale(Instant now) const { return !loadedAt || now.microsSince(*loadedAt) > kStaleMicros; }
    static ExploreTabState loading();
    bool operator==(const ExploreTabState&) const = default;
};

struct ExploreState
{
    // In the order tabs were first loaded.
    QList<QPair<KnowledgeContentType, ExploreTabState>> tabs;
    KnowledgeContentType activeTab = KnowledgeContentType::all;
    QString searchQuery; // trimmed; "" when there is no search
    KnowledgeSearchResults searchResults;
    bool isSearching = false;

    bool hasSearch() const { return !searchQuery.isEmpty(); }
    const ExploreTabState* tab(KnowledgeContentType type) const;
    bool operator==(const ExploreState&) const = default;
};

// The fields a delivery of ExploreNotifier names. Tabs are named by exploreTabKey, items by their
// id, the search and the active tab by their own keys.
namespace ExploreChange {
inline constexpr ChangeFields tab = 1u << 0;        // a tab's items, paging, loading or error
inline constexpr ChangeFields engagement = 1u << 1; // an item's likes or bookmarks, on every copy
inline constexpr ChangeFields search = 1u << 2;     // the query, its results or whether it runs
inline constexpr ChangeFields activeTab = 1u << 3;
inline const QString kSearchKey = QStringLiteral("explore:search");
inline const QString kActiveTabKey = QStringLiteral("explore:active");
} // namespace ExploreChange

QString exploreTabKey(KnowledgeContentType type);

// The Explore screen's state: one feed per tab, engagement merged in, a search over every type,
// likes and bookmarks changed at once on every copy of an item and undone when refused. Toggles
// of one item and reaction are sent one at a time; a refusal returns the item to what the server
// last accepted.
class ExploreNotifier final : public KeyedStateNotifier<ExploreState>
{
    Q_OBJECT

public:
    ExploreNotifier(KnowledgeFeed& feed, KnowledgeReactions& reactions, Clock& clock);
    ~ExploreNotifier() override;

    void setActiveTab(KnowledgeContentType type);
    [[nodiscard]] QCoro::Task<void> loadTab(KnowledgeContentType type);
    [[nodiscard]] QCoro::Task<void> loadMore(KnowledgeContentType type);
    [[nodiscard]] QCoro::Task<void> refreshActiveTab();
    [[nodiscard]] QCoro::Task<void> search(QString text);
    [[nodiscard]] QCoro::Task<void> toggleLike(QString contentId);
    [[nodiscard]] QCoro::Task<void> toggleBookmark(QString contentId);

    // The first copy of the item: the active tab, then every tab, then the search results.
    std::optional<KnowledgeItem> findItem(const QString& contentId) const;

private:
    enum class Reaction { like, bookmark };
    struct ReactionSlot
    {
        bool inFlight = false;
        bool accepted = false;           // what the server last took (or held before the first send)
        std::optional<bool> wanted;      // a toggle made while a send ran
        bool wantedFromSaved = false;
    };

    [[nodiscard]] QCoro::Task<KnowledgeItems> mergeEngagement(KnowledgeItems items);
    void putTab(KnowledgeContentType type, ExploreTabState tab);
    void setSearch(ExploreState next);
    // Every copy shows `on`; counts move by one where the flag flips.
    void showReaction(const QString& id, Reaction reaction, bool on);
    [[nodiscard]] QCoro::Task<void> toggle(QString contentId, Reaction reaction);
    [[nodiscard]] QCoro::Task<void> sendReactions(QString contentId, Reaction reaction, KnowledgeItem found, bool value,
                                                  bool fromSaved);
    static QString slotKey(const QString& id, Reaction reaction);

    KnowledgeFeed& _feed;
    KnowledgeReactions& _reactions;
    Clock& _clock;
    QHash<QString, ReactionSlot> _slots;
    quint64 _searchGeneration = 0;
};

// The window's Explore state, over its account's (or nobody's) knowledge clients.
extern const Provider<ExploreNotifier> knowledgeProvider;

} // namespace tolvik
