#pragma once

#include "providers/state/provider.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tolvik {

class AppcastService;
struct AppcastVersionInfo;

// The process's update feed, which the account pages read their "Version ..." line from.
extern const Provider<ValueNotifier<AppcastService*>> updateFeedProvider;

// The newest release the update feed names; none when it cannot be read.
[[nodiscard]] QCoro::Task<std::optional<AppcastVersionInfo>> latestVersionOrNone(AppcastService* appcast);

using LatestVersionSource = std::function<QCoro::Task<std::optional<AppcastVersionInfo>>()>;
// latestVersionOrNone over the window's update feed, read at each call.
LatestVersionSource windowLatestVersion(StateContainer& state);
// latestVersionOrNone over the feed given (it must outlive the source).
LatestVersionSource latestVersionFrom(AppcastService& appcast);

} // namespace tolvik
