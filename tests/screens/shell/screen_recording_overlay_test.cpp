#include "providers/media/screen_recording_delivery.h"

#include "services/chat/share/share_staging.h"
#include "services/media/unclaimed_screen_recordings.h"
#include "utils/prefs/preferences.h"
#include "widgets/capture/screen_recording_pill.h"
#include "widgets/ui/controls/app_button.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

namespace tolvik {
namespace screen_recording_overlay_test {

// The ports of the hand-over over a real store and staging, with a composer open on one room
// that takes what is staged for it at once.
class DeliveryTest : public ::testing::Test
{
protected:
    DeliveryTest()
        : folder(root.filePath(QStringLiteral("ScreenRecordings"))), prefs(root.filePath(QStringLiteral("prefs.json"))),
          store(prefs, folder)
    {
        EXPECT_TRUE(QDir().mkpath(folder));
        QObject::connect(&staging, &ChatShareStagingStore::staged, [this] {
            if (std::optional<Json> taken = staging.consumeFor(openRoom))
                composerGot.push_back(*taken);
        });
        ScreenRecordingDeliveryPorts ports;
        ports.store = &store;
        ports.staging = [this] { return &staging; };
        ports.openChatRoom = [this](const QString& room) { opened.append(room); };
        ports.location = [this] { return location; };
        ports.saveDraft = [this](const Json& payload) { drafts.push_back(payload); };
        ports.sendTo = [this](Json payload) -> QCoro::Task<void> {
            sentTo.push_back(payload);
            co_return;
        };
        ports.snack = [this](const QString& text, const QString& action, std::function<void()> onAction) {
            snacks.push_back({text, action, std::move(onAction)});
        };
        delivery = std::make_unique<ScreenRecordingDelivery>(std::move(ports));
    }

    QString recording(int n)
    {
        const QString path = folder + QStringLiteral("/screen_recording_%1.mp4").arg(n);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mp4");
        return path;
    }

    QTemporaryDir root;
    QString folder;
    Preferences prefs;
    UnclaimedScreenRecordingStore store;
    ChatShareStagingStore staging;
    QString openRoom = QStringLiteral("room-open");
    std::optional<QString> location = QStringLiteral("/chat/room-open");
    std::vector<Json> composerGot;
    QStringList opened;
    std::vector<Json> drafts;
    std::vector<Json> sentTo;
    struct Snack
    {
        QString text;
        QString actionLabel;
        std::function<void()> onAction;
    };
    std::vector<Snack> snacks;
    std::unique_ptr<ScreenRecordingDelivery> delivery;
};

TEST_F(DeliveryTest, ARecordingForTheOpenRoomReachesItsComposerWithoutNavigating)
{
    const QString path = recording(1);
    test::waitForTask(delivery->deliver({path, openRoom}));
    ASSERT_EQ(composerGot.size(), 1u);
    EXPECT_EQ(composerGot.front(), screenRecordingSharePayload(path));
    EXPECT_EQ(composerGot.front()["mimeType"], "video/mp4");
    EXPECT_EQ(composerGot.front()["content"], "screen_recording_1.mp4");
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(sentTo.empty());

    // For a room that is not open: the room opens and its composer takes it from there.
    const QString other = recording(2);
    test::waitForTask(delivery->deliver({other, QStringLiteral("room-closed")}));
    EXPECT_EQ(opened, QStringList{QStringLiteral("room-closed")});
    EXPECT_TRUE(staging.isPendingFor(QStringLiteral("room-closed")));
    EXPECT_TRUE(sentTo.empty()) << "handed recordings are not offered in this run";
}

TEST_F(DeliveryTest, WithAnotherItemStagedTheRecordingGoesToTheSendToScreen)
{
    staging.stage(QStringLiteral("room-closed"), Json{{"type", "text"}, {"content", "hello"}});
    const QString path = recording(1);
    test::waitForTask(delivery->deliver({path, openRoom}));
    EXPECT_TRUE(composerGot.empty());
    ASSERT_EQ(sentTo.size(), 1u);
    EXPECT_EQ(sentTo.front(), screenRecordingSharePayload(path));
    EXPECT_EQ(drafts.size(), 1u) << "saved as the pending share first";
    ASSERT_EQ(snacks.size(), 1u) << "closed without sending";
    EXPECT_EQ(snacks.front().text, QStringLiteral("Screen recording kept. We'll ask again next time you open the app."));
}

TEST_F(DeliveryTest, TwoUnclaimedAtStartAreOneOfferAndDiscardDeletesBoth)
{
    const QString a = recording(1);
    const QString b = recording(2);
    test::waitForTask(store.add({a, std::nullopt}));
    test::waitForTask(store.add({b, QStringLiteral("room-x")}));
    test::waitForTask(delivery->offerUnclaimed());
    ASSERT_EQ(sentTo.size(), 1u);
    EXPECT_EQ(sentTo.front()["type"], "multiple");
    EXPECT_EQ(sentTo.front()["items"], (Json::array({screenRecordingSharePayload(a), screenRecordingSharePayload(b)})));
    ASSERT_EQ(snacks.size(), 1u);
    EXPECT_EQ(snacks.front().text, QStringLiteral("Screen recordings kept. We'll ask again next time you open the app."));
    EXPECT_EQ(snacks.front().actionLabel, QStringLiteral("Discard"));
    snacks.front().onAction();
    test::waitForTask(store.load()); // after the discard, on the same queue
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_TRUE(store.read().isEmpty());
    EXPECT_FALSE(delivery->isOffering());
}

TEST_F(DeliveryTest, NoOfferWithoutARouterOrOnTheSendToScreen)
{
    test::waitForTask(store.add({recording(1), std::nullopt}));
    for (const std::optional<QString>& where : {std::optional<QString>(), std::optional<QString>(QStringLiteral("/share-compose"))}) {
        location = where;
        test::waitForTask(delivery->offerUnclaimed());
    }
    EXPECT_TRUE(sentTo.empty());
    EXPECT_EQ(store.read().size(), 1) << "kept for the next start";
}

TEST(ScreenRecordingPill, ElapsedTextsAndTheLastMinute)
{
    const std::pair<qint64, const char*> formats[] = {
        {-5000, "0:00"}, {65'000, "1:05"}, {(28 * 60 + 59) * 1000, "28:59"}, {65 * 60 * 1000, "1:05:00"}};
    for (const auto& [ms, text] : formats)
        EXPECT_EQ(formatRecordingElapsed(ms), QString::fromLatin1(text)) << ms;

    ScreenRecordingPill pill;
    ScreenRecordingPillView view;
    view.phase = ScreenRecordingPillView::Phase::recording;
    view.elapsedMs = (28 * 60 + 59) * 1000;
    pill.setView(view);
    EXPECT_EQ(pill.timeLabel()->text(), QStringLiteral("28:59"));
    EXPECT_FALSE(pill.timeIsWarning());
    view.elapsedMs = 29 * 60 * 1000;
    pill.setView(view);
    EXPECT_EQ(pill.timeLabel()->text(), QStringLiteral("1:00 left"));
    EXPECT_TRUE(pill.timeIsWarning());
    view.elapsedMs = 45 * 60 * 1000;
    pill.setView(view);
    EXPECT_EQ(pill.timeLabel()->text(), QStringLiteral("0:00 left"));
}

TEST(ScreenRecordingPill, WithoutAMicrophoneTheControlSaysSoAndDoesNothing)
{
    ScreenRecordingPill pill;
    ScreenRecordingPillView view;
    view.phase = ScreenRecordingPillView::Phase::recording;
    view.micAvailable = false;
    view.micEnabled = false;
    pill.setView(view);
    int toggles = 0;
    QObject::connect(&pill, &ScreenRecordingPill::micToggleRequested, [&toggles] { ++toggles; });
    EXPECT_EQ(pill.micButton()->accessibleName(), QStringLiteral("No microphone"));
    EXPECT_FALSE(pill.micButton()->isEnabled());
    Q_EMIT pill.micButton()->tapped();
    EXPECT_EQ(toggles, 0);
    view.micAvailable = true;
    pill.setView(view);
    EXPECT_EQ(pill.micButton()->accessibleName(), QStringLiteral("Unmute microphone"));
    view.phase = ScreenRecordingPillView::Phase::starting;
    pill.setView(view);
    EXPECT_FALSE(pill.stopButton()->isVisibleTo(&pill));
    EXPECT_TRUE(pill.cancelButton()->isVisibleTo(&pill));
}

} // namespace screen_recording_overlay_test
} // namespace tolvik
