#include "services/sync/domain_sync.h"

#include "utils/json/json.h"
#include "utils/time/clock.h"

namespace tolvik {

namespace {

[[nodiscard]]
QCoro::Task<DeltaResult> refreshingDomainFetch(std::function<QCoro::Task<bool>(SyncScope)> refresh, QString domain,
                                               SyncScope scope)
{
    const bool succeeded = co_await refresh(std::move(scope));
    if (!succeeded)
        throw DomainRefreshFailed(domain);
    DeltaResult result;
    result.nextCursor = SyncCursor{std::nullopt, Clock::instance().now()};
    co_return result;
}

[[nodiscard]] QCoro::Task<void> refreshingDomainApply(std::vector<Json>)
{
    co_return;
}

} // namespace

DomainRefreshFailed::DomainRefreshFailed(const QString& domain)
    : std::runtime_error(QString(QStringLiteral("refresh of \"") + domain + QStringLiteral("\" reported no success")).toStdString())
{
}

DomainSync DomainSync::refreshing(QString name, SyncPriority priority, bool blocking,
                                  std::function<QCoro::Task<void>()> hydrate,
                                  std::function<QCoro::Task<QList<SyncScope>>()> listScopes,
                                  std::function<QCoro::Task<bool>(SyncScope)> refresh)
{
    DomainSync domain;
    domain.name = name;
    domain.priority = priority;
    domain.blocking = blocking;
    domain.hydrate = std::move(hydrate);
    domain.listScopes = std::move(listScopes);
    domain.fetchDelta = [refresh = std::move(refresh), name](SyncScope scope, std::optional<SyncCursor>) {
        return refreshingDomainFetch(refresh, name, std::move(scope));
    };
    domain.applyDelta = [](std::vector<Json> items) { return refreshingDomainApply(std::move(items)); };
    return domain;
}

DomainSync DomainSync::refreshingGlobal(QString name, SyncPriority priority, bool blocking,
                                        std::function<QCoro::Task<void>()> hydrate,
                                        std::function<QCoro::Task<bool>()> refresh)
{
    auto scopes = [name]() -> QCoro::Task<QList<SyncScope>> {
        co_return QList<SyncScope>{SyncScope{name, QStringLiteral("global")}};
    };
    auto whole = [refresh = std::move(refresh)](SyncScope) { return refresh(); };
    return refreshing(name, priority, blocking, std::move(hydrate), std::move(scopes), std::move(whole));
}

} // namespace tolvik
