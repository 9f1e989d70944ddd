#include "widgets/ways_in/github_route_row.h"

#include "providers/room_info/room_ways_in_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/chat/api_error_message.h"
#include "services/ways_in/ways_in_service.h"
#include "utils/async/spawn.h"
#include "widgets/ways_in/ways_in_row.h"
#include "widgets/display/source_label.h"
#include "widgets/ui/app_button.h"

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
    _row->setLeading(new SourceLabel(QStringLiteral("github"), QString(), QString(), SourceLabelVariant::mark));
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
    WaysInService* service = _state->read(waysInServiceProvider).state();
    std::optional<GitHubInstallations> found;
    std::optional<QString> error;
    try {
        found = co_await service->githubInstallations(_teamId);
    } catch (const std::exception& failure) {
        error = apiErrorMessage(failure);
    }
    if (!self)
        co_return;
    self->_installations = found;
    self->_loadError = error;
    self->render();
}

void GitHubRouteRow::render()
{
    if (!_state)
        return;
    RoomWaysInNotifier& holder = _state->read(roomWaysInProvider(_roomId));
    const RoomWaysInState& s = holder.state();
    const bool busy = s.isBusy(kWaysInGitHub);
    QPointer<RoomWaysInNotifier> target(&holder);
    _row->setTitle(QStringLiteral("GitHub events"));
    std::optional<QString> error = s.errors.contains(kWaysInGitHub)
                                       ? std::optional<QString>(s.errors.value(kWaysInGitHub))
                                       : _loadError;
    _row->setError(error);
    if (_source && _source->accepting) {
        _row->setSubtitle(QStringLiteral("Events from GitHub land in this room"));
        if (!_source->canManage) {
            _row->setActions({});
            return;
        }
        AppButton* stop = waysInActionButton(QStringLiteral("Stop"), busy, !busy);
        stop->setObjectName(QStringLiteral("waysInGitHubStop"));
        const EventSource source = *_source;
        connect(stop, &AppInteraction::tapped, this, [target, source] {
            if (target)
                spawn(target->disable(source, kWaysInGitHub), "github route stop");
        });
        _row->setActions({stop});
        return;
    }
    bool installed = false;
    if (_installations) {
        for (const GitHubInstallation& installation : _installations->installations)
            installed = installed || !installation.suspended;
    }
    if (!_installations) {
        _row->setSubtitle(_loadError ? std::nullopt : std::optional<QString>(QStringLiteral("Loading…")));
        _row->setActions({});
        return;
    }
    if (!installed) {
        _row->setSubtitle(QStringLiteral("The GitHub app is not installed in this workspace"));
        _row->setActions({});
        return;
    }
    _row->setSubtitle(QStringLiteral("GitHub events go to another room or nowhere"));
    AppButton* route = waysInActionButton(QStringLiteral("Route here"), busy, !busy);
    route->setObjectName(QStringLiteral("waysInGitHubRoute"));
    connect(route, &AppInteraction::tapped, this, [target] {
        if (target)
            spawn(target->routeGitHubHere(), "github route here");
    });
    _row->setActions({route});
}

} // namespace tolvik
