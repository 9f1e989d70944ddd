#include "core/config/app_constants.h"
#include "providers/contacts/blocked_people_notifier.h"
#include "providers/state/state_container.h"
#include "screens/settings/blocked_people_list.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "services/users/blocked_people_service.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QTemporaryDir>

namespace tolvik {
namespace {

class BlockedPeopleListTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        snacks = new SnackBarHost(new OverlayHost(window.get()));
        window->show();
    }
    void TearDown() override { window.reset(); }

    // Top to bottom as drawn: the rows sit in a virtual list that recycles them.
    QStringList shownIds(const QWidget& list) const
    {
        QList<QWidget*> rows = list.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^blockedPerson_")));
        std::stable_sort(rows.begin(), rows.end(), [&list](const QWidget* a, const QWidget* b) {
            return a->mapTo(&list, QPoint()).y() < b->mapTo(&list, QPoint()).y();
        });
        QStringList ids;
        for (QWidget* row : rows)
            ids << row->objectName().mid(QStringLiteral("blockedPerson_").size());
        return ids;
    }

    QTemporaryDir dir;
    test::FakeClock clock;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    BlockedPeopleService service{tokens(), &prefs};
    std::unique_ptr<QWidget> window;
    SnackBarHost* snacks = nullptr;
};

TEST_F(BlockedPeopleListTest, AFailedUnblockPutsTheRowBackAndNamesThePerson)
{
    backend->overrideRoute(
        "GET", QStringLiteral("/api/v1/users/me/blocked"),
        devbackend::ScriptedAnswer::json(
            200, Json{{"people",
                       {{{"user_id", "a"}, {"display_name", "Ana"}, {"blocked_at", "2024-05-01T10:00:00Z"}},
                        {{"user_id", "b"}, {"display_name", "   "}},
                        {{"user_id", "c"}, {"display_name", "Bo"}}}}}));
    backend->overrideRoute("DELETE", QStringLiteral("/api/v1/users/b/block"),
                           devbackend::ScriptedAnswer::json(500, Json::object()));
    StateContainer root;
    StateContainer scope(root, {blockedPeopleProvider.overrideWith([this](StateContainer&) {
                             return std::make_unique<BlockedPeopleNotifier>(me.userId, &service);
                         })});
    BlockedPeopleList list(scope, window.get());
    EXPECT_NE(list.findChild<QWidget*>(QStringLiteral("blockedPeopleLoading")), nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return shownIds(list).size() == 3; }));
    const BlockedPeopleState& state = scope.read(blockedPeopleProvider).state();
    EXPECT_EQ(BlockedPeopleList::blockedLine(state.people[0]), QStringLiteral("Blocked May 1, 2024"));
    EXPECT_EQ(BlockedPeopleList::blockedLine(state.people[1]), QStringLiteral("Blocked"));

    list.unblock(state.people[1]);
    EXPECT_EQ(shownIds(list), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    ASSERT_TRUE(test::pumpUntil([&] { return !list.isUnblocking(QStringLiteral("b")); }));
    EXPECT_EQ(shownIds(list), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    clock.advanceMs(1000);
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Could not unblock Unknown person. Try again."));
}

TEST_F(BlockedPeopleListTest, AThousandBlockedPeopleBuildAScreenfulAndUnblockingOneRebuildsOnlyItsRow)
{
    Json people = Json::array();
    for (int i = 0; i < 1000; ++i)
        people.push_back(Json{{"user_id", "u" + std::to_string(i)}, {"display_name", "Person " + std::to_string(i)}});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/users/me/blocked"),
                           devbackend::ScriptedAnswer::json(200, Json{{"people", people}}));
    backend->overrideRoute("DELETE", QStringLiteral("/api/v1/users/u1/block"),
                           devbackend::ScriptedAnswer::json(500, Json::object()));
    StateContainer root;
    StateContainer scope(root, {blockedPeopleProvider.overrideWith([this](StateContainer&) {
                             return std::make_unique<BlockedPeopleNotifier>(me.userId, &service);
                         })});
    BlockedPeopleList list(scope, window.get());
    list.resize(600, 800);
    list.show();
    ASSERT_TRUE(test::pumpUntil([&] { return list.list()->count() == 1000; }));
    test::drainEvents();
    KeyedList* rows = list.list();
    EXPECT_LE(rows->height(), 600) << "the people scroll inside a list of bounded height";
    EXPECT_LE(rows->liveRowCount(), (rows->viewport()->height() + 2 * rows->overscan()) / 40 + 2);
    EXPECT_LT(rows->createdRowCount(), 40);

    // Unblocking one shows its spinner: only that row is built again.
    const int binds = list.bindCount();
    const BlockedPeopleState& state = scope.read(blockedPeopleProvider).state();
    list.unblock(state.people[1]);
    EXPECT_LE(list.bindCount(), binds + 2) << "its row, and one more coming into view if it left";
    ASSERT_TRUE(test::pumpUntil([&] { return !list.isUnblocking(QStringLiteral("u1")); }));
    test::drainEvents();
}

TEST_F(BlockedPeopleListTest, EmptyAndFailedListsSaySo)
{
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(503, Json::object());
    backend->overrideRoute("GET", QStringLiteral("/api/v1/users/me/blocked"), down);
    StateContainer root;
    StateContainer scope(root, {blockedPeopleProvider.overrideWith([this](StateContainer&) {
                             return std::make_unique<BlockedPeopleNotifier>(me.userId, &service);
                         })});
    BlockedPeopleList list(scope, window.get());
    ASSERT_TRUE(test::pumpUntil([&] { return list.findChild<QWidget*>(QStringLiteral("blockedPeopleFailed")); }));
    auto* retry = list.findChild<AppButton*>(QStringLiteral("blockedPeopleRetry"));
    ASSERT_NE(retry, nullptr);
    Q_EMIT retry->tapped();
    EXPECT_TRUE(test::pumpUntil([&] { return list.findChild<QWidget*>(QStringLiteral("blockedPeopleEmpty")); }))
        << "the stand-in's list is empty";
}

} // namespace
} // namespace tolvik
