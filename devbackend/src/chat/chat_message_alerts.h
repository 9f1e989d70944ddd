#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <QStringList>

namespace tolvik::devbackend {

using Json = nlohmann::ordered_json;

struct ApiContext;
class Store;

// The service's alerts for chat messages: every stored message is told as "notify.alert" on the
// inbox of each other member it notifies, addressed to that member's registered devices.
// Who is notified: a member mentioned by name (or by "@everyone"/"@here"), and the other person of a
// direct chat; never the sender, nor a member whose seat mutes the room ("is_muted", level
// "none", settings "muted"), nor one whose settings turn notifications, pushes or messages off or
// hold Do Not Disturb. A seat or settings level of "mentions" leaves only mentions.
void registerChatMessageAlerts(ApiContext& context);

// The members a stored message notifies, in the room's member order (the rules above).
QStringList chatMessageAlertRecipients(ApiContext& context, const Json& message);

} // namespace tolvik::devbackend
