#include "screens/chat/views/threads/thread_header.h"

#include "core/features/app_feature.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/threads/thread_crumbs.h"
#include "models/chat/threads/thread_derivations.h"
#include "models/chat/threads/thread_titles.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_required.h"
#include "providers/chat/threads/chat_thread_events.h"
#include "providers/chat/threads/thread_room_calls.h"
#include "providers/session/account_session_provider.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/sends/room_commands.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/chat/views/threads/move_thread_panel.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "screens/chat/views/threads/thread_share_sheet.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/common/shown_once_placed.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tag.h"

#include <QEvent>
#include <QResizeEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTimer>

namespace tolvik {

namespace {

constexpr char32_t kThreadHeaderRenameGlyph = 0xE1F9; // pencil
constexpr char32_t kThreadHeaderDeleteGlyph = 0xE18D; // trash-2
constexpr char32_t kThreadHeaderMoveGlyph = 0xE334;   // folder-input
constexpr char32_t kThreadHeaderShareGlyph = 0xE156;  // share-2
constexpr char32_t kThreadHeaderLockGlyph = 0xE10B;   // lock
constexpr char32_t kThreadHeaderMoreGlyph = 0xE0B6;   // ellipsis

constexpr qint64 kThreadHeaderRetryMs = 0; // a bar with "Retry" stays until dismissed
constexpr qint64 kThreadHeaderDeleteFailedMs = 4000;

// The room as the room list holds it now, else as given.
ChatRoom threadHeaderLiveRoom(StateContainer& state, const ChatRoom& room)
{
    for (const ChatRoom& listed : state.read(allRoomsProvider).state()) {
        if (listed.id == room.id)
            return listed;
    }
    return room;
}

const ChatRoom* threadHeaderFind(const QList<ChatRoom>& rooms, const QString& id)
{
    for (const ChatRoom& room : rooms) {
        if (room.id == id)
            return &room;
    }
    return nullptr;
}

// The window's account's room writes, as the hooks hold them now.
std::shared_ptr<const ThreadRoomCalls> threadHeaderRooms(StateContainer& state)
{
    const std::shared_ptr<const ThreadHeaderHooks>& hooks = state.read(threadHeaderHooksProvider).state();
    chatRequired(hooks ? hooks->rooms.get() : nullptr, "room writes");
    return hooks->rooms;
}

std::function<ChatRoom(const ChatRoom&)> threadHeaderInherit(bool inherits)
{
    return [inherits](const ChatRoom& room) {
        ChatRoom changed = room;
        changed.inheritsMembership = inherits;
        return changed;
    };
}

// A failure bar whose "Retry" belongs to the account that failed: it acts only
// while that account is signed in, and it goes away as soon as another
// account is, shown or still queued, so no dead "Retry" is left on screen.
void showThreadHeaderRetry(QPointer<SnackBarHost> host, QPointer<StateContainer> state, AccountCheck check,
                           const QString& text, std::function<void()> retry)
{
    if (!host || !state)
        return;
    host->dismissCurrent();
    SnackBarRequest request;
    request.text = text;
    request.actionLabel = QStringLiteral("Retry");
    request.durationMs = kThreadHeaderRetryMs;
    request.onAction = [check, retry = std::move(retry)] {
        if (check())
            retry();
    };
    const quint64 id = host->show(std::move(request));
    auto watches = std::make_shared<QList<QMetaObject::Connection>>();
    auto drop = [watches] {
        for (const QMetaObject::Connection& watch : *watches)
            QObject::disconnect(watch);
    };
    auto dismissIfAnother = [host, id, check, drop] {
        if (!host || check())
            return;
        if (host->isShowing() && host->currentId() == id) {
            drop();
            host->dismissCurrent();
        }
    };
    watches->append(listen(state->read(authProvider), host.data(), [dismissIfAnother](const auto&) {
        dismissIfAnother();
    }));
    watches->append(QObject::connect(host, &SnackBarHost::snackBarShown, host, [dismissIfAnother, id](quint64 shown) {
        if (shown == id)
            dismissIfAnother();
    }));
    watches->append(QObject::connect(host, &SnackBarHost::snackBarDismissed, host,
                                     [drop, id](quint64 gone, SnackBarHost::DismissReason) {
                                         if (gone == id)
                                             drop();
                                     }));
}

// Runs `run` once on the next turn however often it is asked for meanwhile.
void threadHeaderLater(QObject* owner, bool& queued, std::function<void()> run)
{
    if (queued)
        return;
    queued = true;
    QTimer::singleShot(0, owner, [&queued, run = std::move(run)] {
        queued = false;
        run();
    });
}

void setThreadHeaderLabelInk(QLabel* label, ColorRole role)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTokens().color(role));
    label->setPalette(palette);
}

// A label that runs `onTap` when clicked.
class ThreadHeaderTapLabel : public QLabel
{
public:
    ThreadHeaderTapLabel(std::function<void()> onTap, QWidget* parent) : QLabel(parent), _onTap(std::move(onTap))
    {
        setTextFormat(Qt::PlainText);
        if (_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (_onTap)
            _onTap();
        else
            QLabel::mouseReleaseEvent(event);
    }

private:
    std::function<void()> _onTap;
};

// The rooms above the thread, each a link, at most 40% of the row.
class ThreadHeaderCrumbs : public QWidget
{
public:
    ThreadHeaderCrumbs(const QList<ChatRoom>& above, const QFont& font, std::function<void(const ChatRoom&)> onOpen,
                       QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("thread-header-path"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        const QFontMetrics metrics(font);
        for (const ChatRoom& room : above) {
            std::function<void()> tap;
            if (onOpen)
                tap = [onOpen, room] { onOpen(room); };
            auto* crumb = new ThreadHeaderTapLabel(tap, this);
            crumb->setObjectName(QStringLiteral("thread-header-crumb-") + room.id);
            crumb->setFont(font);
            crumb->setText(metrics.elidedText(threadListTitle(room), Qt::ElideRight, 140));
            setThreadHeaderLabelInk(crumb, ColorRole::TextSecondary);
            row->addWidget(crumb);
            auto* slash = new QLabel(QStringLiteral("/"), this);
            slash->setFont(font);
            setThreadHeaderLabelInk(slash, ColorRole::TextSecondary);
            row->addWidget(slash);
        }
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    }
};

// The window's thread move panel.
std::function<void(QPointer<QWidget>, ChatRoom)> threadHeaderMoveSheet(StateContainer& c)
{
    StateContainer* state = &c;
    return [state](QPointer<QWidget> context, ChatRoom thread) {
        if (context)
            spawn(showMoveThreadSheet(context, *state, std::move(thread)), "move thread sheet");
    };
}

QCoro::Task<void> threadHeaderOpenToParent(QPointer<StateContainer> state, ChatRoom room,
                                           QPointer<SnackBarHost> messenger)
{
    if (!state)
        co_return;
    co_await openThreadToParent(state, room, accountCheck(*state), messenger);
}

// The window's own share sheet, unless a test installs another.
void threadHeaderShareSheet(QPointer<QWidget> context, StateContainer& state, QString threadId,
                            std::function<QCoro::Task<void>()> openToParent)
{
    if (context)
        spawn(showShareThreadSheet(context.data(), state, std::move(openToParent), std::move(threadId)),
              "thread share sheet");
}

} // namespace

const Provider<ValueNotifier<std::shared_ptr<const ThreadHeaderHooks>>> threadHeaderHooksProvider{
    "threadHeaderHooksProvider", [](StateContainer& c) {
        auto hooks = std::make_shared<ThreadHeaderHooks>();
        hooks->rooms = ThreadRoomCalls::over(sessionOf(c));
        hooks->showMoveSheet = threadHeaderMoveSheet(c);
        hooks->showShareSheet = threadHeaderShareSheet;
        if (const ThreadHeaderHooksFill fill = c.read(threadHeaderHooksFillProvider).state(); fill.fill)
            fill.fill(*hooks);
        return std::make_unique<ValueNotifier<std::shared_ptr<const ThreadHeaderHooks>>>(std::move(hooks));
    }};

const Provider<ValueNotifier<ThreadHeaderHooksFill>> threadHeaderHooksFillProvider{
    "threadHeaderHooksFillProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<ThreadHeaderHooksFill>>(); }};

bool isDocCommentThread(const ChatRoom& thread, const ChatRoom* parent)
{
    if (!thread.parentRoomId || !parent || parent->id != *thread.parentRoomId)
        return false;
    const bool documentRoom = parent->type == ChatRoomType::document || parent->documentId.has_value();
    return documentRoom && !thread.sourceMessageId && !thread.asideOfMessageId;
}

QCoro::Task<bool> openThreadToParent(QPointer<StateContainer> state, ChatRoom thread, AccountCheck check,
                                     QPointer<SnackBarHost> messenger)
{
    if (!state)
        co_return false;
    const QString id = thread.id;
    state->read(roomsNotifierProvider).updateRoomBy(id, threadHeaderInherit(true));
    const std::shared_ptr<const ThreadRoomCalls> rooms = threadHeaderRooms(*state);
    std::exception_ptr failure;
    try {
        co_await rooms->openToParent(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return true;
    if (!check() || !state)
        co_return false;
    state->read(roomsNotifierProvider).updateRoomBy(id, threadHeaderInherit(false));
    if (messenger) {
        showThreadHeaderRetry(messenger, state, check,
                              QStringLiteral("Couldn't share this thread: ") + exceptionText(failure),
                              [state, thread, check, messenger] {
                                  spawn(openThreadToParent(state, thread, check, messenger), "open thread to parent");
                              });
    }
    co_return false;
}

QCoro::Task<void> renameThread(QPointer<StateContainer> state, ChatRoom thread, QString text,
                               QPointer<SnackBarHost> messenger, std::function<bool()> stillShown)
{
    const QString name = text.trimmed();
    if (!state || name.isEmpty() || thread.isPending)
        co_return;
    const std::optional<QString> before = threadHeaderLiveRoom(*state, thread).name;
    if (name == before.value_or(QString()))
        co_return;
    AccountCheck check = accountCheck(*state);
    const QString id = thread.id;
    state->read(roomsNotifierProvider).updateRoomBy(id, [name](const ChatRoom& room) {
        ChatRoom renamed = room;
        renamed.name = name;
        return renamed;
    });
    const std::shared_ptr<const ThreadRoomCalls> rooms = threadHeaderRooms(*state);
    std::exception_ptr failure;
    try {
        co_await rooms->rename(id, name);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !check() || !state)
        co_return;
    state->read(roomsNotifierProvider).updateRoomBy(id, [before](const ChatRoom& room) {
        ChatRoom restored = room;
        restored.name = before;
        return restored;
    });
    if (!messenger)
        co_return;
    showThreadHeaderRetry(messenger, state, check, QStringLiteral("Couldn't rename: ") + exceptionText(failure),
                          [state, thread, name, messenger, stillShown] {
                              if (stillShown && stillShown())
                                  spawn(renameThread(state, thread, name, messenger, stillShown), "rename thread");
                          });
}

// --- ThreadOverflowMenu ----------------------------------------------------

ThreadOverflowMenu::ThreadOverflowMenu(QList<ThreadMenuAction> actions, bool busy, int boxSize, QWidget* parent)
    : QWidget(parent), _actions(std::move(actions)), _busy(busy)
{
    setObjectName(QStringLiteral("thread_header_more_menu"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    if (_actions.isEmpty()) {
        hide();
        return;
    }
    AnchoredMenuOptions options;
    options.width = 240;
    options.align = MenuAlign::end;
    _menu = new AnchoredMenu(
        [this, boxSize](AnchoredMenuController& controller) -> QWidget* {
            auto* trigger = new AppIconButton(kThreadHeaderMoreGlyph, QStringLiteral("More thread actions"));
            trigger->setObjectName(QStringLiteral("thread_header_more"));
            trigger->setBoxSize(boxSize);
            trigger->setIconSize(16);
            if (_busy) {
                trigger->setLoading(true);
                trigger->setInteractionEnabled(false);
            } else {
                connect(trigger, &AppInteraction::tapped, this, [&controller] { controller.toggle(); });
            }
            _trigger = trigger;
            return trigger;
        },
        [this](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            for (qsizetype index = 0; index < _actions.size(); ++index) {
                const ThreadMenuAction& action = _actions.at(index);
                auto* entry = new QWidget;
                entry->setObjectName(QStringLiteral("thread_header_menu_%1").arg(index));
                entry->setFixedHeight(48);
                auto* line = new QHBoxLayout(entry);
                line->setContentsMargins(0, 0, 8, 0);
                line->setSpacing(8);
                auto* item = new AppMenuItem(action.label, action.icon, false, entry);
                line->addWidget(item, 1);
                if (action.alpha)
                    line->addWidget(new AlphaTag(true, entry));
                std::function<void()> run = action.onSelected;
                connect(item, &AppInteraction::tapped, this, [run, &controller] {
                    controller.close();
                    if (run)
                        run();
                });
                rows << entry;
            }
            return rows;
        },
        options, this);
    row->addWidget(_menu);
}

AppIconButton* ThreadOverflowMenu::trigger() const
{
    return qobject_cast<AppIconButton*>(_trigger.data());
}

// --- ThreadHeaderTitle -----------------------------------------------------

ThreadHeaderTitle::ThreadHeaderTitle(StateContainer& state, ChatRoom room, QFont font, QWidget* parent)
    : QWidget(parent), _state(state), _stateAlive(&state), _room(std::move(room)), _font(std::move(font))
{
    setObjectName(QStringLiteral("thread-header-title-row"));
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(6);
    auto again = [this](const auto&) { scheduleRebuild(); };
    listen(_state.read(allRoomsProvider), this, again);
    listen(_state.read(messageCacheNotifierProvider), this, again);
    rebuild();
}

void ThreadHeaderTitle::scheduleRebuild()
{
    threadHeaderLater(this, _rebuildQueued, [this] {
        // An open field keeps what the user is typing.
        if (!_editing)
            rebuild();
    });
}

ChatRoom ThreadHeaderTitle::liveRoom() const
{
    return threadHeaderLiveRoom(_state, _room);
}

void ThreadHeaderTitle::rebuild()
{
    if (!_stateAlive)
        return;
    discardLayoutItems(_row);
    _field = nullptr;
    _crumbs = nullptr;
    const ChatRoom room = liveRoom();
    const QList<ChatRoom> above
        = roomsAbove(room, roomsOnParentLinks(_state.read(allRoomsProvider).state(), {room.parentRoomId}));
    if (!above.isEmpty()) {
        std::function<void(const ChatRoom&)> onOpen;
        if (!room.isPending) {
            QPointer<ThreadHeaderTitle> self(this);
            onOpen = [self](const ChatRoom& target) {
                if (self)
                    spawn(ThreadNavigator(self->_state).open(self.data(), target, true), "open thread ancestor");
            };
        }
        auto* crumbs = new ThreadHeaderCrumbs(above, _font, onOpen, this);
        _crumbs = crumbs;
        fitCrumbs();
        _row->addWidget(crumbs);
    }
    _titleText = heldThreadTitle(room, _state.read(messageCacheNotifierProvider).state().messagesByChatId);
    std::function<void()> tap;
    if (!room.isPending)
        tap = [this] { startEditing(); };
    auto* title = new ThreadHeaderTapLabel(tap, this);
    title->setObjectName(QStringLiteral("thread-header-title"));
    title->setFont(_font);
    title->setText(QFontMetrics(_font).elidedText(_titleText, Qt::ElideRight, 420));
    // A right-to-left title flows from the right: cut short, its ellipsis ends it at the left.
    title->setLayoutDirection(_titleText.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    setThreadHeaderLabelInk(title, ColorRole::TextPrimary);
    _row->addWidget(title, 0);
    if (!room.isPending) {
        auto* rename = new AppIconButton(kThreadHeaderRenameGlyph, QStringLiteral("Rename thread"), this);
        rename->setObjectName(QStringLiteral("thread-header-rename"));
        rename->setBoxSize(24);
        rename->setIconSize(14);
        connect(rename, &AppInteraction::tapped, this, [this] { startEditing(); });
        _row->addWidget(rename);
    }
    _row->addStretch(1);
}

void ThreadHeaderTitle::fitCrumbs()
{
    // The rooms above take at most 40% of the row; the title the rest.
    if (_crumbs)
        _crumbs->setMaximumWidth(std::max(80, width() * 2 / 5));
}

void ThreadHeaderTitle::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitCrumbs();
}

void ThreadHeaderTitle::startEditing()
{
    if (!_stateAlive)
        return;
    const ChatRoom room = liveRoom();
    if (room.isPending || _editing)
        return;
    discardLayoutItems(_row);
    _crumbs = nullptr;
    _editing = true;
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("thread-header-title-field"));
    _field->setFont(_font);
    _field->setFrame(false);
    _field->setPlaceholderText(QStringLiteral("Thread"));
    _field->setText(room.name.value_or(QString()));
    _field->selectAll();
    _field->installEventFilter(this);
    connect(_field, &QLineEdit::returnPressed, this, &ThreadHeaderTitle::commit);
    // A tap outside the field takes its focus away: that commits too.
    connect(_field, &QLineEdit::editingFinished, this, &ThreadHeaderTitle::commit);
    _row->addWidget(_field, 1);
    _field->setFocus(Qt::OtherFocusReason);
}

bool ThreadHeaderTitle::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _field && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelEditing();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ThreadHeaderTitle::commit()
{
    if (!_editing || !_field || !_stateAlive)
        return;
    _editing = false;
    const QString text = _field->text();
    QPointer<ThreadHeaderTitle> self(this);
    scheduleRebuild();
    spawn(renameThread(&_state, liveRoom(), text, SnackBarHost::forWidget(this), [self] { return !self.isNull(); }),
          "rename thread");
}

void ThreadHeaderTitle::cancelEditing()
{
    if (!_editing)
        return;
    _editing = false;
    scheduleRebuild();
}

// --- ThreadHeaderActions ---------------------------------------------------

ThreadHeaderActions::ThreadHeaderActions(StateContainer& state, ChatRoom room, bool folded,
                                         QList<ThreadMenuAction> extraActions, int boxSize, QWidget* parent)
    : QWidget(parent), _state(state), _stateAlive(&state), _room(std::move(room)), _folded(folded),
      _extra(std::move(extraActions)), _boxSize(boxSize)
{
    setObjectName(QStringLiteral("thread-header-actions"));
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(6);
    auto again = [this](const auto&) { threadHeaderLater(this, _rebuildQueued, [this] { rebuild(); }); };
    listen(_state.read(allRoomsProvider), this, again);
    listen(_state.read(chatViewerIdProvider), this, again);
    listen(_state.read(featurePolicyDecisionProvider(AppFeature::chatMoves)), this, again);
    listen(_state.read(threadHeaderHooksProvider), this, again);
    rebuild();
}

ChatRoom ThreadHeaderActions::liveRoom() const
{
    return threadHeaderLiveRoom(_state, _room);
}

std::shared_ptr<const ThreadHeaderHooks> ThreadHeaderActions::hooks() const
{
    std::shared_ptr<const ThreadHeaderHooks> installed = _state.read(threadHeaderHooksProvider).state();
    return installed ? installed : std::make_shared<const ThreadHeaderHooks>();
}

ThreadHeaderActions::Decision ThreadHeaderActions::decide(const ChatRoom& room) const
{
    const QList<ChatRoom>& rooms = _state.read(allRoomsProvider).state();
    const std::optional<QString> viewer = _state.read(chatViewerIdProvider).state();
    const ChatRoom* parent = room.parentRoomId ? threadHeaderFind(rooms, *room.parentRoomId) : nullptr;
    Decision decision;
    decision.mayShare = viewerMayShareThread(room, parent, viewer);
    decision.mayManage = !isDocCommentThread(room, parent) && viewerMayManageRoom(room, viewer);
    decision.mayMove = _state.read(featurePolicyDecisionProvider(AppFeature::chatMoves)).state().available
                       && !room.externalSource && hooks()->showMoveSheet != nullptr;
    return decision;
}

QList<ThreadMenuAction> ThreadHeaderActions::menuActions()
{
    if (!_stateAlive)
        return {};
    const ChatRoom room = liveRoom();
    if (room.isPending)
        return {};
    const Decision decision = decide(room);
    const std::shared_ptr<const ThreadHeaderHooks> installed = hooks();
    QPointer<ThreadHeaderActions> self(this);
    QList<ThreadMenuAction> actions;
    if (_folded) {
        actions << _extra;
        if (decision.mayMove) {
            auto move = installed->showMoveSheet;
            actions << ThreadMenuAction{QStringLiteral("Move thread to…"), kThreadHeaderMoveGlyph,
                                        [self, move, room] {
                                            if (self)
                                                move(self.data(), room);
                                        },
                                        true};
        }
    }
    if (installed->docCommentActions)
        actions << installed->docCommentActions(room, this);
    if (decision.mayManage) {
        actions << ThreadMenuAction{QStringLiteral("Delete thread"), kThreadHeaderDeleteGlyph,
                                    [self] {
                                        if (self)
                                            spawn(self->deleteThread(), "delete thread");
                                    },
                                    false};
    }
    return actions;
}

void ThreadHeaderActions::rebuild()
{
    if (!_stateAlive)
        return;
    discardLayoutItems(_row);
    _overflow = nullptr;
    const ChatRoom room = liveRoom();
    // The header takes these out when it rebuilds and a rebuild queued here may
    // still run before they go: out of place, they must not show as a window.
    if (room.isPending) {
        setShownOncePlaced(*this, false);
        return;
    }
    setShownOncePlaced(*this, true);
    const Decision decision = decide(room);
    if (decision.mayShare || !room.inheritsMembership) {
        const bool share = decision.mayShare;
        // Without an installed share sheet only a private thread has something to offer.
        if (hooks()->showShareSheet || !room.inheritsMembership) {
            auto* button = new AppIconButton(share ? kThreadHeaderShareGlyph : kThreadHeaderLockGlyph,
                                             share ? QStringLiteral("Share this conversation")
                                                   : QStringLiteral("Private thread"),
                                             this);
            button->setObjectName(share ? QStringLiteral("thread-header-share") : QStringLiteral("thread-header-lock"));
            button->setBoxSize(_boxSize);
            button->setIconSize(16);
            connect(button, &AppInteraction::tapped, this, [this] { showShareSheet(); });
            _row->addWidget(button);
        }
    }
    if (!_folded && decision.mayMove) {
        auto* move = new QWidget(this);
        move->setObjectName(QStringLiteral("thread-header-move-box"));
        auto* button = new AppIconButton(kThreadHeaderMoveGlyph, QStringLiteral("Move thread to…"), move);
        button->setObjectName(QStringLiteral("thread-header-move"));
        button->setBoxSize(_boxSize);
        button->setIconSize(16);
        move->setFixedSize(_boxSize + 6, _boxSize);
        auto* tag = new AlphaTag(true, move);
        tag->adjustSize();
        tag->move(move->width() - tag->width(), 0);
        connect(button, &AppInteraction::tapped, this, [this] {
            if (auto sheet = hooks()->showMoveSheet)
                sheet(this, liveRoom());
        });
        _row->addWidget(move);
    }
    auto* overflow = new ThreadOverflowMenu(menuActions(), _deleting, _boxSize, this);
    _overflow = overflow;
    _row->addWidget(overflow);
}

void ThreadHeaderActions::showShareSheet()
{
    if (!_stateAlive)
        return;
    const ChatRoom room = liveRoom();
    QPointer<StateContainer> state(&_state);
    QPointer<SnackBarHost> messenger = SnackBarHost::forWidget(this);
    std::function<QCoro::Task<void>()> openToParent = [state, room, messenger] {
        return threadHeaderOpenToParent(state, room, messenger);
    };
    if (auto sheet = hooks()->showShareSheet) {
        sheet(this, _state, room.id, openToParent);
        return;
    }
    // No share sheet installed: a private thread is offered to its parent room.
    QPointer<ThreadHeaderActions> self(this);
    spawn([](QPointer<ThreadHeaderActions> at, std::function<QCoro::Task<void>()> run) -> QCoro::Task<void> {
        ConfirmAdaptiveOptions options;
        const bool confirmed = co_await confirmAdaptive(
            at.data(), QStringLiteral("Private thread"),
            QStringLiteral("Only the people in this thread can see it. Let everyone in the parent chat in?"),
            QStringLiteral("Share with the chat"), std::move(options));
        if (confirmed && at)
            co_await run();
    }(self, openToParent),
          "thread share question");
}

QCoro::Task<void> ThreadHeaderActions::deleteThread()
{
    if (!_stateAlive)
        return []() -> QCoro::Task<void> { co_return; }();
    QPointer<ThreadHeaderActions> self(this);
    return runDelete(self, _stateAlive, liveRoom(), accountCheck(_state));
}

QCoro::Task<void> ThreadHeaderActions::runDelete(QPointer<ThreadHeaderActions> self, QPointer<StateContainer> state,
                                                 ChatRoom room, AccountCheck check)
{
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    const bool confirmed = co_await confirmAdaptive(
        self.data(), QStringLiteral("Delete this thread for everyone?"),
        QStringLiteral("Every message in it is deleted for everyone, including replies other people wrote."),
        QStringLiteral("Delete"), options);
    if (!confirmed || !self || !state || !check())
        co_return;
    self->_deleting = true;
    self->rebuild();
    QPointer<SnackBarHost> messenger = SnackBarHost::forWidget(self);
    const std::shared_ptr<const ThreadRoomCalls> rooms = threadHeaderRooms(*state);
    const QString id = room.id;
    bool failed = false;
    try {
        co_await rooms->deleteRoom(id);
    } catch (...) {
        failed = true;
    }
    if (failed) {
        if (!check())
            co_return;
        if (state)
            state->read(chatThreadEventsProvider).deleted(false, id);
        if (self) {
            self->_deleting = false;
            self->rebuild();
        }
        if (messenger) {
            SnackBarRequest request;
            request.text = QStringLiteral("Couldn't delete thread");
            request.durationMs = kThreadHeaderDeleteFailedMs;
            messenger->show(std::move(request));
        }
        co_return;
    }
    if (!check() || !state)
        co_return;
    state->read(chatThreadEventsProvider).deleted(true, id);
    if (self)
        ThreadNavigator(*state).close(self.data(), room);
    if (state->contains(chatProvider))
        ChatNotifier::of(*state).actions().roomCommands().removeChatRoomFromState(id);
    try {
        co_await rooms->markDeleted(id, formatWireTime(Clock::instance().now()));
    } catch (...) {
        // The room is out of the state already; the cache follows at the next list load.
        logCaughtFailure(logCategory("chat.thread"), "marking a deleted thread's room", QtDebugMsg);
    }
}

} // namespace tolvik
