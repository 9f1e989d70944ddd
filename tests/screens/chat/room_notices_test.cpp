#include "screens/chat/chat_detail_test_fixture.h"
#include "screens/chat/room_composer_area.h"

#include "models/chat/composer/mention_seating_outcome.h"
#include "providers/agents/pending_agent_turns_notifier.h"
#include "providers/preferences/media_storage_settings.h"
#include "screens/chat/room_media_auto_save.h"
#include "services/chat/chat_service.h"
#include "services/session/account_session.h"
#include "utils/prefs/preferences.h"

#include "support/pump_until.h"
#include "support/test_session.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatMessage noticeMedia(int n, const char* sender, MessageType type, bool withFile = true)
{
    ChatMessage message = detailTestMessage(QStringLiteral("r1"), n, sender);
    message.messageType = type;
    if (withFile)
        // Nothing listens on port 1: a row that fetches its file fails at once instead of
        // waiting on a lookup of a made-up host past the end of the test.
        message.fileUrl = QStringLiteral("http://127.0.0.1:1/%1").arg(n);
    return message;
}

TEST(RoomNoticeTexts, UnseatedMentionsMakeOnePartEachWithTheirReason)
{
    const QList<UnseatedMention> mentions{{QStringLiteral("ana"), QStringLiteral("not_in_team")},
                                          {QStringLiteral("ben"), QStringLiteral("private_room")}};
    EXPECT_EQ(unseatedMentionsText(mentions),
              QStringLiteral("ana isn't in this workspace, ben can't be added to this chat"));
    EXPECT_EQ(unseatedMentionsText({{QStringLiteral("cy"), QString()}}),
              QStringLiteral("cy can't be added to this chat"));
}

// The auto-save's saves recorded, with the setting in the test's hands.
class RoomMediaAutoSaveTest : public ::testing::Test
{
protected:
    RoomMediaAutoSaveDeps deps()
    {
        RoomMediaAutoSaveDeps d;
        d.isEnabled = [this] { return enabled; };
        d.hasLibraryAccess = [this] { return access; };
        d.save = [this](ChatMessage message) -> QCoro::Task<void> {
            saved.append(message.id);
            if (afterSave)
                afterSave();
            co_return;
        };
        return d;
    }
    void settle(RoomMediaAutoSave& saver) { ASSERT_TRUE(test::pumpUntil([&] { return saver.isIdle(); }, 2000)); }

    bool enabled = true;
    bool access = true;
    QStringList saved;
    std::function<void()> afterSave;
};

TEST_F(RoomMediaAutoSaveTest, SavesOthersImagesAndVideosOnceOldestFirstAndNeverOlderHistory)
{
    RoomMediaAutoSave saver(deps());
    const QList<ChatMessage> loaded{noticeMedia(10, "bob", MessageType::image), noticeMedia(11, "me", MessageType::image),
                                    noticeMedia(12, "bob", MessageType::file), noticeMedia(13, "bob", MessageType::video),
                                    noticeMedia(14, "bob", MessageType::image, false), detailTestMessage(QStringLiteral("r1"), 15),
                                    noticeMedia(16, "ann", MessageType::image)};
    // Off: nothing, but the visit's baseline is taken from what is loaded.
    enabled = false;
    EXPECT_TRUE(saver.take(QStringLiteral("r1"), loaded, QStringLiteral("me"), false).isEmpty());
    EXPECT_EQ(saver.baseline(), loaded.first().createdAt);
    // On: every image and video of others loaded so far, in transcript order.
    enabled = true;
    saver.take(QStringLiteral("r1"), loaded, QStringLiteral("me"), true);
    settle(saver);
    EXPECT_EQ(saved, (QStringList{"m10", "m13", "m16"}));

    // Older history paged in saves nothing; a later arrival is saved; nothing twice.
    QList<ChatMessage> paged{noticeMedia(1, "bob", MessageType::image), noticeMedia(2, "bob", MessageType::video)};
    paged += loaded;
    paged.append(noticeMedia(20, "bob", MessageType::video));
    saver.take(QStringLiteral("r1"), paged, QStringLiteral("me"), true);
    settle(saver);
    EXPECT_EQ(saved, (QStringList{"m10", "m13", "m16", "m20"}));

    // Another room's messages, and no room, take nothing.
    EXPECT_TRUE(saver.take(QStringLiteral("r2"), paged, QStringLiteral("me"), true).isEmpty());
    EXPECT_TRUE(saver.take(std::nullopt, paged, QStringLiteral("me"), true).isEmpty());

    // A new visit starts over: the baseline is the earliest loaded then.
    saver.roomSwitched();
    EXPECT_EQ(saver.baseline(), std::nullopt);
    saver.take(QStringLiteral("r1"), paged, QStringLiteral("me"), true);
    settle(saver);
    EXPECT_EQ(saved.mid(4), (QStringList{"m1", "m2", "m10", "m13", "m16", "m20"}));
}

TEST_F(RoomMediaAutoSaveTest, TurningTheSettingOffStopsABatchBeforeItsNextItemAndNoAccessSavesNothing)
{
    RoomMediaAutoSave saver(deps());
    afterSave = [this] { enabled = false; };
    saver.take(QStringLiteral("r1"),
               {noticeMedia(1, "bob", MessageType::image), noticeMedia(2, "bob", MessageType::image)},
               QStringLiteral("me"), true);
    settle(saver);
    EXPECT_EQ(saved, QStringList{"m1"});

    RoomMediaAutoSave locked(deps());
    enabled = true;
    access = false;
    afterSave = nullptr;
    EXPECT_EQ(locked.take(QStringLiteral("r1"), {noticeMedia(3, "bob", MessageType::image)}, QStringLiteral("me"), true)
                  .size(),
              1);
    settle(locked);
    EXPECT_EQ(saved, QStringList{"m1"});
}

class RoomNoticesScreenTest : public ChatDetailScreenTest
{
protected:
    void TearDown() override
    {
        root.read(mediaStorageSettingsProvider).setEnabled(false);
        ChatDetailScreenTest::TearDown();
    }
    ChatDetailScreen& open(QList<ChatMessage> messages)
    {
        set([&](DetailTestInputs& in) {
            in.selected = detailTestRoom("r1");
            in.messages = MessageList{messages};
        });
        ChatDetailEnv env;
        env.reportViewedRoom = [](const std::optional<QString>&) {};
        env.lastReadMessageId = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        env.composerDeps = MessageInputState::Deps{};
        env.notice = [this](const QString& text, int) { notices.append(text); };
        env.mediaAutoSave.hasLibraryAccess = [] { return true; };
        env.mediaAutoSave.save = [this](ChatMessage message) -> QCoro::Task<void> {
            saved.append(message.id);
            co_return;
        };
        screen = std::make_unique<ChatDetailScreen>(*scope, std::move(env));
        screen->show();
        test::drainEvents();
        return *screen;
    }
    QStringList saved;
};

// The seating outcomes come from the window's account's chat service.
class RoomSeatingNoticesTest : public RoomNoticesScreenTest
{
protected:
    void SetUp() override
    {
        signedIn = &ada.session();
        RoomNoticesScreenTest::SetUp();
    }
    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"))};
};

TEST_F(RoomSeatingNoticesTest, TwoUnseatedMentionsGiveOneNoticeAfterTheShareFailureAndOtherRoomsGiveNone)
{
    open({detailTestMessage(QStringLiteral("r1"), 1)});
    MentionSeatingOutcome outcome;
    outcome.roomId = QStringLiteral("r1");
    outcome.unseatedMentions = {{QStringLiteral("ana"), QStringLiteral("not_in_team")},
                                {QStringLiteral("ben"), QStringLiteral("no_access")}};
    outcome.shareFailures = {QStringLiteral("Plan"), std::nullopt};
    ada.session().chat().reportMentionSeating(outcome);
    EXPECT_EQ(notices, (QStringList{"Sent, but a link in it couldn't be shared.",
                                    "ana isn't in this workspace, ben can't be added to this chat"}));
    outcome.roomId = QStringLiteral("r2");
    ada.session().chat().reportMentionSeating(outcome);
    EXPECT_EQ(notices.size(), 2);

    // Agents that decline reach the shown room too.
    root.read(pendingAgentTurnsProvider).announceDecline(QStringLiteral("Scout can't answer right now."));
    EXPECT_EQ(notices.last(), QStringLiteral("Scout can't answer right now."));
}

TEST_F(RoomNoticesScreenTest, TurningSavingOnSavesTheLoadedMediaOfOthersAndPagingOlderHistorySavesNothing)
{
    const QList<ChatMessage> loaded{noticeMedia(10, "bob", MessageType::image), noticeMedia(11, "me", MessageType::video),
                                    noticeMedia(12, "bob", MessageType::video)};
    ChatDetailScreen& pane = open(loaded);
    test::drainEvents();
    EXPECT_TRUE(saved.isEmpty());
    root.read(mediaStorageSettingsProvider).setEnabled(true);
    EXPECT_TRUE(Preferences::instance().getBool(QStringLiteral("download_all_media_to_internal_storage")).value_or(false));
    ASSERT_TRUE(test::pumpUntil([&] { return pane.composerArea().mediaAutoSave()->isIdle() && saved.size() == 2; }, 2000));
    EXPECT_EQ(saved, (QStringList{"m10", "m12"}));
    set([&](DetailTestInputs& in) {
        QList<ChatMessage> paged{noticeMedia(1, "bob", MessageType::image)};
        in.messages = MessageList{paged + loaded};
    });
    test::drainEvents();
    EXPECT_TRUE(test::pumpUntil([&] { return pane.composerArea().mediaAutoSave()->isIdle(); }, 2000));
    EXPECT_EQ(saved, (QStringList{"m10", "m12"}));
}

} // namespace
} // namespace tolvik
