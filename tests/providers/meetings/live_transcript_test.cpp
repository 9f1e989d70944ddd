#include "providers/meetings/live_transcript.h"

#include "services/backend/backend_api_exception.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <deque>

namespace tolvik {

namespace {

// A reader whose answers the test hands out one read at a time.
struct ScriptedTranscriptReads
{
    struct Read
    {
        QString sessionId;
        bool mergedOnly = false;
        std::optional<int> tail;
        Completer<std::optional<CallTranscript>> answer;
    };
    std::deque<Read> pending;
    int reads = 0;

    LiveTranscriptReader reader()
    {
        return [this](QString sessionId, bool mergedOnly, std::optional<int> tail) {
            ++reads;
            pending.push_back(Read{sessionId, mergedOnly, tail, {}});
            return pending.back().answer.task();
        };
    }
    void answer(std::optional<CallTranscript> transcript)
    {
        ASSERT_FALSE(pending.empty());
        Completer<std::optional<CallTranscript>> next = pending.front().answer;
        pending.pop_front();
        next.complete(std::move(transcript));
    }
};

CallTranscript liveTranscriptOf(QStringList lines, QList<std::optional<QString>> voices, bool live = true,
                                std::optional<QString> documentId = std::nullopt)
{
    return CallTranscript{std::move(documentId), std::move(lines), std::move(voices), live};
}

} // namespace

TEST(LiveTranscriptLineTest, SplitsTimeSpeakerAndWords)
{
    const struct
    {
        QString text;
        LiveTranscriptLine line;
    } cases[] = {
        {QStringLiteral("[00:12:05] Speaker A: we agreed"), {QStringLiteral("00:12:05"), QStringLiteral("Speaker A"), QStringLiteral("we agreed"), {}}},
        {QStringLiteral("[12:05] Note: ship it"), {QStringLiteral("12:05"), QStringLiteral("Note"), QStringLiteral("ship it"), {}}},
        {QStringLiteral("[12:05] Host:hi"), {QStringLiteral("12:05"), QString(), QStringLiteral("Host:hi"), {}}},
        {QStringLiteral("[1:2:3]hello"), {QStringLiteral("1:2:3"), QString(), QStringLiteral("hello"), {}}},
        {QStringLiteral("[1:2] Ann: one\ntwo: three"), {QStringLiteral("1:2"), QStringLiteral("Ann"), QStringLiteral("one\ntwo: three"), {}}},
        {QStringLiteral("no prefix: at all"), {QString(), QString(), QStringLiteral("no prefix: at all"), {}}},
        {QStringLiteral("[ab] Ann: hi"), {QString(), QString(), QStringLiteral("[ab] Ann: hi"), {}}},
        {QStringLiteral("[10:00]  Bo :\tyes"), {QStringLiteral("10:00"), QStringLiteral("Bo"), QStringLiteral("yes"), {}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseLiveTranscriptLine(c.text), c.line) << c.text.toStdString();
}

TEST(LiveTranscriptNotifierTest, RefreshesDuringAReadMakeExactlyOneMore)
{
    ScriptedTranscriptReads reads;
    LiveTranscriptNotifier notifier(QStringLiteral("s1"), reads.reader());
    QCoro::Task<void> first = notifier.refreshTranscript();
    EXPECT_TRUE(notifier.state().loading);
    test::waitForTask(notifier.refreshTranscript());
    test::waitForTask(notifier.refreshTranscript());
    test::waitForTask(notifier.refreshTranscript());
    EXPECT_EQ(reads.reads, 1);
    EXPECT_EQ(reads.pending.front().sessionId, u"s1");
    EXPECT_TRUE(reads.pending.front().mergedOnly);
    EXPECT_EQ(reads.pending.front().tail, std::optional<int>(300));
    reads.answer(liveTranscriptOf({QStringLiteral("[0:01] A: hi")}, {std::nullopt}));
    EXPECT_EQ(reads.reads, 2);
    reads.answer(liveTranscriptOf({QStringLiteral("[0:01] A: hi"), QStringLiteral("[0:02] B: yo")}, {}));
    test::waitForTask(std::move(first));
    EXPECT_EQ(reads.reads, 2);
    EXPECT_EQ(notifier.state().lines.size(), 2);
    EXPECT_FALSE(notifier.state().loading);
    EXPECT_TRUE(notifier.state().loaded);
}

TEST(LiveTranscriptNotifierTest, KeepsWhatTheLastLiveReadShowed)
{
    ScriptedTranscriptReads reads;
    LiveTranscriptNotifier notifier(QStringLiteral("s1"), reads.reader());
    const auto read = [&](std::optional<CallTranscript> answer) {
        QCoro::Task<void> refresh = notifier.refreshTranscript();
        reads.answer(std::move(answer));
        test::waitForTask(std::move(refresh));
    };

    // Five lines, three voices: the first three carry them.
    read(liveTranscriptOf({QStringLiteral("[0:01] A: one"), QStringLiteral("two"), QStringLiteral("three"),
                           QStringLiteral("four"), QStringLiteral("five")},
                          {QStringLiteral("v1"), std::nullopt, QStringLiteral("v3")}));
    const QList<LiveTranscriptLine> lines = notifier.state().lines;
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], (LiveTranscriptLine{QStringLiteral("0:01"), QStringLiteral("A"), QStringLiteral("one"), QStringLiteral("v1")}));
    EXPECT_EQ(lines[1].voice, std::nullopt);
    EXPECT_EQ(lines[2].voice, std::optional<QString>(QStringLiteral("v3")));
    EXPECT_EQ(lines[3].voice, std::nullopt);
    EXPECT_EQ(lines[4].voice, std::nullopt);

    // Not live any more: the lines stay and the document is learnt.
    read(liveTranscriptOf({QStringLiteral("[0:09] Z: other")}, {}, false, QStringLiteral("doc1")));
    EXPECT_EQ(notifier.state().lines, lines);
    EXPECT_EQ(notifier.state().documentId, std::optional<QString>(QStringLiteral("doc1")));

    // Not found or no access: unreadable, the rest kept.
    read(std::nullopt);
    EXPECT_TRUE(notifier.state().unreadable);
    EXPECT_FALSE(notifier.state().failed);
    EXPECT_EQ(notifier.state().lines, lines);
    EXPECT_EQ(notifier.state().documentId, std::optional<QString>(QStringLiteral("doc1")));

    // Any other failure: failed, the rest kept.
    {
        QCoro::Task<void> refresh = notifier.refreshTranscript();
        Completer<std::optional<CallTranscript>> next = reads.pending.front().answer;
        reads.pending.pop_front();
        next.fail(std::make_exception_ptr(std::runtime_error("offline")));
        test::waitForTask(std::move(refresh));
    }
    EXPECT_TRUE(notifier.state().failed);
    EXPECT_TRUE(notifier.state().unreadable);
    EXPECT_EQ(notifier.state().lines, lines);

    // A good read clears both; an answer without a document keeps the one known.
    read(liveTranscriptOf({QStringLiteral("new")}, {}));
    EXPECT_FALSE(notifier.state().failed);
    EXPECT_FALSE(notifier.state().unreadable);
    EXPECT_EQ(notifier.state().documentId, std::optional<QString>(QStringLiteral("doc1")));
    EXPECT_EQ(notifier.state().lines.size(), 1);
}

TEST(LiveTranscriptNotifierTest, AReadEndingAfterDisposalChangesNothing)
{
    ScriptedTranscriptReads reads;
    auto notifier = std::make_unique<LiveTranscriptNotifier>(QStringLiteral("s1"), reads.reader());
    QCoro::Task<void> refresh = notifier->refreshTranscript();
    test::waitForTask(notifier->refreshTranscript()); // one more read asked for
    int changes = 0;
    QObject::connect(notifier.get(), &StateNotifierBase::changed, [&changes] { ++changes; });
    notifier->dispose();
    reads.answer(liveTranscriptOf({QStringLiteral("late")}, {}));
    test::waitForTask(std::move(refresh));
    EXPECT_EQ(reads.reads, 1); // the asked-for read is not made for a disposed notifier
    EXPECT_EQ(changes, 0);
}

} // namespace tolvik
