#include "providers/state/failed_read_retry.h"

#include "services/backend/backend_api_exception.h"
#include "services/http/transport_error.h"
#include "support/fakes/fake_clock.h"
#include "utils/async/async_errors.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

std::exception_ptr retryTestAnswered(int status, std::optional<qint64> retryAfterMs = std::nullopt)
{
    BackendError error = BackendError::of(status, QStringLiteral("http_%1").arg(status), QStringLiteral("no"));
    error.retryAfterMs = retryAfterMs;
    return std::make_exception_ptr(BackendApiException(std::move(error)));
}

std::exception_ptr retryTestTransport(TransportErrorKind kind)
{
    return std::make_exception_ptr(TransportError(kind, false, QStringLiteral("failed")));
}

TEST(FailedReadRetryTest, OnlyFailuresThatMayPassAreReadAgain)
{
    struct Case
    {
        const char* what;
        std::exception_ptr failure;
        bool mayPass;
    };
    const Case cases[] = {
        {"500", retryTestAnswered(500), true},
        {"503", retryTestAnswered(503), true},
        {"429", retryTestAnswered(429), true},
        {"408", retryTestAnswered(408), true},
        {"no answer", std::make_exception_ptr(BackendApiException::networkError(QStringLiteral("cut"))), true},
        {"time limit", std::make_exception_ptr(TimeoutError(10000)), true},
        {"400", retryTestAnswered(400), false},
        {"401", retryTestAnswered(401), false},
        {"403", retryTestAnswered(403), false},
        {"404", retryTestAnswered(404), false},
        {"signed out", std::make_exception_ptr(BackendApiException::notAuthenticated()), false},
        {"a fault of ours", std::make_exception_ptr(std::logic_error("bad")), false},
        // Failures a holder shows as offline: each may pass, or the holder would wait for a reconnect.
        {"refused", retryTestTransport(TransportErrorKind::ConnectionRefused), true},
        {"tls", retryTestTransport(TransportErrorKind::Tls), true},
        {"proxy", retryTestTransport(TransportErrorKind::Proxy), true},
        {"protocol", retryTestTransport(TransportErrorKind::Protocol), true},
        {"socket words", std::make_exception_ptr(std::runtime_error("Connection reset by peer")), true},
        {"cancelled", retryTestTransport(TransportErrorKind::Cancelled), false},
    };
    for (const Case& c : cases) {
        if (FailedReadRetry::gotNoAnswer(c.failure))
            EXPECT_TRUE(FailedReadRetry::mayPass(c.failure)) << c.what << ": shown offline, so it may pass";
        test::FakeClock clock;
        int reads = 0;
        FailedReadRetry retry(clock, [&](const QString&) { ++reads; });
        EXPECT_EQ(retry.readFailed(QString(), c.failure).has_value(), c.mayPass) << c.what;
        clock.advanceMs(FailedReadRetry::kLongestWaitMs);
        EXPECT_EQ(reads, c.mayPass ? 1 : 0) << c.what;
    }
}

TEST(FailedReadRetryTest, WaitsGrowToAMinuteAndStartOverAfterAGoodRead)
{
    test::FakeClock clock;
    QStringList reads;
    FailedReadRetry retry(clock, [&](const QString& key) { reads.append(key); });
    const std::exception_ptr down = retryTestAnswered(502);

    const qint64 expected[] = {2000, 4000, 8000, 16000, 32000, 60000, 60000};
    for (qint64 wait : expected) {
        ASSERT_EQ(retry.readFailed(QStringLiteral("a"), down), wait);
        const qsizetype before = reads.size();
        clock.advanceMs(wait - 1);
        EXPECT_EQ(reads.size(), before) << "not before " << wait << " ms";
        clock.advanceMs(1);
        EXPECT_EQ(reads.size(), before + 1) << "at " << wait << " ms";
    }

    retry.readSucceeded(QStringLiteral("a"));
    EXPECT_EQ(retry.failuresInRow(QStringLiteral("a")), 0);
    EXPECT_EQ(retry.readFailed(QStringLiteral("a"), down), 2000) << "a good read starts the waits over";

    // Keys wait apart; a refusal after a failure that may pass ends the key's waiting.
    EXPECT_EQ(retry.readFailed(QStringLiteral("b"), down), 2000);
    EXPECT_EQ(retry.readFailed(QStringLiteral("a"), retryTestAnswered(403)), std::nullopt);
    EXPECT_FALSE(retry.isPending(QStringLiteral("a")));
    reads.clear();
    clock.advanceMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_EQ(reads, QStringList{QStringLiteral("b")});
}

TEST(FailedReadRetryTest, TheServersAskToWaitIsKeptUpToAMinute)
{
    test::FakeClock clock;
    FailedReadRetry retry(clock, [](const QString&) {});
    EXPECT_EQ(retry.readFailed(QStringLiteral("a"), retryTestAnswered(429, 30000)), 30000);
    EXPECT_EQ(retry.readFailed(QStringLiteral("b"), retryTestAnswered(503, 500)), 2000) << "never sooner than ours";
}

TEST(FailedReadRetryTest, NothingIsReadForAKeyNoLongerShownOrAfterStop)
{
    test::FakeClock clock;
    QStringList reads;
    bool shown = false;
    FailedReadRetry retry(
        clock, [&](const QString& key) { reads.append(key); }, [&](const QString&) { return shown; });
    const std::exception_ptr down = retryTestAnswered(500);

    retry.readFailed(QStringLiteral("gone"), down);
    clock.advanceMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_TRUE(reads.isEmpty()) << "a list no view shows is not read";
    EXPECT_EQ(retry.failuresInRow(QStringLiteral("gone")), 0) << "and is forgotten";

    shown = true;
    retry.readFailed(QStringLiteral("a"), down);
    retry.stop();
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_EQ(retry.readFailed(QStringLiteral("a"), down), std::nullopt) << "stopped for good";
    clock.advanceMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_TRUE(reads.isEmpty());

    {
        FailedReadRetry dropped(clock, [&](const QString& key) { reads.append(key); });
        dropped.readFailed(QStringLiteral("b"), down);
    }
    clock.advanceMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_TRUE(reads.isEmpty()) << "a retry that went with its holder does nothing";
}

} // namespace
} // namespace tolvik
