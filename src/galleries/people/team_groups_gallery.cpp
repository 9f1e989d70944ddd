#include "galleries/people/team_groups_gallery.h"

#include "core/theme/theme_controller.h"
#include "screens/teams/group_access_card.h"
#include "utils/async/spawn.h"
#include "widgets/access/access_card.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/groups/group_page_view.h"
#include "widgets/groups/group_tree_list.h"
#include "widgets/groups/groups_overview.h"

#include <QHBoxLayout>
#include <QPalette>

#include <optional>

namespace tolvik {

namespace {

Team teamGroupsGalleryGroup(const QString& id, const QString& name, const QString& parent, const QString& kind,
                            std::optional<QString> purpose = std::nullopt)
{
    Team group;
    group.id = id;
    group.name = name;
    group.parentTeamId = parent;
    group.groupKind = kind;
    group.description = std::move(purpose);
    return group;
}

TeamMember teamGroupsGalleryPerson(const QString& id, const QString& name, TeamMemberRole role,
                                   std::optional<QString> title = std::nullopt)
{
    TeamMember person;
    person.userId = id;
    person.displayName = name;
    person.role = role;
    person.title = std::move(title);
    return person;
}

GroupPerson teamGroupsGallerySummaryPerson(const TeamMember& member)
{
    GroupPerson person;
    person.userId = member.userId;
    person.name = member.displayName.value_or(QString());
    person.role = member.role;
    return person;
}

QList<Team> teamGroupsGalleryGroups()
{
    return {teamGroupsGalleryGroup(QStringLiteral("sales"), QStringLiteral("Sales"), QStringLiteral("w"), QStringLiteral("function"),
                                   QStringLiteral("Finds and keeps the customers who pay for the work.")),
            teamGroupsGalleryGroup(QStringLiteral("outbound"), QStringLiteral("Outbound"), QStringLiteral("sales"), QStringLiteral("function")),
            teamGroupsGalleryGroup(QStringLiteral("partners"), QStringLiteral("Partners"), QStringLiteral("sales"), QStringLiteral("function"),
                                   QStringLiteral("Resellers and referral deals")),
            teamGroupsGalleryGroup(QStringLiteral("product"), QStringLiteral("Product"), QStringLiteral("w"), QStringLiteral("product")),
            teamGroupsGalleryGroup(QStringLiteral("design"), QStringLiteral("Product Design"), QStringLiteral("product"), QStringLiteral("product")),
            teamGroupsGalleryGroup(QStringLiteral("club"), QStringLiteral("Social club"), QStringLiteral("w"), QStringLiteral("other"))};
}

QMap<QString, GroupSummary> teamGroupsGallerySummaries(const QList<TeamMember>& people)
{
    QMap<QString, GroupSummary> out;
    for (const Team& group : teamGroupsGalleryGroups()) {
        GroupSummary summary;
        summary.id = group.id;
        summary.name = group.name;
        const int count = group.id == u"sales" ? int(people.size()) : 1 + int(group.name.size() % 3);
        for (int i = 0; i < count && i < people.size(); ++i)
            summary.members.append(teamGroupsGallerySummaryPerson(people[i]));
        out.insert(group.id, summary);
    }
    return out;
}

} // namespace

TeamGroupsGallery::TeamGroupsGallery(QString look, bool narrow, QWidget* parent) : QWidget(parent), _look(std::move(look))
{
    setObjectName(QStringLiteral("teamGroupsGallery"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().colors.systemBackground);
    setPalette(palette);
    resize(narrow ? 600 : 1200, 860);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    const QList<TeamMember> people{
        teamGroupsGalleryPerson(QStringLiteral("ana"), QStringLiteral("Ana Lee"), TeamMemberRole::owner, QStringLiteral("Head of sales")),
        teamGroupsGalleryPerson(QStringLiteral("ben"), QStringLiteral("Ben Ortiz"), TeamMemberRole::admin),
        teamGroupsGalleryPerson(QStringLiteral("cy"), QStringLiteral("Cy Park"), TeamMemberRole::member, QStringLiteral("Account executive")),
        teamGroupsGalleryPerson(QStringLiteral("dee"), QStringLiteral("Dee Ito"), TeamMemberRole::member),
        teamGroupsGalleryPerson(QStringLiteral("gus"), QStringLiteral("Gus Brand"), TeamMemberRole::guest, QStringLiteral("Agency"))};
    const QMap<QString, GroupSummary> summaries = teamGroupsGallerySummaries(people);

    if (_look.startsWith(u"page")) {
        const bool lead = _look != u"page.member";
        GroupPageHandlers handlers;
        handlers.peopleCard = [](GroupAccessCardInputs inputs, GroupAccessWrites writes, QWidget* parent) -> GroupPeopleCard* {
            return new GroupAccessCard(std::move(inputs), std::move(writes), parent);
        };
        handlers.access.remove = [](QString, QString, GroupStanding) -> QCoro::Task<bool> { co_return false; };
        handlers.access.setLead = [](QString, QString, bool, GroupStanding) -> QCoro::Task<bool> { co_return false; };
        handlers.access.add = [](QString, QString, bool) -> QCoro::Task<bool> { co_return false; };
        _page = new GroupPageView(QStringLiteral("sales"), narrow, handlers, this);
        GroupPageInputs inputs;
        inputs.listLoaded = true;
        inputs.found = true;
        GroupPageSource& source = inputs.source;
        source.workspaceId = QStringLiteral("w");
        source.groups = teamGroupsGalleryGroups();
        source.group = source.groups[0];
        source.group.chatRoomId = QStringLiteral("room-sales");
        source.people = people;
        source.myUserId = lead ? QStringLiteral("ben") : QStringLiteral("cy");
        for (auto it = summaries.constBegin(); it != summaries.constEnd(); ++it)
            source.summaries.insert(it.key(), it.value());
        source.summary = summaries.value(QStringLiteral("sales"));
        GroupPerson beneath = teamGroupsGallerySummaryPerson(people[3]);
        beneath.heldBeneath = true;
        beneath.beneath = {GroupBeneath{QStringLiteral("outbound"), QStringLiteral("Outbound"), false}};
        source.summary->members[3] = beneath;
        inputs.workspacePeople = people;
        _page->setInputs(inputs);
        row->addWidget(_page);
    } else {
        auto* tree = new GroupTreeList(GroupTreeInputs{teamGroupsGalleryGroups(), summaries, true, std::nullopt}, this);
        if (_look == u"tree") {
            row->addWidget(tree);
        } else {
            tree->setFixedWidth(280);
            row->addWidget(tree);
            row->addWidget(new GroupsOverview(GroupsOverviewInputs{teamGroupsGalleryGroups(), summaries, true}, this), 1);
        }
    }
    _overlays = new OverlayHost(this);
    _snacks = new SnackBarHost(_overlays);
}

TeamGroupsGallery::~TeamGroupsGallery() = default;

void TeamGroupsGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_opened || _look != u"page.failed_remove" || !_page || !_page->accessCard())
        return;
    _opened = true;
    // Cy's removal, refused: the row and the notice say so. Found first: the removal takes the
    // row out of the sections at once.
    std::optional<AccessRow> cy;
    for (const AccessSection& section : qobject_cast<GroupAccessCard*>(_page->accessCard())->card()->config().sections)
        for (const AccessRow& shown : section.rows)
            if (shown.id == u"cy")
                cy = shown;
    if (cy)
        spawn(qobject_cast<GroupAccessCard*>(_page->accessCard())->card()->removeRow(*cy), "gallery refused remove");
}

} // namespace tolvik
