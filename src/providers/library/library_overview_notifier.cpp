#include "providers/library/library_overview_notifier.h"

#include "database/cache/document_cache_helper.h"
#include "providers/documents/documents_state.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/backend/backend_api_exception.h"
#include "services/gateway/chat_gateway.h"
#include "services/library/library_tree_service.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/json/json_read.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

#include <QLoggingCategory>

#include <QHash>

#include <exception>
#include <memory>

Q_LOGGING_CATEGORY(lcLibraryOverview, "tolvik.library.overview")

namespace tolvik {
namespace {

bool overviewEventAction(const QString& action)
{
    return action == QLatin1String("created") || action == QLatin1String("deleted") ||
           action == QLatin1String("trashed") || action == QLatin1String("restored") ||
           action == QLatin1String("access_changed");
}

std::optional<QString> overviewEventText(const Json& data, std::string_view key)
{
    std::optional<QString> text = JsonRead::text(data, key);
    return text && !text->isEmpty() ? text : std::nullopt;
}

} // namespace

LibraryOverviewNotifier::LibraryOverviewNotifier(LibraryOverviewDeps deps)
    : StateNotifier(LibraryOverviewState{}), _deps(std::move(deps))
{
    connect(this, &StateNotifierBase::disposing, this, [this] { stop(); });
    if (!_deps.userId)
        return;
    if (_deps.onReconnect)
        _unsubscribeReconnect = _deps.onReconnect([this] { reloadSoon(); });
    if (_deps.documentChanges)
        _unsubscribeDocuments = _deps.documentChanges([this](QString action, std::optional<QString> teamId) {
            if (overviewEventAction(action) && (!teamId || teamId == _deps.teamId))
                settle();
        });
    if (_deps.libraryChanges)
        _unsubscribeLibrary = _deps.libraryChanges([this](std::optional<QString> workspaceId) {
            if (!workspaceId || workspaceId == _deps.teamId)
                settle();
        });
    spawn(hydrate(), "read the cached overview");
    spawn(reload(), "read the overview");
}

LibraryOverviewNotifier::~LibraryOverviewNotifier()
{
    stop();
}

void LibraryOverviewNotifier::stop()
{
    _alive.invalidate();
    _settle.cancel();
    for (std::function<void()>* off : {&_unsubscribeReconnect, &_unsubscribeDocuments, &_unsubscribeLibrary})
        if (*off)
            std::exchange(*off, {})();
}

QString LibraryOverviewNotifier::scope() const
{
    return _deps.teamId && !_deps.teamId->isEmpty() ? *_deps.teamId : QStringLiteral("__personal__");
}

void LibraryOverviewNotifier::settle()
{
    if (!_deps.scheduler) {
        reloadSoon();
        return;
    }
    // Events close together make one read, 400 ms after the last.
    _settle.cancel();
    const AliveGuard alive = _alive.guard();
    _settle = _deps.scheduler->singleShot(kSettleMs, [this, alive] {
        if (alive)
            reloadSoon();
    });
}

void LibraryOverviewNotifier::reloadSoon()
{
    spawn(reload(), "read the overview again");
}

QCoro::Task<void> LibraryOverviewNotifier::hydrate()
{
    if (!_deps.cache || !_deps.userId)
        co_return;
    const AliveGuard alive = _alive.guard();
    try {
        QCoro::Task<std::optional<QString>> reading = _deps.cache->getLibraryOverview(_deps.pageId, scope());
        const std::optional<QString> text = co_await std::move(reading);
        if (!alive || isDisposed() || !text)
            co_return;
        const std::optional<Json> json = parseJson(*text);
        if (!json)
            co_return;
        LibraryOverview cached = LibraryOverview::fromJson(*json);
        // The backend's answer, when it came first, wins.
        if (state().overview)
            co_return;
        LibraryOverviewState next = state();
        next.overview = std::move(cached);
        next.failed = false;
        next.unavailable = false;
        setState(std::move(next));
    } catch (const std::exception& error) {
        // The cache is best effort.
        qCDebug(lcLibraryOverview) << "cached overview not read:" << error.what();
    }
}

QCoro::Task<void> LibraryOverviewNotifier::reload()
{
    if (!_deps.userId || !_deps.fetch)
        co_return;
    if (_reading) {
        _again = true;
        co_return;
    }
    const AliveGuard alive = _alive.guard();
    _reading = true;
    do {
        _again = false;
        co_await readOnce();
        if (!alive || isDisposed())
            co_return;
    } while (_again);
    _reading = false;
}

QCoro::Task<void> LibraryOverviewNotifier::readOnce()
{
    const AliveGuard alive = _alive.guard();
    {
        LibraryOverviewState loading = state();
        loading.loading = true;
        setState(std::move(loading));
    }
    const QString userId = *_deps.userId;
    const QString scopeText = scope();
    std::optional<Json> answer;
    std::optional<LibraryOverview> overview;
    bool gone = false;
    try {
        QCoro::Task<Json> fetching = _deps.fetch(_deps.pageId);
        answer = co_await std::move(fetching);
        overview = LibraryOverview::fromJson(*answer);
    } catch (const BackendApiException& refusal) {
        gone = refusal.status() == 403 || refusal.status() == 404;
        qCDebug(lcLibraryOverview) << "overview not read:" << refusal.toString();
    } catch (const std::exception& error) {
        qCDebug(lcLibraryOverview) << "overview not read:" << error.what();
    }
    if (!alive || isDisposed())
        co_return;
    LibraryOverviewState next = state();
    next.loading = false;
    if (overview) {
        next.overview = std::move(overview);
        next.failed = false;
        next.unavailable = false;
    } else if (gone) {
        next.overview.reset();
        next.failed = false;
        next.unavailable = true;
    } else {
        next.failed = true;
    }
    setState(std::move(next));
    if (!_deps.cache)
        co_return;
    try {
        if (answer && state().overview) {
            QCoro::Task<void> writing =
                _deps.cache->putLibraryOverview(_deps.pageId, QString::fromStdString(answer->dump()), scopeText);
            co_await std::move(writing);
        } else if (gone) {
            // Not shown next time either.
            QCoro::Task<void> dropping = _deps.cache->deleteLibraryOverview(_deps.pageId, scopeText);
            co_await std::move(dropping);
        }
    } catch (const std::exception& error) {
        qCDebug(lcLibraryOverview) << "overview cache not written:" << error.what();
    }
}

void LibraryOverviewNotifier::retitle(const QString& pageId, const QString& title)
{
    if (isDisposed() || !state().overview)
        return;
    LibraryOverviewState next = state();
    next.overview = retitleOverview(*next.overview, pageId, title);
    next.unavailable = false;
    setState(std::move(next));
}

const FamilyProvider<LibraryOverviewNotifier, QString> libraryOverviewProvider{
    "libraryOverviewProvider",
    [](StateContainer& container, const QString& pageId) {
        // Another account rebuilds it through the session, another workspace through the read below.
        AccountSession* session = sessionOf(container);
        const std::optional<QString> workspace = container.read(activeWorkspaceTeamIdProvider).state();
        LibraryOverviewDeps deps;
        deps.pageId = pageId;
        deps.teamId = workspace;
        if (session) {
            deps.userId = session->userId();
            LibraryTreeService* service = &LibraryTreeService::of(*session);
            deps.fetch = [service](QString id) { return service->overview(std::move(id)); };
            deps.cache = &DocumentCacheHelper::of(*session);
            deps.scheduler = &session->process().scheduler;
            deps.onReconnect = gatewayReconnects(session->gateway());
            ChatGateway* gateway = &session->gateway();
            const QString user = session->userId();
            deps.documentChanges = [gateway, user](std::function<void(QString, std::optional<QString>)> sink) {
                return gateway->listenInbox(user, [sink](const QString& type, const QString&, const Json& data) {
                    if (type == QLatin1String("documents.changed"))
                        sink(overviewEventText(data, "action").value_or(overviewEventText(data, "change").value_or(QString())),
                             overviewEventText(data, "team_id"));
                });
            };
            deps.libraryChanges = [gateway, user](std::function<void(std::optional<QString>)> sink) {
                return gateway->listenInbox(user, [sink](const QString& type, const QString&, const Json& data) {
                    if (type == QLatin1String("library.changed"))
                        sink(overviewEventText(data, "workspace_id"));
                });
            };
        }
        auto notifier = std::make_unique<LibraryOverviewNotifier>(std::move(deps));
        LibraryOverviewNotifier* raw = notifier.get();
        if (!session)
            return notifier;
        // A page renamed anywhere shows its new title in the open overview at once.
        auto& documents = container.read(allDocumentsProvider);
        auto titles = std::make_shared<QHash<QString, QString>>();
        for (const Document& document : documents.state().allDocuments)
            titles->insert(document.id, document.title);
        QObject::connect(&documents, &StateNotifierBase::changed, raw, [raw, titles, &documents] {
            if (raw->isDisposed())
                return;
            QHash<QString, QString> next;
            for (const Document& document : documents.state().allDocuments) {
                next.insert(document.id, document.title);
                const auto before = titles->constFind(document.id);
                if (before != titles->cend() && *before != document.title)
                    raw->retitle(document.id, document.title);
            }
            *titles = std::move(next);
        });
        return notifier;
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
