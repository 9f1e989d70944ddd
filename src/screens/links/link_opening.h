#pragma once

#include "models/work/work_ref.h"
#include "widgets/routing/opens_in_place.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

namespace tolvik {

class RouterView;
class StateContainer;

// A link tapped in rendered text. "document:" and "task:" references open
// beside the open chat, else at their location; "chat:<id>" selects the room
// on "/chats"; product pages that need a real browser go to the system
// browser, other http(s) addresses to the in-app browser view; anything else
// does nothing. Failures are swallowed.
void onTapBodyLink(QPointer<RouterView> router, StateContainer& state, const QString& text);

// Opens a work reference by kind (the shell installs it as the work-reference
// opener). Without `inPlace` the keyboard decides; a reference opens beside
// the content only without it and on a window of at least 768 points.
[[nodiscard]] QCoro::Task<void> openWorkRefByKind(QPointer<RouterView> router, StateContainer& state,
                                                  QPointer<QWidget> context, WorkRef ref,
                                                  std::optional<bool> inPlace = std::nullopt);

} // namespace tolvik
