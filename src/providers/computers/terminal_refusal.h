#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace tolvik {

// The backend's refusal of a terminal call: its code and the sentence it gave.
struct TerminalRefusal
{
    QString code;
    QString message;
};

// The refusal `failure` holds, when it is the backend's; none for any other failure.
std::optional<TerminalRefusal> terminalRefusalOf(const std::exception_ptr& failure);

} // namespace tolvik
