#pragma once

#include <QString>

namespace tolvik::devbackend {

class Store;

// The people who write a demo workspace's Pulse posts.
struct DemoPulsePeople
{
    QString demoUser;
    QString ada;
    QString noor;
};

// Gives `workspaceId`'s Pulse three posts of its people, so the Pulse tab opens on a stream, not
// on its empty state.
void seedDemoPulse(Store& store, const QString& workspaceId, const DemoPulsePeople& people);

} // namespace tolvik::devbackend
