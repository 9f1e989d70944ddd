#include "seeds/demo_groups_seed.h"

#include "account/teams_routes.h"
#include "api_context.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QPair>

namespace tolvik::devbackend {

namespace {

QString demoGroup(Store& store, const QString& parentId, const QString& name, const char* kind, const QString& creator,
                  const QList<QPair<QString, QString>>& members)
{
    const qint64 now = nowMicros();
    const TeamRecord group{newUuid(), name, QStringLiteral("group"), parentId, creator, now};
    store.insertTeam(group);
    if (kind)
        standInSetTeamSetting(store, group.id, "group_kind", Json(kind));
    for (const auto& [userId, role] : members)
        store.setTeamMember(group.id, userId, role, now);
    return group.id;
}

} // namespace

void seedDemoGroups(Store& store, const QString& workspaceId, const DemoGroupPeople& people)
{
    const QString lead = QStringLiteral("admin");
    const QString member = QStringLiteral("member");
    store.transaction([&] {
        const QString engineering = demoGroup(store, workspaceId, QStringLiteral("Engineering"), "function",
                                              people.ada, {{people.ada, lead}});
        const QString platform = demoGroup(store, engineering, QStringLiteral("Platform"), nullptr, people.ada,
                                           {{people.ada, lead}, {people.demoUser, member}});
        demoGroup(store, platform, QStringLiteral("Build tools"), nullptr, people.ada, {{people.demoUser, lead}});
        demoGroup(store, engineering, QStringLiteral("Mobile"), nullptr, people.ada, {{people.noor, member}});

        demoGroup(store, workspaceId, QStringLiteral("Operations"), "function", people.demoUser,
                  {{people.demoUser, lead}, {people.noor, member}});

        const QString product = demoGroup(store, workspaceId, QStringLiteral("Product"), "product", people.demoUser,
                                          {{people.demoUser, lead}});
        const QString design = demoGroup(store, product, QStringLiteral("Design"), nullptr, people.noor,
                                         {{people.noor, lead}});
        demoGroup(store, design, QStringLiteral("Design UI"), nullptr, people.noor,
                  {{people.noor, member}, {people.ada, member}});
        demoGroup(store, product, QStringLiteral("Web"), nullptr, people.demoUser, {{people.ada, member}});

        demoGroup(store, workspaceId, QStringLiteral("Social club"), nullptr, people.noor,
                  {{people.noor, lead}, {people.demoUser, member}, {people.ada, member}});
    });
}

} // namespace tolvik::devbackend
