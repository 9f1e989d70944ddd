#include "services/media/avatar_prefetch_service.h"

#include "database/teams/team_cache_helper.h"
#include "services/media/profile_image_cache.h"
#include "utils/async/completer.h"

#include <QSet>

#include <deque>
#include <exception>
#include <memory>
#include <stdexcept>

namespace tolvik {

// Named, not anonymous: coroutine frames hold it.
namespace avatar_prefetch_detail {

// A counting gate for asynchronous work: at most `limit` running, the rest
// wait their turn first in, first out.
class AvatarPrefetchGate
{
public:
    explicit AvatarPrefetchGate(int limit) : _limit(limit) {}

    QCoro::Task<void> run(std::function<QCoro::Task<void>()> work)
    {
        if (_running >= _limit) {
            Completer<void> turn;
            _waiters.push_back(turn);
            co_await turn.task();
        } else {
            ++_running;
        }
        std::exception_ptr error;
        try {
            co_await work();
        } catch (...) {
            error = std::current_exception();
        }
        // The turn passes straight to the oldest waiter, so the count stays.
        if (!_waiters.empty()) {
            Completer<void> next = _waiters.front();
            _waiters.pop_front();
            next.complete();
        } else {
            --_running;
        }
        if (error)
            std::rethrow_exception(error);
    }

private:
    int _limit;
    int _running = 0;
    std::deque<Completer<void>> _waiters;
};

[[nodiscard]]
QCoro::Task<void> avatarPrefetchSwallow(std::shared_ptr<AvatarPrefetchGate> gate, AvatarPrefetchService::Downloader download,
                                        QString url)
{
    std::function<QCoro::Task<void>()> work = [download, url] { return download(url); };
    try {
        co_await gate->run(std::move(work));
    } catch (const std::exception&) {
        // A face that cannot be fetched now is fetched when it is shown.
    }
}

} // namespace avatar_prefetch_detail

AvatarPrefetchService::AvatarPrefetchService(TeamAvatarSource teamAvatars, Downloader downloader)
    : _teamAvatars(std::move(teamAvatars)), _downloader(std::move(downloader))
{
}

namespace {
QCoro::Task<void> avatarPrefetchDownloadInto(ProfileImageCache& cache, QString url)
{
    if (cache.cachedFresh(url))
        co_return;
    const std::optional<QByteArray> bytes = co_await cache.load(url);
    if (!bytes)
        throw std::runtime_error("avatar download failed");
}
} // namespace

AvatarPrefetchService::Downloader AvatarPrefetchService::downloaderInto(ProfileImageCache& cache)
{
    return [&cache](QString url) { return avatarPrefetchDownloadInto(cache, std::move(url)); };
}

namespace {
QCoro::Task<QStringList> avatarPrefetchTeamMembers(TeamCacheHelper& cache, QString teamId)
{
    const QList<TeamMember> members = co_await cache.getTeamMembers(teamId);
    QStringList urls;
    for (const TeamMember& member : members) {
        if (member.avatarUrl && !member.avatarUrl->isEmpty())
            urls << *member.avatarUrl;
    }
    co_return urls;
}
} // namespace

AvatarPrefetchService::TeamAvatarSource AvatarPrefetchService::teamAvatarsFrom(TeamCacheHelper& cache)
{
    return [&cache](QString teamId) { return avatarPrefetchTeamMembers(cache, std::move(teamId)); };
}

QCoro::Task<void> AvatarPrefetchService::prefetch(QString url)
{
    if (url.isEmpty())
        co_return;
    const Downloader download = _downloader;
    try {
        co_await download(url);
    } catch (const std::exception&) {
    }
}

QCoro::Task<void> AvatarPrefetchService::prefetchAll(QStringList teamIds, std::optional<AliveGuard> asker)
{
    const TeamAvatarSource source = _teamAvatars;
    const Downloader download = _downloader;
    QStringList urls;
    QSet<QString> seen;
    if (source) {
        for (const QString& teamId : teamIds) {
            if (asker && !*asker)
                break;
            QStringList avatars;
            try {
                avatars = co_await source(teamId);
            } catch (const std::exception&) {
                continue;
            }
            for (const QString& url : avatars) {
                if (!url.isEmpty() && !seen.contains(url)) {
                    seen.insert(url);
                    urls.append(url);
                }
            }
        }
    }
    auto gate = std::make_shared<avatar_prefetch_detail::AvatarPrefetchGate>(kConcurrentDownloads);
    std::vector<QCoro::Task<void>> downloads;
    downloads.reserve(urls.size());
    for (const QString& url : urls)
        downloads.push_back(avatar_prefetch_detail::avatarPrefetchSwallow(gate, download, url));
    for (auto& task : downloads)
        co_await std::move(task);
}

} // namespace tolvik
