#pragma once

#include <QString>

namespace tolvik::devbackend {

class DevBackend;

// Fills `roomId` with agent messages that wait on the demo user: an e-mail to
// approve, a pair of questions, a share proposal and an undo offer.
void seedDemoApprovals(DevBackend& backend, const QString& roomId, const QString& agentId, const QString& userId);

} // namespace tolvik::devbackend
