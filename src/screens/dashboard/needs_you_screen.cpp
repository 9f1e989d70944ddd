#include "screens/dashboard/needs_you_screen.h"

#include "core/routing/route_table.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/theme/theme_notifier.h"
#include "models/dashboard/needs_you_sections.h"
#include "providers/community/community_unseen.h"
#include "providers/dashboard/attention_notifier.h"
#include "providers/dashboard/needs_you_filters_provider.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/dashboard/attention_card.h"
#include "screens/dashboard/pulse_screen.h"
#include "screens/dashboard/notification_tray_binding.h"
#include "utils/async/spawn.h"
#include "widgets/dashboard/dashboard_header.h"
#include "widgets/dashboard/needs_you_filter_controls.h"
#include "widgets/dashboard/needs_you_list.h"
#include "widgets/notifications/notification_tray.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/motion/skeleton.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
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
    connect(_filterButton, &NeedsYouFilterButton::pressed, this, [this] {
        // The narrow layout offers the same two choices as the wide chips, in a menu of their own.
        auto* chips = new NeedsYouFilterChips(_state->read(needsYouFiltersProvider).state(),
                                              _state->read(attentionProvider).state().counts, this);
        chips->setWindowFlags(Qt::Popup);
        chips->setAttribute(Qt::WA_DeleteOnClose);
        connect(chips, &NeedsYouFilterChips::filtersChosen, this, [this, chips](const NeedsYouFilters& filters) {
            saveNeedsYouFilters(*_state, filters);
            chips->close();
        });
        chips->move(_filterButton->mapToGlobal(QPoint(0, _filterButton->height())));
        chips->show();
    });
    column->addWidget(_header);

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
    left->addWidget(_list, 1);
    row->addWidget(_column);
    _divider = new NeedsYouDivider(body);
    row->addWidget(_divider);
    _detail = new QWidget(body);
    _detail->setObjectName(QStringLiteral("needs-you-detail"));
    auto* detail = new QVBoxLayout(_detail);
    detail->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_detail, 1);
    column->addWidget(body, 1);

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

bool NeedsYouScreen::wide() const
{
    const QWidget* top = window();
    return (top && top != this ? top->width() : width()) >= kWideWidth;
}

QString NeedsYouScreen::shownItemId() const
{
    return _card ? _cardFor : QString();
}

void NeedsYouScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rebuild();
}

void NeedsYouScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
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
    if (_quiet)
        left->insertWidget(left->indexOf(_list), _quiet);
    _list->setVisible(!_placeholder);
    if (!_placeholder) {
        _list->setRows(needsYouRows(s.items, filters, s.done, true));
        QSet<QString> busy;
        for (auto it = s.busy.constBegin(); it != s.busy.constEnd(); ++it)
            busy.insert(it.key());
        _list->setBusyIds(busy);
    }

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

    // Narrow without an id: the list alone; narrow with one: the card alone.
    const bool cardOnly = !isWide && !_itemId.isEmpty();
    _column->setVisible(!cardOnly);
    _column->setMinimumWidth(isWide ? kListWidth : 0);
    _column->setMaximumWidth(isWide ? kListWidth : QWIDGETSIZE_MAX);
    _divider->setVisible(isWide);
    _detail->setVisible(isWide || cardOnly);
    showCard(selected, gone);
}

void NeedsYouScreen::showCard(const std::optional<QString>& itemId, bool gone)
{
    const QString key = itemId ? *itemId : (gone ? QStringLiteral("gone:") : QString());
    if (key == _cardFor && (_card || key.isEmpty() || gone))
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
        _card = new AttentionCard(*_state, *item, _detail);
        detail->addWidget(_card);
        return;
    }
    if (gone) {
        auto* empty = new AppEmptyState(QStringLiteral("This no longer waits on you"));
        empty->setObjectName(QStringLiteral("needs-you-gone"));
        empty->setMessage(QStringLiteral("It was answered, or it left your list."));
        auto* back = needsYouOutline(QStringLiteral("Back to Needs you"), AppButtonSize::md);
        connect(back, &AppButton::tapped, this, [this] {
            if (RouterView* router = routerViewAbove(this))
                router->go(needsYouRoute());
        });
        empty->setAction(back);
        detail->addWidget(empty);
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
        return new NeedsYouScreen(state, match.param(QStringLiteral("itemId")));
    });
}

} // namespace tolvik
