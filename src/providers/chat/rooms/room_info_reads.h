#pragma once

#include "models/chat/media/room_media_rows.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tolvik {

// The reads of a room's information panel. Each fails (throws) when the
// backend refuses or cannot be reached, so a section can tell a failure from
// an empty list. Tests replace them.
using RoomMediaReader = std::function<QCoro::Task<RoomMediaRowLists>(QString roomId)>;
using StarredRowsReader = std::function<QCoro::Task<std::vector<Json>>(QString roomId)>;
using CommonGroupsReader = std::function<QCoro::Task<std::vector<Json>>(QString userId)>;

// Defaults: the window's account's chat service (100 file rows, 200 text rows for media).
extern const Provider<ValueNotifier<std::shared_ptr<const RoomMediaReader>>> roomMediaReaderProvider;
extern const Provider<ValueNotifier<std::shared_ptr<const StarredRowsReader>>> starredRowsReaderProvider;
extern const Provider<ValueNotifier<std::shared_ptr<const CommonGroupsReader>>> commonGroupsReaderProvider;

} // namespace tolvik
