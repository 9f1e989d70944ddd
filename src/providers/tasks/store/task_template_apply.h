#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

class StateContainer;

// Makes a quest from a template with the window's account: the new quest's id, none when
// signed out or on any failure.
[[nodiscard]] QCoro::Task<std::optional<QString>> applyTaskTemplateIn(StateContainer& state, QString templateId);

} // namespace tolvik
