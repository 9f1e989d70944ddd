#pragma once

#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class ProfileImageCache;

// Downloads avatars into the profile image cache before they are shown: the
// members of the user's teams, and a person's new avatar when an identity
// update announces it. Never throws.
class AvatarPrefetchService
{
public:
    static constexpr int kConcurrentDownloads = 3;

    // The cached members' avatar addresses of one team (throws when unreadable).
    using TeamAvatarSource = std::function<QCoro::Task<QStringList>(QString teamId)>;
    // Downloads one address (throws on failure).
    using Downloader = std::function<QCoro::Task<void>(QString url)>;

    // Empty parts: no team avatars known yet; downloads into the process's profile image cache.
    explicit AvatarPrefetchService(TeamAvatarSource teamAvatars = {}, Downloader downloader = {});

    static AvatarPrefetchService& instance();
    // The team cache plugs in here once it exists.
    void setTeamAvatarSource(TeamAvatarSource source) { _teamAvatars = std::move(source); }

    [[nodiscard]] QCoro::Task<void> prefetch(QString url);
    // Every distinct non-empty avatar of the teams' cached members, at most
    // three downloads at a time; done when all have ended. Once `asker` is
    // gone no further team is read (its cache may be closing with it).
    [[nodiscard]] QCoro::Task<void> prefetchAll(QStringList teamIds, std::optional<AliveGuard> asker = std::nullopt);

    // Downloads into `cache` (an account's); a fresh cached copy is kept, otherwise the
    // address is downloaded. The cache must outlive the downloader.
    static Downloader downloaderInto(ProfileImageCache& cache);
    // The same into the process's cache.
    [[nodiscard]] static QCoro::Task<void> downloadIntoProfileCache(QString url);

private:
    TeamAvatarSource _teamAvatars;
    Downloader _downloader;
};

} // namespace tolvik
