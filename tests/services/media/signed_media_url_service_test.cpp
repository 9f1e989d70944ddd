#include "services/media/signed_media_url_service.h"

#include "services/chat/chat_media_backend_fixture.h"
#include "services/account/account_cleanup.h"
#include "services/session/account_session.h"
#include "support/main_thread_gaps.h"
#include "support/pump_until.h"
#include "utils/time/clock.h"

#include <cstdio>

namespace tolvik {
namespace {

QString signedMediaTestToken(qint64 expSeconds)
{
    const auto part = [](const QByteArray& json) {
        return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return part(R"({"alg":"HS256"})") + QLatin1Char('.')
        + part(QByteArrayLiteral("{\"exp\":") + QByteArray::number(expSeconds) + '}') + QStringLiteral(".sig");
}

} // namespace

class SignedMediaUrlServiceTest : public test::ChatMediaBackendTest
{
protected:
    SignedMediaUrlService service{SignedMediaUrlService::Options{[this] { return std::optional<QString>(alice.accessToken); }, nullptr}};

    qsizetype signingRequests(const QString& messageId)
    {
        return backend->requestsTo(QStringLiteral("/api/v1/chat/media/") + messageId + QStringLiteral("/signed-url")).size();
    }
    QString signedPrefix()
    {
        return backend.baseUrl().toString() + QStringLiteral("/storage/v1/object/sign/documents/");
    }
};

TEST_F(SignedMediaUrlServiceTest, ConcurrentResolvesShareOneRequestAndTheResultIsReused)
{
    storeMessageWithFile(QStringLiteral("m1"), QStringLiteral("chat_uploads/r/a.png"));
    auto first = service.resolve(QStringLiteral("m1"), QStringLiteral("chat_uploads/r/a.png"));
    auto second = service.resolve(QStringLiteral("m1"), QStringLiteral("chat_uploads/r/a.png"));
    const std::optional<QString> one = test::waitForTask(std::move(first));
    const std::optional<QString> two = test::waitForTask(std::move(second));
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->startsWith(signedPrefix() + QStringLiteral("chat_uploads/r/a.png?token="))) << one->toStdString();
    EXPECT_EQ(one, two);
    EXPECT_EQ(signingRequests(QStringLiteral("m1")), 1);

    EXPECT_EQ(test::waitForTask(service.resolve(QStringLiteral("m1"), QStringLiteral("chat_uploads/r/a.png"))), one);
    EXPECT_EQ(signingRequests(QStringLiteral("m1")), 1);

    // The signed file is really there.
    const HttpResponse fetched = call("GET", one->mid(backend.baseUrl().toString().size()));
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, "bytes");

    // Forgetting the account's addresses signs again; sign-out and account
    // switches do that through the account's clearers.
    AccountSlots slots;
    SessionBorrowed members;
    members.signedMedia = &service;
    addAccountMemberClearers(slots, members);
    test::waitForTask(slots.run(AccountSlot::SignedMediaUrlsForget, {}));
    test::waitForTask(service.resolve(QStringLiteral("m1"), QStringLiteral("chat_uploads/r/a.png")));
    EXPECT_EQ(signingRequests(QStringLiteral("m1")), 2);
}

// The session (and its signing service) can end while a signing is out: the late answer is not
// kept and the waiting resolve gets the address it gave.
TEST_F(SignedMediaUrlServiceTest, ASigningAnsweredAfterTheServiceEndedIsDropped)
{
    storeMessageWithFile(QStringLiteral("m9"), QStringLiteral("chat_uploads/r/z.png"));
    auto ending = std::make_unique<SignedMediaUrlService>(
        SignedMediaUrlService::Options{[this] { return std::optional<QString>(alice.accessToken); }, nullptr});
    backend->holdAnswers("GET", QStringLiteral("/api/v1/chat/media/m9/signed-url"));
    auto resolving = ending->resolve(QStringLiteral("m9"), QStringLiteral("chat_uploads/r/z.png"));
    ASSERT_TRUE(test::pumpUntil([&] { return backend->heldCount() == 1; }));
    ending.reset();
    backend->stopHolding();
    EXPECT_EQ(test::waitForTask(std::move(resolving)), QStringLiteral("chat_uploads/r/z.png"));
    EXPECT_EQ(signingRequests(QStringLiteral("m9")), 1);
}

TEST_F(SignedMediaUrlServiceTest, RefusedIdsGetTheirAddressBackUntilSigningWorksAgain)
{
    storeMessageWithFile(QStringLiteral("m2"), QStringLiteral("chat_uploads/r/b.png"));
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/media/m2/signed-url"),
                           devbackend::ScriptedAnswer::json(404, Json{{"detail", "gone"}}));
    EXPECT_EQ(test::waitForTask(service.resolve(QStringLiteral("m2"), QStringLiteral("chat_uploads/r/b.png"))),
              QStringLiteral("chat_uploads/r/b.png"));

    const std::optional<QString> later = test::waitForTask(service.resolve(QStringLiteral("m2"), QStringLiteral("chat_uploads/r/b.png")));
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->startsWith(signedPrefix())) << later->toStdString();
    EXPECT_EQ(signingRequests(QStringLiteral("m2")), 2);

    // A failure that is not a refusal widens the bare path instead.
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/media/m3/signed-url"),
                           devbackend::ScriptedAnswer::json(500, Json::object()));
    EXPECT_EQ(test::waitForTask(service.resolve(QStringLiteral("m3"), QStringLiteral("chat_uploads/r/c.png"))),
              backend.baseUrl().toString() + QStringLiteral("/storage/v1/object/public/documents/chat_uploads/r/c.png"));
}

TEST_F(SignedMediaUrlServiceTest, SignedAddressesAreReusedOnlyWithAMinuteLeft)
{
    storeMessageWithFile(QStringLiteral("m4"), QStringLiteral("chat_uploads/r/d.png"));
    const qint64 now = Clock::instance().now().seconds();
    const QString base = signedPrefix() + QStringLiteral("chat_uploads/r/d.png?token=");

    const QString fresh = base + signedMediaTestToken(now + 3600);
    EXPECT_EQ(test::waitForTask(service.resolve(QStringLiteral("m4"), fresh)), fresh);
    EXPECT_EQ(signingRequests(QStringLiteral("m4")), 0);

    const QString expiring = base + signedMediaTestToken(now + 30);
    const std::optional<QString> renewed = test::waitForTask(service.resolve(QStringLiteral("m4"), expiring));
    EXPECT_EQ(signingRequests(QStringLiteral("m4")), 1);
    ASSERT_TRUE(renewed);
    EXPECT_NE(*renewed, expiring);
}

TEST_F(SignedMediaUrlServiceTest, UnconfirmedAndLocalAddressesRequestNothing)
{
    SignedMediaUrlService::ResolveOptions unconfirmed;
    unconfirmed.confirmed = false;
    EXPECT_EQ(test::waitForTask(service.resolve(QStringLiteral("m5"), QStringLiteral("chat_uploads/r/e.png"), unconfirmed)),
              backend.baseUrl().toString() + QStringLiteral("/storage/v1/object/public/documents/chat_uploads/r/e.png"));

    // A file on this device is only ever handed back for the signed-in user's own message.
    SignedMediaUrlService::ResolveOptions own;
    own.sentBySignedInUser = true;
    EXPECT_EQ(test::waitForTask(service.resolve(QStringLiteral("m6"), QStringLiteral("file:///home/a/x.png"), own)),
              QStringLiteral("file:///home/a/x.png"));
    EXPECT_EQ(test::waitForTask(service.resolve(QStringLiteral("m6"), QStringLiteral("file:///home/a/x.png"))),
              std::nullopt);
    EXPECT_EQ(signingRequests(QStringLiteral("m5")) + signingRequests(QStringLiteral("m6")), 0);
    EXPECT_EQ(test::waitForTask(service.resolve(QStringLiteral("m7"), QStringLiteral("/home/a/y.png"))), std::nullopt);
    backend->clearRequestLog();

    // An id that cannot be one path segment is never sent.
    EXPECT_EQ(test::waitForTask(service.resolve(QStringLiteral("a/b"), QStringLiteral("chat_uploads/r/f.png"))),
              backend.baseUrl().toString() + QStringLiteral("/storage/v1/object/public/documents/chat_uploads/r/f.png"));
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(SignedMediaUrlServiceTest, OnlyTheRoomsMembersGetASignature)
{
    storeMessageWithFile(QStringLiteral("m8"), QStringLiteral("chat_uploads/r/g.png"));
    const test::DevBackendAccount bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    SignedMediaUrlService outsider(SignedMediaUrlService::Options{[bob] { return std::optional<QString>(bob.accessToken); }, nullptr});
    EXPECT_EQ(test::waitForTask(outsider.resolve(QStringLiteral("m8"), QStringLiteral("chat_uploads/r/g.png"))),
              QStringLiteral("chat_uploads/r/g.png"));
    EXPECT_EQ(signingRequests(QStringLiteral("m8")), 1);
}

// A long signing answer is read and freed without holding the main thread.
TEST_F(SignedMediaUrlServiceTest, ALargeSigningAnswerKeepsTheMainThreadTurning)
{
    storeMessageWithFile(QStringLiteral("m9"), QStringLiteral("chat_uploads/r/big.png"));
    const QString url = signedPrefix() + QStringLiteral("chat_uploads/r/big.png?token=t");
    const test::SlowAnswer big = test::answerSlowToParse(Json{{"url", url.toStdString()}, {"expires_in", 3600}});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/media/m9/signed-url"), {200, {}, big.text});
    std::optional<QString> resolved;
    qint64 longestMs = 0;
    {
        const test::MainThreadGaps gaps;
        resolved = test::waitForTask(service.resolve(QStringLiteral("m9"), QStringLiteral("chat_uploads/r/big.png")));
        longestMs = gaps.longestMs();
    }
    std::printf("[ signed url ] %lld KB, parse on the main thread %lld ms, longest main-thread gap %lld ms\n",
                qint64(big.text.size() / 1024), qint64(big.parseOnMainMs), qint64(longestMs));
    EXPECT_EQ(resolved, url);
    EXPECT_LT(longestMs, big.parseOnMainMs / 2);
}

} // namespace tolvik
