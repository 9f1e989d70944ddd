#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tolvik {

class RouterView;
class StateContainer;

// Opens a location of the window (its router's go).
using GroupPageOpener = std::function<void(const QString& location)>;

// Creates "New group" in the active workspace, under `parentGroupId` when given, then opens its
// page. The notice bar of `context` and `open` are taken before waiting, so a refusal is told
// ("Couldn't create the group") even when the asking screen is gone by then. Without an active
// workspace it does nothing. True when the group was made and opened.
[[nodiscard]] QCoro::Task<bool> createAndOpenGroup(StateContainer& container, QWidget* context,
                                                   std::optional<QString> parentGroupId, GroupPageOpener open);

// Makes createAndOpenGroup what every "New group" control of the window runs, at the top of the
// tree, opening the page through `router`.
void installNewGroupCreator(StateContainer& state, RouterView& router);

} // namespace tolvik
