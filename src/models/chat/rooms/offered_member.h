#pragma once

#include "models/chat/rooms/chat_participant.h"

#include <QString>

#include <optional>

namespace tolvik {

// A person offered to add to a call or to pay: an accepted internal member who may take part,
// every flag off.
ChatParticipant offeredMember(QString id, QString name, std::optional<QString> avatar);

} // namespace tolvik
