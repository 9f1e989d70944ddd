#include "providers/tasks/links/task_release_sources.h"

#include "providers/stages/stage_activity_state.h"
#include "providers/stages/stages_service_provider.h"
#include "providers/stages/stages_state.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "services/backend/backend_api_exception.h"
#include "services/session/account_session.h"
#include "services/stages/stages_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <vector>

namespace tolvik {

// ---- the card ----

StagesReleaseCardSource::StagesReleaseCardSource(std::function<AccountSession*()> session)
    : _session(std::move(session))
{
}

std::optional<QString> StagesReleaseCardSource::ownerId() const
{
    AccountSession* session = _session ? _session() : nullptr;
    if (!session || session->userId().isEmpty())
        return std::nullopt;
    return session->userId();
}

QCoro::Task<std::optional<Json>> StagesReleaseCardSource::readCache(QString ownerId, QString taskId)
{
    AccountSession* session = _session ? _session() : nullptr;
    if (!session || session->userId() != ownerId)
        co_return std::nullopt;
    QCoro::Task<std::optional<Json>> reading =
        sessionStagesService(*session).readReleaseCardCache(std::move(ownerId), std::move(taskId));
    co_return co_await std::move(reading);
}

QCoro::Task<void> StagesReleaseCardSource::writeCache(QString ownerId, QString taskId, Json card)
{
    AccountSession* session = _session ? _session() : nullptr;
    // Another account signed in meanwhile: its cache is not the owner's.
    if (!session || session->userId() != ownerId)
        co_return;
    std::optional<Json> stored;
    if (!card.is_null())
        stored = std::move(card);
    QCoro::Task<void> writing =
        sessionStagesService(*session).writeReleaseCardCache(std::move(ownerId), std::move(taskId), std::move(stored));
    co_await std::move(writing);
}

QCoro::Task<Json> StagesReleaseCardSource::fetch(QString taskId)
{
    AccountSession* session = _session ? _session() : nullptr;
    if (!session)
        throw BackendApiException::notAuthenticated();
    QCoro::Task<std::optional<Json>> reading = sessionStagesService(*session).releaseCard(std::move(taskId));
    const std::optional<Json> card = co_await std::move(reading);
    co_return card ? *card : Json();
}

// ---- the gates ----

struct StagesReleaseGateSource::Shared
{
    QPointer<StateContainer> window;
    std::vector<std::pair<int, std::function<void()>>> subscribers;
    int nextSubscriber = 1;
    // The activities the cards read, watched while anyone subscribes.
    QHash<QString, QMetaObject::Connection> watched;
    QMetaObject::Connection stages;
    QMetaObject::Connection tasks;
    QSet<QString> stagesAsked;

    void tell()
    {
        const auto now = subscribers;
        for (const auto& entry : now)
            entry.second();
    }
    void watchActivity(const QString& taskId, const std::shared_ptr<Shared>& self)
    {
        if (!window || subscribers.empty() || watched.contains(taskId))
            return;
        StageActivityNotifier& activity = window->read(stageActivityProvider(taskId));
        std::weak_ptr<Shared> weak = self;
        watched.insert(taskId, QObject::connect(&activity, &StateNotifierBase::changed, &activity, [weak] {
                           if (const auto shared = weak.lock())
                               shared->tell();
                       }));
    }
    void unwatch()
    {
        for (const QMetaObject::Connection& connection : std::as_const(watched))
            QObject::disconnect(connection);
        watched.clear();
        QObject::disconnect(stages);
        QObject::disconnect(tasks);
    }
};

StagesReleaseGateSource::StagesReleaseGateSource(StateContainer& window) : _shared(std::make_shared<Shared>())
{
    _shared->window = &window;
}

StagesReleaseGateSource::~StagesReleaseGateSource()
{
    _shared->unwatch();
}

std::optional<QString> StagesReleaseGateSource::releaseGroupWorkspaceId(const QString& taskId) const
{
    StateContainer* window = _shared->window;
    if (!window)
        return std::nullopt;
    StagesNotifier& stages = window->read(stagesProvider);
    const auto places = stages.state().taskStages.constFind(taskId);
    if (places == stages.state().taskStages.cend()) {
        // Unknown places are asked for once, after this frame; the answer tells the subscribers.
        if (!_shared->stagesAsked.contains(taskId)) {
            _shared->stagesAsked.insert(taskId);
            QPointer<StagesNotifier> holder(&stages);
            QTimer::singleShot(0, &stages, [holder, taskId] {
                if (holder && !holder->isDisposed())
                    spawn(holder->loadTaskStages(taskId), "load a release card's task stages");
            });
        }
        return std::nullopt;
    }
    for (const SubjectStage& place : *places) {
        if (place.group.key == QLatin1String("release"))
            return place.group.teamId;
    }
    return std::nullopt;
}

bool StagesReleaseGateSource::canEditTask(const QString& taskId) const
{
    StateContainer* window = _shared->window;
    if (!window)
        return false;
    const std::optional<Task> task = window->read(taskProvider).state().taskById(taskId);
    return task && window->read(currentUserCanEditTaskProvider(*task)).state();
}

std::optional<ReleaseGateState> StagesReleaseGateSource::releaseGate(const QString& taskId) const
{
    StateContainer* window = _shared->window;
    if (!window)
        return std::nullopt;
    _shared->watchActivity(taskId, _shared);
    const std::optional<GateState> gates =
        window->read(stageActivityProvider(taskId)).state().gatesOf(QStringLiteral("release"));
    if (!gates)
        return std::nullopt;
    ReleaseGateState shown{gates->verdict, {}};
    for (const GateView& gate : gates->gates)
        shown.views.append({gate.key, gate.kind, gate.state});
    return shown;
}

void StagesReleaseGateSource::loadGates(const QString& taskId, const QStringList& groupKeys,
                                        const QString& workspaceId)
{
    if (StateContainer* window = _shared->window)
        spawn(window->read(stageActivityProvider(taskId)).load(groupKeys, workspaceId), "load a release card's gates");
}

void StagesReleaseGateSource::runGateCommand(const QString& taskId, ReleaseGateCommand command,
                                             const QString& workspaceId)
{
    StateContainer* window = _shared->window;
    if (!window)
        return;
    StageActivityNotifier& activity = window->read(stageActivityProvider(taskId));
    switch (command) {
    case ReleaseGateCommand::approve:
        spawn(activity.approveGroup(workspaceId, GateDecisionSource::chatRow), "approve a release");
        break;
    case ReleaseGateCommand::hold:
        spawn(activity.holdGroup(workspaceId, GateDecisionSource::chatRow), "hold a release");
        break;
    case ReleaseGateCommand::release:
        spawn(activity.releaseGroup(workspaceId, GateDecisionSource::chatRow), "release a release");
        break;
    }
}

std::function<void()> StagesReleaseGateSource::subscribe(std::function<void()> changed)
{
    const int id = _shared->nextSubscriber++;
    _shared->subscribers.emplace_back(id, std::move(changed));
    if (_shared->subscribers.size() == 1 && _shared->window) {
        std::weak_ptr<Shared> weak = _shared;
        auto tell = [weak] {
            if (const auto shared = weak.lock())
                shared->tell();
        };
        StagesNotifier& stages = _shared->window->read(stagesProvider);
        _shared->stages = QObject::connect(&stages, &StateNotifierBase::changed, &stages, tell);
        TaskNotifier& tasks = _shared->window->read(taskProvider);
        _shared->tasks = QObject::connect(&tasks, &StateNotifierBase::changed, &tasks, tell);
    }
    std::weak_ptr<Shared> weak = _shared;
    return [weak, id] {
        const auto shared = weak.lock();
        if (!shared)
            return;
        std::erase_if(shared->subscribers, [id](const auto& entry) { return entry.first == id; });
        // Nobody shows a card: the activities may go once no view watches them.
        if (shared->subscribers.empty())
            shared->unwatch();
    };
}

const Provider<ReleaseGateSourceHolder> stagesReleaseGateSourceProvider{
    "stagesReleaseGateSourceProvider", [](StateContainer& c) {
        return std::make_unique<ReleaseGateSourceHolder>(std::make_shared<StagesReleaseGateSource>(c));
    }};

} // namespace tolvik
