#include "screens/chat/views/threads/open_thread_to_parent_panel.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/pending_rooms.h"
#include "models/chat/threads/thread_share_rules.h"
#include "providers/chat/threads/assistant_room_title.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/chat/rooms/room_rosters.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/access/access_ui.h"
#include "widgets/display/clamped_text.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/motion_mark.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <any>

namespace tolvik {

OpenThreadToParentPanel::OpenThreadToParentPanel(StateContainer& state, ChatRoom thread,
                                                 std::function<QCoro::Task<void>()> onOpenToParent, PanelRoute* route,
                                                 QWidget* parent)
    : QWidget(parent), _state(&state), _thread(std::move(thread)), _onOpenToParent(std::move(onOpenToParent)),
      _route(route)
{
    setObjectName(QStringLiteral("open-thread-to-parent"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* lead = accessInkText(QStringLiteral("Only the people in this thread can see it."), 14, 400, InkStep::ink80,
                               this, 3);
    lead->setObjectName(QStringLiteral("open-thread-to-parent-lead"));
    column->addWidget(lead);
    _verdictBox = new QVBoxLayout;
    _verdictBox->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_verdictBox);

    _cancel = new AppButton(QStringLiteral("Cancel"));
    _cancel->setVariant(AppButtonVariant::ghost);
    _cancel->setObjectName(QStringLiteral("open-thread-to-parent-cancel"));
    _open = new AppButton(QStringLiteral("Share with ") + parentTitle());
    _open->setVariant(AppButtonVariant::primary);
    _open->setObjectName(QStringLiteral("open-thread-to-parent-open"));
    _cancelAlive = _cancel;
    _openAlive = _open;
    QPointer<OpenThreadToParentPanel> self(this);
    connect(_cancel, &AppButton::tapped, this, [self] {
        if (self && !self->_busy && self->_route)
            self->_route->dismiss();
    });
    connect(_open, &AppButton::tapped, this, [self] {
        if (self)
            spawn(self->open(), "open thread to parent panel");
    });

    const auto again = [self](const auto&) {
        if (self)
            self->render();
    };
    listen(state.read(chatParticipantsByRoomProvider(_thread.id)), this, again);
    listen(state.read(chatViewerIdProvider), this, again);
    render();
    spawn(refreshRoster(), "open thread to parent roster");
}

OpenThreadToParentPanel::~OpenThreadToParentPanel()
{
    // The buttons live in the panel's action row and go with it; shown alone they are ours.
    if (_cancelAlive && !_cancelAlive->parent())
        delete _cancelAlive.data();
    if (_openAlive && !_openAlive->parent())
        delete _openAlive.data();
}

QString OpenThreadToParentPanel::parentTitle() const
{
    if (!_state)
        return QStringLiteral("the parent conversation");
    std::optional<QString> assistant;
    std::optional<ChatRoom> parent;
    if (_thread.parentRoomId) {
        assistant = _state->read(ownAssistantRoomTitleProvider(*_thread.parentRoomId)).state();
        parent = _state->read(roomByIdProvider(*_thread.parentRoomId)).state();
    }
    return threadShareParentTitle(_thread, assistant, parent, QStringLiteral("the parent conversation"));
}

std::optional<bool> OpenThreadToParentPanel::soleHuman() const
{
    if (!_state)
        return std::nullopt;
    return viewerIsSoleHumanInThread(_state->read(chatParticipantsByRoomProvider(_thread.id)).state(),
                                     _state->read(chatViewerIdProvider).state());
}

QString OpenThreadToParentPanel::verdictText() const
{
    const std::optional<bool> sole = soleHuman();
    if (sole && *sole)
        return QStringLiteral("Everyone in ") + parentTitle() + QStringLiteral(" will see this thread and its history.");
    if (sole)
        return QStringLiteral("Others are in this thread — ask them first");
    if (_rosterChecked)
        return QStringLiteral("Couldn't check who is in this thread.");
    return QStringLiteral("Checking who is in this thread…");
}

void OpenThreadToParentPanel::render()
{
    discardLayoutItems(_verdictBox);
    const std::optional<bool> sole = soleHuman();
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("open-thread-to-parent-verdict"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (!sole && !_rosterChecked)
        row->addWidget(new Spinner(14, {}, line));
    row->addWidget(accessInkText(verdictText(), 14, 400, InkStep::ink60, line, 3), 1);
    _verdictBox->addWidget(line);
    if (!_openAlive || !_cancelAlive)
        return;
    _open->setLabel(QStringLiteral("Share with ") + parentTitle());
    _open->setLoading(_busy);
    _open->setInteractionEnabled(sole.value_or(false) && !_busy);
    _cancel->setInteractionEnabled(!_busy);
}

QCoro::Task<void> OpenThreadToParentPanel::refreshRoster()
{
    QPointer<OpenThreadToParentPanel> self(this);
    // Only an existing chat holder is asked; the panel never makes one.
    if (_state && _state->contains(chatProvider))
        co_await _state->read(chatProvider).rosters().refreshParticipantsForChat(_thread.id);
    if (!self)
        co_return;
    self->_rosterChecked = true;
    self->render();
}

QCoro::Task<void> OpenThreadToParentPanel::open()
{
    if (_busy || !soleHuman().value_or(false))
        co_return;
    QPointer<OpenThreadToParentPanel> self(this);
    _busy = true;
    render();
    const std::function<QCoro::Task<void>()> action = _onOpenToParent;
    // The action tells its own failure, so the panel closes either way.
    if (action)
        co_await action();
    if (!self)
        co_return;
    if (self->_route)
        self->_route->close(std::any(true));
}

QCoro::Task<void> showOpenThreadToParentPanel(QWidget* context, StateContainer& state, ChatRoom thread,
                                              std::function<QCoro::Task<void>()> onOpenToParent)
{
    QPointer<StateContainer> container(&state);
    PanelBuilder builder = [container, thread, onOpenToParent](PanelRoute& route) -> QWidget* {
        auto* body = new OpenThreadToParentPanel(*container, thread, onOpenToParent, &route);
        auto* panel = new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Private thread")), body,
                                        {body->cancelButton(), body->openButton()}, 360, 0, false, true);
        panel->setObjectName(QStringLiteral("open-thread-to-parent-panel"));
        return panel;
    };
    if (!container)
        co_return;
    co_await showAdaptivePanel<bool>(context, std::move(builder));
}

} // namespace tolvik
