#include "models/chat/rooms/chat_room.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/sharing/access_asks.h"
#include "support/pump_until.h"
#include "support/fixtures/share_stand_in_fixture.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "screens/sharing/locked_thing.h"
#include "widgets/display/clamped_text.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

// Bo cannot open Ana's task t1; the locked lines ask through the stand-in.
class LockedThingTest : public test::ShareStandInTest
{
protected:
    void SetUp() override
    {
        ShareStandInTest::SetUp();
        switchToBo();
        backend->clearRequestLog();
        // No room is open: the lines never start the chat state, whose room
        // list would outlive the test.
        window = std::make_unique<StateContainer>(
            *state, std::vector<ProviderOverride>{selectedChatProvider.overrideWithValue(std::optional<ChatRoom>{}),
                                                   accessAsksProvider.inScope()});
    }
    void TearDown() override
    {
        window.reset();
        ShareStandInTest::TearDown();
    }
    std::unique_ptr<StateContainer> window;
    int asks() { return requests("POST", QStringLiteral("/api/v1/access/suggestions")); }
    static ClampedText* failure(const AskForAccess& ask)
    {
        return ask.findChild<ClampedText*>(QStringLiteral("ask-failed-task:t1"));
    }
};

TEST_F(LockedThingTest, TwoMentionsOfOneTaskShareTheAnswerAndADocumentKeepsItsOwn)
{
    backend->overrideRoute("POST", QStringLiteral("/api/v1/access/suggestions"),
                           devbackend::ScriptedAnswer::json(200, Json{{"status", "asked"}, {"asked", {"Ana", "Bo"}}}));
    LockedThingRow first(*window, ResourceType::Task, QStringLiteral("t1"));
    LockedThingRow second(*window, ResourceType::Task, QStringLiteral("t1"));
    LockedThingRow document(*window, ResourceType::Document, QStringLiteral("t1"));
    EXPECT_EQ(first.objectName(), QStringLiteral("locked-task:t1"));
    ASSERT_NE(first.ask()->button(), nullptr);
    EXPECT_EQ(first.ask()->button()->objectName(), QStringLiteral("ask-for-access-task:t1"));
    EXPECT_EQ(first.ask()->button()->label(), QStringLiteral("Ask for access"));

    auto asking = first.ask()->ask();
    // While it runs both copies show the loading button; a second ask sends nothing.
    EXPECT_TRUE(second.ask()->button()->isLoading());
    test::waitForTask(second.ask()->ask());
    test::waitForTask(std::move(asking));
    test::pumpUntil([&] { return !second.ask()->askedText().isEmpty(); });
    EXPECT_EQ(first.ask()->askedText(), QStringLiteral("Asked Ana and Bo"));
    EXPECT_EQ(second.ask()->askedText(), QStringLiteral("Asked Ana and Bo"));
    EXPECT_EQ(second.ask()->button(), nullptr);
    EXPECT_EQ(asks(), 1);
    // "document:t1" is another item.
    EXPECT_TRUE(document.ask()->askedText().isEmpty());
    ASSERT_NE(document.ask()->button(), nullptr);
    EXPECT_FALSE(document.ask()->button()->isLoading());
}

TEST_F(LockedThingTest, AnOpenItemSaysSoAndAFailureOffersTryAgainUntilItWorks)
{
    backend->overrideRoute("POST", QStringLiteral("/api/v1/access/suggestions"),
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "Not allowed"}}));
    AskForAccess ask(*window, ResourceType::Task, QStringLiteral("t1"));
    test::waitForTask(ask.ask());
    test::pumpUntil([&] { return failure(ask) != nullptr; });
    ASSERT_NE(ask.button(), nullptr);
    EXPECT_EQ(ask.button()->label(), QStringLiteral("Try again"));
    EXPECT_EQ(failure(ask)->text(), QStringLiteral("Couldn't ask."));

    backend->overrideRoute("POST", QStringLiteral("/api/v1/access/suggestions"),
                           devbackend::ScriptedAnswer::json(200, Json{{"status", "already_open"}, {"asked", Json::array()}}));
    test::waitForTask(ask.ask());
    test::pumpUntil([&] { return !ask.askedText().isEmpty(); });
    EXPECT_EQ(ask.askedText(), QStringLiteral("You can open it now"));
    EXPECT_EQ(ask.button(), nullptr);
    EXPECT_EQ(failure(ask), nullptr);
}

TEST_F(LockedThingTest, TheStandInAsksTheOwnerAndAnotherUserStartsOver)
{
    AskForAccess ask(*window, ResourceType::Task, QStringLiteral("t1"));
    test::waitForTask(ask.ask());
    test::pumpUntil([&] { return !ask.askedText().isEmpty(); });
    EXPECT_EQ(ask.askedText(), QStringLiteral("Asked Ana"));
    const Json body = *parseJson(QByteArrayView(
        backend->requestsTo(QStringLiteral("/api/v1/access/suggestions"), "POST").first().body));
    EXPECT_EQ(body.value("resource_type", ""), "task");
    EXPECT_FALSE(body.contains("room_id")); // no room is open

    // Ana signs in on this window: nothing asked is remembered for her.
    switchToAna();
    test::pumpUntil([&] { return ask.askedText().isEmpty(); });
    EXPECT_TRUE(state->read(accessAsksProvider).state().isEmpty());
    ASSERT_NE(ask.button(), nullptr);
}

} // namespace

} // namespace tolvik
