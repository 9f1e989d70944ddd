#include "core/config/app_constants.h"
#include "providers/contacts/blocked_people_notifier.h"
#include "providers/state/state_container.h"
#include "screens/settings/blocked_people_list.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "services/users/blocked_people_service.h"
#include "support/contacts_backend_fixture.h"
#include "support/fake_clock.h"
#include "support/pump_until.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/app_button.h"

#include <gtest/gtest.h>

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

    QStringList shownIds(const QWidget& list) const
    {
        QStringList ids;
        for (QWidget* row : list.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^blockedPerson_")),
                                                        Qt::FindDirectChildrenOnly))
            ids << row->objectName().mid(QStringLiteral("blockedPerson_").size());
        return ids;
    }

    QTemporaryDir dir;
    test::FakeClock clock;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    BlockedPeopleService service{&prefs};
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
