#include "screens/room_info/ways_in/slack_channel_row.h"

#include "core/chat/ways_in_rules.h"
#include "core/features/app_feature.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/chat/sends/room_commands.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/ways_in/ways_in_row.h"
#include "widgets/common/shown_once_placed.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/display/source_label.h"
#include "widgets/tasks/links/task_link_picker.h"
#include "widgets/ui/controls/app_button.h"

#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace tolvik {

namespace slack_row_detail {

const QString kSlack = QStringLiteral("slack");

bool slackConnected(const ConnectorsState& state)
{
    const auto it = state.workspaceConnections.constFind(kSlack);
    return it != state.workspaceConnections.constEnd() && it->connected;
}

// The channels that mirror into no room and whose name holds the query.
QList<TaskLinkOption> freeChannelsMatching(const ConnectorsState& state, const QString& query)
{
    QList<TaskLinkOption> options;
    const auto it = state.workspaceChannels.constFind(kSlack);
    if (it == state.workspaceChannels.constEnd())
        return options;
    const QString needle = query.trimmed().toLower();
    for (const WorkspaceVendorChannel& channel : it->channels) {
        if (channel.roomId || !channel.name.toLower().contains(needle))
            continue;
        options.append(TaskLinkOption{channel.id, QStringLiteral("#") + channel.name, QString(), kSlack});
    }
    return options;
}

// The list is loaded once per opening, on the first search.
QCoro::Task<QList<TaskLinkOption>> searchChannels(QPointer<QWidget> row, QPointer<StateContainer> state,
                                                  std::shared_ptr<bool> loaded, QString query)
{
    if (!row || !state)
        co_return QList<TaskLinkOption>();
    if (!*loaded) {
        *loaded = true;
        ConnectorsNotifier& connectors = state->read(connectorsProvider);
        co_await connectors.loadWorkspaceChannels(kSlack);
    }
    if (!row || !state)
        co_return QList<TaskLinkOption>();
    co_return freeChannelsMatching(state->read(connectorsProvider).state(), query);
}

std::function<QCoro::Task<QList<TaskLinkOption>>(QString)> channelSearch(QWidget* row, StateContainer* state)
{
    QPointer<QWidget> rowRef(row);
    QPointer<StateContainer> stateRef(state);
    auto loaded = std::make_shared<bool>(false);
    return [rowRef, stateRef, loaded](QString query) { return searchChannels(rowRef, stateRef, loaded, std::move(query)); };
}

} // namespace slack_row_detail

namespace slack_row_detail {

std::function<void(QString)> mirrorOnPick(SlackChannelRow* row)
{
    QPointer<SlackChannelRow> self(row);
    return [self](QString channelId) {
        if (self)
            spawn(self->mirror(std::move(channelId)), "slack mirror channel");
    };
}

} // namespace slack_row_detail

SlackChannelRow::SlackChannelRow(StateContainer& state, QString roomId, QString userId, QWidget* parent)
    : QWidget(parent), _state(&state), _roomId(std::move(roomId)), _userId(std::move(userId))
{
    setObjectName(QStringLiteral("waysInSlack"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    listen(state.read(featurePolicyDecisionProvider(AppFeature::vendorConnectors)), this,
           [this](const auto&) { render(); });
    render();
}

void SlackChannelRow::watchOnce()
{
    // The room, the workspace and the connectors are read only once the feature is on.
    if (_watching || !_state)
        return;
    _watching = true;
    StateContainer& state = *_state;
    const auto again = [this](const auto&) { render(); };
    listen(state.read(roomByIdProvider(_roomId)), this, again);
    listen(state.read(connectorsProvider), this, again);
    listen(state.read(isOnlineProvider), this, again);
    listen(state.read(isActiveTeamAdminProvider), this, again);
    listen(state.read(activeWorkspaceTeamIdProvider), this, again);
}

void SlackChannelRow::loadConnectionOnce()
{
    if (_asked || !_state)
        return;
    StateContainer& state = *_state;
    if (!state.read(featurePolicyDecisionProvider(AppFeature::vendorConnectors)).state().available)
        return;
    const std::optional<ChatRoom>& room = state.read(roomByIdProvider(_roomId)).state();
    if (!room || room->mirror || !state.read(isActiveTeamAdminProvider).state())
        return;
    ConnectorsNotifier& connectors = state.read(connectorsProvider);
    if (connectors.state().workspaceConnections.contains(slack_row_detail::kSlack))
        return;
    _asked = true;
    spawn(connectors.loadWorkspaceConnection(slack_row_detail::kSlack), "slack connection");
}

void SlackChannelRow::render()
{
    auto clear = [this] {
        if (_row) {
            _row->hide();
            _row->deleteLater();
            _row = nullptr;
            _action = nullptr;
        }
        setShownOncePlaced(*this, false);
    };
    if (!_state)
        return clear();
    StateContainer& state = *_state;
    if (!state.read(featurePolicyDecisionProvider(AppFeature::vendorConnectors)).state().available)
        return clear();
    watchOnce();
    // Asked once, as soon as the room shows without a mirror.
    loadConnectionOnce();
    const std::optional<ChatRoom>& room = state.read(roomByIdProvider(_roomId)).state();
    if (!room)
        return clear();
    const std::optional<QString> activeTeam = state.read(activeWorkspaceTeamIdProvider).state();
    const bool manages = managesWorkspaceChannels(
        activeTeam.has_value(), state.read(isActiveTeamAdminProvider).state(),
        activeTeam && ChatRoomExtensions::isWorkspaceRoomOf(*room, *activeTeam));
    const bool member = ChatRoomExtensions::hasMember(*room, _userId.isEmpty() ? std::nullopt
                                                                                : std::optional<QString>(_userId));
    const SlackChannelRowMode mode = slackChannelRowMode(room->mirror.has_value(), manages, member,
                                                         slack_row_detail::slackConnected(state.read(connectorsProvider).state()));
    if (mode == SlackChannelRowMode::hidden)
        return clear();
    const QString reference = room->mirror ? room->mirror->reference : QString();
    if (!_row) {
        _row = new WaysInRow(0, this);
        _row->setLeading(new SourceLabel(slack_row_detail::kSlack, reference, QString(), SourceLabelVariant::mark));
        _column->addWidget(_row);
    }
    setShownOncePlaced(*this, true);
    _row->setTitle(QStringLiteral("Slack channel"));
    _row->setSubtitle(room->mirror ? std::optional<QString>(reference) : std::nullopt);
    _row->setError(_error);
    const bool enabled = !_busy && state.read(isOnlineProvider).state();
    _action = nullptr;
    if (mode == SlackChannelRowMode::stoppable) {
        _action = waysInActionButton(QStringLiteral("Stop mirroring"), _busy, enabled);
        _action->setObjectName(QStringLiteral("waysInSlackStop"));
        connect(_action, &AppInteraction::tapped, this, [this] { spawn(stopMirroring(), "slack stop mirroring"); });
    } else if (mode == SlackChannelRowMode::connectable) {
        _action = waysInActionButton(QStringLiteral("Connect a channel"), _busy, enabled);
        _action->setObjectName(QStringLiteral("waysInSlackConnect"));
        connect(_action, &AppInteraction::tapped, this, [this] { spawn(connectChannel(), "slack connect"); });
    }
    _row->setActions(_action ? QList<QWidget*>{_action} : QList<QWidget*>{});
}

QCoro::Task<void> SlackChannelRow::stopMirroring()
{
    co_await runAction(true, QString());
}

QCoro::Task<void> SlackChannelRow::mirror(QString channelId)
{
    co_await runAction(false, std::move(channelId));
}

QCoro::Task<void> SlackChannelRow::connectChannel()
{
    if (!_state || _busy)
        co_return;
    TaskLinkPickerOptions options;
    options.anchor = _action;
    options.title = QStringLiteral("Connect a channel");
    options.noun = QStringLiteral("channels");
    options.emptyLabel = QStringLiteral("Every channel is mirrored already");
    options.closeOnSelect = true;
    options.search = slack_row_detail::channelSearch(this, _state.data());
    co_await TaskLinkPicker::show(this, {}, QStringLiteral("room"), slack_row_detail::mirrorOnPick(this), options);
}

QCoro::Task<void> SlackChannelRow::runAction(bool stop, QString channelId)
{
    if (!_state || _busy)
        co_return;
    QPointer<SlackChannelRow> self(this);
    QPointer<StateContainer> state(_state);
    QPointer<ConnectorsNotifier> connectors(&_state->read(connectorsProvider));
    QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    const QString roomId = _roomId;
    _busy = true;
    _error.reset();
    render();
    std::optional<QString> error;
    try {
        QString effect;
        if (stop)
            effect = co_await connectors->stopMirroringRoom(roomId);
        else
            effect = co_await connectors->mirrorWorkspaceChannel(slack_row_detail::kSlack, channelId, roomId);
        if (snacks)
            snacks->show({effect, {}, {}, 4000});
        // The room's mirror changes once the chat state has it again.
        if (state && state->contains(chatProvider))
            spawn(state->read(chatProvider).actions().roomCommands().refreshChatRoom(roomId), "slack room refresh");
    } catch (const std::exception&) {
        error = ConnectorsNotifier::failureText(std::current_exception());
    }
    if (!self)
        co_return;
    self->_busy = false;
    self->_error = error;
    self->render();
}

} // namespace tolvik
