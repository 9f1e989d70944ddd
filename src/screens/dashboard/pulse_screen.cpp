#include "screens/dashboard/pulse_screen.h"

#include "core/dashboard/pulse_routes.h"
#include "core/routing/route_table.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/work/work_ref.h"
#include "providers/community/community_actions.h"
#include "providers/community/community_feed.h"
#include "providers/community/community_unseen.h"
#include "providers/dashboard/dashboard_bar_aside.h"
#include "providers/features/feature_gate_providers.h"
#include "core/layout/pane_width.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/navigation/pane_width_notifier.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/theme/theme_notifier.h"
#include "screens/community/community_create_post_sheet.h"
#include "screens/community/community_post_reader.h"
#include "screens/community/pulse_sources_binding.h"
#include "screens/dashboard/notification_tray_binding.h"
#include "providers/state/window_owners.h"
#include "utils/async/spawn.h"
#include "widgets/common/keyed_list.h"
#include "widgets/community/community_glyphs.h"
#include "widgets/community/pulse_stream.h"
#include "widgets/community/pulse_update_parts.h"
#include "widgets/dashboard/dashboard_header.h"
#include "widgets/layout/resizable_pane.h"
#include "widgets/notifications/notification_tray.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/routing/router_view.h"
#include "widgets/shell/work_ref_opener.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/motion/skeleton.h"
#include "widgets/ui/text/themed_label.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char kPulseUpdatePrefix[] = "update:";

class PulseDivider : public QWidget
{
public:
    explicit PulseDivider(QWidget* parent = nullptr) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), currentTokens().colors.separator); }
};

ThemedLabel* pulseMuted(const QString& text, QWidget* parent = nullptr)
{
    auto* label = new ThemedLabel(
        text, [] { return AppleTypography::captionStyle().toFont(); }, [] { return currentTokens().ink(50); }, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString pulseSectionTitle(StateContainer& state)
{
    const ThemePack* pack = state.read(themePackProvider).state();
    const QString plural = pack ? pack->navLabels().dashboard.plural : QString();
    return plural.isEmpty() ? QStringLiteral("Home") : plural;
}

// Inside a text editor, or anything inside one.
bool pulseFocusInText(const QWidget* focus)
{
    for (const QWidget* w = focus; w; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
            qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
            return true;
    }
    return false;
}

// The position, previous and next of the reader's header.
class PulseNavRow : public QWidget
{
public:
    explicit PulseNavRow(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("pulse-nav"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        _position = pulseMuted(QString(), this);
        _position->setObjectName(QStringLiteral("pulse-position"));
        row->addWidget(_position);
        _previous = new AppIconButton(communityglyphs::kChevronUp, QStringLiteral("Previous post"), this);
        _previous->setObjectName(QStringLiteral("pulse-previous"));
        _next = new AppIconButton(communityglyphs::kChevronDown, QStringLiteral("Next post"), this);
        _next->setObjectName(QStringLiteral("pulse-next"));
        row->addWidget(_previous);
        row->addWidget(_next);
    }
    void set(const QString& position, bool hasPrevious, bool hasNext)
    {
        _position->setText(position);
        _previous->setInteractionEnabled(hasPrevious);
        _next->setInteractionEnabled(hasNext);
    }
    AppIconButton* previous() const { return _previous; }
    AppIconButton* next() const { return _next; }

private:
    ThemedLabel* _position;
    AppIconButton* _previous;
    AppIconButton* _next;
};

} // namespace

PulseScreen::PulseScreen(StateContainer& state, QString entryId, QWidget* parent)
    : QWidget(parent), _state(&state), _entryId(std::move(entryId))
{
    setObjectName(QStringLiteral("pulse-screen"));
    _barAside = &state.read(dashboardBarAsideProvider);
    if (Scheduler* retries = windowProcessScheduler(state)) {
        QPointer<PulseScreen> self(this);
        _failed.retry = std::make_unique<FailedReadRetry>(
            *retries,
            [self](const QString&) {
                if (self)
                    self->retryLinked();
            },
            [self](const QString& id) {
                return self && self->isVisible() && self->_failed.id == id && self->openId() == id;
            });
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _tray = new NotificationTray(notificationTrayOptionsFor(state));
    auto* actions = new QWidget;
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(4);
    _newPostButton = new AppIconButton(communityglyphs::kNewPost, QStringLiteral("New post"));
    _newPostButton->setObjectName(QStringLiteral("pulse-new-post-button"));
    connect(_newPostButton, &AppIconButton::tapped, this, &PulseScreen::compose);
    actionRow->addWidget(_newPostButton);
    actionRow->addWidget(_tray);
    _header = new DashboardHeader({pulseSectionTitle(state), DashboardTab::pulse, true, 0, 0}, {actions}, this);
    connect(_header, &DashboardHeader::routeRequested, this, [this](const QString& route) {
        if (RouterView* router = routerViewAbove(this))
            router->go(route);
    });
    column->addWidget(_header);

    _body = new QWidget(this);
    auto* row = new QHBoxLayout(_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _column = new QWidget(_body);
    auto* left = new QVBoxLayout(_column);
    left->setContentsMargins(0, 8, 0, 0);
    left->setSpacing(6);
    const CommunityFilter filter = state.read(communityFilterProvider).state();
    _chips = new PulseKindChips(filter.kind, _column);
    _chips->setContentsMargins(12, 0, 12, 0);
    connect(_chips, &PulseKindChips::kindChosen, this, [this](std::optional<PulseKind> kind) {
        _state->read(communityFilterProvider).setState(CommunityFilter{kind});
    });
    left->addWidget(_chips);
    _newPost = new PulseNewPostRow(_column);
    connect(_newPost, &PulseNewPostRow::tapped, this, &PulseScreen::compose);
    left->addWidget(_newPost);
    _wideList = new PulseStreamList(false, _column);
    _phoneList = new PulseStreamList(true, _column);
    for (PulseStreamList* list : {_wideList, _phoneList}) {
        connect(list, &PulseStreamList::entryOpened, this, &PulseScreen::open);
        connect(list, &PulseStreamList::moreWanted, this, [this] { spawn(feed().loadMore(), "pulse: next page"); });
        connect(list, &PulseStreamList::likeRequested, this, [this](const QString& postId) {
            if (const std::optional<CommunityPost> post = feed().state().postById(postId))
                spawn(_state->read(communityNotifierProvider).toggleLike(*post), "pulse: like");
        });
        connect(list, &PulseStreamList::sourcesButtonsMade, this, [this](PulseSourcesButtons* buttons) {
            bindPulseSourcesButtons(buttons, pulseAskThroughRouter(*_state));
        });
        connect(list, &PulseStreamList::refreshWanted, this, [this] { spawn(feed().refreshFeed(), "pulse: pull to refresh"); });
        QPointer<StateContainer> guard(_state);
        list->boostFor = [guard](const QString& postId) -> CommunityBoostAction {
            return [guard, postId](qint64 amount) -> QCoro::Task<std::optional<QString>> {
                if (!guard)
                    co_return std::nullopt;
                co_return co_await guard->read(communityNotifierProvider).boostPost(postId, amount);
            };
        };
        left->addWidget(list, 1);
    }
    // The stream's column keeps the synced width of the primary sidebar, resizable by its edge.
    _pane = new ResizablePane(_column, PaneWidth::sidebar(), &state.read(paneWidthProvider), true, _body);
    _pane->setObjectName(QStringLiteral("pulse-stream-pane"));
    row->addWidget(_pane);
    _divider = new PulseDivider(_body);
    row->addWidget(_divider);
    _right = new QWidget(_body);
    _right->setObjectName(QStringLiteral("pulse-right"));
    auto* right = new QVBoxLayout(_right);
    right->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_right, 1);
    column->addWidget(_body, 1);

    listen(state.read(communityWorkspaceProvider), this, [this](const CommunityWorkspace&) { rebuild(); });
    listen(state.read(communityFilterProvider), this, [this](const CommunityFilter&) { rebuild(); });
    listen(state.read(pulseAudiencesProvider), this, [this](const QList<PostAudience>&) { rebuild(); });
    listen(state.read(communityPostDraftProvider), this, [this](const CommunityPostDraftText&) { rebuild(); });
    listen(state.read(isActiveWorkspaceGuestProvider), this, [this](bool) { rebuild(); });
    listen(state.read(communityUnseenProvider), this, [this](qint64) { rebuild(); });
    listen(state.read(paneWidthProvider), this, [this](const PaneWidthState&) { placePane(); });
    qApp->installEventFilter(this);
    rebuild();
}

PulseScreen::~PulseScreen()
{
    if (_failed.retry)
        _failed.retry->stop();
    markBarAside(false);
    _alive.invalidate();
    qApp->removeEventFilter(this);
}

void PulseScreen::setEntryId(QString entryId)
{
    if (entryId == _entryId)
        return;
    _entryId = std::move(entryId);
    rebuild();
}

Instant PulseScreen::now() const
{
    return _state->process() ? windowClock(*_state).now() : _fixedNow;
}

void PulseScreen::placePane()
{
    if (!wide()) {
        _pane->setMinimumWidth(0);
        _pane->setMaximumWidth(QWIDGETSIZE_MAX);
        return;
    }
    const QWidget* top = window();
    const double windowWidth = top && top != this ? top->width() : width();
    _pane->setFixedWidth(int(_state->read(paneWidthProvider).widthFor(PaneWidth::sidebar(), windowWidth)));
}

bool PulseScreen::wide() const
{
    const QWidget* top = window();
    return (top && top != this ? top->width() : width()) >= kWideWidth;
}

std::optional<QString> PulseScreen::scope() const
{
    const CommunityWorkspace workspace = _state->read(communityWorkspaceProvider).state();
    return workspace.personal ? std::nullopt : workspace.teamId;
}

AllCommunityNotifier& PulseScreen::feed() const
{
    return _state->read(communityFeedProvider(scope()));
}

bool PulseScreen::chipsShown() const
{
    return _chips->isVisibleTo(this);
}

PulseStreamList* PulseScreen::stream() const
{
    return wide() ? _wideList : _phoneList;
}

void PulseScreen::later(std::function<void()> step)
{
    const AliveGuard alive = _alive.guard();
    QTimer::singleShot(0, this, [alive, step = std::move(step)] {
        if (alive)
            step();
    });
}

void PulseScreen::follow()
{
    const std::optional<QString> now = scope();
    if (_followed && *_followed == now)
        return;
    _followed = now;
    QObject::disconnect(_feedWatch);
    AllCommunityNotifier& f = feed();
    _feedWatch = listen(f, this, [this](const CommunityFeedState&) { rebuild(); });
    // The feed opens with its cached page, then reads the first page.
    QPointer<AllCommunityNotifier> guard(&f);
    spawn(
        [](QPointer<AllCommunityNotifier> feed) -> QCoro::Task<void> {
            if (feed)
                co_await feed->hydrateFromCache();
            if (feed && !feed->isDisposed())
                (void)co_await feed->refreshFeed();
        }(guard),
        "pulse: open the feed");
}

PulseScreen::Resolved PulseScreen::resolve(const CommunityFeedState& state) const
{
    Resolved out;
    const QString id = openId();
    std::optional<PulseEntry> openEntry;
    if (!id.isEmpty()) {
        for (const PulseEntry& entry : state.entries) {
            if (entry.id == id) {
                openEntry = entry;
                break;
            }
        }
        if (!openEntry && _linked && _linked->id == id) {
            PulseEntry made = PulseEntry::forPost(*_linked);
            made.kind = PulseKind::company;
            made.at = _linked->createdAt;
            openEntry = made;
        }
    }
    out.shown = openEntry;
    if (!out.shown && wide() && _entryId.isEmpty() && !state.entries.isEmpty())
        out.shown = state.entries.first();
    if (out.shown) {
        for (qsizetype i = 0; i < state.entries.size(); ++i) {
            if (state.entries[i].id == out.shown->id) {
                out.index = i;
                break;
            }
        }
    }
    if (out.index >= 0 && out.index + 1 < state.entries.size())
        out.next = state.entries[out.index + 1];
    if (out.index >= 1)
        out.previous = state.entries[out.index - 1];
    return out;
}

std::pair<std::optional<PulseEntry>, std::optional<PulseEntry>> PulseScreen::neighbours() const
{
    const CommunityFeedState& state = feed().state();
    const QString id = openId();
    qsizetype index = -1;
    if (id.isEmpty()) {
        index = state.entries.isEmpty() ? -1 : 0;
    } else {
        for (qsizetype i = 0; i < state.entries.size(); ++i) {
            if (state.entries[i].id == id) {
                index = i;
                break;
            }
        }
    }
    std::optional<PulseEntry> next;
    std::optional<PulseEntry> previous;
    if (index >= 0 && index + 1 < state.entries.size())
        next = state.entries[index + 1];
    if (index >= 1)
        previous = state.entries[index - 1];
    return {next, previous};
}

void PulseScreen::markSeen()
{
    const std::optional<QString> id = scope();
    if (!id || id == _seenTeamId)
        return;
    _seenTeamId = id;
    later([this] { _state->read(communityUnseenProvider).markSeen(); });
}

void PulseScreen::seek(const CommunityFeedState& state)
{
    const QString id = openId();
    if (id.isEmpty())
        return;
    for (const PulseEntry& entry : state.entries) {
        if (entry.id == id)
            return;
    }
    if (id == _goneId || id == _failed.id)
        return;
    if (!id.startsWith(QLatin1String(kPulseUpdatePrefix))) {
        if ((_linked && _linked->id == id) || _readingId == id)
            return;
        _readingId = id;
        readLinked(id);
        return;
    }
    // An update cannot be read alone: the feed pages until it turns up, ends or holds 100 entries.
    if (state.isLoading)
        return;
    if (!state.nextCursor || state.entries.size() >= kSeekLimit) {
        later([this, id] {
            _goneId = id;
            rebuild();
        });
        return;
    }
    if (!state.isLoadingMore)
        later([this] { spawn(feed().loadMore(), "pulse: seek a linked update"); });
}

void PulseScreen::readLinked(const QString& id)
{
    QPointer<PulseScreen> self(this);
    spawn(
        [](QPointer<PulseScreen> self, QCoro::Task<CommunityNotifier::PostLookup> reading, QString id) -> QCoro::Task<void> {
            const CommunityNotifier::PostLookup lookup = co_await std::move(reading);
            if (!self)
                co_return;
            if (self->openId() == id) {
                if (lookup.failed)
                    self->_failed.id = id;
                else if (!lookup.post)
                    self->_goneId = id;
                else
                    self->_linked = lookup.post;
                if (self->_failed.retry) {
                    if (lookup.failed)
                        self->_failed.retry->readFailed(id, lookup.failure);
                    else
                        self->_failed.retry->readSucceeded(id);
                }
            }
            if (self->_readingId == id)
                self->_readingId.reset();
            self->rebuild();
        }(self, _state->read(communityNotifierProvider).readPost(id), id),
        "pulse: read a linked post");
}

void PulseScreen::retryLinked()
{
    _failed.id.reset();
    rebuild();
}

void PulseScreen::go(const QString& entryId)
{
    RouterView* router = routerViewAbove(this);
    if (!router) {
        setEntryId(entryId);
        return;
    }
    if (entryId.isEmpty()) {
        if (!wide() && router->canPop())
            router->pop();
        else
            router->go(pulseRoute());
        return;
    }
    router->go(pulseRoute(entryId));
}

void PulseScreen::open(const PulseEntry& entry)
{
    if (wide()) {
        go(entry.id);
        return;
    }
    if (RouterView* router = routerViewAbove(this))
        router->push(pulseRoute(entry.id));
    else
        setEntryId(entry.id);
}

void PulseScreen::compose()
{
    if (_state->read(pulseAudiencesProvider).state().isEmpty())
        return;
    if (wide()) {
        if (RouterView* router = routerViewAbove(this))
            router->go(QStringLiteral("/home/pulse/new"));
        else
            setEntryId(QStringLiteral("new"));
        return;
    }
    openComposerSheet();
}

void PulseScreen::openComposerSheet()
{
    if (_sheetOpen)
        return;
    const QList<PostAudience> audiences = _state->read(pulseAudiencesProvider).state();
    if (audiences.isEmpty())
        return;
    _sheetOpen = true;
    QPointer<PulseScreen> self(this);
    StateContainer* state = _state;
    spawn(
        [](QPointer<PulseScreen> self, StateContainer* state, QList<PostAudience> audiences) -> QCoro::Task<void> {
            auto made = std::make_shared<std::optional<CommunityPost>>();
            PanelBuilder builder = [state, audiences, made](PanelRoute& route) -> QWidget* {
                QPointer<PanelRoute> routeGuard(&route);
                auto* sheet = new CommunityCreatePostSheet(*state, audiences);
                QObject::connect(sheet, &CommunityCreatePostSheet::created, &route,
                                 [routeGuard, made](const CommunityPost& post) {
                                     *made = post;
                                     if (routeGuard)
                                         routeGuard->close(std::any(true));
                                 });
                auto* panel = new AdaptivePanel(nullptr, sheet, {}, 560, 0.5, false, true);
                panel->setObjectName(QStringLiteral("pulse-composer-sheet"));
                return panel;
            };
            co_await showAdaptivePanel<bool>(self, builder);
            if (!self)
                co_return;
            self->_sheetOpen = false;
            if (*made) {
                if (RouterView* router = routerViewAbove(self))
                    router->push(pulseRoute((*made)->id));
            }
        }(self, state, audiences),
        "pulse: the composer sheet");
}

void PulseScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rebuild();
}

void PulseScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    markBarAside(false);
}

void PulseScreen::markBarAside(bool aside)
{
    auto* mark = static_cast<ValueNotifier<const void*>*>(_barAside.data());
    if (!mark)
        return;
    if (aside && mark->state() != this)
        mark->setState(this);
    else if (!aside && mark->state() == this)
        mark->setState(nullptr);
}

void PulseScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    markBarAside(_postInReader);
    if (_claimed)
        return;
    _claimed = true;
    later([this] {
        if (_state->read(activeFeatureProvider).state() != QLatin1String("dashboard"))
            _state->read(navigationProvider).setActiveFeature(QStringLiteral("dashboard"));
    });
}

QWidget* PulseScreen::placeholder(const QString& id)
{
    if (_goneId == id) {
        _placeholderKind = QStringLiteral("gone");
        auto* gone = new PulseGone;
        connect(gone, &PulseGone::backRequested, this, [this] { go(QString()); });
        return gone;
    }
    if (_failed.id == id) {
        _placeholderKind = QStringLiteral("failed");
        auto* failed = new AppEmptyState(QStringLiteral("Couldn't load this post"));
        failed->setObjectName(QStringLiteral("pulse-failed"));
        auto* retry = new AppButton(QStringLiteral("Retry"));
        retry->setObjectName(QStringLiteral("pulse-retry-post"));
        retry->setVariant(AppButtonVariant::outline);
        retry->setSize(AppButtonSize::md);
        connect(retry, &AppButton::tapped, this, &PulseScreen::retryLinked);
        failed->setAction(retry);
        return failed;
    }
    _placeholderKind = QStringLiteral("loading");
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->addWidget(new TaskListSkeleton(6), 0, Qt::AlignTop);
    column->addStretch(1);
    return holder;
}

QWidget* PulseScreen::readerFor(const PulseEntry& entry, const Resolved& resolved, bool withNav)
{
    const bool narrow = !wide();
    auto* upNext = new PulseUpNext(resolved.next ? std::optional<QString>(pulseEntryTitle(*resolved.next)) : std::nullopt,
                                   narrow);
    if (resolved.next) {
        const QString nextId = resolved.next->id;
        connect(upNext, &PulseUpNext::tapped, this, [this, nextId] { go(nextId); });
    }
    PulseNavRow* nav = nullptr;
    if (withNav && resolved.index >= 0) {
        nav = new PulseNavRow;
        _navRow = nav;
        nav->set(_position, resolved.previous.has_value(), resolved.next.has_value());
        const QString prev = resolved.previous ? resolved.previous->id : QString();
        const QString next = resolved.next ? resolved.next->id : QString();
        connect(nav->previous(), &AppIconButton::tapped, this, [this, prev] { go(prev); });
        connect(nav->next(), &AppIconButton::tapped, this, [this, next] { go(next); });
    }
    if (entry.update) {
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto* reader = new PulseUpdateReader(entry, now(), nav, upNext);
        connect(reader, &PulseUpdateReader::originalRequested, this, [this](const QString& url) {
            WorkRef link;
            link.kind = WorkRefKind::link;
            link.url = url;
            openWorkRef(this, link);
        });
        connect(reader, &PulseUpdateReader::discussRequested, this, [this](const QString& roomId) {
            WorkRef room;
            room.kind = WorkRefKind::room;
            room.id = roomId;
            openWorkRef(this, room);
        });
        scroll->setWidget(reader);
        scroll->setObjectName(QStringLiteral("pulse-reader:") + entry.id);
        return scroll;
    }
    auto* reader = new CommunityPostReader(*_state, *entry.post, scope(), nav, upNext);
    reader->setFixedNowForFixtures(now());
    reader->setObjectName(QStringLiteral("pulse-reader:") + entry.id);
    connect(reader, &CommunityPostReader::deleted, this, [this] { go(QString()); });
    return reader;
}

void PulseScreen::showRight(const QString& key, const Resolved& resolved)
{
    QLayout* holder = _right->layout();
    const bool keep = key == _rightKey && (key.isEmpty() || _reader);
    if (keep) {
        // The same entry: only the navigation row follows the stream.
        if (_reader && _navRow)
            static_cast<PulseNavRow*>(_navRow.data())->set(_position, resolved.previous.has_value(),
                                                           resolved.next.has_value());
        return;
    }
    while (QLayoutItem* old = holder->takeAt(0)) {
        if (QWidget* w = old->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete old;
    }
    _reader = nullptr;
    _navRow = nullptr;
    _rightKey = key;
    if (key.isEmpty())
        return;
    QWidget* content = nullptr;
    if (key == QLatin1String("compose")) {
        const QList<PostAudience> audiences = _state->read(pulseAudiencesProvider).state();
        if (audiences.isEmpty())
            return;
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("pulse-composer"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto* page = new QWidget;
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(24, 24, 24, 24);
        row->addStretch(1);
        auto* sheet = new CommunityCreatePostSheet(*_state, audiences, page);
        sheet->setMaximumWidth(680);
        connect(sheet, &CommunityCreatePostSheet::created, this, [this](const CommunityPost& post) {
            _linked = post;
            go(post.id);
        });
        row->addWidget(sheet, 100, Qt::AlignTop);
        row->addStretch(1);
        scroll->setWidget(page);
        content = scroll;
    } else if (resolved.shown && key.startsWith(QLatin1String("reader:"))) {
        content = readerFor(*resolved.shown, resolved, wide());
    } else {
        content = placeholder(openId());
    }
    _reader = content;
    holder->addWidget(content);
    content->show();
}

QWidget* PulseScreen::emptyState(const CommunityFeedState& state)
{
    if (!state.entries.isEmpty())
        return nullptr;
    if (state.isLoading) {
        _emptyTitle = QStringLiteral("loading");
        auto* holder = new QWidget;
        auto* column = new QVBoxLayout(holder);
        column->addWidget(new TaskListSkeleton(6), 0, Qt::AlignTop);
        column->addStretch(1);
        return holder;
    }
    const bool audiences = !_state->read(pulseAudiencesProvider).state().isEmpty();
    if (state.error) {
        _emptyTitle = QStringLiteral("Couldn't load Pulse");
        auto* failed = new AppEmptyState(_emptyTitle);
        auto* retry = new AppButton(QStringLiteral("Retry"));
        retry->setObjectName(QStringLiteral("pulse-retry"));
        retry->setVariant(AppButtonVariant::outline);
        connect(retry, &AppButton::tapped, this, [this] { spawn(feed().refreshFeed(), "pulse: retry"); });
        failed->setAction(retry);
        return failed;
    }
    const bool isPublic = !scope();
    const std::optional<PulseKind> kind = _state->read(communityFilterProvider).state().kind;
    const CommunityWorkspace workspace = _state->read(communityWorkspaceProvider).state();
    QString message;
    if (kind == PulseKind::market) {
        _emptyTitle = QStringLiteral("No news from outside yet");
        message = QStringLiteral("Articles and newsletters a room's source delivers show up here.");
    } else if (kind == PulseKind::company) {
        _emptyTitle = QStringLiteral("Nothing of this kind yet");
        message = isPublic ? QStringLiteral("Be the first to share something.")
                           : QStringLiteral("What ships, who joins and what people announce shows up here.");
    } else if (isPublic) {
        _emptyTitle = QStringLiteral("No public posts yet");
        message = QStringLiteral("Be the first to share something.");
    } else {
        _emptyTitle = QStringLiteral("Nothing from ") + workspace.name + QStringLiteral(" yet");
        message = QStringLiteral("What ships, who joins and what people announce shows up here.");
    }
    auto* empty = new AppEmptyState(_emptyTitle);
    empty->setObjectName(QStringLiteral("pulse-empty"));
    empty->setMessage(message);
    if (kind == PulseKind::market) {
        if (!isPublic) {
            auto* buttons = new PulseSourcesButtons(Qt::AlignHCenter);
            bindPulseSourcesButtons(buttons, pulseAskThroughRouter(*_state));
            empty->setAction(buttons);
        }
    } else if (audiences) {
        auto* write = new AppButton(QStringLiteral("Write the first post"));
        write->setObjectName(QStringLiteral("pulse-write-first"));
        connect(write, &AppButton::tapped, this, &PulseScreen::compose);
        empty->setAction(write);
    }
    return empty;
}

void PulseScreen::rebuild()
{
    if (_redirecting)
        return;
    if (_state->read(isActiveWorkspaceGuestProvider).state()) {
        _redirecting = true;
        _body->hide();
        later([this] {
            if (RouterView* router = routerViewAbove(this))
                router->go(QStringLiteral("/home"));
        });
        return;
    }
    follow();
    markSeen();
    const CommunityFeedState& state = feed().state();
    seek(state);
    const Resolved resolved = resolve(state);
    const bool isWide = wide();
    const bool isPublic = !scope();
    const QList<PostAudience> audiences = _state->read(pulseAudiencesProvider).state();

    // Paging ahead three entries before the end.
    if (resolved.index >= 0 && resolved.index >= state.entries.size() - 3 && state.nextCursor && !state.isLoadingMore)
        later([this] { spawn(feed().loadMore(), "pulse: page ahead"); });
    _position = resolved.index >= 0 ? QString::number(resolved.index + 1) + QStringLiteral(" of ") +
                                          QString::number(state.entries.size()) +
                                          (state.nextCursor ? QStringLiteral("+") : QString())
                                    : QString();
    _shownId = resolved.shown ? resolved.shown->id : QString();
    // The bar shows while composing, with nothing shown and beside an update; not over a post.
    _postInReader = isWide && !composing() && resolved.shown && resolved.shown->post;
    if (isVisible())
        markBarAside(_postInReader);

    // Narrow composing: the stream, with the composer in a sheet.
    if (!isWide && composing()) {
        later([this] {
            if (RouterView* router = routerViewAbove(this))
                router->go(pulseRoute());
            else
                setEntryId(QString());
            openComposerSheet();
        });
    }

    const CommunityPostDraftText draft = _state->read(communityPostDraftProvider).state();
    _header->setValues({pulseSectionTitle(*_state), DashboardTab::pulse, true, 0,
                        _state->read(communityUnseenProvider).state()});
    _newPostButton->setVisible(!isWide && !audiences.isEmpty());
    _chips->setVisible(!isPublic);
    _chips->setKind(_state->read(communityFilterProvider).state().kind);
    _newPost->setVisible(isWide && !audiences.isEmpty());
    _newPost->setDraft(draft.title, draft.body);
    _newPost->setActive(composing());

    // The body that stands in for the list, made again only when what it says changes.
    const std::optional<PulseKind> kind = _state->read(communityFilterProvider).state().kind;
    const QString emptyKey = state.entries.isEmpty()
                                 ? QStringLiteral("%1|%2|%3|%4|%5|%6")
                                       .arg(state.isLoading)
                                       .arg(state.error.has_value())
                                       .arg(kind ? int(*kind) : -1)
                                       .arg(scope().value_or(QString()), _state->read(communityWorkspaceProvider).state().name)
                                       .arg(audiences.isEmpty())
                                 : QString();
    if (emptyKey != _emptyKey) {
        if (_empty) {
            _empty->hide();
            _empty->deleteLater();
        }
        _empty = nullptr;
        _emptyKey = emptyKey;
        _emptyTitle.clear();
        if (QWidget* empty = emptyState(state)) {
            _empty = empty;
            auto* left = static_cast<QVBoxLayout*>(_column->layout());
            left->insertWidget(left->indexOf(_newPost) + 1, empty, 1);
        }
    }

    QHash<QString, QString> names;
    const CommunityWorkspace workspace = _state->read(communityWorkspaceProvider).state();
    if (workspace.teamId)
        names.insert(*workspace.teamId, workspace.name);
    for (const GroupSummary& group : _state->read(myPulseGroupsProvider).state())
        names.insert(group.id, group.name);
    PulseStreamValues values;
    values.entries = state.entries;
    values.workspaceTeamId = scope();
    values.teamNames = names;
    values.isPublic = isPublic;
    values.hasNext = state.nextCursor.has_value();
    values.showGamification = _state->read(isGamificationAvailableProvider).state();
    values.selectedId = composing() ? QString() : _shownId;
    values.now = now();
    PulseStreamList* list = isWide ? _wideList : _phoneList;
    PulseStreamList* other = isWide ? _phoneList : _wideList;
    other->hide();
    list->setVisible(!_empty);
    list->setValues(values);

    // Narrow with an open id: the entry is a page of its own.
    const bool pageOnly = !isWide && !openId().isEmpty();
    _pane->setVisible(!pageOnly);
    placePane();
    _divider->setVisible(isWide);
    _right->setVisible(isWide || pageOnly);
    _header->setVisible(!pageOnly);

    QString key;
    _placeholderKind.clear();
    if (isWide && composing())
        key = QStringLiteral("compose");
    else if ((isWide || pageOnly) && resolved.shown)
        key = QStringLiteral("reader:") + resolved.shown->id;
    else if ((isWide || pageOnly) && !openId().isEmpty())
        key = QStringLiteral("placeholder:") + openId() + QLatin1Char('|') + (_goneId == openId() ? QStringLiteral("gone")
                                                                                : _failed.id == openId() ? QStringLiteral("failed")
                                                                                                        : QStringLiteral("loading"));
    if (!key.startsWith(QLatin1String("placeholder:")))
        _placeholderKind.clear();
    showRight(key, resolved);
    if (key.startsWith(QLatin1String("placeholder:")))
        _placeholderKind = key.section(QLatin1Char('|'), -1);

    if (pageOnly && !_openedPage) {
        // The opened entry's frame: back, "Pulse", the position and previous and next.
        _openedPage = new QWidget(this);
        _openedPage->setObjectName(QStringLiteral("pulse-opened-page"));
        auto* row = new QHBoxLayout(_openedPage);
        row->setContentsMargins(8, 8, 12, 8);
        auto* back = new AppIconButton(0xE06D, QStringLiteral("Back"), _openedPage);
        back->setObjectName(QStringLiteral("pulse-back"));
        connect(back, &AppIconButton::tapped, this, [this] { go(QString()); });
        row->addWidget(back);
        auto* title = new ThemedLabel(
            QStringLiteral("Pulse"), [] { return AppleTypography::bodyStyle().withWeight(600).toFont(); },
            [] { return currentTokens().colors.label; }, _openedPage);
        row->addWidget(title);
        row->addStretch(1);
        auto* nav = new PulseNavRow(_openedPage);
        _openedNav = nav;
        row->addWidget(nav);
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, _openedPage);
    }
    if (_openedPage) {
        _openedPage->setVisible(pageOnly);
        if (auto* nav = static_cast<PulseNavRow*>(_openedNav)) {
            nav->set(_position, resolved.previous.has_value(), resolved.next.has_value() && resolved.shown);
            disconnect(nav->previous(), nullptr, this, nullptr);
            disconnect(nav->next(), nullptr, this, nullptr);
            const QString prev = resolved.previous ? resolved.previous->id : QString();
            const QString next = resolved.next ? resolved.next->id : QString();
            connect(nav->previous(), &AppIconButton::tapped, this, [this, prev] { go(prev); });
            connect(nav->next(), &AppIconButton::tapped, this, [this, next] { go(next); });
        }
    }
}

bool PulseScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // F5 on a narrow stream is the pull to refresh of a pointer without touch.
    if (key->key() == Qt::Key_F5 && !key->isAutoRepeat() && isVisible() && !wide() && openId().isEmpty()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == window()) {
            spawn(feed().refreshFeed(), "pulse: refresh by F5");
            return true;
        }
    }
    if (key->isAutoRepeat() || !isVisible() || !wide() || composing())
        return false;
    if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))
        return false;
    // Only keys meant for this window, and never while typing.
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != window())
        return false;
    if (pulseFocusInText(QApplication::focusWidget()) || pulseFocusInText(target))
        return false;
    if (!PanelRoute::openRoutes(this).isEmpty())
        return false;
    const auto [next, previous] = neighbours();
    switch (key->key()) {
    case Qt::Key_J:
        if (!next)
            return false;
        go(next->id);
        return true;
    case Qt::Key_K:
        if (!previous)
            return false;
        go(previous->id);
        return true;
    case Qt::Key_N:
        if (_state->read(pulseAudiencesProvider).state().isEmpty())
            return false;
        compose();
        return true;
    default:
        return false;
    }
}

void installPulseScreen(RouterView& router, StateContainer& state)
{
    const auto entryOf = [](const RouteMatch& match) {
        if (match.path == QLatin1String("/home/pulse/new"))
            return QStringLiteral("new");
        return match.param(QStringLiteral("entryId"));
    };
    router.setPageBuilder(
        QStringLiteral("PulseScreen"),
        [&state, entryOf](const RouteMatch& match) -> QWidget* { return new PulseScreen(state, entryOf(match)); },
        [entryOf](QWidget* page, const RouteMatch& match) {
            auto* screen = qobject_cast<PulseScreen*>(page);
            if (!screen)
                return false;
            screen->setEntryId(entryOf(match));
            return true;
        });
}

} // namespace tolvik
