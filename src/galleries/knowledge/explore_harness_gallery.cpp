#include "galleries/knowledge/explore_harness_gallery.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/knowledge/explore_notifier.h"
#include "providers/state/listen.h"
#include "services/knowledge/content_interaction_service.h"
#include "services/knowledge/knowledge_sources.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/ui/text/themed_label.h"

#include <QVBoxLayout>

#include <map>
#include <stdexcept>

namespace tolvik {

namespace {

class ExploreHarnessFeed final : public KnowledgeFeed
{
public:
    QCoro::Task<PaginatedResult> fetchByType(KnowledgeContentType type, int) override
    {
        const auto found = pages.find(type);
        if (found == pages.end())
            throw std::runtime_error("the harness holds no such tab");
        PaginatedResult page = found->second;
        co_return page;
    }
    QCoro::Task<KnowledgeSearchResults> searchByQuery(QString) override
    {
        KnowledgeSearchResults results = search;
        co_return results;
    }
    QCoro::Task<QHash<QString, QString>> getSmartQueries() override { co_return QHash<QString, QString>{}; }
    void clearCache() override {}

    std::map<KnowledgeContentType, PaginatedResult> pages;
    KnowledgeSearchResults search;
};

// A fixed moment, so the ages on the rows read the same in every capture.
class ExploreHarnessClock final : public Clock
{
public:
    Instant now() const override { return Instant::fromSeconds(1798617600); } // 2026-12-30T08:00:00Z
    qint64 monotonicMicros() const override { return 0; }
};

class ExploreHarnessReactions final : public KnowledgeReactions
{
public:
    QCoro::Task<ContentEngagementBatch> getEngagement(QStringList ids) override
    {
        ContentEngagementBatch batch;
        qint64 n = 0;
        for (const QString& id : ids) {
            batch.counts.emplace_back(id, ContentEngagement{12 + n, 3, 1, n % 4});
            if (n % 3 == 0)
                batch.mine.emplace_back(id, QSet<QString>{QStringLiteral("like")});
            ++n;
        }
        co_return batch;
    }
    QCoro::Task<void> setInteraction(bool, QString, QString, QString, std::optional<Json>) override { co_return; }
};

QLabel* exploreHarnessText(const QString& text, int size, bool strong, int ink)
{
    auto* label = new ThemedLabel(
        text,
        [size, strong] {
            return AppleTypography::role(strong ? AppleTypography::semibold() : AppleTypography::regular(), size).toFont();
        },
        [ink] { return currentTokens().ink(ink); });
    label->setWordWrap(true);
    return label;
}

} // namespace

struct ExploreHarnessGallery::Parts
{
    ExploreHarnessFeed feed;
    ExploreHarnessReactions reactions;
    ExploreHarnessClock clock;
    std::unique_ptr<ExploreNotifier> explore;
    QVBoxLayout* rows = nullptr;
};

ExploreHarnessGallery::ExploreHarnessGallery(QWidget* parent) : QWidget(parent), _parts(std::make_unique<Parts>())
{
    setObjectName(QStringLiteral("exploreHarnessGallery"));
    resize(560, 900);
    const Instant now = _parts->clock.now();
    const QString site = QStringLiteral("https://www.youtube.com");
    const QString images = QStringLiteral("https://i.ytimg.com");
    namespace ks = knowledge_sources;
    using T = KnowledgeContentType;
    const KnowledgeItems quotes = ks::fallbackQuotes();
    const KnowledgeItems articles = ks::fallbackArticles(now);
    const KnowledgeItems papers = ks::fallbackPapers();
    const KnowledgeItems videos = ks::fallbackVideos(now, site, images);
    _parts->feed.pages[T::all] = {{quotes[0], articles[0], videos[0], papers[0], quotes[1], articles[1]}, true};
    _parts->feed.pages[T::articles] = {articles, false};
    _parts->feed.pages[T::videos] = {videos, true};
    _parts->feed.search = {{T::quotes, {quotes[3]}}, {T::articles, {articles[0]}}, {T::books, {}}};
    _parts->explore = std::make_unique<ExploreNotifier>(_parts->feed, _parts->reactions, _parts->clock);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(6);
    column->addWidget(exploreHarnessText(QStringLiteral("Explore (harness)"), 20, true, 90));
    _parts->rows = new QVBoxLayout;
    _parts->rows->setSpacing(4);
    column->addLayout(_parts->rows);
    column->addStretch(1);

    ExploreNotifier& explore = *_parts->explore;
    listen(explore, this, [this](const ExploreState&) { redraw(); });
    for (const T type : {T::all, T::articles, T::videos, T::podcasts})
        spawn(explore.loadTab(type), "loading a harness tab");
    spawn(explore.search(QStringLiteral("habits")), "searching the harness");
    spawn(explore.toggleLike(articles[0].id), "liking in the harness");
    redraw();
}

ExploreHarnessGallery::~ExploreHarnessGallery() = default;

void ExploreHarnessGallery::redraw()
{
    QVBoxLayout* rows = _parts->rows;
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const ExploreState& state = _parts->explore->state();
    const Instant now = _parts->clock.now();
    const auto addItem = [&](const KnowledgeItem& item) {
        QString line = item.title;
        QStringList facts;
        if (item.sourceName)
            facts.append(*item.sourceName);
        if (!item.timeAgo(now).isEmpty())
            facts.append(item.timeAgo(now));
        facts.append(QStringLiteral("%1 likes%2").arg(item.likeCount).arg(item.isLikedByMe ? QStringLiteral(" (you)") : QString()));
        rows->addWidget(exploreHarnessText(line, 13, false, 80));
        rows->addWidget(exploreHarnessText(facts.join(QStringLiteral(" \u00b7 ")), 11, false, 50));
    };
    for (const auto& [type, tab] : state.tabs) {
        rows->addSpacing(10);
        const QString heading = knowledgeTypeLabel(type) + QStringLiteral(" (%1%2)")
                                                               .arg(tab.items.size())
                                                               .arg(tab.hasMore ? QStringLiteral(", more") : QString());
        rows->addWidget(exploreHarnessText(heading, 15, true, 90));
        if (tab.error) {
            rows->addWidget(exploreHarnessText(*tab.error, 13, false, 70));
            rows->addWidget(exploreHarnessText(QStringLiteral("Try Again"), 13, true, 80));
        }
        for (const KnowledgeItem& item : tab.items)
            addItem(item);
    }
    if (state.hasSearch()) {
        rows->addSpacing(10);
        rows->addWidget(exploreHarnessText(QStringLiteral("Search: ") + state.searchQuery, 15, true, 90));
        for (const auto& [type, items] : state.searchResults)
            for (const KnowledgeItem& item : items)
                addItem(item);
    }
}

} // namespace tolvik
