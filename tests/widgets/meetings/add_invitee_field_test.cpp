#include "widgets/meetings/add_invitee_field.h"

#include "widgets/meetings/invitee_chip.h"
#include "widgets/ui/controls/app_button.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

InvitePerson addInviteePerson(const QString& id, const QString& name, std::optional<QString> email = std::nullopt)
{
    return InvitePerson{id, name, std::nullopt, std::move(email)};
}

QStringList addInviteeLabels(const AddInviteeField& field)
{
    QStringList out;
    for (const InviteSuggestion& suggestion : field.shown())
        out.append(suggestion.kind == InviteSuggestion::Kind::person ? suggestion.person.name : suggestion.text);
    return out;
}

AppInteraction* addInviteeRow(const AddInviteeField& field, const QString& label)
{
    for (AppInteraction* row : field.findChildren<AppInteraction*>(QStringLiteral("addInviteeSuggestion"))) {
        if (row->accessibleName() == label)
            return row;
    }
    return nullptr;
}

class AddInviteeFieldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        field.setTeam({addInviteePerson("ana", "Ana Lind"), addInviteePerson("bo", "Bo Berg"),
                       addInviteePerson("cai", "Cai Wu"), addInviteePerson("dov", "Dov Hale"),
                       addInviteePerson("eve", "Eve Stone"), addInviteePerson("fay", "Fay Anand"),
                       addInviteePerson("me", "Me Myself")});
        field.setExistingKeys({QStringLiteral("me")});
        field.setCurrentUserId(QStringLiteral("me"));
    }

    AddInviteeField field;
};

TEST_F(AddInviteeFieldTest, TypingNarrowsTheTeamJoinsTheSearchAndShowsAtMostFive)
{
    EXPECT_TRUE(field.shown().isEmpty()); // neither focused nor typed into

    QSignalSpy asked(&field, &AddInviteeField::queryChanged);
    QTest::keyClicks(field.input(), QStringLiteral("AN"));
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.last().first().toString(), QStringLiteral("AN"));
    EXPECT_EQ(addInviteeLabels(field), (QStringList{QStringLiteral("Ana Lind"), QStringLiteral("Fay Anand")}));

    QList<InvitePerson> found;
    for (int i = 0; i < 6; ++i)
        found.append(addInviteePerson(QStringLiteral("x%1").arg(i), QStringLiteral("Annika %1").arg(i)));
    field.setFound(found, false);
    const QStringList shown = addInviteeLabels(field);
    ASSERT_EQ(shown.size(), AddInviteeField::kShownSuggestions);
    EXPECT_EQ(shown.mid(0, 3), (QStringList{QStringLiteral("Ana Lind"), QStringLiteral("Fay Anand"), QStringLiteral("Annika 0")}));

    // Below two characters what an earlier search found is not offered.
    QTest::keyClick(field.input(), Qt::Key_Backspace);
    EXPECT_EQ(addInviteeLabels(field), (QStringList{QStringLiteral("Ana Lind"), QStringLiteral("Cai Wu"),
                                                    QStringLiteral("Dov Hale"), QStringLiteral("Fay Anand")}));
}

TEST_F(AddInviteeFieldTest, FocusAloneOffersTheFirstFiveTeamPeopleAndLeavingHidesThem)
{
    QWidget window;
    auto* other = new QLineEdit(&window);
    field.setParent(&window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(other);
    column->addWidget(&field);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field.input()->setFocus();
    ASSERT_TRUE(field.input()->hasFocus());
    EXPECT_EQ(addInviteeLabels(field), (QStringList{QStringLiteral("Ana Lind"), QStringLiteral("Bo Berg"),
                                                    QStringLiteral("Cai Wu"), QStringLiteral("Dov Hale"),
                                                    QStringLiteral("Eve Stone")}));
    other->setFocus();
    EXPECT_TRUE(field.shown().isEmpty());
    field.setParent(nullptr);
}

TEST_F(AddInviteeFieldTest, ChoosingAPersonOrAnAddressTellsTheOwnerAndClearsTheField)
{
    QSignalSpy people(&field, &AddInviteeField::personPicked);
    QSignalSpy emails(&field, &AddInviteeField::emailEntered);
    QTest::keyClicks(field.input(), QStringLiteral("bo"));
    AppInteraction* bo = addInviteeRow(field, QStringLiteral("Bo Berg"));
    ASSERT_NE(bo, nullptr);
    bo->activate();
    ASSERT_EQ(people.size(), 1);
    EXPECT_EQ(people.first().first().value<InvitePerson>().userId, QStringLiteral("bo"));
    EXPECT_TRUE(field.input()->text().isEmpty());

    QTest::keyClicks(field.input(), QStringLiteral(" New@Guest.io "));
    AppInteraction* invite = addInviteeRow(field, QStringLiteral("Invite new@guest.io"));
    ASSERT_NE(invite, nullptr);
    invite->activate();
    ASSERT_EQ(emails.size(), 1);
    EXPECT_EQ(emails.first().first().toString(), QStringLiteral("new@guest.io"));
    EXPECT_TRUE(field.input()->text().isEmpty());

    // Return hands over the text as typed; the owner decides whether it is an address.
    QTest::keyClicks(field.input(), QStringLiteral("not an address"));
    QTest::keyClick(field.input(), Qt::Key_Return);
    ASSERT_EQ(emails.size(), 2);
    EXPECT_EQ(emails.last().first().toString(), QStringLiteral("not an address"));
    EXPECT_TRUE(field.input()->text().isEmpty());
}

TEST_F(AddInviteeFieldTest, TakenPeopleAndAddressesGiveNotesOrNothing)
{
    field.setExistingKeys({QStringLiteral("me"), QStringLiteral("bo"), QStringLiteral("old@guest.io")});
    QTest::keyClicks(field.input(), QStringLiteral("Bo"));
    EXPECT_TRUE(field.shown().isEmpty());
    EXPECT_TRUE(field.nobodyFoundShown());

    field.input()->clear();
    QTest::keyClicks(field.input(), QStringLiteral("me@x.io"));
    field.setFound({addInviteePerson("me", "Me Myself", QStringLiteral("me@x.io"))}, false);
    ASSERT_EQ(field.shown().size(), 1);
    EXPECT_EQ(field.shown().first().kind, InviteSuggestion::Kind::note);
    EXPECT_EQ(field.shown().first().text, QStringLiteral("That's you"));
    EXPECT_TRUE(field.findChildren<AppInteraction*>(QStringLiteral("addInviteeSuggestion")).isEmpty());

    field.input()->clear();
    QTest::keyClicks(field.input(), QStringLiteral("OLD@guest.io"));
    EXPECT_TRUE(field.shown().isEmpty()); // already on the list as a guest
}

TEST_F(AddInviteeFieldTest, NobodyFoundWaitsForTwoCharactersAndTheSearch)
{
    const struct {
        const char* text;
        bool searching;
        bool nobody;
    } cases[] = {
        {"z", false, false},
        {"zq", true, false},
        {"zq", false, true},
        {"zzz@", false, true},
    };
    for (const auto& c : cases) {
        field.input()->clear();
        QTest::keyClicks(field.input(), QString::fromLatin1(c.text));
        field.setFound({}, c.searching);
        EXPECT_EQ(field.nobodyFoundShown(), c.nobody) << c.text << " searching " << c.searching;
        EXPECT_EQ(field.searching(), c.searching);
    }
}

TEST(InviteeChipTest, OnlyARemovableChipAsksForItsRemoval)
{
    InviteeChip inert(QStringLiteral("You"), QStringLiteral("me"));
    QSignalSpy quiet(&inert, &InviteeChip::removeRequested);
    inert.activate();
    EXPECT_TRUE(quiet.isEmpty());
    EXPECT_EQ(inert.accessibleName(), QStringLiteral("You"));
    EXPECT_FALSE(inert.closeMarkShown());

    InviteeChip chip(QStringLiteral("Ana"), QStringLiteral("ana"), QStringLiteral("Ana Lind"));
    chip.setRemovable(true);
    QSignalSpy removed(&chip, &InviteeChip::removeRequested);
    chip.activate();
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("Ana, tap to remove"));
    EXPECT_TRUE(chip.closeMarkShown());
}

} // namespace
} // namespace tolvik
