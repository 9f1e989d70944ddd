#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace tolvik {

// The server's own words when a room command was refused with 403; none for any other failure.
std::optional<QString> forbiddenRoomMessage(const std::exception_ptr& failure);

} // namespace tolvik
