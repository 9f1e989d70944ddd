#include "screens/knowledge/explore_feed_view.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/knowledge/explore_notifier.h"
#include "providers/state/keyed_notifier.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/common/keyed_list.h"
#include "widgets/knowledge/explore_feed_card.h"
#include "widgets/knowledge/explore_tab_bar.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace tolvik {

namespace {

constexpr int kCardGap = 12;
constexpr int kFeedTopGap = 8;
constexpr char32_t kFeedSearchGlyph = 0xE151; // search
constexpr char32_t kFeedAlertGlyph = 0xE077;  // alert-circle
const QString kFeedFooterKind = QStringLiteral("footer");
const QString kFeedHeadingKind = QStringLiteral("heading");
const QString kFeedCardKind = QStringLiteral("card");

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

// A card row is the card with the gap below it, bound again with a new card only when the item
// it shows is another item or was described anew; a heading row names a kind of search results;
// the footer holds the next page's spinner and the composer's clearance.
class ExploreFeedView::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(ExploreFeedView& view) : _view(view) {}

    QString rowKind(const QString& key) const override
    {
        if (key == QLatin1String(kFooterKey))
            return kFeedFooterKind;
        return key.startsWith(QLatin1String(kHeadingPrefix)) ? kFeedHeadingKind : kFeedCardKind;
    }

    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        auto* row = new QWidget(parent);
        auto* column = new QVBoxLayout(row);
        column->setSpacing(0);
        if (kind == kFeedFooterKind) {
            column->setContentsMargins(0, 0, 0, 0);
            auto* spinner = new AppSpinner(AppSpinnerSize::sm, row);
            spinner->setObjectName(QStringLiteral("exploreMoreSpinner"));
            column->addWidget(spinner, 0, Qt::AlignHCenter | Qt::AlignTop);
            column->addStretch(1);
        } else if (kind == kFeedHeadingKind) {
            column->setContentsMargins(0, 8, 0, 8);
            auto* label = new ThemedLabel(
                QString(),
                [] { return AppleTypography::role(AppleTypography::bold(), AppFontSizes::heading()).toFont(); },
                [] { return currentTokens().colors.label; }, row);
            label->setObjectName(QStringLiteral("exploreHeading"));
            column->addWidget(label);
        } else {
            column->setContentsMargins(0, 0, 0, kCardGap);
        }
        return row;
    }

    void bindRow(QWidget* row, const QString& key) override
    {
        if (key == QLatin1String(kFooterKey)) {
            auto* spinner = row->findChild<AppSpinner*>();
            spinner->setVisible(_view._footerLoading);
            row->layout()->setContentsMargins(0, _view._footerLoading ? 16 : 0, 0, 0);
            row->setFixedHeight(footerHeight());
            return;
        }
        if (const auto heading = _view._headings.constFind(key); heading != _view._headings.cend()) {
            if (auto* label = row->findChild<ThemedLabel*>())
                label->setText(exploreHeadingText(*heading));
            return;
        }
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

    int measureRow(QWidget* row, const QString& key, int width) const override
    {
        if (key == QLatin1String(kFooterKey))
            return footerHeight();
        return KeyedListDelegate::measureRow(row, key, width);
    }

    int estimateHeight(const QString& key, int) const override
    {
        if (key == QLatin1String(kFooterKey))
            return footerHeight();
        return key.startsWith(QLatin1String(kHeadingPrefix)) ? 40 : 220;
    }

private:
    // The spinner with 16 points around it while the next page loads, then the clearance.
    int footerHeight() const { return (_view._footerLoading ? 56 : 0) + _view._clearance; }

    ExploreFeedView& _view;
};

ExploreFeedView::ExploreFeedView(ExploreNotifier& explore, Clock& clock, KnowledgeCardMedia media, QWidget* parent)
    : QWidget(parent), _explore(explore), _clock(clock), _media(std::move(media))
{
    setObjectName(QStringLiteral("exploreFeedView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kFeedTopGap);
    _tabs = new ExploreTabBar(QList<KnowledgeContentType>(kExploreTabOrder.begin(), kExploreTabOrder.end()), this);
    column->addWidget(_tabs);
    _stack = new QStackedWidget(this);
    _list = new KeyedList(_stack);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setDelegate(std::make_unique<Rows>(*this));
    _list->viewport()->installEventFilter(this);
    _stack->addWidget(_list);
    _status = new QWidget(_stack);
    _status->setObjectName(QStringLiteral("exploreStatus"));
    new QVBoxLayout(_status);
    _stack->addWidget(_status);
    column->addWidget(_stack, 1);

    connect(_tabs, &ExploreTabBar::tabPicked, this, [this](KnowledgeContentType type) {
        _explore.setActiveTab(type);
        spawn(_explore.loadTab(type), "loading an Explore tab");
    });
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { loadMoreIfNearEnd(); });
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

void ExploreFeedView::setBottomClearance(int height)
{
    if (height == _clearance)
        return;
    _clearance = height;
    if (_list->contains(QLatin1String(kFooterKey)))
        _list->keyChanged(QLatin1String(kFooterKey));
}

void ExploreFeedView::loadMoreIfNearEnd()
{
    const ExploreState& state = _explore.state();
    if (state.hasSearch() || _body != Body::list)
        return;
    const QScrollBar* bar = _list->verticalScrollBar();
    if (bar->maximum() <= 0 || bar->maximum() - bar->value() > kLoadMoreWithin)
        return;
    // The state ignores this while a page loads or when no page is left.
    spawn(_explore.loadMore(state.activeTab), "loading more of an Explore tab");
}

void ExploreFeedView::refresh()
{
    spawn(_explore.refreshActiveTab(), "refreshing an Explore tab");
}

bool ExploreFeedView::eventFilter(QObject* watched, QEvent* event)
{
    // Pulling past the top refreshes: a wheel turned up while the list is at its top.
    if (watched == _list->viewport() && event->type() == QEvent::Wheel && _body == Body::list
        && !_explore.state().hasSearch()) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const ExploreTabState* tab = _explore.state().tab(_explore.state().activeTab);
        if (wheel->angleDelta().y() > 0 && _list->verticalScrollBar()->value() == 0 && tab && !tab->isLoading)
            refresh();
    }
    return QWidget::eventFilter(watched, event);
}

void ExploreFeedView::showBody(Body body, const QString& text)
{
    if (body == _body && text == _statusText && (body == Body::list || _status->layout()->count() > 0))
        return;
    _body = body;
    _statusText = text;
    _tryAgain = nullptr;
    QLayout* layout = _status->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (body == Body::list) {
        _stack->setCurrentWidget(_list);
        return;
    }
    if (body == Body::loading || body == Body::searching) {
        auto* spinner = new AppSpinner(AppSpinnerSize::md, _status);
        spinner->setObjectName(QStringLiteral("exploreSpinner"));
        layout->addWidget(spinner);
        layout->setAlignment(spinner, Qt::AlignCenter);
    } else {
        auto* empty = new AppEmptyState(text, AppEmptyStateVariant::list, _status);
        empty->setObjectName(QStringLiteral("exploreEmpty"));
        if (body == Body::error) {
            empty->setIcon(kFeedAlertGlyph);
            _tryAgain = new AppButton(QStringLiteral("Try Again"));
            _tryAgain->setObjectName(QStringLiteral("exploreTryAgain"));
            connect(_tryAgain, &AppInteraction::tapped, this, [this] { refresh(); });
            empty->setAction(_tryAgain);
        } else if (body == Body::noResults) {
            empty->setIcon(kFeedSearchGlyph);
        }
        layout->addWidget(empty);
        layout->setAlignment(empty, Qt::AlignCenter);
    }
    _stack->setCurrentWidget(_status);
}

void ExploreFeedView::showState()
{
    const ExploreState& state = _explore.state();
    _tabs->setCurrent(state.activeTab);
    _tabs->setVisible(!state.hasSearch());

    // The tab left keeps where it was scrolled to.
    const std::optional<KnowledgeContentType> listed =
        state.hasSearch() ? std::nullopt : std::optional<KnowledgeContentType>(state.activeTab);
    if (_listedTab && _listedTab != listed && _body == Body::list)
        _scrollByTab.insert(int(*_listedTab), _list->verticalScrollBar()->value());

    QHash<QString, KnowledgeItem> next;
    QHash<QString, KnowledgeContentType> headings;
    QStringList keys;
    QStringList changed;
    const auto take = [&](const KnowledgeItem& item) {
        if (next.contains(item.id))
            return; // an item found under two search kinds shows once
        keys.append(item.id);
        next.insert(item.id, item);
        const auto held = _shown.constFind(item.id);
        if (held != _shown.cend() && !(sameExceptEngagement(*held, item) && sameEngagement(*held, item)))
            changed.append(item.id);
    };
    bool footerLoading = false;
    if (state.hasSearch()) {
        for (const auto& [type, items] : state.searchResults) {
            if (items.isEmpty())
                continue;
            const QString heading = QLatin1String(kHeadingPrefix) + knowledgeTypeName(type);
            keys.append(heading);
            headings.insert(heading, type);
            for (const KnowledgeItem& item : items)
                take(item);
        }
        if (state.isSearching)
            showBody(Body::searching, QString());
        else if (keys.isEmpty())
            showBody(Body::noResults, QStringLiteral("No results found"));
        else
            showBody(Body::list, QString());
    } else {
        const ExploreTabState* shownTab = state.tab(state.activeTab);
        const ExploreTabState tab = shownTab ? *shownTab : ExploreTabState{};
        for (const KnowledgeItem& item : tab.items)
            take(item);
        footerLoading = tab.hasMore && tab.isLoadingMore;
        if (tab.isLoading && tab.items.isEmpty())
            showBody(Body::loading, QString());
        else if (tab.error && tab.items.isEmpty())
            showBody(Body::error, *tab.error);
        else if (tab.items.isEmpty())
            showBody(Body::empty, QStringLiteral("No content yet"));
        else
            showBody(Body::list, QString());
    }
    if (!keys.isEmpty())
        keys.append(QLatin1String(kFooterKey));
    const bool footerChanged = footerLoading != _footerLoading;
    _footerLoading = footerLoading;
    _shown = std::move(next);
    _headings = std::move(headings);
    _list->setKeys(keys);
    if (footerChanged && _list->contains(QLatin1String(kFooterKey)))
        changed.append(QLatin1String(kFooterKey));
    if (!changed.isEmpty())
        _list->keysChanged(changed);
    if (listed != _listedTab) {
        _listedTab = listed;
        _list->verticalScrollBar()->setValue(listed ? _scrollByTab.value(int(*listed), 0) : 0);
    }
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
