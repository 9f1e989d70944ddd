#pragma once

#include "models/user/chosen_status.h"

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <optional>

namespace tolvik {

// Where the own-status pickers read the chosen status, hear of its changes and leave a
// choice; the account's chosen status holder is one.
class OwnStatusChoice
{
public:
    virtual ~OwnStatusChoice() = default;

    virtual std::optional<ChosenStatus> chosenStatus() const = 0;
    // Runs `changed` after each change while `receiver` lives.
    virtual QMetaObject::Connection onChosenStatusChange(QObject* receiver, std::function<void()> changed) = 0;
    // Shows at once and stores; a failed store puts the previous status back and rethrows.
    [[nodiscard]] virtual QCoro::Task<void> chooseStatus(std::optional<ChosenStatus> status) = 0;
    // The object whose end is the chooser's end, for pickers that outlive it.
    virtual QObject* lifetime() = 0;
};

} // namespace tolvik
