#include "seeds/demo_pulse_seed.h"

#include "community/community_routes.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

void seedDemoPulse(Store& store, const QString& workspaceId, const DemoPulsePeople& people)
{
    standInPutCommunityPost(store, workspaceId, people.ada, QStringLiteral("Ada Lind"), QStringLiteral("Launch notes are in"),
                            QStringLiteral("The release notes for Friday are drafted; comments welcome before Thursday."));
    standInPutCommunityPost(store, workspaceId, people.noor, QStringLiteral("Noor Haddad"),
                            QStringLiteral("New icons in the shared folder"),
                            QStringLiteral("The icon sheet for the app and the site is ready for review."));
    standInPutCommunityPost(store, workspaceId, people.demoUser, QStringLiteral("Demo User"),
                            QStringLiteral("Planning moves to Thursday"),
                            QStringLiteral("Planning is on Thursday at 10:00 from now on."));
}

} // namespace tolvik::devbackend
