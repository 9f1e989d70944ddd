#include "providers/stages/stages_state.h"

#include "providers/features/workspace_source.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/account/account_cleanup.h"
#include "providers/state/window_owners.h"
#include "services/backend/backend_json_client.h"
#include "services/chat/api_error_message.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"

#include <QLoggingCategory>
#include <QPointer>

#include <exception>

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

QString stageFailureKey(const QString& taskId, const QString& groupKey)
{
    return taskId + QLatin1Char(':') + groupKey;
}

std::optional<StageGroup> findStageGroup(const QHash<QString, QList<StageGroup>>& groupsByTeam,
                                         const QString& groupKey, const std::optional<QString>& teamId)
{
    const auto withKey = [&groupKey](const QList<StageGroup>& groups) -> std::optional<StageGroup> {
        for (const StageGroup& group : groups) {
            if (group.key == groupKey)
                return group;
        }
        return std::nullopt;
    };
    if (teamId) {
        if (const auto found = groupsByTeam.constFind(*teamId); found != groupsByTeam.cend()) {
            if (std::optional<StageGroup> group = withKey(*found))
                return group;
        }
    }
    // A hash has no order of its own: the same answer every time needs one.
    QStringList teams = groupsByTeam.keys();
    std::sort(teams.begin(), teams.end());
    for (const QString& team : teams) {
        if (std::optional<StageGroup> group = withKey(groupsByTeam.value(team)))
            return group;
    }
    return std::nullopt;
}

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
    preferences().setString(cacheKey(userId, teamId), QString::fromStdString(list.dump()));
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
        if (const std::optional<QString> cached = preferences().getString(cacheKey(*user, teamId))) {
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

QString StagesNotifier::taskStagesCacheKey(const QString& userId, const QString& taskId)
{
    return QStringLiteral("task_stages_v1_") + userId + QLatin1Char('_') + taskId;
}

Preferences& StagesNotifier::preferences() const
{
    return _preferences ? *_preferences : Preferences::instance();
}

void StagesNotifier::cacheTaskStages(const QString& userId, const QString& taskId, const QList<SubjectStage>& stages)
{
    Json list = Json::array();
    for (const SubjectStage& stage : stages)
        list.push_back(stage.toJson());
    preferences().setString(taskStagesCacheKey(userId, taskId), QString::fromStdString(list.dump()));
}

void StagesNotifier::noteTaskStage(const QString& taskId, const StageGroup& group, const QString& stage)
{
    StagesState next = state();
    QList<SubjectStage> placed =
        withStage(next.taskStages.value(taskId), group, stage, sessionOrNoAccount(*_container)->process().clock.now());
    next.taskStages.insert(taskId, placed);
    setState(std::move(next));
    if (const std::optional<QString> user = owner())
        cacheTaskStages(*user, taskId, placed);
}

QCoro::Task<std::optional<StageSetResult>> StagesNotifier::setTaskStage(QString taskId, StageGroup group,
                                                                       QString stage)
{
    const QString key = stageFailureKey(taskId, group.key);
    const std::optional<QString> user = owner();
    const QList<SubjectStage> before = state().taskStages.value(taskId);
    {
        StagesState next = state();
        next.taskStages.insert(
            taskId, withStage(before, group, stage, sessionOrNoAccount(*_container)->process().clock.now()));
        next.pending.insert(key);
        next.failures.remove(key);
        setState(std::move(next));
    }
    Json body{{"subject_type", "task"},
              {"subject_id", taskId.toStdString()},
              {"group", group.key.toStdString()},
              {"stage", stage.toStdString()}};
    if (!group.teamId.isEmpty())
        body["team_id"] = group.teamId.toStdString();
    QPointer<StagesNotifier> self(this);
    std::exception_ptr failure;
    std::optional<StageSetResult> result;
    try {
        const std::shared_ptr<BackendJsonClient> client = _client;
        auto request = client->post(QStringLiteral("/stages"), std::move(body));
        result = StageSetResult::fromJson(co_await std::move(request));
    } catch (...) {
        failure = std::current_exception();
        logCaughtFailure(lcStagesState(), "stage change", QtInfoMsg);
    }
    // What a former account asked for is not this one's to show.
    if (!self || self->isDisposed() || self->owner() != user)
        co_return std::nullopt;
    StagesState next = self->state();
    next.pending.remove(key);
    if (!result) {
        next.taskStages.insert(taskId, before);
        next.failures.insert(key, StageFailure{stage, apiErrorMessage(failure, QStringLiteral("Couldn't change the stage."))});
        self->setState(std::move(next));
        co_return std::nullopt;
    }
    const std::optional<QList<SubjectStage>> placed =
        next.taskStages.contains(taskId) ? std::optional(next.taskStages.value(taskId)) : std::nullopt;
    self->setState(std::move(next));
    if (user && placed)
        self->cacheTaskStages(*user, taskId, *placed);
    co_return result;
}

const Provider<StagesNotifier> stagesProvider{
    "stagesProvider", [](StateContainer& c) { return std::make_unique<StagesNotifier>(c, sessionTokensOf(c)); }};

} // namespace tolvik
