#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace tolvik {

// The backend's refusal of a room or message command: its status and the sentence it gave,
// which screens show unchanged.
struct RoomRefusal
{
    int status = 0;
    QString message;
};

// The refusal `failure` holds, when it is a room command's; none for any other failure.
std::optional<RoomRefusal> roomRefusalOf(const std::exception_ptr& failure);

// The sentence for a failed send of any kind ("Couldn't <verb> ..."), connection failures told
// as such.
QString roomSendFailureText(const std::exception_ptr& failure, const QString& verb);

} // namespace tolvik
