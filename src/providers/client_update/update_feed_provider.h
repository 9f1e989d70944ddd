#pragma once

#include "providers/state/provider.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace tolvik {

class AppcastService;
struct AppcastVersionInfo;

// The process's update feed, which the account pages read their "Version ..." line from.
extern const Provider<ValueNotifier<AppcastService*>> updateFeedProvider;

// The newest release the update feed names; none when it cannot be read.
[[nodiscard]] QCoro::Task<std::optional<AppcastVersionInfo>> latestVersionOrNone(AppcastService* appcast);

} // namespace tolvik
