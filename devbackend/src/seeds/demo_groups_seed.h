#pragma once

#include <QString>

namespace tolvik::devbackend {

class Store;

// The people of a demo workspace that its groups are made of.
struct DemoGroupPeople
{
    QString demoUser;
    QString ada;
    QString noor;
};

// Gives `workspaceId` a group tree three levels deep: functions, products and a group of no
// kind, leads and members at every level, so the Team screens have groups to show.
void seedDemoGroups(Store& store, const QString& workspaceId, const DemoGroupPeople& people);

} // namespace tolvik::devbackend
