#include "screens/people/workspace_people_picker.h"

#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/scripted_answers.h"
#include "utils/prefs/preferences.h"
#include "widgets/assistant/assistant_avatar.h"
#include "widgets/common/keyed_list.h"
#include "widgets/display/clamped_text.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/sharing/person_row.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>


namespace tolvik {
namespace {

User pickerUser(const QString& id, const QString& name, std::optional<QString> kind = std::nullopt)
{
    User user;
    user.id = id;
    user.displayName = name;
    user.email = id + QStringLiteral("@x.io");
    user.actorKind = std::move(kind);
    return user;
}

QStringList pickerIds(const QList<User>& users)
{
    QStringList ids;
    for (const User& user : users)
        ids.append(user.id);
    return ids;
}

TEST(WorkspacePeoplePickerRules, RosterMatchesAndTypedName)
{
    const QList<User> users{pickerUser(QStringLiteral("a"), QStringLiteral("Ana Lee")),
                            pickerUser(QStringLiteral("b"), QStringLiteral("Bo")),
                            pickerUser(QStringLiteral("c"), QStringLiteral("ANABEL"))};
    EXPECT_EQ(pickerIds(rosterMatches(users, QStringLiteral("  ana "), {})), (QStringList{"a", "c"}));
    EXPECT_EQ(pickerIds(rosterMatches(users, QStringLiteral(" "), {QStringLiteral("b")})), (QStringList{"a", "c"}));

    EXPECT_EQ(typedName(QStringLiteral("  Ana   Lee "), {QStringLiteral("Bo")}), QStringLiteral("Ana Lee"));
    EXPECT_EQ(typedName(QStringLiteral("Ana\u00A0\tLee"), {}), QStringLiteral("Ana Lee"));
    EXPECT_FALSE(typedName(QStringLiteral("  Ana   Lee "), {QStringLiteral(" ana lee")}).has_value());
    EXPECT_FALSE(typedName(QStringLiteral("   "), {}).has_value());
}

class WorkspacePeoplePickerTest : public ::testing::Test
{
protected:
    WorkspacePeoplePickerTest()
        : prefs(dir.filePath(QStringLiteral("prefs.json"))),
          scope(root, {ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u1"))),
                       workspaceRosterSearchProvider.overrideWithValue(RosterSearch{searchFunction()}),
                       peopleSearchScopeProvider.inScope(),
                       workspaceNameProvider.overrideWith([](StateContainer& c, const std::optional<QString>& team) {
                           return OptionalTextNotifier::create(c, [team](Watch&) {
                               return team ? std::optional<QString>(QStringLiteral("Acme")) : std::nullopt;
                           });
                       })})
    {
        PeopleSearchCache::setStoreForTesting(&prefs);
        PeopleSearchCache::clearMemoryForTesting();
    }
    ~WorkspacePeoplePickerTest() override
    {
        PeopleSearchCache::clearMemoryForTesting();
        PeopleSearchCache::setStoreForTesting(nullptr);
    }

    std::shared_ptr<const RosterSearchFunction> searchFunction()
    {
        return std::make_shared<const RosterSearchFunction>(
            [this](QString query, std::optional<QString>) { return roster.next(std::move(query)); });
    }
    void answer(QList<User> users) { roster.answer(std::move(users)); }
    void fail() { roster.fail(); }
    static QWidget* row(QWidget& picker, const QString& name)
    {
        for (auto* child : picker.findChildren<PersonRow*>(name)) {
            if (!child->isHidden())
                return child;
        }
        return nullptr;
    }

    test::FakeClock clock;
    QTemporaryDir dir;
    Preferences prefs;
    test::ScriptedAnswers<QList<User>> roster;
    const QStringList& queries = roster.queries;
    StateContainer root;
    StateContainer scope;
};

TEST_F(WorkspacePeoplePickerTest, EmptyTextOnlyForSettledSearchesOfTwoCharacters)
{
    WorkspacePeoplePickerConfig config;
    config.teamId = QStringLiteral("t1");
    config.emptyText = QStringLiteral("Nobody found");
    WorkspacePeoplePicker picker(scope, config);

    picker.setQuery(QStringLiteral("a"));
    clock.advanceMs(1000);
    EXPECT_FALSE(picker.showsEmptyText());
    EXPECT_TRUE(queries.isEmpty());

    auto* field = static_cast<AppSearchField*>(picker.searchField());
    field->clear();
    QTest::keyClicks(field->editor(), QStringLiteral("zz")); // typed in the field
    EXPECT_EQ(picker.query(), QStringLiteral("zz"));
    EXPECT_FALSE(picker.showsEmptyText()); // still searching
    clock.advanceMs(300);
    fail();
    EXPECT_FALSE(picker.showsEmptyText());
    EXPECT_TRUE(picker.showsRetryLine());

    picker.search().retry();
    answer({});
    EXPECT_TRUE(picker.showsEmptyText());
    EXPECT_FALSE(picker.showsRetryLine());
}

TEST_F(WorkspacePeoplePickerTest, ListsSearchResultsWithDetailsAndTellsOwnersLater)
{
    QList<QStringList> told;
    QStringList picked;
    WorkspacePeoplePickerConfig config;
    config.teamId = QStringLiteral("t1");
    config.excludeIds = {QStringLiteral("gone")};
    config.showAgents = true;
    config.onPick = [&](const User& user) { picked.append(user.id); };
    config.onResults = [&](const QList<User>& users) { told.append(pickerIds(users)); };
    WorkspacePeoplePicker picker(scope, config);
    picker.resize(400, 400);
    picker.show();
    picker.setQuery(QStringLiteral("an"));
    clock.advanceMs(300);
    ASSERT_EQ(queries, QStringList{QStringLiteral("an")});

    User outside = pickerUser(QStringLiteral("out"), QStringLiteral("Ana Out"));
    outside.standing = QStringLiteral("outside");
    User seat = pickerUser(QStringLiteral("seat"), QStringLiteral("Analyst"), QStringLiteral("agent"));
    seat.isPurposeBuilt = true;
    const qsizetype toldBefore = told.size();
    answer({pickerUser(QStringLiteral("ana"), QStringLiteral("Ana")), pickerUser(QStringLiteral("gone"), QStringLiteral("Anna")),
            outside, seat});
    EXPECT_EQ(pickerIds(picker.listedUsers()), (QStringList{"ana", "out", "seat"}));
    EXPECT_EQ(told.size(), toldBefore); // one event-loop turn later
    QCoreApplication::processEvents();
    ASSERT_GT(told.size(), toldBefore);
    EXPECT_EQ(told.last(), (QStringList{"ana", "out", "seat"}));

    auto* outsideRow = dynamic_cast<PersonRow*>(row(picker, QStringLiteral("person-out")));
    ASSERT_NE(outsideRow, nullptr);
    auto* detail = outsideRow->detailWidget();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(static_cast<ClampedText*>(detail)->text(), QStringLiteral("Not in Acme · out@x.io"));
    auto* seatRow = dynamic_cast<PersonRow*>(row(picker, QStringLiteral("person-seat")));
    ASSERT_NE(seatRow, nullptr);
    auto* seatAvatar = dynamic_cast<AssistantAvatar*>(seatRow->avatarWidget());
    ASSERT_NE(seatAvatar, nullptr);
    EXPECT_EQ(seatAvatar->seatId(), QStringLiteral("seat"));
    QCoreApplication::processEvents();
    QTest::mouseClick(outsideRow, Qt::LeftButton);
    EXPECT_EQ(picked, QStringList{QStringLiteral("out")});

    // Disabled: no row reacts.
    config.enabled = false;
    picker.setConfig(config);
    QCoreApplication::processEvents();
    QTest::mouseClick(row(picker, QStringLiteral("person-ana")), Qt::LeftButton);
    EXPECT_EQ(picked.size(), 1);
}

TEST_F(WorkspacePeoplePickerTest, RosterListsFiftyAndOffersTheTypedName)
{
    QList<User> roster;
    for (int i = 0; i < 80; ++i)
        roster.append(pickerUser(QStringLiteral("p%1").arg(i), QStringLiteral("Ana %1").arg(i)));
    roster.append(pickerUser(QStringLiteral("bot"), QStringLiteral("Ana Bot"), QStringLiteral("agent")));
    QList<User> told;
    QStringList used;
    WorkspacePeoplePickerConfig config;
    config.roster = roster;
    config.excludeIds = {QStringLiteral("p0")};
    config.onResults = [&](const QList<User>& users) { told = users; };
    config.onUseName = [&](const QString& name) { used.append(name); };
    config.useNameLabel = QStringLiteral("Use this name");
    WorkspacePeoplePicker picker(scope, config);

    picker.setQuery(QStringLiteral("ana"));
    const QList<User> listed = picker.listedUsers();
    ASSERT_EQ(listed.size(), 50);
    EXPECT_EQ(listed.first().id, QStringLiteral("p1"));
    EXPECT_TRUE(queries.isEmpty()); // a roster is never searched
    clock.advanceMs(1000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(told.isEmpty());

    picker.setQuery(QStringLiteral("  ana bot "));
    EXPECT_EQ(pickerIds(picker.listedUsers()), QStringList{QStringLiteral("bot")}); // agents in a roster are listed
    EXPECT_FALSE(picker.offeredName().has_value());
    picker.setQuery(QStringLiteral("  Ana   Lee "));
    EXPECT_EQ(picker.offeredName(), QStringLiteral("Ana Lee"));
    QWidget* nameRow = row(picker, QStringLiteral("name-Ana Lee"));
    ASSERT_NE(nameRow, nullptr);
    picker.resize(400, 400);
    picker.show();
    QCoreApplication::processEvents();
    QTest::mouseClick(nameRow, Qt::LeftButton);
    EXPECT_EQ(used, QStringList{QStringLiteral("Ana Lee")});

    // Disabled: the typed-name row takes no tap either.
    config.enabled = false;
    picker.setConfig(config);
    QCoreApplication::processEvents();
    nameRow = row(picker, QStringLiteral("name-Ana Lee"));
    ASSERT_NE(nameRow, nullptr);
    QTest::mouseClick(nameRow, Qt::LeftButton);
    EXPECT_EQ(used.size(), 1);
}

// A long roster: rows exist only for what shows, within the most height; a
// person whose fields changed gets a new row while the others keep theirs.
TEST_F(WorkspacePeoplePickerTest, ALongRosterBuildsOnlyTheRowsOnScreen)
{
    QList<User> roster;
    for (int i = 0; i < 50; ++i)
        roster.append(pickerUser(QStringLiteral("p%1").arg(i), QStringLiteral("Ana %1").arg(i)));
    WorkspacePeoplePickerConfig config;
    config.roster = roster;
    config.onUseName = [](const QString&) {};
    config.maxHeight = 240;
    WorkspacePeoplePicker picker(scope, config);
    picker.resize(400, 600);
    picker.show();
    picker.setQuery(QStringLiteral("ana"));
    QCoreApplication::processEvents();
    KeyedList* list = picker.list();
    EXPECT_EQ(list->count(), 51); // the fifty and the typed name
    EXPECT_LE(list->height(), 240);
    EXPECT_GT(list->height(), 0);
    EXPECT_LT(list->liveRowCount(), 30);
    QWidget* first = row(picker, QStringLiteral("person-p0"));
    QWidget* second = row(picker, QStringLiteral("person-p1"));
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(row(picker, QStringLiteral("person-p49")));

    list->scrollToKey(list->keyAt(list->count() - 1));
    QCoreApplication::processEvents();
    ASSERT_TRUE(row(picker, QStringLiteral("name-ana")));
    ASSERT_TRUE(row(picker, QStringLiteral("person-p49")));
    list->scrollToKey(list->keyAt(0));
    QCoreApplication::processEvents();

    roster[1].email = QStringLiteral("new@x.io");
    config.roster = roster;
    picker.setConfig(config);
    QCoreApplication::processEvents();
    first = row(picker, QStringLiteral("person-p0"));
    QWidget* renamed = row(picker, QStringLiteral("person-p1"));
    ASSERT_TRUE(first && renamed);
    EXPECT_EQ(static_cast<ClampedText*>(static_cast<PersonRow*>(renamed)->detailWidget())->text(),
              QStringLiteral("new@x.io"));

    // Only the query changes: a person still listed keeps their row.
    picker.setQuery(QStringLiteral("ana "));
    QCoreApplication::processEvents();
    EXPECT_EQ(row(picker, QStringLiteral("person-p0")), first);

    // Without a most height the rows stand a screenful high at most.
    config.maxHeight.reset();
    picker.setConfig(config);
    QCoreApplication::processEvents();
    EXPECT_LE(list->height(), WorkspacePeoplePicker::kDefaultListMaxHeight);
    EXPECT_GT(list->height(), 240);
}

} // namespace
} // namespace tolvik
