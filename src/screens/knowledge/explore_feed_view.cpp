#include "screens/knowledge/explore_feed_view.h"

#include "providers/knowledge/explore_notifier.h"
#include "providers/state/keyed_notifier.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/common/keyed_list.h"
#include "widgets/knowledge/explore_feed_card.h"
#include "widgets/knowledge/explore_tab_bar.h"

#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr int kCardGap = 12;

// Whether a card made for `held` can show `next` by changing only its engagement bar.
bool sameExceptEngagement(const KnowledgeItem& held, const KnowledgeItem& next)
{
    return held.id == next.id && held.type == next.type && held.title == next.title && held.author == next.author &&
           held.imageUrl == next.imageUrl && held.url == next.url && held.description == next.description &&
           held.sourceName == next.sourceName && held.readTime == next.readTime && held.duration == next.duration &&
           held.publishedAt == next.publishedAt && held.correctAnswer == next.correctAnswer &&
           held.incorrectAnswers == next.incorrectAnswers && held.category == next.category;
}

bool sameEngagement(const KnowledgeItem& a, const KnowledgeItem& b)
{
    return a.likeCount == b.likeCount && a.commentCount == b.commentCount && a.shareCount == b.shareCount &&
           a.bookmarkCount == b.bookmarkCount && a.isLikedByMe == b.isLikedByMe &&
           a.isBookmarkedByMe == b.isBookmarkedByMe;
}

ExploreFeedCard* rowCard(QWidget* row)
{
    return row->findChild<ExploreFeedCard*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

KnowledgeItems exploreShownItems(const ExploreState& state)
{
    if (state.hasSearch()) {
        KnowledgeItems out;
        for (const auto& [type, items] : state.searchResults)
            out.append(items);
        return out;
    }
    const ExploreTabState* tab = state.tab(state.activeTab);
    return tab ? tab->items : KnowledgeItems{};
}

// One row is a card with the gap below it; a row is bound again with a new card only when the
// item it shows is another item or was described anew.
class ExploreFeedView::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(ExploreFeedView& view) : _view(view) {}

    QWidget* createRow(const QString&, QWidget* parent) override
    {
        auto* row = new QWidget(parent);
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, kCardGap);
        column->setSpacing(0);
        return row;
    }

    void bindRow(QWidget* row, const QString& key) override
    {
        const KnowledgeItem* item = _view.shownItem(key);
        if (!item)
            return;
        ++_view._binds;
        ExploreFeedCard* card = rowCard(row);
        if (card && sameExceptEngagement(card->item(), *item)) {
            if (!sameEngagement(card->item(), *item))
                card->setEngagement(*item);
            return;
        }
        delete card;
        ++_view._builds;
        card = new ExploreFeedCard(*item, _view._clock.now(), _view._media, row);
        row->layout()->addWidget(card);
        ExploreFeedView* view = &_view;
        ExploreNotifier* explore = &_view._explore;
        QObject::connect(card, &ExploreFeedCard::likeRequested, view,
                         [explore](const QString& id) { spawn(explore->toggleLike(id), "liking a feed item"); });
        QObject::connect(card, &ExploreFeedCard::bookmarkRequested, view, [explore](const QString& id) {
            spawn(explore->toggleBookmark(id), "bookmarking a feed item");
        });
        QObject::connect(card, &ExploreFeedCard::openRequested, view, &ExploreFeedView::openRequested);
        QObject::connect(card, &ExploreFeedCard::commentsRequested, view, &ExploreFeedView::commentsRequested);
        QObject::connect(card, &ExploreFeedCard::shareRequested, view, &ExploreFeedView::shareRequested);
    }

    int estimateHeight(const QString&, int) const override { return 220; }

private:
    ExploreFeedView& _view;
};

ExploreFeedView::ExploreFeedView(ExploreNotifier& explore, Clock& clock, KnowledgeCardMedia media, QWidget* parent)
    : QWidget(parent), _explore(explore), _clock(clock), _media(std::move(media))
{
    setObjectName(QStringLiteral("exploreFeedView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    _tabs = new ExploreTabBar(QList<KnowledgeContentType>(kExploreTabOrder.begin(), kExploreTabOrder.end()), this);
    column->addWidget(_tabs);
    _list = new KeyedList(this);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setDelegate(std::make_unique<Rows>(*this));
    column->addWidget(_list, 1);

    connect(_tabs, &ExploreTabBar::tabPicked, this, [this](KnowledgeContentType type) {
        _explore.setActiveTab(type);
        spawn(_explore.loadTab(type), "loading an Explore tab");
    });
    listenKeys(explore, this, ExploreChange::engagement,
               [this](const KeyChanges& changes) { changes.everything() ? showState() : showEngagement(changes.ids()); });
    listenKeys(explore, this, ExploreChange::tab | ExploreChange::search | ExploreChange::activeTab,
               [this](const KeyChanges&) { showState(); });
    showState();
}

ExploreFeedView::~ExploreFeedView() = default;

const KnowledgeItem* ExploreFeedView::shownItem(const QString& id) const
{
    const auto found = _shown.constFind(id);
    return found == _shown.cend() ? nullptr : &found.value();
}

void ExploreFeedView::showState()
{
    const ExploreState& state = _explore.state();
    _tabs->setCurrent(state.activeTab);
    const KnowledgeItems items = exploreShownItems(state);
    QHash<QString, KnowledgeItem> next;
    QStringList keys;
    QStringList changed;
    next.reserve(items.size());
    for (const KnowledgeItem& item : items) {
        if (next.contains(item.id))
            continue; // an item found under two search types shows once
        keys.append(item.id);
        next.insert(item.id, item);
        const auto held = _shown.constFind(item.id);
        if (held != _shown.cend() && !(sameExceptEngagement(*held, item) && sameEngagement(*held, item)))
            changed.append(item.id);
    }
    _shown = std::move(next);
    _list->setKeys(keys);
    if (!changed.isEmpty())
        _list->keysChanged(changed);
}

void ExploreFeedView::showEngagement(const QSet<QString>& ids)
{
    if (ids.isEmpty())
        return;
    const KnowledgeItems items = exploreShownItems(_explore.state());
    QStringList changed;
    for (const KnowledgeItem& item : items) {
        auto held = _shown.find(item.id);
        if (!ids.contains(item.id) || held == _shown.end() || changed.contains(item.id))
            continue;
        *held = item;
        changed.append(item.id);
    }
    if (!changed.isEmpty())
        _list->keysChanged(changed);
}

} // namespace tolvik
