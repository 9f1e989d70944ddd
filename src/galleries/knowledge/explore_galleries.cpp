#include "galleries/knowledge/explore_galleries.h"

#include "galleries/knowledge/knowledge_media_gallery.h"
#include "providers/knowledge/content_comments_notifier.h"
#include "providers/knowledge/explore_notifier.h"
#include "screens/knowledge/content_comments_sheet.h"
#include "screens/knowledge/content_share_sheet.h"
#include "screens/knowledge/explore_feed_view.h"
#include "screens/knowledge/explore_screen.h"
#include "galleries/tasks/task_gallery_store.h"
#include "providers/state/state_container.h"
#include "widgets/common/overlay_host.h"
#include "widgets/panels/panel_route.h"
#include "screens/knowledge/knowledge_item_opening.h"
#include "services/knowledge/content_interaction_service.h"
#include "services/knowledge/knowledge_sources.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <map>
#include <stdexcept>

namespace tolvik {

namespace {

class ExploreGalleryFeed final : public KnowledgeFeed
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
class ExploreGalleryClock final : public Clock
{
public:
    Instant now() const override { return Instant::fromSeconds(1798617600); } // 2026-12-30T08:00:00Z
    qint64 monotonicMicros() const override { return 0; }
};

class ExploreGalleryReactions final : public KnowledgeReactions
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

// A thread per item: two comments and a reply, the first the viewer's own.
class ExploreGalleryComments final : public KnowledgeComments
{
public:
    explicit ExploreGalleryComments(Instant now) : _now(now) {}

    QCoro::Task<ContentCommentsPage> getComments(QString contentId, std::optional<QString>) override
    {
        ContentCommentsPage page;
        page.comments = {comment(contentId, QStringLiteral("c1"), QStringLiteral("me"), QStringLiteral("Ada Park"),
                                 QStringLiteral("Small steps every morning worked for me."), 45 * 60),
                         comment(contentId, QStringLiteral("c2"), QStringLiteral("u2"), QStringLiteral("Ravi Menon"),
                                 QStringLiteral("Which habit did you start with?"), 3 * 3600),
                         comment(contentId, QStringLiteral("c3"), QStringLiteral("u3"), QString(),
                                 QStringLiteral("Reading ten pages a day."), 6 * 86400, QStringLiteral("c2"))};
        co_return page;
    }
    QCoro::Task<ContentComment> addComment(QString body, QString contentId, QString, std::optional<QString> parent) override
    {
        co_return comment(contentId, QStringLiteral("new%1").arg(++_added), QStringLiteral("me"),
                          QStringLiteral("Ada Park"), body, 0, parent);
    }
    QCoro::Task<void> deleteComment(QString) override { co_return; }

private:
    ContentComment comment(const QString& contentId, const QString& id, const QString& user, const QString& name,
                           const QString& body, qint64 secondsAgo, std::optional<QString> parent = std::nullopt) const
    {
        ContentComment c;
        c.id = id;
        c.userId = user;
        c.contentId = contentId;
        c.body = body;
        c.parentCommentId = std::move(parent);
        c.createdAt = c.updatedAt = Instant::fromSeconds(_now.seconds() - secondsAgo);
        if (!name.isEmpty())
            c.authorDisplayName = name;
        return c;
    }

    Instant _now;
    int _added = 0;
};

} // namespace

struct ExploreScreenGallery::Parts
{
    ExploreGalleryFeed feed;
    ExploreGalleryReactions reactions;
    ExploreGalleryClock clock;
    std::unique_ptr<TaskGalleryStore> store;
};

ExploreScreenGallery::ExploreScreenGallery(Look look, QWidget* parent) : QWidget(parent), _parts(std::make_unique<Parts>())
{
    setObjectName(QStringLiteral("exploreScreenGallery"));
    new OverlayHost(this);
    const bool drawer = look == Look::drawer;
    resize(drawer ? 700 : 1180, 860);
    const Instant now = _parts->clock.now();
    const QString site = QStringLiteral("https://www.youtube.com");
    const QString images = QStringLiteral("https://i.ytimg.com");
    namespace ks = knowledge_sources;
    using T = KnowledgeContentType;
    const KnowledgeItems quotes = ks::fallbackQuotes();
    const KnowledgeItems articles = ks::fallbackArticles(now);
    const KnowledgeItems papers = ks::fallbackPapers();
    const KnowledgeItems books = ks::fallbackBooks(QStringLiteral("https://archive.org"));
    const KnowledgeItems flashcards = ks::fallbackFlashcards();
    const KnowledgeItems videos = ks::fallbackVideos(now, site, images);
    // One card of every layout in the For You tab.
    _parts->feed.pages[T::all] = {{quotes[0], articles[0], books[0], papers[0], flashcards[0], videos[0]}, true};
    _parts->feed.pages[T::articles] = {articles, false};
    _parts->feed.pages[T::videos] = {videos, true};
    Parts* parts = _parts.get();
    std::vector<ProviderOverride> overrides;
    overrides.push_back(knowledgeProvider.overrideWith([parts](StateContainer&) {
        return std::make_unique<ExploreNotifier>(parts->feed, parts->reactions, parts->clock);
    }));
    _parts->store = std::make_unique<TaskGalleryStore>(std::move(overrides));
    StateContainer& state = *_parts->store->scope;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    ExploreNavigation navigation;
    navigation.push = [](const QString&) {};
    navigation.replace = [](const QString&) {};
    navigation.location = [] { return QStringLiteral("/explore"); };
    auto* screen = new ExploreScreen(state, std::move(navigation), this);
    column->addWidget(screen);

    ExploreNotifier& explore = state.read(knowledgeProvider);
    for (const T type : {T::all, T::articles, T::videos})
        spawn(explore.loadTab(type), "loading a gallery tab");
    spawn(explore.toggleLike(articles[0].id), "liking in the gallery");
    if (drawer) {
        QPointer<ExploreScreen> guard(screen);
        QTimer::singleShot(0, screen, [guard] {
            if (!guard)
                return;
            guard->openDrawer();
            if (PanelRoute* route = guard->drawerRoute())
                route->settleSlide();
        });
    }
}

ExploreScreenGallery::~ExploreScreenGallery() = default;

struct KnowledgeCommentsGallery::Parts
{
    ExploreGalleryClock clock;
    ExploreGalleryComments comments{clock.now()};
    ContentCommentsNotifier thread{QStringLiteral("article_habits"), comments};
};

KnowledgeCommentsGallery::KnowledgeCommentsGallery(QWidget* parent)
    : QWidget(parent), _parts(std::make_unique<Parts>())
{
    setObjectName(QStringLiteral("knowledgeCommentsGallery"));
    resize(480, 640);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* sheet = new ContentCommentsSheet(_parts->thread, QStringLiteral("articles"), QStringLiteral("me"),
                                           _parts->clock, this);
    column->addWidget(sheet);
    // Reply mode on the second comment once the first page is in.
    listen(_parts->thread, sheet, [sheet](const ContentCommentsState& state) {
        if (state.comments.size() > 1 && !sheet->replyToId())
            sheet->setReply(state.comments.at(1));
    });
}

KnowledgeCommentsGallery::~KnowledgeCommentsGallery() = default;

KnowledgeShareGallery::KnowledgeShareGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("knowledgeShareGallery"));
    resize(420, 300);
    KnowledgeItem item = knowledge_sources::fallbackArticles(ExploreGalleryClock().now()).value(0);
    item.url = QStringLiteral("https://dev.to/maya/how-to-build-better-habits-that-actually-stick");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new ContentShareSheet(std::move(item), {}, this, this));
    column->addStretch(1);
}

} // namespace tolvik
