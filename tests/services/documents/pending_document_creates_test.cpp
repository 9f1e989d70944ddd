#include "services/documents/pending_document_creates.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>

namespace tolvik {

namespace {

QCoro::Task<std::optional<Document>> pendingCreateAttempt(Completer<std::optional<Document>> gate)
{
    co_return co_await gate.task();
}

Document pendingCreatePage(const char* id)
{
    Document page;
    page.id = QString::fromLatin1(id);
    return page;
}

// Starts settled() and reports its answer once it has one.
struct SettledProbe
{
    std::shared_ptr<std::optional<bool>> answer = std::make_shared<std::optional<bool>>();

    static QCoro::Task<void> run(QCoro::Task<bool> settled, std::shared_ptr<std::optional<bool>> into)
    {
        *into = co_await std::move(settled);
    }
    SettledProbe(const PendingDocumentCreates& creates, const char* id)
    {
        static_cast<void>(run(creates.settled(QString::fromLatin1(id)), answer));
    }
};

void pendingCreateDrain()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(PendingDocumentCreatesTest, SettledWaitsForTheRunningAttempt)
{
    PendingDocumentCreates creates;
    EXPECT_TRUE(test::waitForTask(creates.settled(QStringLiteral("unknown"))));

    struct Case
    {
        const char* name;
        bool made;
        bool throws;
    };
    for (const Case& c : {Case{"made", true, false}, Case{"none", false, false}, Case{"failed", false, true}}) {
        SCOPED_TRACE(c.name);
        Completer<std::optional<Document>> gate;
        auto tracked = creates.track(QStringLiteral("p1"), pendingCreateAttempt(gate));
        EXPECT_TRUE(creates.isCreating(QStringLiteral("p1")));
        SettledProbe first(creates, "p1");
        SettledProbe second(creates, "p1");
        pendingCreateDrain();
        EXPECT_FALSE(first.answer->has_value());
        if (c.throws)
            gate.fail(std::runtime_error("refused"));
        else
            gate.complete(c.made ? std::optional<Document>(pendingCreatePage("p1")) : std::nullopt);
        pendingCreateDrain();
        EXPECT_EQ(*first.answer, std::optional<bool>(c.made));
        EXPECT_EQ(*second.answer, std::optional<bool>(c.made));
        // The caller's own future answers the attempt's result.
        if (c.throws)
            EXPECT_THROW(test::waitForTask(std::move(tracked)), std::runtime_error);
        else
            EXPECT_EQ(test::waitForTask(std::move(tracked)).has_value(), c.made);
        // Over, and no failure recorded: settled again.
        EXPECT_FALSE(creates.isCreating(QStringLiteral("p1")));
        EXPECT_TRUE(test::waitForTask(creates.settled(QStringLiteral("p1"))));
    }
}

TEST(PendingDocumentCreatesTest, ARetryReplacesTheAttemptBeforeIt)
{
    PendingDocumentCreates creates;
    Completer<std::optional<Document>> firstGate;
    Completer<std::optional<Document>> retryGate;
    auto first = creates.track(QStringLiteral("p1"), pendingCreateAttempt(firstGate));
    auto retry = creates.track(QStringLiteral("p1"), pendingCreateAttempt(retryGate));
    SettledProbe probe(creates, "p1");
    // The first attempt ending does not end the retry's flight.
    firstGate.complete(std::nullopt);
    pendingCreateDrain();
    EXPECT_TRUE(creates.isCreating(QStringLiteral("p1")));
    EXPECT_FALSE(probe.answer->has_value());
    retryGate.complete(pendingCreatePage("p1"));
    pendingCreateDrain();
    EXPECT_EQ(*probe.answer, std::optional<bool>(true));
    EXPECT_FALSE(creates.isCreating(QStringLiteral("p1")));
    static_cast<void>(test::waitForTask(std::move(first)));
    static_cast<void>(test::waitForTask(std::move(retry)));
}

TEST(PendingDocumentCreatesTest, AFailureKeepsItsFirstRecordUntilARetryMakesThePage)
{
    PendingDocumentCreates creates;
    const FailedDocumentCreate first = creates.markFailed(QStringLiteral("p1"), QStringLiteral("No connection"));
    const FailedDocumentCreate again = creates.markFailed(QStringLiteral("p1"), QStringLiteral("Later reason"));
    EXPECT_EQ(again.message, QStringLiteral("No connection"));
    EXPECT_EQ(creates.failureOf(QStringLiteral("p1"))->message, QStringLiteral("No connection"));
    EXPECT_FALSE(test::waitForTask(creates.settled(QStringLiteral("p1"))));

    // A waiter on the second record hears the first one's completion: they are one.
    auto waitingOnAgain = std::make_shared<std::optional<bool>>();
    static_cast<void>(SettledProbe::run(again.completion.task(), waitingOnAgain));

    Completer<std::optional<Document>> gate;
    auto retry = creates.track(QStringLiteral("p1"), pendingCreateAttempt(gate));
    gate.complete(pendingCreatePage("p1"));
    static_cast<void>(test::waitForTask(std::move(retry)));
    pendingCreateDrain();
    EXPECT_EQ(*waitingOnAgain, std::optional<bool>(true));
    EXPECT_TRUE(first.completion.isDone());
    EXPECT_FALSE(creates.failureOf(QStringLiteral("p1")));
    EXPECT_TRUE(test::waitForTask(creates.settled(QStringLiteral("p1"))));

    // Discarding after the success changes nothing.
    creates.discard(QStringLiteral("p1"));
    EXPECT_TRUE(test::waitForTask(first.completion.task()));
}

TEST(PendingDocumentCreatesTest, DiscardCompletesTheFailureWithFalse)
{
    PendingDocumentCreates creates;
    creates.discard(QStringLiteral("never"));
    EXPECT_FALSE(creates.failureOf(QStringLiteral("never")));

    const FailedDocumentCreate failed = creates.markFailed(QStringLiteral("p1"), QStringLiteral("No connection"));
    creates.discard(QStringLiteral("p1"));
    EXPECT_FALSE(test::waitForTask(failed.completion.task()));
    EXPECT_FALSE(creates.failureOf(QStringLiteral("p1")));
    EXPECT_TRUE(test::waitForTask(creates.settled(QStringLiteral("p1"))));
}

} // namespace tolvik
