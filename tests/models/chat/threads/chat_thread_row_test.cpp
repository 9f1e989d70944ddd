#include "models/chat/threads/thread_row.h"

#include "core/chat/thread_reference.h"
#include "models/agents/agent_delegation.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/embed_room_records.h"
#include "models/chat/agents/pull_request_row.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json threadRowJson(const char* text)
{
    return *parseJson(QString::fromUtf8(text));
}

ChatRoom threadRowRoom(const char* id, std::optional<const char*> parent = std::nullopt, const char* name = "")
{
    ChatRoom room;
    room.id = QString::fromLatin1(id);
    room.type = ChatRoomType::group;
    room.name = QString::fromUtf8(name);
    if (parent)
        room.parentRoomId = QString::fromLatin1(*parent);
    return room;
}

RoomsById threadRowIndex(const QList<ChatRoom>& rooms)
{
    RoomsById index;
    for (const ChatRoom& room : rooms)
        index.insert(room.id, room);
    return index;
}

AgentDelegation threadRowDelegation(std::optional<const char*> status, std::optional<const char*> type = std::nullopt)
{
    AgentDelegation delegation;
    if (status)
        delegation.status = QString::fromLatin1(*status);
    if (type)
        delegation.agentType = QString::fromLatin1(*type);
    return delegation;
}

std::optional<PullRequest> threadRowPr(const char* prObject)
{
    ChatMessage message;
    message.id = QStringLiteral("m");
    message.metadata = threadRowJson((std::string(R"({"pr": )") + prObject + "}").c_str());
    return pullRequestOf(message);
}

} // namespace

TEST(ThreadRowSignal, AgentsNeedingYouOutrankTheDelegationTable)
{
    const ThreadRowStatus empty = ThreadRowEmptyStatus{};
    const struct
    {
        std::optional<const char*> status;
        std::optional<ThreadRowChip> chip;
        std::optional<const char*> ring;
    } table[] = {
        {"running", ThreadRowChip{QStringLiteral("Running"), QStringLiteral("running")}, "working"},
        {"completed", ThreadRowChip{QStringLiteral("Done"), QStringLiteral("success")}, "done"},
        {"failed", ThreadRowChip{QStringLiteral("Failed"), QStringLiteral("failure")}, "idle"},
        {"timed_out", ThreadRowChip{QStringLiteral("Timed out"), QStringLiteral("failure")}, "idle"},
        {"cancelled", ThreadRowChip{QStringLiteral("Stopped"), QStringLiteral("neutral")}, "idle"},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& row : table) {
        const ThreadRowSignal signal = threadRowSignal(threadRowDelegation(row.status), empty);
        EXPECT_EQ(signal.chip, row.chip) << row.status.value_or("none");
        const std::optional<ThreadRowRing> ring =
            row.ring ? std::optional<ThreadRowRing>(ThreadRowState{QString::fromLatin1(*row.ring)}) : std::nullopt;
        EXPECT_EQ(signal.ring, ring) << row.status.value_or("none");
    }
    EXPECT_EQ(threadRowSignal(std::nullopt, empty), ThreadRowSignal{});

    const AgentActivity working{{AgentActivityMember{false, QStringLiteral("Zimo")}}, AgentPhase::working};
    AgentActivity needsYou = working;
    needsYou.phase = AgentPhase::needsYou;
    EXPECT_EQ(threadRowSignal(threadRowDelegation("completed"), ThreadRowAgentStatus{needsYou}),
              (ThreadRowSignal{ThreadRowChip{QStringLiteral("Needs you"), QStringLiteral("needs-you")},
                               ThreadRowState{QStringLiteral("needs-you")}}));
    // Agents at work spin the ring whatever the delegation says; the chip stays the table's.
    EXPECT_EQ(threadRowSignal(threadRowDelegation("completed"), ThreadRowAgentStatus{working}),
              (ThreadRowSignal{ThreadRowChip{QStringLiteral("Done"), QStringLiteral("success")},
                               ThreadRowState{QStringLiteral("working")}}));
    EXPECT_EQ(threadRowSignal(std::nullopt, ThreadRowAgentStatus{working}),
              (ThreadRowSignal{std::nullopt, ThreadRowState{QStringLiteral("working")}}));
}

TEST(ThreadRowStatus, TypingThenAgentsThenDelegationThenReply)
{
    const ThreadReplySummary reply{QStringLiteral("Ann"), QStringLiteral("ok"), 1, 4};
    const AgentActivity thinking{{AgentActivityMember{true, QStringLiteral("Zimo")}}, AgentPhase::thinking};
    const auto running = threadRowDelegation("running", "code_review");

    EXPECT_EQ(threadRowStatus(thinking, running, reply, {QStringLiteral("  Ann Lee "), QStringLiteral("Bo")}),
              ThreadRowStatus{ThreadRowTypingStatus{QStringLiteral("Ann and Bo are typing…")}});
    EXPECT_EQ(threadRowStatus(thinking, running, reply, {}), ThreadRowStatus{ThreadRowAgentStatus{thinking}});
    EXPECT_EQ(threadRowStatus(std::nullopt, running, reply, {}),
              (ThreadRowStatus{ThreadRowAgentStatus{
                  {{AgentActivityMember{false, QStringLiteral("Code review")}}, AgentPhase::working}}}));
    EXPECT_EQ(threadRowStatus(std::nullopt, threadRowDelegation("running"), std::nullopt, {}),
              (ThreadRowStatus{ThreadRowAgentStatus{
                  {{AgentActivityMember{false, QStringLiteral("An agent")}}, AgentPhase::working}}}));
    EXPECT_EQ(threadRowStatus(std::nullopt, threadRowDelegation("completed"), reply, {}),
              ThreadRowStatus{ThreadRowReplyStatus{reply}});
    EXPECT_EQ(threadRowStatus(std::nullopt, std::nullopt, std::nullopt, {}), ThreadRowStatus{ThreadRowEmptyStatus{}});
}

TEST(ThreadRowHome, NamesTheTopRoomOnlyFromAnotherTree)
{
    ChatRoom direct = threadRowRoom("dm", std::nullopt, "Bo");
    direct.type = ChatRoomType::direct;
    const RoomsById rooms = threadRowIndex({
        threadRowRoom("eng", std::nullopt, " Engineering "),
        threadRowRoom("t1", "eng", "Plan"),
        threadRowRoom("t2", "t1", "Deeper"),
        threadRowRoom("sales", std::nullopt, "Sales"),
        threadRowRoom("unnamed", std::nullopt, "  "),
        threadRowRoom("t4", "unnamed"),
        direct,
        threadRowRoom("t3", "dm"),
        threadRowRoom("loopA", "loopB"),
        threadRowRoom("loopB", "loopA"),
    });
    const ChatRoom deep = rooms.value(QStringLiteral("t2"));
    EXPECT_EQ(threadHomeLabel(rooms, deep, QStringLiteral("sales")), QStringLiteral("#Engineering"));
    // Inside its own tree, with no current room, or under a direct or unnamed room: none.
    EXPECT_EQ(threadHomeLabel(rooms, deep, QStringLiteral("t1")), std::nullopt);
    EXPECT_EQ(threadHomeLabel(rooms, deep, QStringLiteral("eng")), std::nullopt);
    EXPECT_EQ(threadHomeLabel(rooms, deep, std::nullopt), std::nullopt);
    EXPECT_EQ(threadHomeLabel(rooms, rooms.value(QStringLiteral("t3")), QStringLiteral("sales")), std::nullopt);
    EXPECT_EQ(threadHomeLabel(rooms, rooms.value(QStringLiteral("t4")), QStringLiteral("sales")), std::nullopt);
    // A recorded root wins over the parent walk.
    ChatRoom rooted = threadRowRoom("t9", "t1");
    rooted.rootRoomId = QStringLiteral("sales");
    EXPECT_EQ(threadHomeLabel(rooms, rooted, QStringLiteral("eng")), QStringLiteral("#Sales"));

    // The walk: unknown ids are their own root, a missing parent is the root, loops end.
    EXPECT_EQ(threadRootIdOf(rooms, QStringLiteral("nowhere")), QStringLiteral("nowhere"));
    EXPECT_EQ(threadRootIdOf(threadRowIndex({threadRowRoom("orphan", "gone")}), QStringLiteral("orphan")),
              QStringLiteral("gone"));
    EXPECT_EQ(threadRootIdOf(rooms, QStringLiteral("loopA")), QStringLiteral("loopB"));
}

TEST(ThreadRowLabel, JoinsTheParts)
{
    EXPECT_EQ(threadRowLabel(true, 1, 2, QStringLiteral("Plan"), 3),
              QStringLiteral("Open thread Plan, private, 2 replies, 3 unread, 1 mention"));
    EXPECT_EQ(threadRowLabel(false, 2, std::nullopt, QStringLiteral("Plan"), 0),
              QStringLiteral("Open thread Plan, 2 mentions"));
    EXPECT_EQ(threadRowLabel(false, 0, 0, QStringLiteral("Plan"), 0), QStringLiteral("Open thread Plan, No replies yet"));
}

TEST(ThreadRowKind, GlyphsAndRecordChips)
{
    ChatMessage person;
    person.id = QStringLiteral("m");
    EXPECT_EQ(threadGlyphKind(person, std::nullopt), ThreadRowKind::people);
    EXPECT_EQ(threadGlyphKind(person, std::nullopt, QStringLiteral("#Engineering")), ThreadRowKind::shared);
    ChatMessage mail = person;
    mail.mailSource = QStringLiteral("gmail");
    EXPECT_EQ(threadGlyphKind(mail, std::nullopt), ThreadRowKind::email);
    ThreadReference share;
    share.kind = ThreadReferenceKind::share;
    share.threadRoomId = QStringLiteral("t");
    EXPECT_EQ(threadGlyphKind(mail, share), ThreadRowKind::shared);
    mail.metadata = threadRowJson(R"({"delegation": {}})");
    EXPECT_EQ(threadGlyphKind(mail, share), ThreadRowKind::agent);

    EXPECT_EQ(threadKindIcon(ThreadRowKind::people), threadKindIcon(ThreadRowKind::docComment));
    EXPECT_EQ(threadKindIcon(ThreadRowKind::callLive), threadKindIcon(ThreadRowKind::callEnded));
    EXPECT_NE(threadKindIcon(ThreadRowKind::callMissed), threadKindIcon(ThreadRowKind::callEnded));

    EXPECT_EQ(recordChip(std::nullopt), std::nullopt);
    EXPECT_EQ(recordChip(EmbedRecordStatus{QStringLiteral("Shipped"), QStringLiteral("info")}),
              (ThreadRowChip{QStringLiteral("Shipped"), QStringLiteral("running")}));
    EXPECT_EQ(recordChip(EmbedRecordStatus{QStringLiteral("Refunded"), QStringLiteral("danger")}),
              (ThreadRowChip{QStringLiteral("Refunded"), QStringLiteral("failure")}));
}

TEST(PullRequestRow, ReadsThePrObject)
{
    const auto full = threadRowPr(
        R"({"repo": "acme/app", "number": 42, "state": "open", "title": "Fix", "url": "", "ci": "failed", "review": "changes_requested"})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->repo, QStringLiteral("acme/app"));
    EXPECT_EQ(full->number, 42);
    EXPECT_EQ(full->title, QStringLiteral("Fix"));
    EXPECT_EQ(full->url, std::nullopt);
    EXPECT_EQ(full->ci, PullRequestCi::failed);
    EXPECT_EQ(full->review, PullRequestReview::changesRequested);

    const auto loose = threadRowPr(R"({"repo": "a", "number": 1, "state": "draft", "title": 3, "ci": "queued", "review": "changesRequested"})");
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->title, QString());
    EXPECT_EQ(loose->ci, std::nullopt);
    EXPECT_EQ(loose->review, std::nullopt);

    for (const char* refused : {R"({"repo": "a", "number": 1, "state": "reopened"})",
                                R"({"repo": "a", "number": "1", "state": "open"})",
                                R"({"repo": "a", "number": 1.5, "state": "open"})", R"({"number": 1, "state": "open"})",
                                R"("a#1")"})
        EXPECT_EQ(threadRowPr(refused), std::nullopt) << refused;
}

TEST(PullRequestRow, ChipAndDetails)
{
    using S = PullRequestStatus;
    using C = PullRequestCi;
    using R = PullRequestReview;
    const struct
    {
        S state;
        std::optional<C> ci;
        std::optional<R> review;
        const char* chip;
        const char* tone;
        const char* details;
    } cases[] = {
        {S::open, C::failed, R::approved, "CI failed", "failure", "Approved"},
        {S::merged, C::failed, std::nullopt, "Merged", "success", "CI failed"},
        {S::draft, std::nullopt, std::nullopt, "Draft", "neutral", ""},
        {S::open, C::passed, R::changesRequested, "Changes requested", "failure", "CI passed"},
        {S::open, C::running, R::approved, "Open", "running", "CI running · Approved"},
        {S::closed, C::passed, R::changesRequested, "Closed", "neutral", "CI passed · Changes requested"},
    };
    for (const auto& row : cases) {
        const PullRequest pr{QStringLiteral("acme/app"), 7, row.state, {}, std::nullopt, row.ci, row.review};
        const PullRequestRow drawn = pullRequestRow(pr);
        EXPECT_EQ(drawn.chip, (ThreadRowChip{QString::fromUtf8(row.chip), QString::fromUtf8(row.tone)})) << row.chip;
        EXPECT_EQ(drawn.lines, (QStringList{QStringLiteral("acme/app#7"), QString::fromUtf8(row.details)})) << row.chip;
    }
}

} // namespace tolvik
