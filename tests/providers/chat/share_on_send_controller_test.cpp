#include "providers/chat/composer/share_on_send_controller.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

namespace tolvik::test {
namespace {

UnreadableLink shareTestLink(const QString& kind, const QString& id, bool canShare = true)
{
    UnreadableLink link;
    link.kind = kind;
    link.id = id;
    link.title = QStringLiteral("Title ") + id;
    link.missing = 11;
    link.canShare = canShare;
    if (canShare)
        link.audience = UnreadableLinkAudience{QStringLiteral("room"), QStringLiteral("Everyone in this room"), true};
    return link;
}

const QString kTaskLink = QStringLiteral("@[task:t1:Plan]");
const QString kDocLink = QStringLiteral("@[doc:d1:Spec]");

// The check the controller asks: records each question, answers when told.
class ShareOnSendTest : public ::testing::Test
{
protected:
    ShareOnSendTest()
        : controller([this](QString roomId, QString text) -> QCoro::Task<QList<UnreadableLink>> {
              asked.append({roomId, text});
              Completer<QList<UnreadableLink>> answer;
              answers.append(answer);
              co_return co_await answer.task();
          })
    {
    }

    void answer(int index, QList<UnreadableLink> links)
    {
        answers[index].complete(std::move(links));
        drainEvents();
    }

    QStringList shownKeys() const
    {
        QStringList keys;
        for (const UnreadableLink& link : controller.links())
            keys.append(link.key());
        return keys;
    }

    FakeClock clock;
    QList<std::pair<QString, QString>> asked;
    QList<Completer<QList<UnreadableLink>>> answers;
    ShareOnSendController controller;
};

TEST_F(ShareOnSendTest, AsksAfterSixHundredQuietMillisecondsOnlyWhenTheLinksChange)
{
    // No task or document link, or no room: nothing is asked.
    controller.update(QStringLiteral("just words https://example.com"), QStringLiteral("r1"));
    controller.update(QStringLiteral("see ") + kTaskLink, std::nullopt);
    clock.advanceMs(1000);
    drainEvents();
    EXPECT_TRUE(asked.isEmpty());

    controller.update(QStringLiteral("see ") + kTaskLink, QStringLiteral("r1"));
    clock.advanceMs(599);
    drainEvents();
    EXPECT_TRUE(asked.isEmpty());
    // Typing around the same link does not restart the wait or ask again; the text read is the newest.
    controller.update(QStringLiteral("see ") + kTaskLink + QStringLiteral(" today"), QStringLiteral("r1"));
    clock.advanceMs(1);
    drainEvents();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].first, QStringLiteral("r1"));
    EXPECT_EQ(asked[0].second, QStringLiteral("see ") + kTaskLink + QStringLiteral(" today"));
    answer(0, {shareTestLink(QStringLiteral("task"), QStringLiteral("t1"))});
    EXPECT_EQ(shownKeys(), QStringList{QStringLiteral("task:t1")});

    // A second link asks again after its own quiet time.
    controller.update(QStringLiteral("see ") + kTaskLink + QStringLiteral(" and ") + kDocLink, QStringLiteral("r1"));
    clock.advanceMs(600);
    drainEvents();
    EXPECT_EQ(asked.size(), 2);
}

TEST_F(ShareOnSendTest, RowsFollowTheDraftAndTheRoomBeforeAnyAnswer)
{
    controller.update(QStringLiteral("a ") + kTaskLink + QStringLiteral(" b ") + kDocLink, QStringLiteral("r1"));
    clock.advanceMs(600);
    drainEvents();
    ASSERT_EQ(asked.size(), 1);
    answer(0, {shareTestLink(QStringLiteral("task"), QStringLiteral("t1")),
               shareTestLink(QStringLiteral("document"), QStringLiteral("d1"))});
    EXPECT_EQ(shownKeys(), (QStringList{QStringLiteral("task:t1"), QStringLiteral("document:d1")}));

    // Removing a link hides its row at once, before the next answer.
    controller.update(QStringLiteral("a ") + kTaskLink, QStringLiteral("r1"));
    EXPECT_EQ(shownKeys(), QStringList{QStringLiteral("task:t1")});

    // Another room shows nothing until a check for it answers; the stale answer is dropped.
    controller.update(QStringLiteral("a ") + kTaskLink, QStringLiteral("r2"));
    EXPECT_TRUE(shownKeys().isEmpty());
    clock.advanceMs(600);
    drainEvents();
    ASSERT_EQ(asked.size(), 2);
    controller.update(QStringLiteral("a ") + kTaskLink + QStringLiteral(" ") + kDocLink, QStringLiteral("r2"));
    answer(1, {shareTestLink(QStringLiteral("task"), QStringLiteral("t1"))});
    EXPECT_TRUE(shownKeys().isEmpty()) << "an answer to an older draft is not stored";
}

TEST_F(ShareOnSendTest, SharedLinksFollowTheSwitchesAndResetTurnsThemOn)
{
    const QString text = QStringLiteral("a ") + kTaskLink + QStringLiteral(" b ") + kDocLink;
    controller.update(text, QStringLiteral("r1"));
    clock.advanceMs(600);
    drainEvents();
    answer(0, {shareTestLink(QStringLiteral("task"), QStringLiteral("t1")),
               shareTestLink(QStringLiteral("document"), QStringLiteral("d1"), false)});

    // The document cannot be shared: it shows a row but never travels.
    QList<UnreadableShareRequest> shared = controller.shareFor(text);
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared[0].value(QStringLiteral("kind")), QStringLiteral("task"));
    EXPECT_EQ(shared[0].value(QStringLiteral("audience")), QStringLiteral("room"));

    controller.setSharing(QStringLiteral("task:t1"), false);
    EXPECT_TRUE(controller.shareFor(text).isEmpty());
    controller.reset();
    EXPECT_EQ(controller.shareFor(text).size(), 1);
}

TEST_F(ShareOnSendTest, DisposedControllerStoresNoLateAnswer)
{
    controller.update(QStringLiteral("x ") + kTaskLink, QStringLiteral("r1"));
    clock.advanceMs(600);
    drainEvents();
    ASSERT_EQ(asked.size(), 1);
    controller.dispose();
    answer(0, {shareTestLink(QStringLiteral("task"), QStringLiteral("t1"))});
    EXPECT_TRUE(shownKeys().isEmpty());
    controller.update(QStringLiteral("y ") + kDocLink, QStringLiteral("r1"));
    clock.advanceMs(600);
    drainEvents();
    EXPECT_EQ(asked.size(), 1);
}

} // namespace
} // namespace tolvik::test
