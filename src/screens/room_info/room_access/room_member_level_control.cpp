#include "screens/room_info/room_access/room_member_level_control.h"

#include "models/room_access/room_access_rules.h"
#include "models/sharing/share_sources.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/sends/room_commands.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/access/access_level_controls.h"

#include <QVBoxLayout>

#include <exception>

namespace tolvik {

RoomMemberLevelControl::RoomMemberLevelControl(StateContainer& state, Config config, QWidget* parent)
    : QWidget(parent), _state(&state), _config(std::move(config))
{
    setObjectName(QStringLiteral("room-member-level-") + _config.participant.id);
    _outer = new QVBoxLayout(this);
    _outer->setContentsMargins(0, 0, 0, 0);
    // The chat state shows a new level at once and puts a refused one back.
    listen(state.read(chatParticipantsByRoomProvider(_config.roomId)), this,
           [this](const QList<ChatParticipant>& participants) {
               for (const ChatParticipant& participant : participants) {
                   if (participant.id == _config.participant.id && participant != _config.participant) {
                       _config.participant = participant;
                       render();
                   }
               }
           });
    render();
}

void RoomMemberLevelControl::setParticipant(ChatParticipant participant)
{
    _config.participant = std::move(participant);
    render();
}

void RoomMemberLevelControl::render()
{
    if (_menu) {
        _outer->removeWidget(_menu);
        _menu->hide();
        _menu->deleteLater(); // its own menu may be the caller
        _menu = nullptr;
    }
    QList<AccessLevelOption> options;
    for (const RoomLevelOption& option : roomLevelOptions(_config.participant))
        options.append(AccessLevelOption{roomAccessLevelFromWire(option.value), option.description, option.enabled,
                                         option.label, std::nullopt});
    AccessLevelMenuConfig menu;
    menu.level = roomAccessLevelFromWire(_config.participant.accessLevel);
    menu.options = options;
    menu.canManage = _config.canManage;
    menu.busy = _busy;
    menu.header = _config.participant.name;
    menu.semanticLabel = QStringLiteral("Access for ") + _config.participant.name;
    if (!_config.removeLabel.isEmpty())
        menu.removeLabel = _config.removeLabel;
    menu.onRemove = _config.onRemove;
    QPointer<RoomMemberLevelControl> self(this);
    menu.onChanged = [self](AccessLevel level) {
        if (self)
            spawn(self->choose(roomAccessWire(level)), "room member level");
    };
    _menu = new AccessLevelMenu(std::move(menu), this);
    _outer->addWidget(_menu);
}

QCoro::Task<void> RoomMemberLevelControl::choose(QString wire)
{
    if (_busy || !_state || wire == _config.participant.accessLevel)
        co_return;
    _busy = true;
    render();
    QPointer<RoomMemberLevelControl> self(this);
    const QString roomId = _config.roomId;
    const QString memberId = _config.participant.id;
    const QString name = _config.participant.name;
    std::exception_ptr failure;
    try {
        co_await _state->read(chatProvider).actions().roomCommands().setMemberAccessLevel(roomId, memberId, wire);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        self->showRefusal(wire, name, failure);
    self->_busy = false;
    self->render();
}

void RoomMemberLevelControl::showRefusal(const QString& wire, const QString& name, const std::exception_ptr& failure)
{
    SnackBarHost* host = SnackBarHost::forWidget(this);
    if (!host)
        return;
    host->dismissCurrent();
    const QString text = QStringLiteral("Couldn't set ") + name + QStringLiteral(" to ") + roomAccessLevelLabel(wire)
                         + QStringLiteral(": ") + accessFailureText(failure);
    QPointer<RoomMemberLevelControl> self(this);
    host->show(SnackBarRequest{text, QStringLiteral("Retry"),
                               [self, wire] {
                                   if (self)
                                       spawn(self->choose(wire), "room member level retry");
                               },
                               0});
}

} // namespace tolvik
