#include "screens/chat/views/threads/move_thread_panel.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/threads/thread_derivations.h"
#include "providers/chat/rooms/chat_account_calls.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/message_moves_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/chat/views/picking/move_messages_panel.h"
#include "utils/async/spawn.h"
#include "widgets/chat/actions/chat_room_picker_list.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "screens/room_info/room_access/access_preview_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"
#include "screens/chat/views/picking/chat_room_picker_binding.h"
#include "providers/chat/rooms/chat_room_display_name.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kMoveThreadTitleGlyph = 0xE334; // folder-input

ThemedLabel* moveThreadText(const QString& text, TextStyle style, ColorRole role)
{
    auto* label = new ThemedLabel(
        text, [style] { return style.toFont(); }, [role] { return currentTokens().color(role); });
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QCoro::Task<AccessPreview> moveThreadAskWindow(StateContainer* state, QString threadId, QString targetRoomId)
{
    if (state->contains(chatProvider))
        co_return co_await ChatNotifier::of(*state).actions().messageMoves().previewThreadMove(std::move(threadId),
                                                                                  std::move(targetRoomId));
    co_return co_await state->read(chatAccountCallsProvider).previewThreadMove(std::move(threadId),
                                                                               std::move(targetRoomId));
}

QCoro::Task<std::optional<QString>> moveThreadRunWindow(StateContainer* state, bool accessConfirmed,
                                                        QString targetRoomId, QString threadId)
{
    return ChatNotifier::of(*state).actions().messageMoves().moveThread(accessConfirmed, std::move(targetRoomId),
                                                              std::move(threadId));
}

bool moveThreadNoSource(const ChatRoom& room)
{
    return !room.externalSource || room.externalSource->isEmpty();
}

PanelBuilder moveThreadPanelBuilder(StateContainer* state, ChatRoom thread)
{
    return [state, thread](PanelRoute&) -> QWidget* { return (new MoveThreadPanel(*state, thread))->intoAdaptivePanel(); };
}

} // namespace

MoveThreadPanel::MoveThreadPanel(StateContainer& state, ChatRoom thread, QWidget* parent)
    : QWidget(parent), _state(&state), _thread(std::move(thread)),
      _parts(this, QStringLiteral("move-thread"), [this] { cancel(); }, [this] { confirm(); })
{
    setObjectName(QStringLiteral("move-thread-panel"));
    StateContainer* container = _state;
    _ask = [container](QString threadId, QString targetRoomId) {
        return moveThreadAskWindow(container, std::move(threadId), std::move(targetRoomId));
    };
    _run = [container](bool accessConfirmed, QString targetRoomId, QString threadId) {
        return moveThreadRunWindow(container, accessConfirmed, std::move(targetRoomId), std::move(threadId));
    };

    auto* title = new QWidget;
    title->setObjectName(QStringLiteral("move-thread-title"));
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(8);
    titleRow->addWidget(
        new GlyphLabel(kMoveThreadTitleGlyph, 18, [] { return currentTokens().color(ColorRole::TextPrimary); }));
    titleRow->addWidget(moveThreadText(QStringLiteral("Move thread to\u2026"),
                                       AppleTypography::titleStyle().withWeight(AppleTypography::semibold()),
                                       ColorRole::TextPrimary));
    titleRow->addWidget(new AlphaTag(false));
    titleRow->addStretch(1);
    _parts.setTitle(title);

    auto* subtitle = moveThreadText(QStringLiteral("The whole thread moves, with everything already said in it."),
                                    AppleTypography::bodySmStyle(), ColorRole::TextSecondary);
    subtitle->setObjectName(QStringLiteral("move-thread-subtitle"));

    QPointer<MoveThreadPanel> self(this);
    ChatRoomPickerList::Options options;
    options.emptyText = QStringLiteral("You're not in any other chats to move this into");
    options.isPicked = [self](const QString& id) { return self && self->_s.selectedRoomId == id; };
    _candidates = candidates();
    options.rooms = _candidates;
    _picker = new ChatRoomPickerList(std::move(options));
    bindChatRoomPickerNames(*_picker, *_state);
    connect(_picker, &ChatRoomPickerList::roomSelected, this, [this](const ChatRoom& picked) { choose(picked.id); });
    _picker->setFixedHeight(300);

    _preview = new AccessPreviewPanel(_state);
    _preview->setObjectName(QStringLiteral("move-thread-preview"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(subtitle);
    column->addWidget(_picker);
    column->addWidget(_preview);

    listen(_state->read(chatRoomsProvider), this, [this](const QList<ChatRoom>&) { roomsChanged(); });
    listen(_state->read(roomsNotifierProvider), this, [this](const RoomsState&) { roomsChanged(); });
    refresh();
}

MoveThreadPanel::~MoveThreadPanel() = default;

QWidget* MoveThreadPanel::takeTitle()
{
    return _parts.title();
}

AdaptivePanel* MoveThreadPanel::intoAdaptivePanel()
{
    return _parts.intoAdaptivePanel(this, QStringLiteral("move-thread-sheet"));
}

void MoveThreadPanel::setPreviewAsk(ThreadMovePreviewAsk ask)
{
    _ask = std::move(ask);
}

void MoveThreadPanel::setMoveRun(ThreadMoveRun run)
{
    _run = std::move(run);
}

QList<ChatRoom> MoveThreadPanel::candidates() const
{
    const QList<ChatRoom> tree = conversationTree(_state->read(roomsNotifierProvider).state().chatRooms, _thread.id);
    const std::optional<QString> rootId = tree.isEmpty() ? std::nullopt : std::optional<QString>(tree.first().id);
    QList<ChatRoom> out;
    for (const ChatRoom& room : _state->read(chatRoomsProvider).state()) {
        // Threads are never targets, nor the conversation the thread is already in.
        if (room.parentRoomId && !room.parentRoomId->isEmpty())
            continue;
        if (rootId && room.id == *rootId)
            continue;
        if (room.type == ChatRoomType::assistant || !moveThreadNoSource(room))
            continue;
        out.append(room);
    }
    return out;
}

QString MoveThreadPanel::confirmLabel() const
{
    if (!_s.selectedRoomId)
        return QStringLiteral("Choose a chat");
    if (_s.preview && _s.preview->disclosesToAnyone())
        return QStringLiteral("Move and share thread");
    return QStringLiteral("Move thread");
}

bool MoveThreadPanel::confirmEnabled() const
{
    return _s.selectedRoomId && _s.preview && !_s.previewing && !_s.moving;
}

std::optional<QString> MoveThreadPanel::audienceName() const
{
    if (!_s.selectedRoomId)
        return std::nullopt;
    for (const ChatRoom& candidate : _candidates) {
        if (candidate.id == *_s.selectedRoomId)
            return chatRoomDisplayName(*_state, candidate, _state->read(chatViewerIdProvider).state());
    }
    return std::nullopt;
}

void MoveThreadPanel::choose(const QString& roomId)
{
    if (_closed || _s.moving)
        return;
    spawn(price(roomId), "thread move preview");
}

void MoveThreadPanel::confirm()
{
    if (_closed || _s.moving)
        return;
    spawn(runConfirm(), "move thread");
}

void MoveThreadPanel::cancel()
{
    if (_s.moving)
        return;
    closePanel();
}

void MoveThreadPanel::closePanel()
{
    if (_closed)
        return;
    _closed = true;
    Q_EMIT closed();
    dismissPanelRouteOf(this);
}

void MoveThreadPanel::roomsChanged()
{
    const QList<ChatRoom> next = candidates();
    if (next == _candidates)
        return;
    _candidates = next;
    _picker->setRooms(_candidates);
    refresh();
}

void MoveThreadPanel::refresh()
{
    _picker->refreshPicks();
    _picker->setEnabled(!_s.moving);

    AccessPreviewPanelInputs inputs;
    inputs.preview = _s.preview;
    inputs.loading = _s.previewing;
    inputs.subjectLabel = QStringLiteral("this thread");
    inputs.audienceName = audienceName();
    inputs.directGrant = false;
    inputs.errorText = _s.errorText;
    _preview->setInputs(std::move(inputs));

    if (AppButton* button = cancelButton())
        button->setInteractionEnabled(!_s.moving);
    if (AppButton* button = confirmButton()) {
        button->setLabel(confirmLabel());
        button->setLoading(_s.moving);
        button->setInteractionEnabled(confirmEnabled());
    }
}

QCoro::Task<void> MoveThreadPanel::price(QString roomId)
{
    const int generation = ++_s.generation;
    _s.selectedRoomId = roomId;
    _s.previewing = true;
    _s.preview.reset();
    _s.errorText.reset();
    refresh();

    QPointer<MoveThreadPanel> self(this);
    const ThreadMovePreviewAsk ask = _ask;
    std::optional<AccessPreview> answer;
    std::exception_ptr failure;
    try {
        answer = co_await ask(_thread.id, roomId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->_closed || generation != self->_s.generation)
        co_return;
    if (failure)
        _s.errorText = movePreviewFailureText(failure);
    else
        _s.preview = answer;
    _s.previewing = false;
    refresh();
}

QCoro::Task<void> MoveThreadPanel::runConfirm()
{
    if (!_s.selectedRoomId || !_s.preview)
        co_return;
    _s.moving = true;
    refresh();
    QPointer<MoveThreadPanel> self(this);
    const ThreadMoveRun run = _run;
    const std::optional<QString> failure
        = co_await run(_s.preview->disclosesToAnyone(), *_s.selectedRoomId, _thread.id);
    if (!self || self->_closed)
        co_return;
    if (!failure) {
        closePanel();
        co_return;
    }
    // The preview stays, so the move can be confirmed again.
    _s.moving = false;
    _s.errorText = failure;
    refresh();
}

QCoro::Task<void> showMoveThreadSheet(QWidget* context, StateContainer& state, ChatRoom thread)
{
    AdaptivePanelOptions options;
    options.followContentSize = true;
    co_await showAdaptivePanel<bool>(context, moveThreadPanelBuilder(&state, std::move(thread)), options);
}

} // namespace tolvik
