#include "providers/chat/composer/composer_router.h"

#include "core/chat/pending_room_ids.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>

namespace tolvik {
namespace {

ChatRoom composerRouterRoom(const QString& id, std::optional<QString> parent = std::nullopt, bool inherits = true)
{
    ChatRoom room;
    room.id = id;
    room.parentRoomId = std::move(parent);
    room.inheritsMembership = inherits;
    return room;
}

// The router's operations as a script of rooms and answers; every call is noted.
class ComposerRouterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ComposerSendOps ops;
        ops.assistantRoomId = [this]() -> QCoro::Task<std::optional<QString>> {
            calls.append(QStringLiteral("assistant"));
            co_return std::optional<QString>(assistantRoom); // a copy: the member stays
        };
        ops.directChatWith = [this](QString personId, QString name) -> QCoro::Task<QString> {
            calls.append(QStringLiteral("direct ") + personId + QLatin1Char(' ') + name);
            if (directFails)
                throw std::runtime_error("refused");
            co_return QStringLiteral("dm-") + personId;
        };
        ops.pageRoom = [this](ComposerAddress address) -> QCoro::Task<std::optional<ChatRoom>> {
            calls.append(QStringLiteral("page ") + (address.kind == ComposerAddressKind::task ? QStringLiteral("task ")
                                                                                              : QStringLiteral("doc "))
                         + address.targetId.value_or(QString()));
            if (!pageAvailable)
                co_return std::nullopt;
            co_return composerRouterRoom(QStringLiteral("page-room"));
        };
        ops.seatedIds = [this](QString roomId) -> QCoro::Task<std::optional<QSet<QString>>> {
            calls.append(QStringLiteral("seated ") + roomId);
            co_return std::optional<QSet<QString>>(seated); // a copy: the member stays
        };
        ops.startAssistantDraft = [this](ComposerAddress address) -> QCoro::Task<std::optional<ChatRoom>> {
            calls.append(QStringLiteral("draft ") + address.people.join(QLatin1Char(',')));
            co_return composerRouterRoom(QString::fromLatin1(kPendingStandaloneRoomPrefix) + QString::number(++drafts),
                                         QStringLiteral("page-room"), false);
        };
        ops.createDraftThread = [this](ChatRoom draft) -> QCoro::Task<std::optional<ChatRoom>> {
            calls.append(QStringLiteral("create ") + draft.id);
            co_return composerRouterRoom(QStringLiteral("thread-") + QString::number(++threads),
                                         QStringLiteral("page-room"), false);
        };
        ops.post = [this](QString roomId, QString content, QString messageId) -> QCoro::Task<void> {
            posts.append(roomId + QStringLiteral(": ") + content);
            messageIds.append(messageId);
            if (refusePosts)
                throw std::runtime_error("403");
            co_return;
        };
        ops.assistantSeatedIn = [this](ChatRoom draft) -> QCoro::Task<bool> {
            co_return seatedDrafts.contains(draft.id);
        };
        router = std::make_unique<ComposerRouter>(std::move(ops));
    }

    ComposerSent send(const QString& text, QList<ChatRoom> openDrafts = {})
    {
        ComposerSent sent = test::waitForTask(router->send(text, std::move(openDrafts)));
        QCoreApplication::processEvents();
        return sent;
    }
    // The message of the send's failure, or "" when it did not fail.
    QString failureOf(const QString& text)
    {
        try {
            test::waitForTask(router->send(text));
        } catch (const ComposerNotSeated& refusal) {
            return QStringLiteral("not seated: ") + refusal.message();
        } catch (const ComposerSendException& refusal) {
            return refusal.message();
        }
        return {};
    }
    static QString postedOutcome(const ComposerSent& sent)
    {
        try {
            test::waitForTask(sent.posted.task());
        } catch (const ComposerSendException& refusal) {
            return refusal.message();
        }
        return QStringLiteral("posted");
    }

    std::unique_ptr<ComposerRouter> router;
    std::optional<QString> assistantRoom = QStringLiteral("wendo-room");
    bool directFails = false;
    bool pageAvailable = true;
    std::optional<QSet<QString>> seated = QSet<QString>{QStringLiteral("U1")};
    bool refusePosts = false;
    QSet<QString> seatedDrafts;
    int drafts = 0;
    int threads = 0;
    QStringList calls;
    QStringList posts;
    QStringList messageIds;
};

TEST_F(ComposerRouterTest, TextsGoWhereTheirLeadingMentionPoints)
{
    struct Case
    {
        QString text;
        QString postedTo;
    };
    const QList<Case> cases = {
        {QStringLiteral("  @[user:U7:Ann] lunch?"), QStringLiteral("dm-U7")},
        {QStringLiteral("ask @[user:U7:Ann] about lunch"), QStringLiteral("wendo-room")},
        {QStringLiteral(" /summarize"), QStringLiteral("wendo-room")},
        {QStringLiteral("@[subtask:S1:Wire it] status?"), QStringLiteral("thread-1")},
        {QStringLiteral("@[doc:D1:Plan] tidy this"), QStringLiteral("thread-2")},
        {QStringLiteral("@[team:T9:Ops] hello"), QStringLiteral("wendo-room")},
    };
    for (const Case& c : cases) {
        const ComposerSent sent = send(c.text);
        EXPECT_EQ(sent.roomId, c.postedTo) << c.text.toStdString();
        EXPECT_EQ(posts.last(), c.postedTo + QStringLiteral(": ") + c.text);
        EXPECT_EQ(postedOutcome(sent), QStringLiteral("posted"));
    }
    EXPECT_TRUE(calls.contains(QStringLiteral("direct U7 Ann")));
    EXPECT_TRUE(calls.contains(QStringLiteral("page task S1")));
    EXPECT_TRUE(calls.contains(QStringLiteral("page doc D1")));
    // Each post has its own fresh UUID.
    EXPECT_EQ(QSet<QString>(messageIds.begin(), messageIds.end()).size(), messageIds.size());
    EXPECT_EQ(messageIds.first().size(), 36);
}

TEST_F(ComposerRouterTest, FailuresFallBackToTheAssistantOrSayWhy)
{
    directFails = true;
    EXPECT_EQ(send(QStringLiteral("@[user:U7:Ann] hi")).roomId, QStringLiteral("wendo-room"));
    pageAvailable = false;
    EXPECT_EQ(send(QStringLiteral("@[task:T1:Fix] go")).roomId, QStringLiteral("wendo-room"));
    EXPECT_FALSE(calls.contains(QStringLiteral("draft ")));

    assistantRoom.reset();
    EXPECT_EQ(failureOf(QStringLiteral("hello")), QStringLiteral("Couldn't reach Wendo."));
    pageAvailable = true;
    seated.reset();
    EXPECT_EQ(failureOf(QStringLiteral("@[task:T1:Fix] @[user:U2:Bob] go")),
              QStringLiteral("Couldn't check who can see this page."));
}

TEST_F(ComposerRouterTest, PeopleOutsideThePageAreNamedAndNothingIsPosted)
{
    EXPECT_EQ(failureOf(QStringLiteral("@[task:T1:Fix] @[user:U2:Bob] please")),
              QStringLiteral("not seated: Bob isn't in this page's discussion. Share the page with them, or start "
                             "your message with their name to message them directly."));
    // The first mentioned is seated, the second not; a later label of the same person wins.
    EXPECT_EQ(failureOf(QStringLiteral("@[doc:D1:Plan] @[user:U1:Ann] @[user:U3:Cy] @[user:U3:Cyrus]")),
              QStringLiteral("not seated: Cyrus isn't in this page's discussion. Share the page with them, or start "
                             "your message with their name to message them directly."));
    seated = QSet<QString>{QStringLiteral("U9")};
    EXPECT_EQ(failureOf(QStringLiteral("@[doc:D1:Plan] @[user:U1:Ann] @[user:U3:Cy]")),
              QStringLiteral("not seated: Ann and Cy aren't in this page's discussion. Share the page with them, or "
                             "start your message with their name to message them directly."));
    EXPECT_TRUE(posts.isEmpty());
    EXPECT_EQ(drafts, 0);

    struct Case
    {
        QStringList names;
        QString start;
    };
    for (const Case& c : QList<Case>{{{}, QStringLiteral("Some people aren't")},
                                     {{QStringLiteral("A")}, QStringLiteral("A isn't")},
                                     {{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                                      QStringLiteral("A, B and C aren't")}}) {
        EXPECT_TRUE(composerNotSeatedMessage(c.names).startsWith(c.start + QStringLiteral(" in this page's")))
            << composerNotSeatedMessage(c.names).toStdString();
    }
}

TEST_F(ComposerRouterTest, ARefusedPageThreadTakesTheNextTextForTheSamePeople)
{
    refusePosts = true;
    const ComposerSent first = send(QStringLiteral("@[task:T1:Fix] @[user:U1:Ann] start"));
    EXPECT_EQ(first.roomId, QStringLiteral("thread-1"));
    EXPECT_EQ(postedOutcome(first), QStringLiteral("Couldn't send it."));

    refusePosts = false;
    const ComposerSent again = send(QStringLiteral("@[task:T1:Fix] @[user:U1:Ann] once more"));
    EXPECT_EQ(again.roomId, QStringLiteral("thread-1"));
    EXPECT_EQ(threads, 1);
    EXPECT_EQ(postedOutcome(again), QStringLiteral("posted"));

    // Answered now: the next text makes a thread of its own, as does one for other people.
    EXPECT_EQ(send(QStringLiteral("@[task:T1:Fix] @[user:U1:Ann] third")).roomId, QStringLiteral("thread-2"));
    refusePosts = true;
    send(QStringLiteral("@[task:T1:Fix] @[user:U1:Ann] refused"));
    refusePosts = false;
    seated = QSet<QString>{QStringLiteral("U1"), QStringLiteral("U4")};
    EXPECT_EQ(send(QStringLiteral("@[task:T1:Fix] @[user:U4:Dee] other")).roomId, QStringLiteral("thread-4"));
}

TEST_F(ComposerRouterTest, APageTextWithoutPeopleContinuesAnOpenDraftWithTheAssistant)
{
    const QString pending = QString::fromLatin1(kPendingStandaloneRoomPrefix) + QStringLiteral("77");
    seatedDrafts = {pending};
    const QList<ChatRoom> open = {
        composerRouterRoom(QStringLiteral("thread-real"), QStringLiteral("page-room"), false),   // already created
        composerRouterRoom(QString::fromLatin1(kPendingStandaloneRoomPrefix) + QStringLiteral("1"),
                           QStringLiteral("page-room"), true),                                  // inherits membership
        composerRouterRoom(QString::fromLatin1(kPendingStandaloneRoomPrefix) + QStringLiteral("2"),
                           QStringLiteral("other-room"), false),                                // another page
        composerRouterRoom(pending, QStringLiteral("page-room"), false),
    };
    const ComposerSent sent = send(QStringLiteral("@[task:T1:Fix] carry on"), open);
    EXPECT_EQ(sent.draftId, pending);
    EXPECT_TRUE(calls.contains(QStringLiteral("create ") + pending));
    EXPECT_EQ(drafts, 0);

    // Not seated there: a new draft, and no draft id.
    seatedDrafts.clear();
    EXPECT_EQ(send(QStringLiteral("@[task:T1:Fix] carry on"), open).draftId, std::nullopt);
    EXPECT_EQ(drafts, 1);
}

} // namespace
} // namespace tolvik
