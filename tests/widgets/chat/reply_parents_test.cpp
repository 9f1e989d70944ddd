#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "widgets/chat/transcript/reply_parents.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

// What the fake server holds and how it answers, shared with the fetches.
struct ReplyParentsServer
{
    QHash<QString, ChatMessage> messages;
    bool failing = false;
    QStringList asked;
    int redraws = 0;
};

QCoro::Task<std::optional<ChatMessage>> replyParentsFakeFetch(QString id, std::shared_ptr<ReplyParentsServer> server)
{
    server->asked.append(id);
    if (server->failing)
        throw std::runtime_error("offline");
    const auto it = server->messages.constFind(id);
    co_return it == server->messages.constEnd() ? std::nullopt : std::optional<ChatMessage>(*it);
}

ChatMessage replyParentsMessage(const QString& id, const QString& roomId)
{
    ChatMessage message;
    message.id = id;
    message.roomId = roomId;
    message.content = QStringLiteral("text of ") + id;
    return message;
}

struct ReplyParentsRig
{
    std::shared_ptr<ReplyParentsServer> server = std::make_shared<ReplyParentsServer>();
    QHash<QString, QList<ChatMessage>> cache;
    std::unique_ptr<ReplyParents> parents;
    ChatRoom thread;

    ReplyParentsRig()
    {
        thread.id = QStringLiteral("t1");
        thread.parentRoomId = QStringLiteral("r1");
        thread.rootRoomId = QStringLiteral("r0");
        ReplyParents::Sources sources;
        std::shared_ptr<ReplyParentsServer> shared = server;
        sources.fetch = [shared](const QString& id) { return replyParentsFakeFetch(id, shared); };
        sources.cachedOf = [this](const QString& roomId) { return cache.value(roomId); };
        sources.redraw = [shared] { ++shared->redraws; };
        parents = std::make_unique<ReplyParents>(std::move(sources));
    }
    std::optional<ChatMessage> resolve(const QString& id, const QList<ChatMessage>& listed = {})
    {
        return parents->resolve(id, thread, [&listed](const QString& wanted) -> const ChatMessage* {
            for (const ChatMessage& message : listed)
                if (message.id == wanted)
                    return &message;
            return nullptr;
        });
    }
    bool settle()
    {
        return test::pumpUntil([this] { return parents->inFlight(QStringLiteral("p")) == false; });
    }
};

TEST(ReplyParentsTest, FindsListedThenParentThenRootRoomCacheWithoutAsking)
{
    ReplyParentsRig rig;
    rig.cache.insert(QStringLiteral("r1"), {replyParentsMessage(QStringLiteral("inParent"), QStringLiteral("r1"))});
    rig.cache.insert(QStringLiteral("r0"), {replyParentsMessage(QStringLiteral("inRoot"), QStringLiteral("r0"))});
    const QList<ChatMessage> listed{replyParentsMessage(QStringLiteral("listed"), QStringLiteral("t1"))};
    for (const QString& id : {QStringLiteral("listed"), QStringLiteral("inParent"), QStringLiteral("inRoot")}) {
        const std::optional<ChatMessage> found = rig.resolve(id, listed);
        ASSERT_TRUE(found) << id.toStdString();
        EXPECT_EQ(found->id, id);
    }
    EXPECT_FALSE(rig.parents->resolve(std::nullopt, rig.thread, {}));
    EXPECT_FALSE(rig.resolve(QString()));
    test::drainEvents();
    EXPECT_TRUE(rig.server->asked.isEmpty());
}

TEST(ReplyParentsTest, FetchesOnceThenServesTheAnswerAndAsksForAMissingParentOnlyOnce)
{
    ReplyParentsRig rig;
    rig.server->messages.insert(QStringLiteral("p"), replyParentsMessage(QStringLiteral("p"), QStringLiteral("r9")));
    EXPECT_FALSE(rig.resolve(QStringLiteral("p")));
    EXPECT_FALSE(rig.resolve(QStringLiteral("p"))); // a second drawing while in flight asks nothing more
    EXPECT_TRUE(rig.parents->inFlight(QStringLiteral("p")));
    ASSERT_TRUE(rig.settle());
    const std::optional<ChatMessage> found = rig.resolve(QStringLiteral("p"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->content, QStringLiteral("text of p"));
    EXPECT_EQ(rig.server->asked, QStringList{QStringLiteral("p")});
    EXPECT_EQ(rig.server->redraws, 1);

    rig.server->messages.clear();
    ReplyParentsRig missing;
    EXPECT_FALSE(missing.resolve(QStringLiteral("p")));
    ASSERT_TRUE(missing.settle());
    EXPECT_TRUE(missing.parents->missing(QStringLiteral("p")));
    EXPECT_FALSE(missing.resolve(QStringLiteral("p")));
    missing.parents->kickFetch(QStringLiteral("p"));
    test::drainEvents();
    EXPECT_EQ(missing.server->asked, QStringList{QStringLiteral("p")});
}

TEST(ReplyParentsTest, AFailedFetchIsAskedAgainAtTheNextDrawingWithoutRedrawingItself)
{
    ReplyParentsRig rig;
    rig.server->failing = true;
    EXPECT_FALSE(rig.resolve(QStringLiteral("p")));
    ASSERT_TRUE(rig.settle());
    test::drainEvents();
    EXPECT_EQ(rig.server->asked.size(), 1);
    EXPECT_EQ(rig.server->redraws, 0);
    EXPECT_FALSE(rig.parents->missing(QStringLiteral("p")));

    rig.server->failing = false;
    rig.server->messages.insert(QStringLiteral("p"), replyParentsMessage(QStringLiteral("p"), QStringLiteral("r9")));
    EXPECT_FALSE(rig.resolve(QStringLiteral("p")));
    ASSERT_TRUE(rig.settle());
    EXPECT_TRUE(rig.resolve(QStringLiteral("p")));
    EXPECT_EQ(rig.server->asked.size(), 2);
}

TEST(ReplyParentsTest, AnAnswerArrivingAfterTheListWentAwayIsDropped)
{
    auto rig = std::make_unique<ReplyParentsRig>();
    std::shared_ptr<ReplyParentsServer> server = rig->server;
    EXPECT_FALSE(rig->resolve(QStringLiteral("p")));
    rig.reset();
    test::drainEvents();
    EXPECT_TRUE(server->asked.isEmpty());
    EXPECT_EQ(server->redraws, 0);
}

} // namespace
} // namespace tolvik
