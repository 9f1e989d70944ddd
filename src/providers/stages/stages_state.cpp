#include "providers/stages/stages_state.h"

#include "providers/features/workspace_source.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/account/account_cleanup.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/prefs/preferences.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace tolvik {

Q_LOGGING_CATEGORY(lcStagesState, "tolvik.stages")

namespace {

QList<StageGroup> stagesStateRead(const Json& list)
{
    QList<StageGroup> groups;
    if (!list.is_array())
        return groups;
    for (const Json& item : list) {
        if (std::optional<StageGroup> group = StageGroup::fromJson(item))
            groups.append(*std::move(group));
    }
    return groups;
}

// Outside the coroutine: the category's local would sit in its frame.
void stagesStateLogFailure(const std::exception& error)
{
    qCInfo(lcStagesState) << "stage groups not loaded:" << error.what();
}

} // namespace

std::optional<QList<StageGroup>> StagesState::groupsOf(const QString& teamId) const
{
    const auto found = groupsByTeam.constFind(teamId);
    if (found == groupsByTeam.cend())
        return std::nullopt;
    return *found;
}

StagesNotifier::StagesNotifier(StateContainer& container, std::function<std::optional<QString>()> tokens,
                               AccountSlots* slots, Preferences* preferences)
    : StateNotifier(StagesState{}), _container(&container), _preferences(preferences),
      _client(std::make_shared<BackendJsonClient>(std::move(tokens)))
{
    QPointer<StagesNotifier> self(this);
    AccountSlots& target = slots ? *slots : AccountSlots::instance();
    _removeReset = target.add(AccountSlot::UserCacheClear, [self](AccountSlotContext) -> QCoro::Task<void> {
        if (self && !self->isDisposed())
            self->setState(StagesState{});
        co_return;
    });
}

StagesNotifier::~StagesNotifier()
{
    if (!isDisposed())
        dispose();
}

void StagesNotifier::onDispose()
{
    if (auto remove = std::exchange(_removeReset, nullptr))
        remove();
}

QString StagesNotifier::cacheKey(const QString& userId, const QString& teamId)
{
    return QStringLiteral("stage_groups_v1_") + userId + QLatin1Char('_') + teamId;
}

std::optional<QString> StagesNotifier::owner() const
{
    std::optional<QString> user = _container->read(signedInUserIdProvider).state();
    if (user && user->isEmpty())
        return std::nullopt;
    return user;
}

void StagesNotifier::store(const QString& userId, const QString& teamId, QList<StageGroup> groups)
{
    Json list = Json::array();
    for (const StageGroup& group : groups)
        list.push_back(group.toJson());
    Preferences& prefs = _preferences ? *_preferences : Preferences::instance();
    prefs.setString(cacheKey(userId, teamId), QString::fromStdString(list.dump()));
    StagesState next = state();
    next.groupsByTeam.insert(teamId, std::move(groups));
    setState(std::move(next));
}

QCoro::Task<void> StagesNotifier::loadGroups(QString teamId)
{
    const std::optional<QString> user = owner();
    if (!user || teamId.isEmpty() || _loading.contains(teamId))
        co_return;
    _loading.insert(teamId);
    QPointer<StagesNotifier> self(this);
    if (!state().groupsOf(teamId)) {
        Preferences& prefs = _preferences ? *_preferences : Preferences::instance();
        if (const std::optional<QString> cached = prefs.getString(cacheKey(*user, teamId))) {
            StagesState next = state();
            next.groupsByTeam.insert(teamId, stagesStateRead(parseJson(*cached).value_or(Json())));
            setState(std::move(next));
        }
    }
    try {
        Json query = Json::object();
        query["team_id"] = teamId.toStdString();
        const std::shared_ptr<BackendJsonClient> client = _client;
        auto request = client->get(QStringLiteral("/stage-groups"), std::move(query));
        const Json answer = co_await std::move(request);
        // The list belongs to the account that asked for it.
        if (self && !self->isDisposed() && self->owner() == user) {
            const Json* items = answer.is_array() ? &answer : JsonRead::field(answer, "items");
            self->store(*user, teamId, stagesStateRead(items ? *items : Json()));
        }
    } catch (const std::exception& error) {
        stagesStateLogFailure(error);
    }
    if (self)
        self->_loading.remove(teamId);
}

QCoro::Task<StageGroup> StagesNotifier::defineGroup(QString key, QString name, QList<StageDefinition> stages,
                                                    QString teamId, QStringList terminalStages, bool update)
{
    Json stagesJson = Json::array();
    for (const StageDefinition& stage : stages)
        stagesJson.push_back(Json{{"key", stage.key.toStdString()}, {"name", stage.name.toStdString()}});
    Json terminal = Json::array();
    for (const QString& stage : terminalStages)
        terminal.push_back(stage.toStdString());
    Json body{{"key", key.toStdString()},       {"team_id", teamId.toStdString()},
              {"name", name.toStdString()},     {"stages", std::move(stagesJson)},
              {"terminal_stages", std::move(terminal)}, {"update", update}};
    if (!update)
        body["applies_to"] = Json::array({"task"});
    const std::optional<QString> user = owner();
    QPointer<StagesNotifier> self(this);
    const std::shared_ptr<BackendJsonClient> client = _client;
    auto request = client->post(QStringLiteral("/stage-groups"), std::move(body));
    const Json answer = co_await std::move(request);
    std::optional<StageGroup> saved = StageGroup::fromJson(answer);
    if (!saved)
        throw JsonFormatError("stage group: no key");
    if (self && !self->isDisposed() && user && self->owner() == user) {
        QList<StageGroup> groups = self->state().groupsOf(teamId).value_or(QList<StageGroup>{});
        const auto same = std::find_if(groups.begin(), groups.end(),
                                       [&saved](const StageGroup& group) { return group.key == saved->key; });
        if (same != groups.end())
            *same = *saved;
        else
            groups.append(*saved);
        self->store(*user, teamId, std::move(groups));
    }
    co_return *saved;
}

const Provider<StagesNotifier> stagesProvider{
    "stagesProvider", [](StateContainer& c) { return std::make_unique<StagesNotifier>(c, sessionTokensOf(c)); }};

} // namespace tolvik
