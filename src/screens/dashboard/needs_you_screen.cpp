#include "screens/dashboard/needs_you_screen.h"

#include "core/routing/route_table.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/theme/theme_notifier.h"
#include "models/dashboard/needs_you_sections.h"
#include "providers/community/community_unseen.h"
#include "providers/dashboard/attention_notifier.h"
#include "providers/dashboard/dashboard_bar_aside.h"
#include "providers/dashboard/needs_you_filters_provider.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/dashboard/attention_card.h"
#include "screens/dashboard/dashboard_sub_pages.h"
#include "screens/dashboard/needs_you_feed_card.h"
#include "screens/dashboard/pulse_screen.h"
#include "screens/dashboard/notification_tray_binding.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/dashboard/dashboard_header.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/dashboard/needs_you_feed.h"
#include "widgets/dashboard/needs_you_filter_controls.h"
#include "widgets/dashboard/needs_you_list.h"
#include "widgets/notifications/notification_tray.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/glyph_icon.h"
#include "widgets/ui/motion/skeleton.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// A one-pixel rule in the separator colour.
class NeedsYouDivider : public QWidget
{
public:
    explicit NeedsYouDivider(QWidget* parent = nullptr) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), currentTokens().colors.separator); }
};

ThemedLabel* needsYouMuted(const QString& text)
{
    auto* label = new ThemedLabel(
        text, [] { return AppleTypography::captionStyle().toFont(); }, [] { return currentTokens().ink(50); });
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

AppButton* needsYouOutline(const QString& label, AppButtonSize size)
{
    auto* button = new AppButton(label);
    button->setVariant(AppButtonVariant::outline);
    button->setSize(size);
    return button;
}

constexpr char32_t kNeedsYouNextGlyph = 0xE06D; // chevron-down

// The box under an opened card that names the next item, or says there is none.
class NeedsYouNextBox : public QWidget
{
public:
    explicit NeedsYouNextBox(bool tappable, QWidget* parent = nullptr) : QWidget(parent), _tappable(tappable)
    {
        setObjectName(QStringLiteral("needs-you-next"));
        if (tappable)
            setCursor(Qt::PointingHandCursor);
    }
    std::function<void()> open;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        painter.setPen(QPen(tokens.colors.separator, 1));
        painter.setBrush(Qt::NoBrush);
        const double radius = tokens.radii.large + 4;
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (_tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && open)
            open();
    }

private:
    bool _tappable;
};

QHash<QString, QString> needsYouFailureTexts(const QMap<QString, RowFailure>& failed)
{
    QHash<QString, QString> texts;
    for (auto it = failed.constBegin(); it != failed.constEnd(); ++it)
        texts.insert(it.key(), it->message);
    return texts;
}

QString needsYouSectionTitle(StateContainer& state)
{
    const ThemePack* pack = state.read(themePackProvider).state();
    const QString plural = pack ? pack->navLabels().dashboard.plural : QString();
    return plural.isEmpty() ? QStringLiteral("Home") : plural;
}

} // namespace

NeedsYouScreen::NeedsYouScreen(StateContainer& state, QString itemId, QWidget* parent)
    : QWidget(parent), _state(&state), _itemId(std::move(itemId))
{
    setObjectName(QStringLiteral("needs-you-screen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _tray = new NotificationTray(notificationTrayOptionsFor(state));
    _filterButton = new NeedsYouFilterButton(state.read(needsYouFiltersProvider).state());
    // One holder for the actions, since the section header shows every action it places.
    auto* actions = new QWidget;
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(4);
    actionRow->addWidget(_filterButton);
    actionRow->addWidget(_tray);
    _header = new DashboardHeader({needsYouSectionTitle(state), DashboardTab::needs, true, 0, 0}, {actions}, this);
    connect(_header, &DashboardHeader::routeRequested, this, [this](const QString& route) {
        if (RouterView* router = routerViewAbove(this))
            router->go(route);
    });
    connect(_filterButton, &NeedsYouFilterButton::pressed, this, [this] { openFilterPanel(); });
    column->addWidget(_header);

    // The opened-card page's top bar (narrow windows with an item in the route).
    _openedBar = new QWidget(this);
    _openedBar->setObjectName(QStringLiteral("needs-you-opened-bar"));
    auto* bar = new QHBoxLayout(_openedBar);
    bar->setContentsMargins(8, 6, 16, 6);
    bar->setSpacing(8);
    _back = new AppButton(QString());
    _back->setObjectName(QStringLiteral("needs-you-back"));
    _back->setSize(AppButtonSize::iconSm);
    _back->setVariant(AppButtonVariant::ghost);
    _back->setIcon(0xE048); // arrow-left
    _back->setTooltip(QStringLiteral("Back"));
    connect(_back, &AppButton::tapped, this, [this] { back(); });
    bar->addWidget(_back);
    _openedTitle = new ThemedLabel(
        QStringLiteral("Needs you"), [] { return AppleTypography::headingStyle().withWeight(600).toFont(); },
        [] { return currentTokens().ink(90); });
    bar->addWidget(_openedTitle, 1);
    _caption = needsYouMuted(QString());
    _caption->setObjectName(QStringLiteral("needs-you-opened-caption"));
    _caption->setWordWrap(false);
    bar->addWidget(_caption);
    _openedBar->hide();
    column->addWidget(_openedBar);

    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _column = new QWidget(body);
    auto* left = new QVBoxLayout(_column);
    left->setContentsMargins(0, 8, 0, 0);
    left->setSpacing(8);
    _stale = new QWidget(_column);
    _stale->setObjectName(QStringLiteral("needs-you-stale"));
    auto* staleRow = new QHBoxLayout(_stale);
    staleRow->setContentsMargins(12, 4, 12, 4);
    staleRow->addWidget(needsYouMuted(QStringLiteral("Couldn't refresh. Showing what was last loaded.")), 1);
    _staleRetry = needsYouOutline(QStringLiteral("Retry"), AppButtonSize::xs);
    _staleRetry->setObjectName(QStringLiteral("needs-you-stale-retry"));
    connect(_staleRetry, &AppButton::tapped, this, [this] { retryStale(); });
    staleRow->addWidget(_staleRetry);
    left->addWidget(_stale);
    _list = new NeedsYouList(_column);
    connect(_list, &NeedsYouList::itemPressed, this, &NeedsYouScreen::select);
    // The next page: when the list is scrolled near its end, and when its last row is built.
    connect(_list, &NeedsYouList::scrolledNearEnd, this,
            [this] { spawn(_state->read(attentionProvider).loadMore(), "needs you: next page"); });
    connect(_list, &NeedsYouList::builtToEnd, this, [this] { _state->read(attentionProvider).loadMoreAfterBuild(); });
    wireRowActions(_list);
    left->addWidget(_list, 1);

    // The narrow feed: a card per open item, then the tail with what else there is.
    _feed = new NeedsYouFeed(_column);
    connect(_feed, &NeedsYouFeed::nearEnd, this, [this] { _state->read(attentionProvider).loadMoreAfterBuild(); });
    _tail = new QScrollArea;
    _tail->setObjectName(QStringLiteral("needs-you-feed-tail"));
    _tail->setFrameShape(QFrame::NoFrame);
    _tail->setWidgetResizable(true);
    _tail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* tailBody = new QWidget;
    auto* tailColumn = new QVBoxLayout(tailBody);
    tailColumn->setContentsMargins(16, 16, 16, 16);
    tailColumn->setSpacing(8);
    _tailLine = needsYouMuted(QString());
    _tailLine->setObjectName(QStringLiteral("needs-you-tail-line"));
    tailColumn->addWidget(_tailLine);
    _showEveryKind = new AppButton(QStringLiteral("Show every kind"));
    _showEveryKind->setObjectName(QStringLiteral("needs-you-show-every-kind"));
    _showEveryKind->setVariant(AppButtonVariant::link);
    _showEveryKind->setSize(AppButtonSize::sm);
    connect(_showEveryKind, &AppButton::tapped, this, [this] {
        saveNeedsYouFilters(*_state, _state->read(needsYouFiltersProvider).state().withKind(std::nullopt));
    });
    tailColumn->addWidget(_showEveryKind, 0, Qt::AlignLeft);
    _tailList = new NeedsYouList(tailBody);
    _tailList->setObjectName(QStringLiteral("needs-you-tail-list"));
    _tailList->setEmbedded(true);
    connect(_tailList, &NeedsYouList::itemPressed, this, &NeedsYouScreen::select);
    wireRowActions(_tailList);
    tailColumn->addWidget(_tailList);
    tailColumn->addStretch(1);
    _tail->setWidget(tailBody);
    _feed->setTail(_tail, _tail);
    left->addWidget(_feed, 1);
    row->addWidget(_column);
    _divider = new NeedsYouDivider(body);
    row->addWidget(_divider);
    _detail = new QWidget(body);
    _detail->setObjectName(QStringLiteral("needs-you-detail"));
    auto* detail = new QVBoxLayout(_detail);
    detail->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_detail, 1);
    column->addWidget(body, 1);

    _cardOpen = &state.read(dashboardBarAsideProvider);
    listen(state.read(attentionProvider), this, [this](const AttentionListState&) { rebuild(); });
    listen(state.read(needsYouFiltersProvider), this, [this](const NeedsYouFilters&) { rebuild(); });
    listen(state.read(isActiveWorkspaceGuestProvider), this, [this](bool) { rebuild(); });
    listen(state.read(communityUnseenProvider), this, [this](qint64) { rebuild(); });
    rebuild();

    // The list loads once whose it is is known: at once, or when the feature gates settle later.
    const auto loadFirst = [this](const std::optional<QString>& userId) {
        rebuild();
        const AttentionListState& now = _state->read(attentionProvider).state();
        if (userId && !now.loaded && !now.error)
            spawn(_state->read(attentionProvider).refreshList(), "needs you: first load");
    };
    listen(state.read(attentionUserIdProvider), this, loadFirst);
    loadFirst(state.read(attentionUserIdProvider).state());
}

NeedsYouScreen::~NeedsYouScreen()
{
    markCardOpen(false);
}

void NeedsYouScreen::openFilterPanel()
{
    // A bottom sheet on narrow windows, a dialog on wide ones; it follows the stored filters.
    QPointer<NeedsYouScreen> self(this);
    const AttentionCounts counts = _state->read(attentionProvider).state().counts;
    const PanelBuilder builder = [self, counts](PanelRoute&) -> QWidget* {
        if (!self)
            return nullptr;
        StateContainer* state = self->_state;
        auto* sheet = new NeedsYouFilterSheet(state->read(needsYouFiltersProvider).state(), counts);
        connect(sheet, &NeedsYouFilterSheet::filtersChosen, sheet,
                [state](const NeedsYouFilters& chosen) { saveNeedsYouFilters(*state, chosen); });
        listen(state->read(needsYouFiltersProvider), sheet,
               [sheet](const NeedsYouFilters& filters) { sheet->setFilters(filters); });
        self->_filterSheet = sheet;
        auto* panel = new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Filters")), sheet, {}, 360, 0, false, true);
        panel->setObjectName(QStringLiteral("needs-you-filter-panel"));
        return panel;
    };
    openAdaptivePanel(this, builder);
}

void NeedsYouScreen::wireRowActions(NeedsYouList* list)
{
    connect(list, &NeedsYouList::bringBackPressed, this, [this](const QString& id) {
        if (const std::optional<AttentionItem> item = _state->read(attentionProvider).state().itemFor(id))
            spawn(_state->read(attentionProvider).bringBack(*item), "needs you: bring back");
    });
    connect(list, &NeedsYouList::undoPressed, this,
            [this](const QString& id) { spawn(_state->read(attentionProvider).undo(id), "needs you: undo"); });
    connect(list, &NeedsYouList::retryPressed, this, [this](const QString& id) {
        const QMap<QString, RowFailure>& failed = _state->read(attentionProvider).state().failed;
        if (const auto it = failed.constFind(id); it != failed.constEnd() && it->retry)
            it->retry();
    });
}

NeedsYouFilterSheet* NeedsYouScreen::filterSheet() const
{
    return qobject_cast<NeedsYouFilterSheet*>(_filterSheet.data());
}

OverscrollMeter* NeedsYouScreen::cardOverscroll() const
{
    return _cardMeter;
}

void NeedsYouScreen::markCardOpen(bool open)
{
    auto* mark = static_cast<ValueNotifier<const void*>*>(_cardOpen.data());
    if (!mark)
        return;
    if (open && mark->state() != this)
        mark->setState(this);
    else if (!open && mark->state() == this)
        mark->setState(nullptr);
}

void NeedsYouScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    markCardOpen(false);
}
bool NeedsYouScreen::wide() const
{
    const QWidget* top = window();
    return (top && top != this ? top->width() : width()) >= kWideWidth;
}

QString NeedsYouScreen::shownItemId() const
{
    return _card ? _card->item().id : QString();
}

void NeedsYouScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rebuild();
}

void NeedsYouScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    rebuild();
    if (_claimed)
        return;
    _claimed = true;
    // The section is claimed once the screen has drawn its first frame.
    QPointer<NeedsYouScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        NavigationNotifier& navigation = self->_state->read(navigationProvider);
        if (self->_state->read(activeFeatureProvider).state() != QLatin1String("dashboard"))
            navigation.setActiveFeature(QStringLiteral("dashboard"));
    });
}

void NeedsYouScreen::rebuild()
{
    // Made for a page that is not placed yet, the screen does not know which width it gets: the
    // narrow feed built at the default width would be made, polished and thrown away at once.
    if (!parentWidget() && !isVisible() && !testAttribute(Qt::WA_Resized))
        return;
    const AttentionListState& s = _state->read(attentionProvider).state();
    const NeedsYouFilters filters = _state->read(needsYouFiltersProvider).state();
    const bool guest = _state->read(isActiveWorkspaceGuestProvider).state();
    const bool isWide = wide();
    _header->setValues({needsYouSectionTitle(*_state), DashboardTab::needs, !guest, s.counts.open,
                        _state->read(communityUnseenProvider).state()});
    _filterButton->setFilters(filters);
    _filterButton->setVisible(!isWide);

    auto* left = static_cast<QVBoxLayout*>(_column->layout());
    const bool chipsCurrent = _chips && _chipsFor == std::make_pair(filters, s.counts);
    if (isWide && !chipsCurrent) {
        delete _chips;
        _chipsFor = std::make_pair(filters, s.counts);
        _chips = new NeedsYouFilterChips(filters, s.counts, _column);
        _chips->setContentsMargins(12, 0, 12, 0);
        connect(static_cast<NeedsYouFilterChips*>(_chips), &NeedsYouFilterChips::filtersChosen, this,
                [this](const NeedsYouFilters& chosen) { saveNeedsYouFilters(*_state, chosen); });
        left->insertWidget(0, _chips);
        _chips->show();
    } else if (!isWide && _chips) {
        delete _chips;
        _chips = nullptr;
    }
    _stale->setVisible(s.loaded && s.error.has_value());
    if (!_staleBusy)
        _staleRetry->setInteractionEnabled(true);

    // What stands in for the whole list.
    delete _placeholder;
    _placeholder = nullptr;
    delete _quiet;
    _quiet = nullptr;
    _noticeText.clear();
    const QList<AttentionItem> open = openNeedsYouItems(s.items, filters, s.done);
    // While the dashboard is off the list has no user and never loads: nothing waits on anyone.
    const bool withoutUser = !_state->read(attentionUserIdProvider).state().has_value();
    if ((s.loaded || (withoutUser && !s.error)) && s.items.isEmpty() && s.done.isEmpty()) {
        auto* empty = new AppEmptyState(QStringLiteral("Nothing needs you"));
        empty->setMessage(QStringLiteral("Decisions, blockers, questions and reviews that wait on you show up here."));
        _placeholder = empty;
        _noticeText = QStringLiteral("Nothing needs you");
    } else if (!s.loaded && !s.error) {
        _placeholder = new TaskListSkeleton(6);
    } else if (!s.loaded) {
        auto* failed = new AppEmptyState(QStringLiteral("Couldn't load what needs you"));
        failed->setMessage(*s.error);
        auto* retry = needsYouOutline(QStringLiteral("Retry"), AppButtonSize::md);
        retry->setObjectName(QStringLiteral("needs-you-retry"));
        connect(retry, &AppButton::tapped, this,
                [this] { spawn(_state->read(attentionProvider).refreshList(), "needs you: retry"); });
        failed->setAction(retry);
        _placeholder = failed;
        _noticeText = QStringLiteral("Couldn't load what needs you");
    } else if (open.isEmpty() && filters.kind) {
        _quiet = needsYouMuted(QStringLiteral("Nothing of this kind needs you."));
        _quiet->setObjectName(QStringLiteral("needs-you-quiet"));
        _noticeText = QStringLiteral("Nothing of this kind needs you.");
    }
    if (_placeholder)
        left->insertWidget(left->indexOf(_list), _placeholder, 1,
                           dynamic_cast<TaskListSkeleton*>(_placeholder) ? Qt::AlignTop : Qt::Alignment());
    // The quiet note belongs to the wide list; the narrow feed says it on its last page.
    if (_quiet && isWide)
        left->insertWidget(left->indexOf(_list), _quiet);
    else if (_quiet)
        _quiet->hide();
    _list->setVisible(!_placeholder && isWide);
    if (!_placeholder && isWide) {
        _list->setNow(windowClock(*_state).now());
        _list->setLoadingMore(s.loadingMore);
        _list->setRows(needsYouRows(s.items, filters, s.done, true));
        QSet<QString> busy;
        for (auto it = s.busy.constBegin(); it != s.busy.constEnd(); ++it)
            busy.insert(it.key());
        _list->setBusyIds(busy);
        _list->setFailures(needsYouFailureTexts(s.failed));
    }
    rebuildFeed(open, filters, !_placeholder && !isWide && _itemId.isEmpty());

    // Which card is open.
    std::optional<QString> selected;
    bool gone = false;
    if (!_itemId.isEmpty()) {
        if (s.itemFor(_itemId) || s.doneFor(_itemId))
            selected = _itemId;
        else
            gone = s.loaded;
    } else if (isWide) {
        if (_remembered && _remembered->second == filters.kind &&
            (s.itemFor(_remembered->first) || s.doneFor(_remembered->first)))
            selected = _remembered->first;
        else if (!open.isEmpty())
            selected = open.first().id;
        if (selected)
            _remembered = std::make_pair(*selected, filters.kind);
    }
    _list->setSelectedId(selected.value_or(QString()));

    // Narrow without an id: the feed; narrow with one: the opened-card page alone.
    const bool cardOnly = !isWide && !_itemId.isEmpty();
    _header->setVisible(!cardOnly);
    _openedBar->setVisible(cardOnly);
    _column->setVisible(!cardOnly);
    _column->setMinimumWidth(isWide ? kListWidth : 0);
    _column->setMaximumWidth(isWide ? kListWidth : QWIDGETSIZE_MAX);
    _divider->setVisible(isWide);
    _detail->setVisible(isWide || cardOnly);
    // Narrow, the window's floating bar sits over the bottom: the feed's pages (and with them the
    // tail's last row) and the opened card end above it.
    const int clearance = isWide ? 0 : floatingComposerClearance(window()->width());
    left->setContentsMargins(0, 8, 0, clearance);
    _detail->layout()->setContentsMargins(0, 0, 0, cardOnly ? clearance : 0);
    showCard(selected, gone);
    if (cardOnly)
        rebuildOpenedPage(open);

    // The assistant bar stands aside while a card is open.
    markCardOpen(_card && isVisible());
}

void NeedsYouScreen::rebuildFeed(const QList<AttentionItem>& open, const NeedsYouFilters& filters, bool shown)
{
    _feed->setVisible(shown);
    if (!shown)
        return;
    const AttentionListState& s = _state->read(attentionProvider).state();
    const Instant now = windowClock(*_state).now();
    _feed->setItems(open, [this, now](const AttentionItem& item, const QString& position) -> QWidget* {
        auto* card = new NeedsYouFeedCard(item, position, now);
        const QString id = item.id;
        connect(card, &NeedsYouFeedCard::opened, this, [this, id] { select(id); });
        return card;
    });
    QString line;
    if (!open.isEmpty())
        line = QStringLiteral("That is everything that needs you.");
    else if (!filters.kind)
        line = QStringLiteral("Nothing needs you right now.");
    else
        line = QStringLiteral("Nothing of this kind needs you.");
    _tailLine->setText(line);
    _showEveryKind->setVisible(open.isEmpty() && filters.kind.has_value());
    _tailList->setNow(now);
    _tailList->setRows(needsYouRows(s.items, filters, s.done, false));
    QSet<QString> busy;
    for (auto it = s.busy.constBegin(); it != s.busy.constEnd(); ++it)
        busy.insert(it.key());
    _tailList->setBusyIds(busy);
    _tailList->setFailures(needsYouFailureTexts(s.failed));

}

bool NeedsYouScreen::openedCardPage() const
{
    return _openedBar->isVisibleTo(this);
}

QString NeedsYouScreen::openedCaption() const
{
    return _caption->text();
}

QString NeedsYouScreen::tailText() const
{
    return _tailLine->text();
}

void NeedsYouScreen::rebuildOpenedPage(const QList<AttentionItem>& open)
{
    qsizetype position = -1;
    for (qsizetype i = 0; i < open.size(); ++i) {
        if (open[i].id == _itemId) {
            position = i;
            break;
        }
    }
    _next.reset();
    _previous.reset();
    if (position >= 0) {
        if (position + 1 < open.size())
            _next = open[position + 1].id;
        if (position > 0)
            _previous = open[position - 1].id;
    } else if (!open.isEmpty()) {
        _next = open.first().id;
    }
    if (!_card) {
        // Without the item there is nothing to go to next or back from.
        _next.reset();
        _previous.reset();
    }
    _caption->setText(position >= 0 ? QString::number(position + 1) + QStringLiteral(" of ") + QString::number(open.size())
                                    : QString());
    rebuildNextCard();
}

void NeedsYouScreen::rebuildNextCard()
{
    if (!_nextSlot)
        return;
    std::optional<AttentionItem> next;
    if (_next)
        next = _state->read(attentionProvider).state().itemFor(*_next);
    const QString title = next ? (next->title.isEmpty() ? QStringLiteral("Untitled") : next->title) : QString();
    const QString shownFor = next ? next->id + QLatin1Char('\n') + title : QString();
    if (shownFor == _nextShownFor && !_nextSlot->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty())
        return;
    _nextShownFor = shownFor;
    for (QWidget* child : _nextSlot->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    auto* box = new NeedsYouNextBox(next.has_value(), _nextSlot);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    if (!next) {
        _nextText = QStringLiteral("That is everything that needs you.");
        auto* line = needsYouMuted(_nextText);
        line->setAlignment(Qt::AlignCenter);
        column->addWidget(line);
    } else {
        _nextText = QStringLiteral("Keep swiping for the next");
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(new AppFilledIcon(kNeedsYouNextGlyph, false, 12, currentTokens().ink(50)));
        row->addWidget(needsYouMuted(_nextText));
        row->addStretch(1);
        column->addLayout(row);
        auto* name = new ThemedLabel(
            title, [] { return AppleTypography::subheadStyle().withWeight(500).toFont(); },
            [] { return currentTokens().ink(90); });
        name->setObjectName(QStringLiteral("needs-you-next-title"));
        name->setTextFormat(Qt::PlainText);
        name->setWordWrap(true);
        name->setAlignment(Qt::AlignCenter);
        name->setMaximumHeight(qCeil(AppleTypography::subheadStyle().lineHeightPx() * 2));
        column->addWidget(name);
        const QString id = next->id;
        box->open = [this, id] { showInstead(id); };
    }
    _nextSlot->layout()->addWidget(box);
}

void NeedsYouScreen::showInstead(const QString& itemId)
{
    if (RouterView* router = routerViewAbove(this)) {
        router->replace(needsYouRoute(itemId));
        return;
    }
    _itemId = itemId;
    rebuild();
}

void NeedsYouScreen::back()
{
    if (RouterView* router = routerViewAbove(this)) {
        if (router->canPop())
            router->pop();
        else
            router->go(needsYouRoute());
        return;
    }
    _itemId.clear();
    rebuild();
}

void NeedsYouScreen::showCard(const std::optional<QString>& itemId, bool gone)
{
    // The narrow page's card carries the box naming the next item: another card than the wide one.
    const QString mode = !wide() && !_itemId.isEmpty() ? QStringLiteral("page:") : QString();
    const QString key = itemId ? mode + *itemId
                        : gone ? mode + QStringLiteral("gone:")
                        : mode.isEmpty() ? QString()
                                         : mode + QStringLiteral("loading:");
    if (key == _cardFor && (_card || !itemId))
        return;
    QLayout* detail = _detail->layout();
    while (QLayoutItem* old = detail->takeAt(0)) {
        if (QWidget* w = old->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete old;
    }
    _card = nullptr;
    _cardFor = key;
    if (itemId) {
        const AttentionListState& s = _state->read(attentionProvider).state();
        std::optional<AttentionItem> item = s.itemFor(*itemId);
        if (!item) {
            if (const std::optional<AttentionDoneRecord> record = s.doneFor(*itemId))
                item = record->item;
        }
        if (!item)
            return;
        const bool cardOnly = !wide() && !_itemId.isEmpty();
        QWidget* trailing = nullptr;
        if (cardOnly) {
            trailing = new QWidget;
            trailing->setObjectName(QStringLiteral("needs-you-next-slot"));
            auto* slot = new QVBoxLayout(trailing);
            slot->setContentsMargins(0, 8, 0, 0);
            _nextShownFor.clear();
        }
        _nextSlot = trailing;
        _card = new AttentionCard(*_state, *item, _detail, trailing);
        detail->addWidget(_card);
        _cardMeter = nullptr;
        if (cardOnly) {
            // Pulling on past the end of a card opens the next item, past its top the previous one.
            _cardMeter = new OverscrollMeter(_card->scrollArea(), 60, _card);
            connect(_cardMeter, &OverscrollMeter::pulledPastEnd, this, [this] {
                if (_next)
                    showInstead(*_next);
            });
            connect(_cardMeter, &OverscrollMeter::pulledPastStart, this, [this] {
                if (_previous)
                    showInstead(*_previous);
            });
        }
        return;
    }
    if (gone) {
        auto* empty = new AppEmptyState(QStringLiteral("This no longer waits on you"));
        empty->setObjectName(QStringLiteral("needs-you-gone"));
        empty->setMessage(QStringLiteral("It was answered, or it left your list."));
        auto* back = needsYouOutline(QStringLiteral("Back to Needs you"), AppButtonSize::md);
        back->setObjectName(QStringLiteral("needs-you-gone-back"));
        const bool page = !mode.isEmpty();
        connect(back, &AppButton::tapped, this, [this, page] {
            if (page) {
                this->back();
                return;
            }
            if (RouterView* router = routerViewAbove(this))
                router->go(needsYouRoute());
        });
        empty->setAction(back);
        detail->addWidget(empty);
        return;
    }
    // The narrow page of an item waits for the first page with the loading rows.
    if (!mode.isEmpty() && !_itemId.isEmpty()) {
        detail->addWidget(new TaskListSkeleton(6));
    }
}

void NeedsYouScreen::select(const QString& itemId)
{
    RouterView* router = routerViewAbove(this);
    const QString route = needsYouRoute(itemId);
    if (!router) {
        _itemId = itemId;
        rebuild();
        return;
    }
    if (wide())
        router->replace(route);
    else
        router->push(route);
}

void NeedsYouScreen::retryStale()
{
    if (_staleBusy)
        return;
    _staleBusy = true;
    _staleRetry->setLoading(true);
    _staleRetry->setInteractionEnabled(false);
    QPointer<NeedsYouScreen> self(this);
    spawn(
        [](QPointer<NeedsYouScreen> screen, StateContainer* state) -> QCoro::Task<void> {
            (void)co_await state->read(attentionProvider).refreshList();
            if (!screen)
                co_return;
            screen->_staleBusy = false;
            screen->_staleRetry->setLoading(false);
            screen->_staleRetry->setInteractionEnabled(true);
        }(self, _state),
        "needs you: retry after a stale refresh");
}

void installNeedsYouScreen(RouterView& router, StateContainer& state)
{
    installPulseScreen(router, state);
    router.setPageBuilder(QStringLiteral("NeedsYouScreen"), [&state](const RouteMatch& match) -> QWidget* {
        return new DashboardHomePage(state, new NeedsYouScreen(state, match.param(QStringLiteral("itemId"))));
    });
}

} // namespace tolvik
