#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

class StateContainer;

// Sets one person's hourly rate in a workspace for the window's account. None when it was taken,
// else what the rate panel says (the time refusal's sentence, else the ledger's).
[[nodiscard]] QCoro::Task<std::optional<QString>> saveHourlyRate(StateContainer& state, QString teamId, QString userId,
                                                                 double hourlyRate);

} // namespace tolvik
