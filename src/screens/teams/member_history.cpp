#include "screens/teams/member_history.h"

#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/member_history_shares_notifier.h"
#include "utils/async/spawn.h"
#include "utils/format/locale_format.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tag.h"

#include <QVBoxLayout>

namespace tolvik {

std::optional<QString> historyStartLabel(const std::optional<Instant>& start)
{
    if (!start)
        return std::nullopt;
    return QStringLiteral("Sees history from ") + formatDate(*start, QStringLiteral("yMMMd"));
}

ShareFullHistoryPanel::ShareFullHistoryPanel(StateContainer& state, TeamMember member, QString teamId,
                                             PanelRoute* route, QWidget* parent)
    : QWidget(parent)
    , _state(&state)
    , _member(std::move(member))
    , _teamId(std::move(teamId))
    , _route(route)
    , _actions(std::make_unique<QuietConfirmActions>(
          buildQuietConfirmActions(false, QStringLiteral("Share full history"), false)))
    , _keepAlive(new QObject(this))
{
    setObjectName(QStringLiteral("shareFullHistoryPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(AdaptivePanel::messageText(
        QStringLiteral("They will see the workspace's team docs, tasks, posts and task chats from before they "
                       "joined. This cannot be narrowed again afterwards.")));
    _actions->cancel->setObjectName(QStringLiteral("shareFullHistoryCancel"));
    _actions->confirm->setObjectName(QStringLiteral("shareFullHistoryConfirm"));
    connect(_actions->cancel, &AppInteraction::tapped, this, [this] {
        if (_route && !_busy)
            _route->dismiss();
    });
    connect(_actions->confirm, &AppInteraction::tapped, this, [this] {
        if (!_busy)
            spawn(confirm(), "teams.history.share");
    });
    // The share holder lives while nothing else watches it; the panel keeps it.
    listen(state.read(memberHistorySharesProvider(_teamId)), _keepAlive, [](const MemberHistoryShares&) {});
}

ShareFullHistoryPanel::~ShareFullHistoryPanel() = default;

QString ShareFullHistoryPanel::titleFor(const TeamMember& member)
{
    const QString name = member.displayName.value_or(QString());
    return QStringLiteral("Share full workspace history with ") + (name.isEmpty() ? QStringLiteral("them") : name)
           + QLatin1Char('?');
}

QWidget* ShareFullHistoryPanel::cancelButton() const
{
    return _actions->cancel;
}

QWidget* ShareFullHistoryPanel::confirmButton() const
{
    return _actions->confirm;
}

QCoro::Task<void> ShareFullHistoryPanel::confirm()
{
    QPointer<ShareFullHistoryPanel> self(this);
    _busy = true;
    setQuietConfirmBusy(*_actions, true);
    QCoro::Task<std::optional<QString>> sharing
        = _state->read(memberHistorySharesProvider(_teamId)).shareFullHistory(_member.userId);
    const std::optional<QString> error = co_await std::move(sharing);
    if (!self || !self->_route)
        co_return;
    // Busy stays: the panel closes.
    if (error)
        self->_route->close(*error);
    else
        self->_route->dismiss();
}

QCoro::Task<std::optional<QString>> confirmShareFullHistory(QWidget* context, StateContainer& state, TeamMember member,
                                                            QString teamId)
{
    QPointer<StateContainer> container(&state);
    PanelBuilder builder = [container, member, teamId](PanelRoute& route) -> QWidget* {
        auto* body = new ShareFullHistoryPanel(*container, member, teamId, &route);
        auto* panel = new AdaptivePanel(AdaptivePanel::titleText(ShareFullHistoryPanel::titleFor(member)), body,
                                        {body->cancelButton(), body->confirmButton()}, 400, 0, false, true);
        panel->setObjectName(QStringLiteral("shareFullHistoryAdaptivePanel"));
        return panel;
    };
    AdaptivePanelOptions options;
    options.barrierDismissible = false;
    QCoro::Task<std::optional<QString>> shown = showAdaptivePanel<QString>(context, std::move(builder), options);
    std::optional<QString> answer = co_await std::move(shown);
    co_return answer;
}

ShareWorkspaceHistorySwitch::ShareWorkspaceHistorySwitch(QString title, QString subtitle, bool value,
                                                         std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("shareWorkspaceHistorySwitch"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    SettingsSwitchRow::Options options;
    options.title = std::move(title);
    options.subtitle = std::move(subtitle);
    options.tag = new AlphaTag(false);
    options.value = value;
    options.onChanged = std::move(onChanged);
    options.padding = QMargins(0, 0, 0, 0);
    _row = new SettingsSwitchRow(std::move(options), this);
    column->addWidget(_row);
}

void ShareWorkspaceHistorySwitch::setValue(bool value)
{
    _row->setValue(value);
}

void ShareWorkspaceHistorySwitch::setOnChanged(std::function<void(bool)> onChanged)
{
    _row->setOnChanged(std::move(onChanged));
}

} // namespace tolvik
