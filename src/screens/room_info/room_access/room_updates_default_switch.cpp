#include "screens/room_info/room_access/room_updates_default_switch.h"

#include "core/features/app_feature.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/room_commands.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/controls/app_switch.h"
#include "widgets/ui/controls/app_tag.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QLabel* updatesDefaultLine(const QString& text, double size, int weight, InkStep ink, QWidget* parent)
{
    auto* line = new QLabel(text, parent);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    TextStyle style = AppleTypography::bodyStyle();
    style.size = size;
    line->setFont(style.withWeight(weight).toFont());
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, currentTokens().ink(ink));
    line->setPalette(palette);
    return line;
}

std::optional<ChatRoom> updatesDefaultRoom(StateContainer& state, const QString& roomId)
{
    return listedRoom(state.read(roomsNotifierProvider).state().chatRooms, roomId);
}

} // namespace

RoomUpdatesDefaultSwitch::RoomUpdatesDefaultSwitch(StateContainer& state, QString roomId, QWidget* parent)
    : HostPlacedRow(parent), _state(&state), _roomId(std::move(roomId))
{
    setObjectName(QStringLiteral("room-updates-default"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(2);
    const auto again = [this](const auto&) { render(); };
    listen(state.read(featurePolicyDecisionProvider(AppFeature::chatInboxUpdates)), this, again);
    listen(state.read(roomsNotifierProvider), this, again);
    render();
}

RoomUpdatesDefaultSwitch::~RoomUpdatesDefaultSwitch() = default;

bool RoomUpdatesDefaultSwitch::isOn() const
{
    if (!_state)
        return false;
    const std::optional<ChatRoom> room = updatesDefaultRoom(*_state, _roomId);
    return room && room->defaultListSection == ChatListSection::updates;
}

void RoomUpdatesDefaultSwitch::render()
{
    const bool shown = _state && _state->read(featurePolicyDecisionProvider(AppFeature::chatInboxUpdates)).state().available
                       && updatesDefaultRoom(*_state, _roomId).has_value();
    showContent(shown);
    if (!shown) {
        while (QLayoutItem* item = _column->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        _switch = nullptr;
        return;
    }
    if (!_switch) {
        const QString title = QStringLiteral("Show in Updates for everyone");
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(updatesDefaultLine(title, 13, 600, InkStep::ink70, row), 0, Qt::AlignVCenter);
        line->addWidget(new AlphaTag(true, row), 0, Qt::AlignVCenter);
        line->addStretch(1);
        _switch = new AppSwitch(row);
        _switch->setObjectName(QStringLiteral("room-updates-default-switch"));
        _switch->setSemanticLabel(title);
        QPointer<RoomUpdatesDefaultSwitch> self(this);
        connect(_switch, &AppSwitch::toggled, this, [self](bool on) {
            if (self)
                spawn(self->change(on), "room updates default");
        });
        line->addWidget(_switch, 0, Qt::AlignVCenter);
        _column->addWidget(row);
        _column->addWidget(updatesDefaultLine(QStringLiteral("Members who have not moved it themselves find it in "
                                                             "Updates, notified only when someone mentions them."),
                                              10, 400, InkStep::ink30, this));
    }
    _switch->setValue(isOn());
    _switch->setInert(_busy);
}

QCoro::Task<void> RoomUpdatesDefaultSwitch::change(bool on)
{
    // The switch's own value, "inbox" or none, is no change at all.
    if (_busy || !_state || on == isOn())
        co_return;
    QPointer<RoomUpdatesDefaultSwitch> self(this);
    QPointer<SnackBarHost> host(SnackBarHost::forWidget(this));
    StateContainer& state = *_state;
    const QString roomId = _roomId;
    _busy = true;
    render();
    bool changed = false;
    // The window's chat state owns the room; a view never starts one of its own.
    if (state.contains(chatProvider)) {
        QCoro::Task<bool> setting = state.read(chatProvider)
                                        .actions().roomCommands()
                                        .setRoomDefaultListSection(roomId, on ? ChatListSection::updates
                                                                              : ChatListSection::inbox);
        changed = co_await std::move(setting);
    }
    if (!self)
        co_return;
    self->_busy = false;
    self->render();
    if (!changed && host)
        host->show(SnackBarRequest{QStringLiteral("Couldn't change where this room shows"), {}, {}, 4000});
}

} // namespace tolvik
