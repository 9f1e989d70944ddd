#include "providers/agents/group_wendo.h"

#include "providers/agents/configured_agents.h"
#include "providers/assistant/gateway_connect.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/agents/configured_agents_service.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/auth_http/api_error_message.h"
#include "services/session/account_session.h"
#include "services/teams/team_service.h"
#include "utils/json/json.h"

namespace tolvik {

namespace {

CachedLinkedWorkNotifier<GroupWendoInfo>::Fetch groupWendoFetchOf(StateContainer* container, GroupWendoKey key)
{
    return [container, key]() -> QCoro::Task<Json> {
        const GroupWendoFetch fetch = container->read(groupWendoFetchProvider).state();
        const GroupWendoInfo info = co_await fetch.read(key.first, key.second);
        co_return info.toJson();
    };
}

} // namespace

const Provider<ValueNotifier<GroupWendoFetch>> groupWendoFetchProvider{
    "groupWendoFetchProvider", [](StateContainer& container) {
        // The window's account reads the group; rebuilt when the account changes.
        AccountSession* session = sessionOf(container);
        TeamService* teams = session ? &session->teams() : nullptr;
        GroupWendoFetch fetch;
        fetch.read = [teams](QString groupId, QString workspaceId) -> QCoro::Task<GroupWendoInfo> {
            if (!teams)
                throw NotSignedInException();
            const Json group = co_await teams->readGroup(workspaceId, groupId);
            co_return GroupWendoInfo::fromJson(group);
        };
        return std::make_unique<ValueNotifier<GroupWendoFetch>>(std::move(fetch));
    }};

QString groupWendoCacheKey(const std::optional<QString>& userId, const QString& workspaceId, const QString& groupId)
{
    if (!userId || userId->isEmpty())
        return {};
    return QStringLiteral("group_wendo_v1_") + *userId + QLatin1Char('_') + workspaceId + QLatin1Char('_') + groupId;
}

GroupWendoNotifier::GroupWendoNotifier(StateContainer& container, GroupWendoKey key, LinkedWorkReconnectHook reconnect)
    : CachedLinkedWorkNotifier<GroupWendoInfo>(
          groupWendoCacheKey(container.read(configuredAgentsOwnerIdProvider).state(), key.second, key.first),
          groupWendoFetchOf(&container, key), [](const Json& json) { return GroupWendoInfo::fromJson(json); },
          container.read(configuredAgentsOwnerIdProvider).state(), {}, std::move(reconnect)),
      _container(&container), _key(std::move(key))
{
    listen(container.read(configuredAgentsOwnerIdProvider), this, [this](const std::optional<QString>& userId) {
        if (userId == ownerId())
            return;
        restartFor(groupWendoCacheKey(userId, _key.second, _key.first), userId);
    });
    start();
}

void GroupWendoNotifier::showForPreview(std::optional<GroupWendoInfo> info, bool failed)
{
    setState(CachedLinkedWork<GroupWendoInfo>{std::move(info), failed});
}

const FamilyProvider<GroupWendoNotifier, GroupWendoKey> groupWendoProvider{
    "groupWendoProvider",
    [](StateContainer& c, const GroupWendoKey& key) {
        return std::make_unique<GroupWendoNotifier>(c, key, accountReconnectsOf(c));
    },
    FamilyOptions{.autoDispose = true}};

QCoro::Task<ConfiguredAgentChange> addGroupWendo(StateContainer& state, QString name, QString groupId)
{
    ConfiguredAgentsService* service = state.read(configuredAgentsServiceProvider).state();
    return service->create(ConfiguredAgentKind::workspace, std::move(name), std::move(groupId));
}

QString groupWendoAddFailureText(const std::exception& error)
{
    return apiErrorMessage(error);
}

} // namespace tolvik
