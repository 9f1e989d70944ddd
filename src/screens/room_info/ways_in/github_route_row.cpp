#include "screens/room_info/ways_in/github_route_row.h"

#include "providers/room_info/room_ways_in_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/room_info/ways_in_lookups.h"
#include "utils/async/spawn.h"
#include "widgets/display/connector_icon.h"
#include "screens/room_info/ways_in/connector_page_opener.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ways_in/ways_in_row.h"

#include <QVBoxLayout>

#include <exception>

namespace tolvik {

GitHubRouteRow::GitHubRouteRow(StateContainer& state, QString roomId, QString teamId,
                               std::optional<EventSource> source, QWidget* parent)
    : QWidget(parent), _state(&state), _roomId(std::move(roomId)), _teamId(std::move(teamId)),
      _source(std::move(source))
{
    setObjectName(QStringLiteral("waysInGitHub"));
    _row = new WaysInRow(0, this);
    _row->setLeading(new ConnectorIcon(ConnectorVisual::github, 20));
    _row->setTitle(QStringLiteral("GitHub"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_row);
    listen(select(state.read(roomWaysInProvider(_roomId)), [](const RoomWaysInState& s) {
               return std::make_pair(s.isBusy(kWaysInGitHub), s.errors.value(kWaysInGitHub));
           }),
           this, [this](const auto&) { render(); });
    render();
    spawn(loadInstallations(), "github installations");
}

void GitHubRouteRow::setSource(std::optional<EventSource> source)
{
    if (source == _source)
        return;
    _source = std::move(source);
    render();
}

QCoro::Task<void> GitHubRouteRow::loadInstallations()
{
    if (!_state)
        co_return;
    QPointer<GitHubRouteRow> self(this);
    const WaysInLookups lookups = waysInLookups(*_state);
    const QString teamId = _teamId;
    std::optional<GitHubInstallations> found;
    try {
        found = co_await lookups.githubInstallations(teamId);
    } catch (const std::exception&) {
        // Only the subtitle says so; "GitHub settings" stays.
    }
    if (!self)
        co_return;
    self->_installations = found;
    self->_checkFailed = !found;
    self->render();
}

QString GitHubRouteRow::subtitleFor(bool accepting, const std::optional<GitHubInstallations>& installations,
                                    bool checkFailed)
{
    const QStringList logins = installations ? installations->liveLogins() : QStringList();
    if (accepting) {
        if (!logins.isEmpty())
            return QStringLiteral("Events from ") + logins.join(QStringLiteral(", ")) + QStringLiteral(" post here");
        return QStringLiteral("Posts here once a GitHub account is linked");
    }
    if (!installations)
        return checkFailed ? QStringLiteral("Could not check this workspace's GitHub link")
                           : QStringLiteral("Checking\u2026");
    if (!logins.isEmpty())
        return QStringLiteral("Events from this workspace's GitHub post elsewhere or nowhere");
    return QStringLiteral("No GitHub account linked to this workspace");
}

void GitHubRouteRow::openGitHubSettings()
{
    if (_state)
        connectorPageOpener(*_state, this, QStringLiteral("github"))();
}

void GitHubRouteRow::render()
{
    if (!_state)
        return;
    if (_installations && !_installations->configured) {
        setVisible(false);
        return;
    }
    RoomWaysInNotifier& holder = _state->read(roomWaysInProvider(_roomId));
    const RoomWaysInState& s = holder.state();
    const bool busy = s.isBusy(kWaysInGitHub);
    const bool accepting = _source && _source->accepting;
    _row->setSubtitle(subtitleFor(accepting, _installations, _checkFailed));
    _row->setError(s.errors.contains(kWaysInGitHub) ? std::optional<QString>(s.errors.value(kWaysInGitHub))
                                                    : std::nullopt);

    QPointer<RoomWaysInNotifier> target(&holder);
    QList<QWidget*> actions;
    if (accepting && _source->canManage) {
        AppButton* stop = waysInActionButton(QStringLiteral("Stop"), busy, !busy);
        stop->setObjectName(QStringLiteral("waysInGitHubStop"));
        const EventSource source = *_source;
        connect(stop, &AppInteraction::tapped, this, [target, source] {
            // A press while the item runs does nothing.
            if (target && !target->state().isBusy(kWaysInGitHub))
                spawn(target->disable(source, kWaysInGitHub), "github route stop");
        });
        actions.append(stop);
    } else if (!accepting && _installations && _installations->canManage) {
        AppButton* route = waysInActionButton(QStringLiteral("Post GitHub events here"), busy, !busy);
        route->setObjectName(QStringLiteral("waysInGitHubRoute"));
        connect(route, &AppInteraction::tapped, this, [target] {
            if (target && !target->state().isBusy(kWaysInGitHub))
                spawn(target->routeGitHubHere(), "github route here");
        });
        actions.append(route);
    }
    AppButton* settings = waysInActionButton(QStringLiteral("GitHub settings"), false, true);
    settings->setObjectName(QStringLiteral("waysInGitHubSettings"));
    connect(settings, &AppInteraction::tapped, this, [this] { openGitHubSettings(); });
    actions.append(settings);
    _row->setActions(actions);
}

} // namespace tolvik
