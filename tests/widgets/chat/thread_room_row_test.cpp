#include "widgets/chat/threads/thread_room_row.h"

#include "core/chat/thread_reference.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

ChatRoom roomRowTestThread()
{
    ChatRoom thread;
    thread.id = QStringLiteral("t1");
    thread.name = QStringLiteral("Launch plan");
    thread.type = ChatRoomType::group;
    thread.parentRoomId = QStringLiteral("r1");
    thread.sourceMessageId = QStringLiteral("h1");
    return thread;
}

ChatMessage roomRowTestMessage(const QString& id, const QString& roomId, qint64 minute, const QString& text)
{
    ChatMessage message;
    message.id = id;
    message.roomId = roomId;
    message.senderId = QStringLiteral("ann");
    message.senderName = QStringLiteral("Ann Lee");
    message.content = text;
    message.createdAt = Instant::fromSeconds(1'717'000'000 + minute * 60);
    return message;
}

ChatMessage roomRowTestHead(const char* metadata = nullptr)
{
    ChatMessage head = roomRowTestMessage(QStringLiteral("h1"), QStringLiteral("r1"), 0, QStringLiteral("Plan?"));
    if (metadata)
        head.metadata = Json::parse(metadata);
    return head;
}

ThreadRoomRowFacts roomRowTestFacts(ChatMessage head = roomRowTestHead())
{
    ThreadRoomRowFacts facts;
    facts.thread = roomRowTestThread();
    facts.head = std::move(head);
    return facts;
}

ThreadRowRing roomRowTestState(const char* state)
{
    return ThreadRowState{QString::fromLatin1(state)};
}

} // namespace

TEST(ThreadRoomRow, TheDelegationOfTheThreadGivesChipAndRing)
{
    struct Case
    {
        const char* status;
        std::optional<AgentPhase> activity;
        std::optional<ThreadRowChip> chip;
        const char* ring;
    };
    const auto chip = [](const char* label, const char* tone) {
        return std::optional<ThreadRowChip>(ThreadRowChip{QString::fromUtf8(label), QString::fromLatin1(tone)});
    };
    const QList<Case> cases{
        {"failed", std::nullopt, chip("Failed", "failure"), "idle"},
        {"timed_out", std::nullopt, chip("Timed out", "failure"), "idle"},
        {"cancelled", std::nullopt, chip("Stopped", "neutral"), "idle"},
        {"completed", std::nullopt, chip("Done", "success"), "done"},
        {"running", std::nullopt, chip("Running", "running"), "working"},
        {"running", AgentPhase::needsYou, chip("Needs you", "needs-you"), "needs-you"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + (c.activity ? " asking" : ""));
        const std::string metadata = std::string(R"({"delegation": {"agent_type": "code_review", "status": ")")
                                     + c.status + R"(", "thread_room_id": "t1"}})";
        ThreadRoomRowFacts facts = roomRowTestFacts(roomRowTestHead(metadata.c_str()));
        if (c.activity)
            facts.activity = AgentActivity{{AgentActivityMember{false, QStringLiteral("Reviewer")}}, *c.activity};
        const ThreadRowInputs row = threadRoomRowInputs({}, facts);
        EXPECT_EQ(row.chip, c.chip);
        EXPECT_EQ(row.ring, roomRowTestState(c.ring));
        EXPECT_EQ(row.kind, ThreadRowKind::agent);
    }

    // A delegation recorded for another room is not this thread's.
    const ThreadRowInputs other = threadRoomRowInputs(
        {}, roomRowTestFacts(roomRowTestHead(R"({"delegation": {"status": "failed", "thread_room_id": "t9"}})")));
    EXPECT_FALSE(other.chip);
    EXPECT_EQ(other.ring, roomRowTestState("idle"));
    EXPECT_FALSE(other.status);
}

TEST(ThreadRoomRow, ALockedThreadHidesItsDiscussionButKeepsCountsAndItsOwnChips)
{
    ThreadRoomRowFacts facts = roomRowTestFacts(
        roomRowTestHead(R"({"delegation": {"status": "completed", "thread_room_id": "t1"}})"));
    facts.locked = true;
    facts.thread.replyCount = 4;
    facts.thread.unreadCount = 2;
    facts.cached = {roomRowTestMessage(QStringLiteral("m2"), QStringLiteral("t1"), 3, QStringLiteral("Done here"))};
    facts.typingNames = {QStringLiteral("Bo")};
    const ThreadRowInputs row = threadRoomRowInputs({}, facts);
    EXPECT_EQ(row.title, QStringLiteral("Earlier discussion \u2014 not shared with you"));
    EXPECT_FALSE(row.status);
    EXPECT_FALSE(row.chip);
    EXPECT_EQ(row.ring, roomRowTestState("idle"));
    EXPECT_EQ(row.replyCount, 4);
    EXPECT_EQ(row.unreadCount, 2);

    // A pull request's thread keeps its title and chip even so.
    ThreadRoomRowFacts pr = roomRowTestFacts(roomRowTestHead(
        R"({"pr": {"repo": "tolvik/desktop", "number": 7, "state": "merged", "title": "Retry sync", "ci": "failed"}})"));
    pr.locked = true;
    const ThreadRowInputs prRow = threadRoomRowInputs({}, pr);
    EXPECT_EQ(prRow.title, QStringLiteral("Retry sync"));
    EXPECT_EQ(prRow.chip, (ThreadRowChip{QStringLiteral("Merged"), QStringLiteral("success")}));
    EXPECT_EQ(prRow.kind, ThreadRowKind::pr);
    EXPECT_FALSE(prRow.linkAction);
}

TEST(ThreadRoomRow, TheNewerOfTheCachedReplyAndTheRoomSummaryIsShown)
{
    ChatRoom thread = roomRowTestThread();
    thread.lastMessageContent = QStringLiteral("From the summary");
    thread.lastMessageSender = QStringLiteral("Bo");
    thread.lastMessageSenderId = QStringLiteral("bo");
    const ChatMessage head = roomRowTestHead();
    const QList<ChatMessage> cached{
        roomRowTestMessage(QStringLiteral("h1"), QStringLiteral("r1"), 0, QStringLiteral("Plan?")),
        roomRowTestMessage(QStringLiteral("m2"), QStringLiteral("t1"), 5, QStringLiteral("**Cached** reply")),
        // Lives in another room and was never placed here.
        roomRowTestMessage(QStringLiteral("m3"), QStringLiteral("r9"), 6, QStringLiteral("Elsewhere")),
    };

    thread.lastMessageAt = Instant::fromSeconds(1'717'000'000 + 2 * 60);
    std::optional<ThreadReplySummary> reply = threadLatestReply(thread, head, cached, {});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->text, QStringLiteral("Cached reply"));
    EXPECT_EQ(reply->sender, QStringLiteral("Ann Lee"));
    EXPECT_EQ(reply->senderId, QStringLiteral("ann"));

    thread.lastMessageAt = Instant::fromSeconds(1'717'000'000 + 9 * 60);
    reply = threadLatestReply(thread, head, cached, {});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->text, QStringLiteral("From the summary"));
    EXPECT_EQ(reply->senderId, QStringLiteral("bo"));

    // A placed message counts in the thread it was placed in.
    QList<ChatMessage> placed = cached;
    placed[2].placementSeqId = 12;
    thread.lastMessageAt = Instant::fromSeconds(1'717'000'000 + 2 * 60);
    reply = threadLatestReply(thread, head, placed, {});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->text, QStringLiteral("Elsewhere"));

    // Labels name the sender.
    ThreadSenderLabels labels;
    // A QString, not the string builder `+` makes: that would keep a reference to the temporary.
    labels.replySender = [](const QString& id, const QString&, bool agent) -> QString {
        return id + (agent ? QStringLiteral(" (agent)") : QString());
    };
    placed[2].actorKind = QStringLiteral("agent");
    reply = threadLatestReply(thread, head, placed, labels);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->sender, QStringLiteral("ann (agent)"));
}

TEST(ThreadRoomRow, AThreadHoldingOnlyItsSourceHasNoStatusLine)
{
    ThreadRoomRowFacts facts = roomRowTestFacts();
    facts.cached = {roomRowTestHead()};
    EXPECT_FALSE(threadRoomRowInputs({}, facts).status);

    // The summary of a room whose last message is its source, or not later than the head, is no reply.
    facts.cached.clear();
    facts.thread.lastMessageContent = QStringLiteral("Plan?");
    facts.thread.lastMessageAt = facts.head.createdAt;
    EXPECT_FALSE(threadRoomRowInputs({}, facts).status);
    facts.thread.lastMessageAt = facts.head.createdAt.plusMillis(60000);
    facts.thread.lastMessageId = QStringLiteral("h1");
    EXPECT_FALSE(threadRoomRowInputs({}, facts).status);
    facts.thread.lastMessageId = QStringLiteral("m5");
    const ThreadRowInputs row = threadRoomRowInputs({}, facts);
    ASSERT_TRUE(row.status);
    EXPECT_TRUE(std::holds_alternative<ThreadRowReplyStatus>(*row.status));

    // Typing outranks the reply.
    facts.typingNames = {QStringLiteral("Bo Ek"), QStringLiteral("Cy Fox")};
    const ThreadRowInputs typing = threadRoomRowInputs({}, facts);
    EXPECT_EQ(typing.status, ThreadRowStatus(ThreadRowTypingStatus{QStringLiteral("Bo and Cy are typing\u2026")}));
}

TEST(ThreadRoomRow, ADocumentCommentThreadQuotesItsAnchorAndLinksToTheDocument)
{
    ThreadRoomRowFacts facts = roomRowTestFacts();
    facts.docComment = ThreadDocComment{QStringLiteral("d1"), QStringLiteral("the launch date"), true, false};
    QStringList opened;
    ThreadRoomRowSpec spec;
    spec.openDocument = [&opened](const QString& id) { opened.append(id); };
    ThreadRowInputs row = threadRoomRowInputs(spec, facts);
    EXPECT_EQ(row.title, QStringLiteral("the launch date"));
    EXPECT_TRUE(row.quoted);
    EXPECT_EQ(row.kind, ThreadRowKind::docComment);
    EXPECT_EQ(row.chip, (ThreadRowChip{QStringLiteral("Resolved"), QStringLiteral("success")}));
    EXPECT_EQ(row.ring, roomRowTestState("done"));
    EXPECT_EQ(row.linkLabel, QStringLiteral("Show in doc"));
    ASSERT_TRUE(row.linkAction);
    row.linkAction();
    EXPECT_EQ(opened, QStringList{QStringLiteral("d1")});

    facts.docComment->resolved = false;
    facts.docComment->orphaned = true;
    row = threadRoomRowInputs(spec, facts);
    EXPECT_EQ(row.chip, (ThreadRowChip{QStringLiteral("Text edited away"), QStringLiteral("neutral")}));
    EXPECT_EQ(row.ring, roomRowTestState("idle"));

    // A thread carrying a record shows the record's chip instead.
    facts.thread.embedRecord = EmbedThreadRecord::from(
        Json::parse(R"({"kind": "ticket", "id": "T-1", "status": {"label": "Open", "tone": "info"}})"));
    ASSERT_TRUE(facts.thread.embedRecord);
    row = threadRoomRowInputs(spec, facts);
    EXPECT_EQ(row.chip, recordChip(facts.thread.embedRecord->status));
    EXPECT_TRUE(row.chip);
}

TEST(ThreadRoomRow, GivenValuesWinAndTheRestIsDerived)
{
    ThreadRoomRowFacts facts = roomRowTestFacts();
    facts.head.senderExternalIdentityId = QStringLiteral("ext-1");
    facts.thread.inheritsMembership = false;
    facts.thread.unreadMentionCount = 3;
    facts.open = true;
    ThreadRowInputs row = threadRoomRowInputs({}, facts);
    EXPECT_EQ(row.kind, ThreadRowKind::email);
    EXPECT_EQ(row.meta, QStringList{QStringLiteral("Email from Ann Lee")});
    EXPECT_TRUE(row.isPrivate);
    EXPECT_TRUE(row.open);
    EXPECT_EQ(row.mentionCount, 3);
    EXPECT_EQ(row.title, QStringLiteral("Launch plan"));
    EXPECT_FALSE(row.home);

    ThreadRoomRowSpec spec;
    spec.title = QStringLiteral("Ship it");
    spec.kind = ThreadRowKind::task;
    spec.ring = ThreadRowProgress{1, 3};
    spec.chip = ThreadRowChip{QStringLiteral("Blocked"), QStringLiteral("warning")};
    spec.meta = QStringList{QStringLiteral("1/3 subtasks")};
    spec.linkLabel = QStringLiteral("Open task");
    int linked = 0;
    spec.linkAction = [&linked] { ++linked; };
    row = threadRoomRowInputs(spec, facts);
    EXPECT_EQ(row.title, QStringLiteral("Ship it"));
    EXPECT_EQ(row.kind, ThreadRowKind::task);
    EXPECT_EQ(row.ring, ThreadRowRing(ThreadRowProgress{1, 3}));
    EXPECT_EQ(row.chip, spec.chip);
    EXPECT_EQ(row.meta, *spec.meta);
    EXPECT_EQ(row.linkLabel, QStringLiteral("Open task"));
    row.linkAction();
    EXPECT_EQ(linked, 1);
}

TEST(ThreadRoomRow, TheHomeShowsOnlyForAnotherTree)
{
    ThreadRoomRowFacts facts = roomRowTestFacts();
    ChatRoom top;
    top.id = QStringLiteral("r1");
    top.name = QStringLiteral(" Design ");
    top.type = ChatRoomType::group;
    ChatRoom elsewhere;
    elsewhere.id = QStringLiteral("r2");
    elsewhere.type = ChatRoomType::group;
    facts.rooms = {{top.id, top}, {elsewhere.id, elsewhere}, {facts.thread.id, facts.thread}};
    ThreadRoomRowSpec spec;
    spec.showHome = true;
    // The head lives in the thread's own tree.
    EXPECT_FALSE(threadRoomRowInputs(spec, facts).home);
    facts.head.roomId = QStringLiteral("r2");
    const ThreadRowInputs row = threadRoomRowInputs(spec, facts);
    EXPECT_EQ(row.home, QStringLiteral("#Design"));
    EXPECT_EQ(row.kind, ThreadRowKind::shared);
}

TEST(ThreadRoomRow, AThreadCardRowShowsTheCardAlone)
{
    const ChatMessage head = roomRowTestHead();
    ThreadReference reference;
    reference.threadRoomId = QStringLiteral("t7");
    reference.title = QStringLiteral("  ");
    reference.preview = QStringLiteral("Latest **news**");
    reference.messageCount = 5;
    const ThreadRowInputs row = threadReferenceRowInputs(head, reference, true, true);
    EXPECT_EQ(row.title, QStringLiteral("Thread"));
    EXPECT_EQ(row.replyCount, 5);
    EXPECT_TRUE(row.runHead);
    EXPECT_FALSE(row.chip);
    ASSERT_TRUE(row.status);
    const auto* status = std::get_if<ThreadRowReplyStatus>(&*row.status);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->reply.text, QStringLiteral("Latest news"));
    EXPECT_TRUE(status->reply.sender.isEmpty());
    EXPECT_TRUE(row.opens);
    EXPECT_FALSE(threadReferenceRowInputs(head, reference, false, true).opens);
}

} // namespace tolvik
