#pragma once

#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class AccountSession;
class ProfileImageCache;
class TeamCacheHelper;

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

    // No team source: no team avatars known.
    AvatarPrefetchService(TeamAvatarSource teamAvatars, Downloader downloader);

    // The account's: its teams' cached members, into its profile image cache.
    static AvatarPrefetchService& of(AccountSession& session);

    [[nodiscard]] QCoro::Task<void> prefetch(QString url);
    // Every distinct non-empty avatar of the teams' cached members, at most
    // three downloads at a time; done when all have ended. Once `asker` is
    // gone no further team is read (its cache may be closing with it).
    [[nodiscard]] QCoro::Task<void> prefetchAll(QStringList teamIds, std::optional<AliveGuard> asker = std::nullopt);

    // Downloads into `cache` (an account's); a fresh cached copy is kept, otherwise the
    // address is downloaded. The cache must outlive the downloader.
    static Downloader downloaderInto(ProfileImageCache& cache);
    // The avatars of `cache`'s members of a team (an account's). The cache must outlive the source.
    static TeamAvatarSource teamAvatarsFrom(TeamCacheHelper& cache);

private:
    TeamAvatarSource _teamAvatars;
    Downloader _downloader;
};

} // namespace tolvik
