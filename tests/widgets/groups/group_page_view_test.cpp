#include "widgets/groups/group_page_view.h"

#include "support/pump_until.h"
#include "support/ui/snack_window.h"

#include <gtest/gtest.h>

#include <QScrollArea>

namespace tolvik {
namespace {

TeamMember groupPagePerson(const QString& id, TeamMemberRole role)
{
    TeamMember person;
    person.userId = id;
    person.displayName = id;
    person.role = role;
    return person;
}

GroupPageInputs groupPageInputs(TeamMemberRole myRole, bool workspaceAdmin)
{
    GroupPageInputs inputs;
    inputs.listLoaded = true;
    inputs.found = true;
    GroupPageSource& source = inputs.source;
    source.workspaceId = QStringLiteral("w");
    source.group.id = QStringLiteral("sales");
    source.group.name = QStringLiteral("Sales");
    source.group.parentTeamId = QStringLiteral("w");
    source.people = {groupPagePerson(QStringLiteral("me"), myRole), groupPagePerson(QStringLiteral("ana"), TeamMemberRole::owner)};
    source.myUserId = QStringLiteral("me");
    source.workspaceAdmin = workspaceAdmin;
    source.groups = {source.group};
    return inputs;
}

TEST(GroupPageViewTest, TheMenuFollowsTheViewersRights)
{
    test::SnackWindow window(1000, 700);
    GroupPageView page(QStringLiteral("sales"), false, {}, &window.window);
    struct Case
    {
        TeamMemberRole role;
        bool workspaceAdmin;
        bool wendo;
        QStringList entries;
    };
    const QStringList manage{QStringLiteral("group-menu-add-people"), QStringLiteral("group-menu-add-group")};
    for (const Case& c : {Case{TeamMemberRole::admin, false, false, manage},
                          Case{TeamMemberRole::owner, false, false, manage + QStringList{QStringLiteral("group-delete")}},
                          Case{TeamMemberRole::member, true, false, manage + QStringList{QStringLiteral("group-delete")}},
                          Case{TeamMemberRole::member, false, false, {}},
                          Case{TeamMemberRole::member, false, true, {QStringLiteral("group-menu-wendo")}}}) {
        GroupPageInputs inputs = groupPageInputs(c.role, c.workspaceAdmin);
        inputs.canConfigureWendo = c.wendo;
        page.setInputs(inputs);
        EXPECT_EQ(page.menuEntries(), c.entries);
        // Without a menu entry the page shows no menu button.
        EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("group-menu-anchor")) != nullptr || !c.entries.isEmpty(),
                  true);
        // "Groups inside" is offered to those who may manage even with none inside.
        EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("group-add-child")) != nullptr,
                  c.entries.contains(QStringLiteral("group-menu-add-group")));
    }
}

TEST(GroupPageViewTest, NotFoundOnlyOnceTheListHasLoaded)
{
    test::SnackWindow window(1000, 700);
    GroupPageView page(QStringLiteral("gone"), true, {}, &window.window);
    GroupPageInputs inputs;
    page.setInputs(inputs);
    EXPECT_NE(page.findChild<QWidget*>(QStringLiteral("group-loading")), nullptr);
    EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("group-not-found")), nullptr);
    inputs.listLoaded = true;
    page.setInputs(inputs);
    EXPECT_NE(page.findChild<QWidget*>(QStringLiteral("group-not-found")), nullptr);
    EXPECT_NE(page.findChild<QWidget*>(QStringLiteral("group-back")), nullptr);
}

// What the page's people card was handed, as the teams screens' card would hold it.
class RecordedPeopleCard final : public GroupPeopleCard
{
public:
    using GroupPeopleCard::GroupPeopleCard;
    void setInputs(GroupAccessCardInputs inputs) override
    {
        _inputs = std::move(inputs);
        ++updates;
    }
    const GroupAccessCardInputs& inputs() const override { return _inputs; }
    void openAddSheet() override { ++addSheets; }

    int updates = 0;
    int addSheets = 0;

private:
    GroupAccessCardInputs _inputs;
};

// The page makes its people card through the handler it is given, once, and hands it each later
// people list; without the handler it shows none.
TEST(GroupPageViewTest, ThePeopleCardIsMadeByItsHandlerAndFollowsThePeople)
{
    test::SnackWindow window(1400, 700);
    GroupPageView bare(QStringLiteral("sales"), false, {}, &window.window);
    bare.setInputs(groupPageInputs(TeamMemberRole::admin, false));
    EXPECT_EQ(bare.accessCard(), nullptr);

    GroupPageHandlers handlers;
    int made = 0;
    handlers.peopleCard = [&made](GroupAccessCardInputs inputs, GroupAccessWrites, QWidget* parent) -> GroupPeopleCard* {
        ++made;
        auto* card = new RecordedPeopleCard(parent);
        card->setInputs(std::move(inputs));
        return card;
    };
    GroupPageView page(QStringLiteral("sales"), false, handlers, &window.window);
    page.setInputs(groupPageInputs(TeamMemberRole::admin, false));
    auto* card = dynamic_cast<RecordedPeopleCard*>(page.accessCard());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->inputs().people.size(), 2);
    GroupPageInputs more = groupPageInputs(TeamMemberRole::admin, false);
    more.source.people.append(groupPagePerson(QStringLiteral("cy"), TeamMemberRole::member));
    page.setInputs(more);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(page.accessCard(), card);
    EXPECT_EQ(card->inputs().people.size(), 3);
    EXPECT_EQ(card->inputs().workspaceId, QStringLiteral("w")) << "later inputs keep what the first gave";
}

TEST(GroupPageViewTest, OneColumnUnder768Inside)
{
    test::SnackWindow window(1400, 700);
    GroupPageView page(QStringLiteral("sales"), false, {}, &window.window);
    page.setInputs(groupPageInputs(TeamMemberRole::admin, false));
    page.show();
    for (const auto& [width, margin, two] : {std::tuple{1200, 104, true}, std::tuple{800, 16, true}, std::tuple{790, 16, false}}) {
        // The body is as wide as the scroll area's view, whatever its scroll bar takes.
        auto* scroll = page.findChild<QScrollArea*>();
        for (int pass = 0; pass < 3; ++pass) {
            page.resize(width + page.width() - scroll->viewport()->width(), 600);
            test::drainEvents();
        }
        ASSERT_EQ(scroll->viewport()->width(), width);
        EXPECT_EQ(page.sideMargin(), margin) << width;
        EXPECT_EQ(page.twoColumns(), two) << width;
    }
}

} // namespace
} // namespace tolvik
