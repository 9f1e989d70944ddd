#include "models/teams/group_records.h"
#include "models/teams/ordered_groups.h"
#include "models/teams/team.h"

#include "seeds/scale_rooms_seed.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

// Read over the wire as the Team screens read it: the demo workspace's groups form a tree three
// levels deep in all three kind sections, and a person held only through a group beneath shows so.
TEST(DemoSeedTest, TheDemoWorkspaceHasAGroupTree)
{
    DevBackendFixture server;
    const auto seeded = server->seedDemo(QStringLiteral("demo-pass-groups"));
    ASSERT_FALSE(seeded.workspaceId.isEmpty());
    HttpProbe http(server.baseUrl());
    const QString token = server->signIn(seeded.demoUserId);

    const HttpResult teams = http.get(QStringLiteral("/api/v1/teams/") + seeded.workspaceId + QStringLiteral("/sub-teams"), token);
    ASSERT_EQ(teams.status, 200) << teams.body.left(300).toStdString();
    QList<Team> groups;
    const Json teamsBody = teams.json();
    for (const Json& row : teamsBody["teams"])
        groups.append(Team::fromJson(row));

    QStringList sections;
    for (const GroupTreeSection& section : groupTree(groups))
        sections << section.label;
    EXPECT_EQ(sections, (QStringList{QStringLiteral("Functions"), QStringLiteral("Products"), QStringLiteral("Other")}));
    QStringList walk;
    for (const OrderedGroup& entry : orderedGroups(groups))
        walk << QString(entry.depth * 2, QLatin1Char(' ')) + entry.group.name;
    EXPECT_EQ(walk, (QStringList{QStringLiteral("Engineering"), QStringLiteral("  Mobile"), QStringLiteral("  Platform"),
                                 QStringLiteral("    Build tools"), QStringLiteral("Operations"), QStringLiteral("Product"),
                                 QStringLiteral("  Design"), QStringLiteral("    Design UI"), QStringLiteral("  Web"),
                                 QStringLiteral("Social club")}));

    const HttpResult listed = http.get(QStringLiteral("/api/v1/teams/") + seeded.workspaceId + QStringLiteral("/groups?limit=100"), token);
    ASSERT_EQ(listed.status, 200) << listed.body.left(300).toStdString();
    QMap<QString, GroupSummary> byName;
    const Json listedBody = listed.json();
    for (const Json& row : listedBody["groups"]) {
        const GroupSummary summary = GroupSummary::fromJson(row);
        byName.insert(summary.name, summary);
    }
    ASSERT_EQ(byName.size(), 10);
    QStringList above;
    for (const GroupRef& ref : byName.value(QStringLiteral("Build tools")).ancestors)
        above << ref.name;
    EXPECT_EQ(above, (QStringList{QStringLiteral("Engineering"), QStringLiteral("Platform")}));

    // Ada is in Product only through the groups beneath it (Design, by way of Design UI, and Web).
    const GroupSummary product = byName.value(QStringLiteral("Product"));
    EXPECT_EQ(product.leads().size(), 1);
    std::optional<GroupPerson> ada;
    for (const GroupPerson& person : product.members)
        if (person.name == QLatin1String("Ada Lind"))
            ada = person;
    ASSERT_TRUE(ada.has_value());
    EXPECT_TRUE(ada->heldBeneath);
    QStringList through;
    for (const GroupBeneath& group : ada->beneath)
        through << group.name;
    through.sort();
    EXPECT_EQ(through, (QStringList{QStringLiteral("Design"), QStringLiteral("Web")}));
}

// The measuring rooms a scale run asks for: the demo user's and the colleague's, in the demo
// workspace, each read to its end (no unread count to wait on), newest first below the demo's own
// talk, and made once per data file.
TEST(DemoSeedTest, MeasuringRoomsAreReadToTheirEndBelowTheDemoRoomsAndMadeOnce)
{
    DevBackendFixture server;
    const auto seeded = server->seedDemo(QStringLiteral("demo-pass-scale"));
    devbackend::Store& store = server->store();
    const devbackend::ScaleRoomsPeople people{seeded.demoUserId, seeded.secondUserId, seeded.workspaceId};
    EXPECT_EQ(devbackend::seedScaleRooms(store, people, {0, 4}), 0);
    ASSERT_EQ(devbackend::seedScaleRooms(store, people, {3, 4}), 3);
    EXPECT_EQ(devbackend::seedScaleRooms(store, people, {3, 4}), 0) << "a second start adds none";

    qint64 newestDemo = 0;
    for (const devbackend::RoomRecord& room : store.roomsOfUser(seeded.demoUserId))
        if (!room.name.startsWith(QLatin1String("Scale room")))
            newestDemo = std::max(newestDemo, room.updatedAt);
    qint64 above = newestDemo;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto room = store.room(devbackend::scaleRoomId(i));
        ASSERT_TRUE(room);
        EXPECT_EQ(room->teamId, seeded.workspaceId);
        EXPECT_LT(room->updatedAt, above);
        above = room->updatedAt;
        EXPECT_TRUE(store.isParticipant(room->id, seeded.demoUserId));
        EXPECT_TRUE(store.isParticipant(room->id, seeded.secondUserId));
        const QList<Json> rows = store.roomMessages(room->id, 0, 0, 10, true, seeded.demoUserId);
        ASSERT_EQ(rows.size(), 4);
        EXPECT_EQ(store.receiptSeq(room->id, seeded.demoUserId, QStringLiteral("read")), room->lastSeq);
    }
}

} // namespace
} // namespace tolvik::test
