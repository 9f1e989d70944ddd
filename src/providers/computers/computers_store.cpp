#include "providers/computers/computers_store.h"

#include "database/cache/user_key_value_cache.h"

#include "models/computers/computer_entry.h"
#include "providers/presence/presence_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/session/window_session_tokens.h"
#include "services/computers/terminal_sessions_api.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/teams/workspace_notifier.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/async_errors.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <exception>

namespace tolvik {

namespace {

constexpr qint64 kComputersConnectTimeoutMs = 10000;
constexpr qint64 kComputersReceiveTimeoutMs = 15000;
// A cached list over this is not kept, and one older than a month is not shown.
constexpr qsizetype kComputersCacheMaxBytes = 4 * 1024 * 1024;
constexpr qint64 kComputersCacheMaxAgeMicros = 30LL * 86'400'000'000LL;

const QLoggingCategory& computersStoreLog()
{
    return logCategory("computers.store");
}

// A variable path segment; one that cannot be one fails as "Not found" before anything is sent.
QString computersSegment(const QString& segment)
{
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
        || segment.contains(QLatin1Char('/')))
        throw ComputersFailure(QStringLiteral("Not found"));
    return BackendJsonClient::pathPart(segment);
}

std::optional<QString> computersCommandMessage(const Json& body)
{
    const Json* error = JsonRead::object(body, "error");
    return error ? JsonRead::text(*error, "message") : std::nullopt;
}

std::optional<QString> computersReasonOf(const Json& body)
{
    if (const std::optional<QString> detail = JsonRead::text(body, "detail"))
        return detail;
    if (const Json* detail = JsonRead::object(body, "detail")) {
        if (const std::optional<QString> message = JsonRead::text(*detail, "message"))
            return message;
    }
    return computersCommandMessage(body);
}

// A cache write the store dropped unstarted when it went is no failure.
QCoro::Task<void> computersCacheWriteLanding(QCoro::Task<void> write)
{
    try {
        co_await std::move(write);
    } catch (const CancelledError&) {
    }
}

std::vector<Json> computersObjects(const Json& list)
{
    std::vector<Json> objects;
    for (const Json& item : list) {
        if (item.is_object())
            objects.push_back(item);
    }
    return objects;
}

Json computersArray(const std::vector<Json>& list)
{
    Json array = Json::array();
    for (const Json& item : list)
        array.push_back(item);
    return array;
}

// The name a repository is registered under: the given one trimmed, else the path's last segment.
std::optional<QString> computersRepositoryName(const QString& name, const QString& path)
{
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return std::nullopt;
    return segments.last();
}

// A failure with no answer or a status from 500 up goes on as it came; any other answer is told
// with the backend's own words, else `fallback`.
[[noreturn]] void computersRefuse(const BackendAnswer& answer, const QString& fallback)
{
    if (answer.status >= 500 && answer.failure)
        throw BackendApiException(*answer.failure);
    throw ComputersFailure(computersReasonOf(answer.body).value_or(fallback));
}

// The catch-ups' steps take what they use by value: a catch-up may be dropped while one runs.
QCoro::Task<void> computersApplyOf(QPointer<ComputersNotifier> self, InboxEvent event)
{
    if (self && !self->isDisposed())
        self->takeInboxEvent(event);
    co_return;
}

QCoro::Task<void> computersRefreshOf(QPointer<ComputersNotifier> self)
{
    if (self && !self->isDisposed())
        co_await self->refreshLists();
}

QCoro::Task<void> computersEnrollmentEventOf(std::shared_ptr<std::function<void(const Json&)>> apply,
                                            InboxEvent event)
{
    if (event.kind == QLatin1String("computer.enrollment_changed") && *apply)
        (*apply)(event.data);
    co_return;
}

QCoro::Task<void> computersEnrollmentReadOf(QPointer<ComputersNotifier> self, QString codeId,
                                           std::shared_ptr<std::function<void(const Json&)>> apply)
{
    if (!self || self->isDisposed())
        co_return;
    try {
        QCoro::Task<Json> reading = self->enrollmentStatus(codeId);
        const Json answer = co_await std::move(reading);
        if (*apply)
            (*apply)(answer);
    } catch (...) {
        // The next event, reconnect or the expiry moves the panel on.
        logCaughtFailure(computersStoreLog(), "reading an enrollment status", QtInfoMsg);
    }
}

QCoro::Task<QList<ExecutionEvent>> computersTimelineOf(QPointer<StateContainer> window, QString executionId, qint64 after)
{
    AccountSession* session = window ? window->session() : nullptr;
    if (!session)
        throw BackendApiException::notAuthenticated();
    const TerminalSessionsApi api(windowSessionTokens(*window, *session));
    QCoro::Task<TerminalEvents> reading = api.events(std::move(executionId), after);
    const TerminalEvents events = co_await std::move(reading);
    co_return events.events;
}

} // namespace

ComputersState ComputersState::copyWith(const ComputersStateChanges& changes) const
{
    ComputersState next = *this;
    if (changes.computers)
        next.computers = *changes.computers;
    if (changes.needsInput)
        next.needsInput = *changes.needsInput;
    if (changes.hydrated)
        next.hydrated = *changes.hydrated;
    if (changes.loading)
        next.loading = *changes.loading;
    if (changes.unavailable)
        next.unavailable = *changes.unavailable;
    next.error = changes.error;
    return next;
}

ComputersNotifier::ComputersNotifier(ComputersStoreDeps deps)
    : StateNotifier(ComputersState{})
    , _deps(std::move(deps))
    , _client(_deps.tokens, QStringLiteral("/api/v1"), kComputersReceiveTimeoutMs, kComputersConnectTimeoutMs)
{
    if (_deps.retries) {
        QPointer<ComputersNotifier> self(this);
        _retry = std::make_unique<FailedReadRetry>(
            *_deps.retries,
            [self](const QString&) { if (self) spawn(self->refreshLists(), "refreshing the computers again"); },
            [self](const QString&) {
                return self && self->listenerCount() > 0 && self->state().error && !self->state().loading;
            });
    }
}

ComputersNotifier::~ComputersNotifier()
{
    if (!isDisposed())
        dispose();
}

void ComputersNotifier::onDispose()
{
    if (_retry)
        _retry->stop();
    if (_catchUp)
        _catchUp->dispose();
    _catchUp.reset();
    _heldEvents.clear();
}

std::optional<QString> ComputersNotifier::userNow() const
{
    return _deps.signedInUserId ? _deps.signedInUserId() : std::nullopt;
}

std::optional<QString> ComputersNotifier::workspaceNow() const
{
    std::optional<QString> id = _deps.workspaceId ? _deps.workspaceId() : std::nullopt;
    if (id && id->isEmpty())
        return std::nullopt;
    return id;
}

QString ComputersNotifier::computersCacheKey(const std::optional<QString>& userId,
                                             const std::optional<QString>& workspaceId)
{
    QString key = QStringLiteral("computers:") + userId.value_or(QStringLiteral("anon")) + QStringLiteral(":computers");
    if (workspaceId)
        key += QLatin1Char(':') + *workspaceId;
    return key;
}

QString ComputersNotifier::needsInputCacheKey(const std::optional<QString>& userId)
{
    return QStringLiteral("computers:") + userId.value_or(QStringLiteral("anon")) + QStringLiteral(":needs-input");
}

QCoro::Task<std::vector<Json>> ComputersNotifier::readCache(std::optional<QString> user, QString key) const
{
    UserKeyValueCache* cache = user && _deps.cacheFor ? _deps.cacheFor(*user) : nullptr;
    // Taken before the read: the store may be gone when it ends.
    const Clock* clock = _deps.clock;
    if (!cache || !clock)
        co_return std::vector<Json>{};
    std::optional<UserKeyValueEntry> entry;
    try {
        entry = co_await cache->readEntry(std::move(key));
    } catch (...) {
        logCaughtFailure(computersStoreLog(), "reading the cached computers", QtInfoMsg);
        co_return std::vector<Json>{};
    }
    if (!entry || entry->text.size() > kComputersCacheMaxBytes
        || clock->now().micros() - entry->writtenAt.micros() > kComputersCacheMaxAgeMicros)
        co_return std::vector<Json>{};
    auto parsing = runOnPool([text = std::move(entry->text)] {
        const std::optional<Json> parsed = parseJson(text);
        return parsed && parsed->is_array() ? computersObjects(*parsed) : std::vector<Json>{};
    });
    co_return co_await std::move(parsing);
}

void ComputersNotifier::writeCache(const std::optional<QString>& user, const QString& key, const std::vector<Json>& list)
{
    UserKeyValueCache* cache = user && _deps.cacheFor ? _deps.cacheFor(*user) : nullptr;
    if (!cache)
        return;
    QPointer<ComputersNotifier> self(this);
    spawn(computersCacheWriteLanding(_cacheWrites.enqueue([self, cache, key, list]() -> QCoro::Task<void> {
              try {
                  auto making = runOnPool([list] { return QString::fromStdString(computersArray(list).dump()); });
                  const QString text = co_await std::move(making);
                  // The cache goes with the account, which may have left while the text was made.
                  if (!self || self->isDisposed())
                      co_return;
                  // A list too large to keep is dropped with its older copy: no stale list stands in.
                  if (text.size() > kComputersCacheMaxBytes)
                      co_await cache->remove(key);
                  else
                      co_await cache->write(key, text);
              } catch (...) {
                  logCaughtFailure(computersStoreLog(), "caching the computers", QtInfoMsg);
              }
          })),
          "caching the computers");
}

QCoro::Task<void> ComputersNotifier::cacheWritten()
{
    auto behind = _cacheWrites.enqueue([]() -> QCoro::Task<void> { co_return; });
    co_await std::move(behind);
}

QCoro::Task<void> ComputersNotifier::hydrate()
{
    if (isDisposed())
        co_return;
    const std::optional<QString> user = userNow();
    if (!_bound || user != _boundUser) {
        _bound = true;
        _boundUser = user;
        if (_catchUp)
            _catchUp->dispose();
        _catchUp.reset();
        _heldEvents.clear();
        ComputersState fresh;
        fresh.userId = user;
        setState(std::move(fresh));
    }
    const std::optional<QString> workspace = workspaceNow();
    _lastWorkspace = workspace;
    ComputersStateChanges cached;
    QPointer<ComputersNotifier> reading(this);
    std::vector<Json> cachedComputers = co_await readCache(user, computersCacheKey(user, workspace));
    if (!reading || isDisposed())
        co_return;
    std::vector<Json> cachedRequests = co_await readCache(user, needsInputCacheKey(user));
    if (!reading || isDisposed() || userNow() != user || workspaceNow() != workspace)
        co_return;
    cached.computers = std::move(cachedComputers);
    cached.needsInput = std::move(cachedRequests);
    cached.hydrated = true;
    setState(state().copyWith(cached));
    if (!_catchUp) {
        QPointer<ComputersNotifier> self(this);
        GatewayCatchUp<InboxEvent>::EventSource events = _deps.events;
        GatewayCatchUp<InboxEvent>::Options options;
        options.catchUpNow = false; // the refresh below is the first
        options.onConnect = _deps.onConnect;
        _catchUp = std::make_unique<GatewayCatchUp<InboxEvent>>(
            [self](InboxEvent event) { return computersApplyOf(self, std::move(event)); },
            [self]() { return computersRefreshOf(self); },
            std::move(events), std::move(options));
    }
    co_await refreshLists();
}

void ComputersNotifier::takeInboxEvent(const InboxEvent& event)
{
    if (_refreshing > 0) {
        _heldEvents.push_back(event);
        return;
    }
    spawn(applyEvent(event), "a computers inbox event");
}

QCoro::Task<void> ComputersNotifier::applyEvent(InboxEvent event)
{
    if (event.kind == QLatin1String("computer.changed"))
        co_await reload(ComputersList::computers);
    else if (event.kind == QLatin1String("execution_request.changed"))
        co_await reload(ComputersList::requests);
}

QCoro::Task<std::optional<std::vector<Json>>> ComputersNotifier::fetch(ComputersList list,
                                                                      std::optional<QString> workspaceId) const
{
    BackendExchange request;
    if (list == ComputersList::computers) {
        request.path = QStringLiteral("/computers");
        if (workspaceId)
            request.query = Json{{"team_id", *workspaceId}};
    } else {
        request.path = QStringLiteral("/execution-requests");
    }
    const BackendAnswer answer = co_await _client.exchange(std::move(request));
    if (answer.status == 503)
        co_return std::nullopt;
    if (answer.status >= 500 && answer.failure)
        throw BackendApiException(*answer.failure);
    if (!answer.body.is_array()) {
        if (answer.isSuccess())
            throw ComputersFailure(QStringLiteral("The computers answer was not a list."));
        throw ComputersFailure(computersReasonOf(answer.body)
                                   .value_or(QStringLiteral("That did not work (%1).").arg(answer.status)));
    }
    co_return computersObjects(answer.body);
}

QCoro::Task<void> ComputersNotifier::refreshLists()
{
    if (isDisposed())
        co_return;
    QPointer<ComputersNotifier> self(this);
    const std::optional<QString> user = userNow();
    const std::optional<QString> workspace = workspaceNow();
    ComputersStateChanges starting;
    starting.loading = true;
    // The failure stays told (its Retry held) until this read answers.
    starting.error = state().error;
    setState(state().copyWith(starting));
    ++_refreshing;
    std::optional<QString> failure;
    std::exception_ptr failedWith;
    try {
        // Both started before either is awaited.
        QCoro::Task<std::optional<std::vector<Json>>> computersRead = fetch(ComputersList::computers, workspace);
        QCoro::Task<std::optional<std::vector<Json>>> requestsRead = fetch(ComputersList::requests, std::nullopt);
        std::exception_ptr firstFailure;
        std::optional<std::vector<Json>> computers;
        std::optional<std::vector<Json>> requests;
        try {
            computers = co_await std::move(computersRead);
        } catch (...) {
            firstFailure = std::current_exception();
        }
        try {
            requests = co_await std::move(requestsRead);
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
        if (!self || self->isDisposed() || self->userNow() != user) {
            if (self)
                --self->_refreshing;
            co_return;
        }
        if (firstFailure)
            std::rethrow_exception(firstFailure);
        if (!computers || !requests) {
            ComputersStateChanges off;
            off.loading = false;
            off.unavailable = true;
            setState(state().copyWith(off));
        } else {
            ComputersStateChanges fetched;
            if (workspaceNow() == workspace)
                fetched.computers = *computers;
            fetched.needsInput = *requests;
            fetched.loading = false;
            fetched.unavailable = false;
            setState(state().copyWith(fetched));
            writeCache(user, computersCacheKey(user, workspace), *computers);
            writeCache(user, needsInputCacheKey(user), *requests);
        }
    } catch (...) {
        failedWith = std::current_exception();
        failure = exceptionText(failedWith);
        logCaughtFailure(computersStoreLog(), "refreshing the computers", QtInfoMsg);
    }
    if (!self)
        co_return;
    --_refreshing;
    if (_retry && !isDisposed() && userNow() == user) {
        if (failedWith)
            _retry->readFailed(QString(), failedWith);
        else
            _retry->readSucceeded(QString());
    }
    if (failure && !isDisposed() && userNow() == user) {
        ComputersStateChanges failed;
        failed.loading = false;
        failed.error = failure;
        setState(state().copyWith(failed));
    }
    if (_refreshing == 0 && !isDisposed()) {
        // Events that came during the refresh, in arrival order.
        std::vector<InboxEvent> held = std::exchange(_heldEvents, {});
        for (InboxEvent& event : held) {
            co_await applyEvent(std::move(event));
            if (!self || self->isDisposed())
                co_return;
        }
    }
}

QCoro::Task<void> ComputersNotifier::reload(ComputersList list)
{
    if (isDisposed())
        co_return;
    QPointer<ComputersNotifier> self(this);
    const std::optional<QString> user = userNow();
    const std::optional<QString> workspace = workspaceNow();
    std::optional<QString> failure;
    try {
        std::optional<QString> scope = list == ComputersList::computers ? workspace : std::nullopt;
        const std::optional<std::vector<Json>> fetched = co_await fetch(list, std::move(scope));
        if (!self || self->isDisposed() || self->userNow() != user)
            co_return;
        if (!fetched) {
            ComputersStateChanges off;
            off.unavailable = true;
            setState(state().copyWith(off));
            co_return;
        }
        ComputersStateChanges changes;
        changes.unavailable = false;
        if (list == ComputersList::computers) {
            if (workspaceNow() == workspace)
                changes.computers = *fetched;
            setState(state().copyWith(changes));
            writeCache(user, computersCacheKey(user, workspace), *fetched);
        } else {
            changes.needsInput = *fetched;
            setState(state().copyWith(changes));
            writeCache(user, needsInputCacheKey(user), *fetched);
        }
    } catch (...) {
        failure = exceptionText(std::current_exception());
        logCaughtFailure(computersStoreLog(), "reloading a computers list", QtInfoMsg);
    }
    if (failure && self && !self->isDisposed() && self->userNow() == user) {
        ComputersStateChanges failed;
        failed.error = failure;
        setState(state().copyWith(failed));
    }
}

QCoro::Task<void> ComputersNotifier::workspaceChanged()
{
    if (isDisposed() || !state().hydrated)
        co_return;
    const std::optional<QString> workspace = workspaceNow();
    if (workspace == _lastWorkspace)
        co_return;
    _lastWorkspace = workspace;
    ComputersStateChanges cleared;
    cleared.computers = std::vector<Json>{};
    setState(state().copyWith(cleared));
    QPointer<ComputersNotifier> self(this);
    const std::optional<QString> user = userNow();
    std::vector<Json> fromCache = co_await readCache(user, computersCacheKey(user, workspace));
    if (!self || isDisposed() || userNow() != user || workspaceNow() != workspace)
        co_return;
    ComputersStateChanges cached;
    cached.computers = std::move(fromCache);
    setState(state().copyWith(cached));
    co_await reload(ComputersList::computers);
}

QCoro::Task<Json> ComputersNotifier::call(BackendExchange request) const
{
    BackendAnswer answer;
    try {
        answer = co_await _client.exchange(std::move(request));
    } catch (...) {
        logCaughtFailure(computersStoreLog(), "a computers change", QtInfoMsg);
        throw ComputersFailure(QStringLiteral("Couldn't reach the server."));
    }
    if (answer.status >= 200 && answer.status <= 299)
        co_return answer.body;
    if (answer.status >= 500)
        throw ComputersFailure(computersReasonOf(answer.body).value_or(QStringLiteral("Couldn't reach the server.")));
    throw ComputersFailure(
        computersReasonOf(answer.body).value_or(QStringLiteral("That did not work (%1).").arg(answer.status)));
}

QCoro::Task<void> ComputersNotifier::changeComputer(BackendExchange request)
{
    QPointer<ComputersNotifier> self(this);
    co_await call(std::move(request));
    if (self && !self->isDisposed())
        co_await self->reload(ComputersList::computers);
}

QCoro::Task<Json> ComputersNotifier::createEnrollmentCode(QString suggestedName, QString teamId)
{
    QPointer<ComputersNotifier> self(this);
    const std::optional<QString> user = userNow();
    BackendExchange request;
    request.method = "POST";
    request.path = QStringLiteral("/computers/enrollment-codes");
    Json body{{"team_id", teamId}, {"kind", "personal"}};
    if (!suggestedName.isEmpty())
        body["suggested_name"] = suggestedName;
    request.body = std::move(body);
    const BackendAnswer answer = co_await _client.exchange(std::move(request));
    if (answer.status == 200) {
        if (!self || self->userNow() != user || !answer.body.is_object())
            throw ComputersFailure(QStringLiteral("The signed-in account changed. Try again."));
        co_return answer.body;
    }
    computersRefuse(answer, QStringLiteral("Could not generate an enrollment code"));
}

QCoro::Task<Json> ComputersNotifier::reissueEnrollmentCode(QString codeId)
{
    QString segment;
    try {
        segment = computersSegment(codeId);
    } catch (const ComputersFailure&) {
        throw EnrollmentCodeGone();
    }
    BackendExchange request;
    request.method = "POST";
    request.path = QStringLiteral("/computers/enrollment-codes/") + segment + QStringLiteral("/reissue");
    const BackendAnswer answer = co_await _client.exchange(std::move(request));
    if (answer.status == 200 && answer.body.is_object())
        co_return answer.body;
    const std::optional<QString> detail = JsonRead::text(answer.body, "detail");
    if (answer.status == 404 || answer.status == 409)
        throw EnrollmentCodeGone(detail.value_or(QStringLiteral("That code is gone.")));
    computersRefuse(answer, QStringLiteral("Could not get a new install line"));
}

QCoro::Task<Json> ComputersNotifier::enrollmentStatus(QString codeId)
{
    BackendExchange request;
    request.path = QStringLiteral("/computers/enrollment-codes/") + computersSegment(codeId);
    const BackendAnswer answer = co_await _client.exchange(std::move(request));
    if (answer.status == 200 && answer.body.is_object())
        co_return answer.body;
    computersRefuse(answer, QStringLiteral("Could not read the enrollment status"));
}

std::function<void()> ComputersNotifier::followEnrollment(QString codeId, std::function<void(const Json&)> apply)
{
    QPointer<ComputersNotifier> self(this);
    GatewayCatchUp<InboxEvent>::Options options;
    options.onConnect = _deps.onConnect;
    options.catchUpNow = true;
    auto follow = std::make_shared<std::unique_ptr<GatewayCatchUp<InboxEvent>>>();
    auto applyShared = std::make_shared<std::function<void(const Json&)>>(std::move(apply));
    *follow = std::make_unique<GatewayCatchUp<InboxEvent>>(
        [applyShared](InboxEvent event) { return computersEnrollmentEventOf(applyShared, std::move(event)); },
        [self, codeId, applyShared]() { return computersEnrollmentReadOf(self, codeId, applyShared); },
        _deps.events, std::move(options));
    return [follow, applyShared] {
        *applyShared = nullptr;
        if (*follow)
            (*follow)->dispose();
        follow->reset();
    };
}

QCoro::Task<void> ComputersNotifier::updateComputer(QString computerId, Json fields)
{
    BackendExchange request;
    request.method = "PATCH";
    request.path = QStringLiteral("/computers/") + computersSegment(computerId);
    request.body = std::move(fields);
    co_await changeComputer(std::move(request));
}

QCoro::Task<void> ComputersNotifier::updateComputerNow(QString computerId)
{
    BackendExchange request;
    request.method = "POST";
    request.path = QStringLiteral("/computers/") + computersSegment(computerId) + QStringLiteral("/update-now");
    co_await changeComputer(std::move(request));
}

QCoro::Task<void> ComputersNotifier::revokeComputer(QString computerId)
{
    BackendExchange request;
    request.method = "POST";
    request.path = QStringLiteral("/computers/") + computersSegment(computerId) + QStringLiteral("/revoke");
    co_await changeComputer(std::move(request));
}

QCoro::Task<void> ComputersNotifier::addRepository(QString computerId, QString name, QString path)
{
    BackendExchange request;
    request.method = "POST";
    request.path = QStringLiteral("/computers/") + computersSegment(computerId) + QStringLiteral("/resources");
    const std::optional<QString> chosen = computersRepositoryName(name, path);
    Json body{{"kind", "repository"},
              {"display_name", chosen.value_or(QStringLiteral("Repository"))},
              {"logical_resource_id", chosen.value_or(path)},
              {"target_ref", Json{{"path", path}}}};
    if (const std::optional<QString> workspace = workspaceNow())
        body["team_id"] = *workspace;
    request.body = std::move(body);
    co_await changeComputer(std::move(request));
}

QCoro::Task<void> ComputersNotifier::removeResource(QString computerId, QString resourceId)
{
    BackendExchange request;
    request.method = "DELETE";
    request.path = QStringLiteral("/computers/") + computersSegment(computerId) + QStringLiteral("/resources/")
        + computersSegment(resourceId);
    if (const std::optional<QString> workspace = workspaceNow())
        request.query = Json{{"team_id", *workspace}};
    co_await changeComputer(std::move(request));
}

QCoro::Task<QString> ComputersNotifier::openPreview(QString computerId)
{
    BackendExchange request;
    request.path = QStringLiteral("/computers/") + computersSegment(computerId) + QStringLiteral("/preview/open");
    request.query = Json{{"path", "/"}};
    const QString unreachable = QStringLiteral("Could not reach the computer");
    BackendAnswer answer;
    try {
        answer = co_await _client.exchange(std::move(request));
    } catch (...) {
        logCaughtFailure(computersStoreLog(), "opening a computer preview", QtInfoMsg);
        throw ComputersFailure(unreachable);
    }
    if (answer.status != 200 || !answer.body.is_object())
        throw ComputersFailure(computersCommandMessage(answer.body).value_or(unreachable));
    const std::optional<QString> url = JsonRead::text(answer.body, "url");
    if (!url || url->isEmpty())
        throw ComputersFailure(QStringLiteral("Could not open the preview"));
    co_return *url;
}

QCoro::Task<QString> ComputersNotifier::respond(QString requestId, Json response, bool rejected)
{
    QPointer<ComputersNotifier> self(this);
    BackendExchange request;
    request.method = "POST";
    request.path = QStringLiteral("/execution-requests/") + computersSegment(requestId) + QStringLiteral("/respond");
    request.body = Json{{"response", std::move(response)}, {"rejected", rejected}};
    const BackendAnswer answer = co_await _client.exchange(std::move(request));
    if (answer.status != 200)
        computersRefuse(answer, QStringLiteral("Could not send that answer"));
    const std::optional<QString> status = JsonRead::text(answer.body, "status");
    if (self && !self->isDisposed()) {
        std::vector<Json> kept;
        for (const Json& entry : self->state().needsInput) {
            if (JsonRead::text(entry, "id") != requestId)
                kept.push_back(entry);
        }
        ComputersStateChanges changes;
        changes.needsInput = kept;
        self->setState(self->state().copyWith(changes));
        self->writeCache(self->userNow(), needsInputCacheKey(self->userNow()), kept);
    }
    co_return status.value_or(QStringLiteral("accepted"));
}

std::optional<QString> computersSignedInUser(StateContainer& container)
{
    if (std::optional<QString> own = container.read(ownUserIdProvider).state())
        return own;
    AccountSession* session = container.session();
    return session ? std::optional<QString>(session->userId()) : std::nullopt;
}

std::optional<ThisComputer> windowThisComputer(const StateContainer& container)
{
    ProcessContext* process = container.process();
    return process ? std::optional<ThisComputer>(process->thisComputer) : std::nullopt;
}

ExecutionSetupSource executionSetupSourceOf(StateContainer& container)
{
    ExecutionSetupSource source;
    QPointer<StateContainer> window(&container);
    source.events = [window](QString executionId, qint64 after) -> QCoro::Task<QList<ExecutionEvent>> {
        return computersTimelineOf(window, std::move(executionId), after);
    };
    source.subscribe = [window](std::function<void(const QString&, const Json&)> sink) -> std::function<void()> {
        AccountSession* session = window ? window->session() : nullptr;
        if (!session)
            return [] {};
        const auto connection =
            QObject::connect(&session->inboxRouter(), &ChatInboxRouter::computers, &session->inboxRouter(),
                             [sink = std::move(sink)](const InboxEvent& event) { sink(event.kind, event.data); });
        return [connection] { QObject::disconnect(connection); };
    };
    return source;
}

const Provider<ComputersNotifier> computersProvider{"computersProvider", [](StateContainer& container) {
    ComputersStoreDeps deps;
    AccountSession* session = sessionOf(container);
    deps.tokens = sessionTokensOf(container);
    QPointer<StateContainer> owner(&container);
    deps.clock = &container.process()->clock;
    deps.cacheFor = [owner](const QString& userId) -> UserKeyValueCache* {
        AccountSession* account = owner ? owner->session() : nullptr;
        return account && !userId.isEmpty() && account->userId() == userId ? &UserKeyValueCache::of(*account) : nullptr;
    };
    deps.signedInUserId = [owner]() -> std::optional<QString> {
        return owner ? computersSignedInUser(*owner) : std::nullopt;
    };
    deps.workspaceId = [owner]() -> std::optional<QString> {
        return owner ? owner->read(activeWorkspaceTeamIdProvider).state() : std::nullopt;
    };
    if (session) {
        QPointer<ChatInboxRouter> router(&session->inboxRouter());
        deps.events = [router](std::function<void(InboxEvent)> sink) {
            if (!router)
                return std::function<void()>([] {});
            const auto connection = QObject::connect(router.data(), &ChatInboxRouter::computers, router.data(),
                                                     [sink = std::move(sink)](const InboxEvent& event) { sink(event); });
            return std::function<void()>([connection] { QObject::disconnect(connection); });
        };
        deps.onConnect = gatewayReconnects(session->gateway());
    }
    deps.retries = windowProcessScheduler(container);
    auto notifier = std::make_unique<ComputersNotifier>(std::move(deps));
    // The computers list follows the active workspace.
    auto& workspace = container.read(activeWorkspaceTeamIdProvider);
    QPointer<ComputersNotifier> store(notifier.get());
    QObject::connect(&workspace, &StateNotifierBase::changed, notifier.get(), [store] {
        if (store && !store->isDisposed())
            spawn(store->workspaceChanged(), "following the active workspace");
    });
    return notifier;
}};

} // namespace tolvik
