#include "providers/teams/workspace_ai_limit_notifier.h"

#include "providers/auth/signed_in_user.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/auth_http/api_error_message.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "services/teams/team_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

#include <QPointer>

#include <exception>
#include <vector>

namespace tolvik {

namespace {

void workspaceAiLimitNote(const char* what)
{
    logCaughtFailure(logCategory("teams.ai_limit"), what);
}

// Both take the holder by guard: the catch-up may outlive it.
QCoro::Task<void> workspaceAiLimitApplyOf(QPointer<WorkspaceAiLimitNotifier> self, InboxEvent event)
{
    if (!self || self->isDisposed())
        co_return;
    QCoro::Task<void> applying = self->applyEvent(std::move(event));
    co_await std::move(applying);
}

QCoro::Task<void> workspaceAiLimitFetchOpenedOf(QPointer<WorkspaceAiLimitNotifier> self)
{
    if (self && !self->isDisposed())
        co_await self->fetchOpened();
}

} // namespace

std::optional<WorkspaceAiLimit> WorkspaceAiLimitsState::limitOf(const QString& workspaceId) const
{
    const auto found = limits.constFind(workspaceId);
    if (found == limits.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QString> WorkspaceAiLimitsState::errorOf(const QString& workspaceId) const
{
    const auto found = errors.constFind(workspaceId);
    if (found == errors.constEnd())
        return std::nullopt;
    return *found;
}

WorkspaceAiLimitNotifier::WorkspaceAiLimitNotifier(Deps deps)
    : StateNotifier(WorkspaceAiLimitsState{})
    , _userId(std::move(deps.userId))
    , _teams(deps.teams)
    , _get(std::move(deps.get))
    , _patch(std::move(deps.patch))
    , _preferences(deps.preferences)
{
    QPointer<WorkspaceAiLimitNotifier> self(this);
    QPointer<ChatInboxRouter> routerGuard(deps.router);
    GatewayCatchUp<InboxEvent>::EventSource events = [routerGuard](std::function<void(InboxEvent)> sink) {
        if (!routerGuard)
            return std::function<void()>([] {});
        // The router's workspace stream carries only "ai_cap.changed" of scope "workspace".
        const auto connection = QObject::connect(routerGuard.data(), &ChatInboxRouter::workspaceAiCap,
                                                 routerGuard.data(),
                                                 [sink = std::move(sink)](const InboxEvent& event) { sink(event); });
        return std::function<void()>([connection] { QObject::disconnect(connection); });
    };
    GatewayCatchUp<InboxEvent>::Options options;
    options.onConnect = std::move(deps.onConnect);
    _live = std::make_unique<GatewayCatchUp<InboxEvent>>(
        [self](InboxEvent event) { return workspaceAiLimitApplyOf(self, std::move(event)); },
        [self]() { return workspaceAiLimitFetchOpenedOf(self); }, std::move(events), std::move(options));
}

WorkspaceAiLimitNotifier::~WorkspaceAiLimitNotifier()
{
    if (!isDisposed())
        dispose();
}

void WorkspaceAiLimitNotifier::onDispose()
{
    if (_live)
        _live->dispose();
}

TeamService& WorkspaceAiLimitNotifier::teams() const
{
    if (!_teams)
        throw NotSignedInException();
    return *_teams;
}

Preferences& WorkspaceAiLimitNotifier::preferences() const
{
    return _preferences ? *_preferences : Preferences::instance();
}

QString WorkspaceAiLimitNotifier::copyKey(const QString& userId, const QString& workspaceId)
{
    return QString::fromLatin1(kCopyKeyPrefix) + userId + QLatin1Char(':') + workspaceId;
}

void WorkspaceAiLimitNotifier::showCopy(const QString& workspaceId)
{
    if (_userId.isEmpty() || state().limits.contains(workspaceId))
        return;
    try {
        const std::optional<QString> text = preferences().getString(copyKey(_userId, workspaceId));
        if (!text)
            return;
        const std::optional<Json> parsed = parseJson(*text);
        if (!parsed)
            return;
        const WorkspaceAiLimit record = WorkspaceAiLimit::fromJson(*parsed);
        WorkspaceAiLimitsState next = state();
        next.limits.insert(record.workspaceId, record);
        setState(std::move(next));
    } catch (...) {
        // A copy that cannot be read is as good as none; the fetch follows.
        workspaceAiLimitNote("reading a workspace AI limit copy");
    }
}

void WorkspaceAiLimitNotifier::storeCopy(const WorkspaceAiLimit& record)
{
    if (_userId.isEmpty())
        return;
    try {
        preferences().setString(copyKey(_userId, record.workspaceId), QString::fromStdString(record.toJson().dump()));
    } catch (...) {
        workspaceAiLimitNote("storing a workspace AI limit copy");
    }
}

QCoro::Task<void> WorkspaceAiLimitNotifier::fetch(QString workspaceId)
{
    if (isDisposed())
        co_return;
    showCopy(workspaceId);
    QPointer<WorkspaceAiLimitNotifier> self(this);
    std::optional<WorkspaceAiLimit> record;
    QString failure;
    try {
        // Started as a named task: argument temporaries must not span the suspension (GCC 12).
        QCoro::Task<WorkspaceAiLimit> asking = _get ? _get(workspaceId) : teams().getWorkspaceAiLimit(workspaceId);
        record = co_await std::move(asking);
    } catch (...) {
        failure = apiErrorMessage(std::current_exception());
    }
    if (!self || self->isDisposed())
        co_return;
    WorkspaceAiLimitsState next = self->state();
    if (record) {
        next.limits.insert(workspaceId, *record);
        next.errors.remove(workspaceId);
        self->setState(std::move(next));
        self->storeCopy(*record);
    } else {
        next.errors.insert(workspaceId, failure);
        self->setState(std::move(next));
    }
}

QCoro::Task<void> WorkspaceAiLimitNotifier::setLimit(QString workspaceId, std::optional<double> limit)
{
    if (isDisposed())
        co_return;
    QPointer<WorkspaceAiLimitNotifier> self(this);
    const std::optional<WorkspaceAiLimit> before = state().limitOf(workspaceId);
    if (before) {
        WorkspaceAiLimitsState preview = state();
        preview.limits.insert(workspaceId, before->withLimit(limit));
        setState(std::move(preview));
    }
    try {
        QCoro::Task<WorkspaceAiLimit> saving =
            _patch ? _patch(workspaceId, limit) : teams().setWorkspaceAiLimit(workspaceId, limit);
        const WorkspaceAiLimit answer = co_await std::move(saving);
        if (!self || self->isDisposed())
            co_return;
        const WorkspaceAiLimit kept = answer.withBreakdownOf(self->state().limitOf(workspaceId));
        WorkspaceAiLimitsState next = self->state();
        next.limits.insert(kept.workspaceId, kept);
        self->setState(std::move(next));
        self->storeCopy(kept);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self && !self->isDisposed() && before) {
            WorkspaceAiLimitsState back = self->state();
            back.limits.insert(workspaceId, *before);
            self->setState(std::move(back));
        }
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> WorkspaceAiLimitNotifier::fetchOpened()
{
    QStringList opened = state().limits.keys();
    for (const QString& id : state().errors.keys()) {
        if (!opened.contains(id))
            opened.append(id);
    }
    // Started together, then waited for one by one.
    std::vector<QCoro::Task<void>> running;
    running.reserve(size_t(opened.size()));
    for (const QString& id : opened)
        running.push_back(fetch(id));
    for (QCoro::Task<void>& task : running)
        co_await std::move(task);
}

QCoro::Task<void> WorkspaceAiLimitNotifier::applyEvent(InboxEvent event)
{
    const Json* value = JsonRead::field(event.data, "workspace_id");
    const QString workspaceId = !value ? QString() : value->is_string() ? *JsonRead::text(*value) : displayText(*value);
    if (workspaceId.isEmpty() || isDisposed() || !state().isOpened(workspaceId))
        co_return;
    QCoro::Task<void> fetching = fetch(workspaceId);
    co_await std::move(fetching);
}

const Provider<WorkspaceAiLimitNotifier> workspaceAiLimitProvider{
    "workspaceAiLimitProvider", [](StateContainer& container) {
        auto& userId = container.read(ownUserIdProvider);
        WorkspaceAiLimitNotifier::Deps deps;
        deps.userId = userId.state().value_or(QString());
        if (AccountSession* session = sessionOf(container)) {
            deps.teams = &session->teams();
            deps.router = &session->inboxRouter();
            deps.onConnect = gatewayOpenings(session->gateway());
        }
        auto notifier = std::make_unique<WorkspaceAiLimitNotifier>(std::move(deps));
        // Another user (or none) gets a holder of its own.
        QPointer<StateContainer> owner(&container);
        QPointer<StateNotifierBase> guard(&userId);
        const QString made = notifier->userId();
        QObject::connect(&userId, &StateNotifierBase::changed, notifier.get(), [owner, guard, &userId, made] {
            if (owner && guard && !guard->isDisposed() && userId.state().value_or(QString()) != made)
                owner->invalidate(workspaceAiLimitProvider);
        }, Qt::QueuedConnection);
        return notifier;
    }};

QString WorkspaceAiLimitNotifier::failureText(const std::exception_ptr& failure, const QString& fallback)
{
    return apiErrorMessage(failure, fallback);
}

} // namespace tolvik
