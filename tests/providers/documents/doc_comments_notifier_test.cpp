#include "providers/documents/doc_comment_watch.h"

#include "services/backend/backend_api_exception.h"
#include "services/documents/document_comments_service.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvik {
namespace {

DocCommentThread noteThread(const char* id, const char* anchorText = "launch date")
{
    DocCommentThread thread;
    thread.id = QString::fromLatin1(id);
    thread.documentId = QStringLiteral("d1");
    thread.chatRoomId = QStringLiteral("room-") + thread.id;
    thread.info.anchorText = QString::fromLatin1(anchorText);
    return thread;
}

QStringList noteThreadIds(const DocCommentsState& state)
{
    QStringList ids;
    for (const DocCommentThread& thread : state.threads)
        ids << thread.id;
    return ids;
}

// Lists what it holds; each write may be refused.
class NoteHeldComments final : public DocumentCommentsService
{
public:
    NoteHeldComments() : DocumentCommentsService(BackendJsonClient::signedOut()) {}

    QList<DocCommentThread> threads;
    int lists = 0;
    bool refuse = false;
    std::function<void()> duringWrite;

    QCoro::Task<QList<DocCommentThread>> list(QString) override
    {
        ++lists;
        QList<DocCommentThread> copy = threads;
        co_return copy;
    }
    QCoro::Task<std::optional<DocCommentThread>> setResolved(QString, QString threadId, bool resolved) override
    {
        if (duringWrite)
            duringWrite();
        if (refuse)
            throw BackendApiException(403, QStringLiteral("forbidden"), QStringLiteral("No"));
        DocCommentThread answered = noteThread(threadId.toLatin1().constData());
        if (resolved) {
            answered.info.resolvedAt = Instant::fromSeconds(1'700'000'000);
            answered.info.resolverName = QStringLiteral("Ada");
        }
        co_return answered;
    }
    QCoro::Task<void> remove(QString, QString) override
    {
        if (refuse)
            throw BackendApiException(403, QStringLiteral("forbidden"), QStringLiteral("No"));
        co_return;
    }
};

class DocCommentsNotifierTest : public ::testing::Test
{
protected:
    DocCommentsDeps deps()
    {
        DocCommentsDeps d;
        d.service = &service;
        d.listenTopic = [this](const QString& topic, DocCommentsDeps::TopicHandler handler) {
            topics << topic;
            onTopic = std::move(handler);
            return DocCommentsDeps::Remover([this] { ++topicRemovals; });
        };
        d.onReconnect = [this](std::function<void()> hook) {
            onReconnect = std::move(hook);
            return DocCommentsDeps::Remover([] {});
        };
        d.memory = &memory;
        d.scheduler = &clock;
        d.clock = &clock;
        return d;
    }
    std::unique_ptr<DocCommentsNotifier> started()
    {
        auto notifier = std::make_unique<DocCommentsNotifier>(QStringLiteral("d1"), deps());
        notifier->start();
        test::drainEvents();
        return notifier;
    }

    test::FakeClock clock;
    NoteHeldComments service;
    DocCommentsMemory memory;
    QStringList topics;
    int topicRemovals = 0;
    DocCommentsDeps::TopicHandler onTopic;
    std::function<void()> onReconnect;
};

TEST_F(DocCommentsNotifierTest, ABurstOfTopicMessagesAndReconnectsIsOneListRequest)
{
    service.threads = {noteThread("c1")};
    auto comments = started();
    EXPECT_EQ(topics, QStringList{QStringLiteral("doc:d1:comments")});
    EXPECT_EQ(service.lists, 1);
    EXPECT_EQ(noteThreadIds(comments->state()), QStringList{QStringLiteral("c1")});

    service.threads = {noteThread("c1"), noteThread("c2")};
    for (int i = 0; i < 5; ++i) {
        onTopic(QStringLiteral("doc.comment_thread"), QStringLiteral("documents"), Json::object());
        clock.advanceMs(20);
    }
    onTopic(QStringLiteral("doc.viewers"), QStringLiteral("documents"), Json::object());
    onReconnect();
    clock.advanceMs(149);
    test::drainEvents();
    EXPECT_EQ(service.lists, 1) << "150 ms after the last trigger, not before";
    clock.advanceMs(1);
    test::drainEvents();
    EXPECT_EQ(service.lists, 2);
    EXPECT_EQ(noteThreadIds(comments->state()), (QStringList{QStringLiteral("c1"), QStringLiteral("c2")}));

    // A refresh due after the holder went lands nowhere; the topic is let go.
    onTopic(QStringLiteral("doc.comment_thread"), QStringLiteral("documents"), Json::object());
    comments->dispose();
    EXPECT_EQ(topicRemovals, 1);
    clock.advanceMs(500);
    test::drainEvents();
    EXPECT_EQ(service.lists, 2);
}

TEST_F(DocCommentsNotifierTest, ResolvingShowsAtOnceAndIsPutBackWhenRefused)
{
    service.threads = {noteThread("c1"), noteThread("c2")};
    auto comments = started();
    std::optional<DocCommentThread> seenDuring;
    service.duringWrite = [&] { seenDuring = comments->state().threadForRoom(QStringLiteral("room-c1")); };

    EXPECT_TRUE(test::waitForTask(comments->setResolved(QStringLiteral("c1"), true)));
    ASSERT_TRUE(seenDuring);
    EXPECT_EQ(seenDuring->info.resolvedAt, clock.now()) << "resolved at once";
    EXPECT_TRUE(seenDuring->info.resolverName.isEmpty()) << "no resolver name before the answer";
    EXPECT_EQ(comments->state().threads[0].info.resolverName, QStringLiteral("Ada")) << "then the backend's copy";

    const DocCommentsState before = comments->state();
    service.refuse = true;
    service.duringWrite = [&] { seenDuring = comments->state().threadForRoom(QStringLiteral("room-c2")); };
    EXPECT_FALSE(test::waitForTask(comments->setResolved(QStringLiteral("c2"), true)));
    EXPECT_TRUE(seenDuring->isResolved()) << "shown resolved while the backend was asked";
    EXPECT_EQ(comments->state(), before) << "the thread reads as it did before";

    EXPECT_FALSE(test::waitForTask(comments->remove(QStringLiteral("c2"))));
    EXPECT_EQ(noteThreadIds(comments->state()), (QStringList{QStringLiteral("c1"), QStringLiteral("c2")}));
    service.refuse = false;
    service.duringWrite = nullptr;
    EXPECT_TRUE(test::waitForTask(comments->remove(QStringLiteral("c2"))));
    EXPECT_EQ(noteThreadIds(comments->state()), QStringList{QStringLiteral("c1")});
}

TEST_F(DocCommentsNotifierTest, LocalChangesAndTheRememberedState)
{
    service.threads = {noteThread("c1"), noteThread("c2"), noteThread("c3")};
    auto comments = started();
    comments->add(noteThread("c1", "moved"));
    EXPECT_EQ(noteThreadIds(comments->state()), (QStringList{QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("c1")}));
    EXPECT_EQ(comments->state().threads.last().info.anchorText, QStringLiteral("moved"));

    int published = 0;
    QObject::connect(comments.get(), &StateNotifierBase::changed, [&published] { ++published; });
    comments->setOrphaned({QStringLiteral("c3"), QStringLiteral("c1")});
    test::drainEvents();
    EXPECT_EQ(comments->state().orphanedIds, (QStringList{QStringLiteral("c1"), QStringLiteral("c3")}));
    const int afterFirst = published;
    comments->setOrphaned({QStringLiteral("c1"), QStringLiteral("c3")});
    test::drainEvents();
    EXPECT_EQ(published, afterFirst) << "the same ids in another order publish nothing";

    // The document opened again starts from what it last held, then lists.
    const DocCommentsState last = comments->state();
    comments->dispose();
    comments.reset();
    service.threads = {noteThread("c9")};
    auto again = std::make_unique<DocCommentsNotifier>(QStringLiteral("d1"), deps());
    EXPECT_EQ(again->state(), last);
    again->start();
    test::drainEvents();
    EXPECT_EQ(noteThreadIds(again->state()), QStringList{QStringLiteral("c9")});
    EXPECT_EQ(again->state().orphanedIds, last.orphanedIds);

    memory.forgetAll();
    EXPECT_EQ(DocCommentsNotifier(QStringLiteral("d1"), deps()).state(), DocCommentsState{});
}

} // namespace
} // namespace tolvik
