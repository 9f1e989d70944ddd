#include "app_bootstrap/host_intents.h"

#include "utils/prefs/preferences.h"

#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <stdexcept>

namespace tolvik {
namespace {

User intentsUser(const char* id)
{
    User user;
    user.id = QString::fromLatin1(id);
    user.displayName = user.id;
    return user;
}

class HostIntentsTest : public ::testing::Test
{
protected:
    HostIntentsTest()
    {
        DurableTraceQueueOptions queue;
        queue.tokenSource = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        queue.rootFolder = dir.path();
        trace = std::make_unique<EntryTrace>(queue, &prefs, [] { return true; });

        holder.signedInUserId = [this] { return holderUser; };
        holder.originIn = [](QString chatId, QString userId) -> std::optional<SendOrigin> {
            if (chatId.startsWith(u"gone"))
                return std::nullopt;
            return SendOrigin(intentsUser(userId.toLatin1().constData()), chatId);
        };
        holder.selectChat = [this](QString roomId) -> QCoro::Task<void> {
            log.append(QStringLiteral("select ") + roomId);
            co_return;
        };
        holder.sendText = [this](QString text, SendOrigin origin) -> QCoro::Task<std::optional<QString>> {
            log.append(QStringLiteral("send ") + origin.roomId() + u' ' + text);
            if (origin.roomId() == u"broken")
                throw std::runtime_error("refused");
            co_return QStringLiteral("m-") + origin.roomId();
        };

        HostIntentPorts ports;
        ports.trace = trace.get();
        ports.openChatRoom = [this](QString chatId, EntryPoint) -> QCoro::Task<bool> {
            log.append(QStringLiteral("open ") + chatId);
            co_return opens;
        };
        ports.hasContext = [this] { return context; };
        ports.showSnack = [this](QString text, int ms) { snacks.append(text + u'|' + QString::number(ms)); };
        ports.confirm = [this](QString title, QString text) -> QCoro::Task<bool> {
            dialogs.append({title, text});
            co_return confirms;
        };
        ports.handOffToComposer = [this](Json content) { handedOff.push_back(std::move(content)); };
        ports.stageAttachment = [this](QString roomId, Json payload) {
            log.append(QStringLiteral("stage ") + roomId + u' ' + QString::fromStdString(payload.dump()));
        };
        ports.enqueueShare = [this](QStringList rooms, Json payload) -> QCoro::Task<void> {
            log.append(QStringLiteral("enqueue ") + rooms.join(u',') + u' ' + QString::fromStdString(payload.dump()));
            co_return;
        };
        ports.checkSharedContent = [this]() -> QCoro::Task<void> {
            log.append(QStringLiteral("intake"));
            co_return;
        };
        ports.chatHolder = [this]() -> std::optional<ShareChatHolder> { return holder; };
        ports.currentUserId = [this] { return holderUser; };
        ports.router = [] { return static_cast<RouterView*>(nullptr); };
        ports.holdMeetingLink = [this](QString code) { held.append(code); };
        intents = std::make_unique<HostIntents>(ports);
    }

    void run(QCoro::Task<void> task)
    {
        // The waits of the handlers run on the fake clock.
        for (int i = 0; i < 40 && !task.isReady(); ++i)
            clock.advanceMs(300);
        test::waitForTask(std::move(task));
    }

    test::FakeClock clock;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    std::unique_ptr<EntryTrace> trace;
    ShareChatHolder holder;
    std::optional<QString> holderUser = QStringLiteral("me");
    std::unique_ptr<HostIntents> intents;
    bool opens = true;
    bool context = true;
    bool confirms = true;
    QStringList log;
    QStringList snacks;
    QList<std::pair<QString, QString>> dialogs;
    std::vector<Json> handedOff;
    QStringList held;
};

TEST(HostIntentsDialog, TitleAndTextCountTheChatsAndCutTheLabel)
{
    const QString text120 = QString(120, u'x');
    EXPECT_EQ(HostIntents::confirmationTitle(5), QStringLiteral("Send to 5 chats?"));
    EXPECT_EQ(HostIntents::confirmationText(text120, {"A", "B", "C", "D", "E"}, {"1", "2", "3", "4", "5"}),
              QStringLiteral("This will send \"") + QString(50, u'x') + QStringLiteral("...\" to:\n\nA, B, C\nand 2 more..."));
    EXPECT_EQ(HostIntents::confirmationTitle(1), QStringLiteral("Send to 1 chat?"));
    EXPECT_EQ(HostIntents::confirmationText(QStringLiteral("0123456789"), {}, {"room-1"}),
              QStringLiteral("This will send \"0123456789...\" to:\n\nroom-1"));
}

TEST_F(HostIntentsTest, ATextIsSentToEachChatInTurnAfterTheConfirmation)
{
    run(intents->handleMultipleChatShare(
        Json{{"chatIds", {"a", "gone-1", "broken", "b"}}, {"url", "https://x.test"}, {"text", "ignored"}}));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.first().first, QStringLiteral("Send to 4 chats?"));
    EXPECT_EQ(log, (QStringList{"select a", "send a https://x.test", "select broken", "send broken https://x.test",
                                "select b", "send b https://x.test"}));
    EXPECT_EQ(snacks, QStringList{"✅ Sent to 2 of 4 chats|3000"});
}

TEST_F(HostIntentsTest, AnImageForSeveralChatsIsQueuedAsAnAttachmentNeverSentAsItsPath)
{
    run(intents->handleMultipleChatShare(Json{{"chatIds", {"a", "b", "c"}}, {"imagePath", "/home/me/secret.png"}}));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs.first().second.startsWith(QStringLiteral("This will send \"📸 Image...\"")));
    EXPECT_EQ(log, QStringList{R"(enqueue a,b,c {"type":"image","filePath":"/home/me/secret.png"})"});
    EXPECT_TRUE(log.filter(QStringLiteral("send ")).isEmpty());
    EXPECT_EQ(snacks, QStringList{"✅ Sent to 3 of 3 chats|3000"});
}

TEST_F(HostIntentsTest, AShareStopsWhenRefusedEmptyOrTheAccountChanged)
{
    confirms = false;
    run(intents->handleMultipleChatShare(Json{{"chatIds", {"a"}}, {"text", "hi"}}));
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(log.isEmpty());

    run(intents->handleMultipleChatShare(Json{{"chatIds", Json::array()}, {"text", "hi"}}));
    run(intents->handleMultipleChatShare(Json{{"chatIds", {"a"}}}));
    EXPECT_EQ(dialogs.size(), 1) << "nothing to share asks nothing";

    // Another user signs in while the dialog is open.
    confirms = true;
    auto realConfirm = [this](QString, QString) -> QCoro::Task<bool> {
        holderUser = QStringLiteral("someone-else");
        co_return true;
    };
    intents = std::make_unique<HostIntents>([&] {
        HostIntentPorts p;
        p.hasContext = [] { return true; };
        p.confirm = realConfirm;
        p.chatHolder = [this]() -> std::optional<ShareChatHolder> { return holder; };
        p.showSnack = [this](QString text, int) { snacks.append(text); };
        return p;
    }());
    run(intents->handleMultipleChatShare(Json{{"chatIds", {"a"}}, {"text", "hi"}}));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(HostIntentsTest, OpeningAChatFromTheShareSheetHandsItsContentToTheComposer)
{
    run(intents->handleIntentOpenChat(Json{{"chatId", "r1"}, {"source", "share_extension"}, {"contentType", "text"},
                                           {"text", "hello"}}));
    ASSERT_EQ(handedOff.size(), 1u);
    EXPECT_EQ(handedOff[0], (Json{{"chatId", "r1"}, {"source", "share_extension"}, {"contentType", "text"},
                                  {"content", "hello"}, {"displayText", "hello"}}));
    EXPECT_EQ(log, (QStringList{"open r1", "intake"}));
    EXPECT_EQ(snacks, QStringList{"✅ Chat opened! Shared content will be sent automatically.|2000"});

    // An image is staged as the chat's attachment, not as a text naming its path.
    handedOff.clear();
    log.clear();
    run(intents->handleIntentOpenChat(Json{{"chatId", "r1"}, {"source", "share_extension"}, {"contentType", "image"},
                                           {"imagePath", "/tmp/p.png"}}));
    EXPECT_TRUE(handedOff.empty());
    EXPECT_EQ(log, (QStringList{"open r1", R"(stage r1 {"type":"image","filePath":"/tmp/p.png"})", "intake"}));

    // "sharedContent" counts only without "contentType".
    log.clear();
    run(intents->handleIntentOpenChat(Json{{"chatId", "r1"}, {"source", "share_extension"}, {"contentType", "text"},
                                           {"sharedContent", "s"}}));
    ASSERT_EQ(handedOff.size(), 1u);
    EXPECT_FALSE(handedOff[0].contains("content"));
    run(intents->handleIntentOpenChat(Json{{"chatId", "r1"}, {"source", "share_extension"}, {"sharedContent", "s"}}));
    EXPECT_EQ(handedOff.back()["displayText"], "s");
}

TEST_F(HostIntentsTest, OpeningAChatFailsVisiblyOrIsRecordedAsABadPayload)
{
    opens = false;
    run(intents->handleIntentOpenChat(Json{{"chatId", "r1"}, {"source", "share_extension"}, {"text", "x"}}));
    EXPECT_EQ(snacks, QStringList{"❌ Failed to open chat|2000"});
    EXPECT_TRUE(handedOff.empty());

    run(intents->handleIntentOpenChat(Json{{"chatId", ""}}));
    const QList<Json> events = trace->queue().events();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last()["outcome"], "dropped");
    EXPECT_EQ(events.last()["reason"], "bad_payload");
    EXPECT_EQ(events.last()["entry_point"], "app_link");
}

TEST_F(HostIntentsTest, AMeetingLinkWithoutANavigatorGoesToThePendingLinkAfterItsLooks)
{
    auto task = intents->handleMeetingDeepLink(Json{{"meeting_code", "abc-def"}});
    clock.advanceMs(HostIntents::kMeetingStartMs + 18 * HostIntents::kNavigatorPauseMs);
    EXPECT_TRUE(held.isEmpty()) << "still looking";
    clock.advanceMs(HostIntents::kNavigatorPauseMs);
    test::waitForTask(std::move(task));
    EXPECT_EQ(held, QStringList{"abc-def"});

    run(intents->handleMeetingDeepLink(Json{{"meeting_code", ""}}));
    EXPECT_EQ(held.size(), 1);
}

TEST(PendingMeetingLinkTest, RetriesEveryTwoSecondsAndGivesUpAfterTenMoreTries)
{
    test::FakeClock clock;
    int tries = 0;
    bool opens = false;
    PendingMeetingLink link([&](QString) -> QCoro::Task<bool> {
        ++tries;
        co_return opens;
    });
    link.hold(QStringLiteral("c1"));
    clock.advanceMs(PendingMeetingLink::kRetryMs - 1);
    EXPECT_EQ(tries, 0);
    clock.advanceMs(1);
    EXPECT_EQ(tries, 1);
    for (int i = 0; i < 20; ++i)
        clock.advanceMs(PendingMeetingLink::kRetryMs);
    EXPECT_EQ(tries, 11);
    EXPECT_FALSE(link.code().has_value());

    link.hold(QStringLiteral("c2"));
    opens = true;
    clock.advanceMs(PendingMeetingLink::kRetryMs);
    EXPECT_FALSE(link.code().has_value());
    EXPECT_EQ(tries, 12);
}

TEST(PendingMeetingLinkTest, ASecondHoldReplacesTheCodeAndStartsTheCountAgain)
{
    test::FakeClock clock;
    QStringList tried;
    PendingMeetingLink link([&](QString code) -> QCoro::Task<bool> {
        tried.append(code);
        co_return false;
    });
    link.hold(QStringLiteral("c1"));
    for (int i = 0; i < 5; ++i)
        clock.advanceMs(PendingMeetingLink::kRetryMs);
    EXPECT_EQ(tried.size(), 5);
    link.hold(QStringLiteral("c2"));
    // The new code is tried 11 more times, about 22 s after it was held, then forgotten.
    clock.advanceMs(11 * PendingMeetingLink::kRetryMs - 1);
    EXPECT_EQ(tried.size(), 15);
    EXPECT_EQ(link.code(), QStringLiteral("c2"));
    clock.advanceMs(1);
    EXPECT_EQ(tried.size(), 16);
    EXPECT_FALSE(link.code().has_value());
    EXPECT_EQ(tried.mid(5), QStringList(11, QStringLiteral("c2")));
    clock.advanceMs(10 * PendingMeetingLink::kRetryMs);
    EXPECT_EQ(tried.size(), 16);

    // An empty code is held but never tried.
    link.hold(QString());
    clock.advanceMs(PendingMeetingLink::kRetryMs);
    EXPECT_EQ(tried.size(), 16);
}

} // namespace
} // namespace tolvik
