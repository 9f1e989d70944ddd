#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "dev_backend.h"
#include "store.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDateTime>
#include <nlohmann/json.hpp>

namespace tolvik::test {

// Media join tokens come with each person's media block and admit exactly the people in the call,
// until they leave, the call ends or the token expires.
class CallMediaTokenTest : public ::testing::Test
{
protected:
    CallMediaTokenTest()
    {
        ana = server.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        ben = server.createAccount(QStringLiteral("ben@example.com"), QStringLiteral("Ben"));
        cy = server.createAccount(QStringLiteral("cy@example.com"), QStringLiteral("Cy"));
        room = server->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), QString(), ana.userId,
                                  {ana.userId, ben.userId, cy.userId});
        server->setMediaUrl(QStringLiteral("http://127.0.0.1:7"));
    }

    HttpResult call(const DevBackendAccount& who, const QByteArray& method, const QString& path, const Json& body = {})
    {
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
                         {{"Authorization", QStringLiteral("Bearer %1").arg(who.accessToken).toUtf8()},
                          {"Content-Type", "application/json"}});
    }
    // The media block's token of an answer, after checking the block names this person and room.
    QString tokenOf(const HttpResult& answer, const DevBackendAccount& who)
    {
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        const Json media = answer.json().value("media", Json::object());
        EXPECT_EQ(media.value("identity", std::string()), who.userId.toStdString());
        EXPECT_EQ(media.value("room", std::string()), "call-c1");
        EXPECT_EQ(media.value("url", std::string()), "http://127.0.0.1:7");
        return QString::fromStdString(media.value("token", std::string()));
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount ana, ben, cy;
    QString room;
};

TEST_F(CallMediaTokenTest, ATokenAdmitsOnlySomeoneInTheCallNow)
{
    const QString anaToken = tokenOf(call(ana, "PUT", QStringLiteral("/api/v1/calls/c1"),
                                          Json{{"chat_id", room.toStdString()},
                                               {"callee_ids", {ben.userId.toStdString()}},
                                               {"media", "video"}}),
                                     ana);
    ASSERT_FALSE(anaToken.isEmpty());
    const std::optional<devbackend::MediaTokenGrant> anaIn = server->admitMediaToken(anaToken);
    ASSERT_TRUE(anaIn);
    EXPECT_EQ(anaIn->identity, ana.userId);
    EXPECT_EQ(anaIn->room, QStringLiteral("call-c1"));

    // Ben is rung but not in the call until he accepts; his token is his own.
    ASSERT_EQ(call(ben, "POST", QStringLiteral("/api/v1/calls/c1/ring")).status, 200);
    const QString benToken = tokenOf(call(ben, "POST", QStringLiteral("/api/v1/calls/c1/accept")), ben);
    EXPECT_NE(benToken, anaToken);
    ASSERT_TRUE(server->admitMediaToken(benToken));
    EXPECT_EQ(server->admitMediaToken(benToken)->identity, ben.userId);

    // Cy is in the room but not called: a renewal of a call he is not in gives him nothing usable.
    const QString cysToken = tokenOf(call(cy, "POST", QStringLiteral("/api/v1/calls/c1/token")), cy);
    EXPECT_FALSE(server->admitMediaToken(cysToken));

    // Made-up, altered and expired tokens are refused.
    EXPECT_FALSE(server->admitMediaToken(QString()));
    EXPECT_FALSE(server->admitMediaToken(QStringLiteral("media-c1-") + ana.userId));
    EXPECT_FALSE(server->admitMediaToken(anaToken + QStringLiteral("x")));
    const qint64 lifetime = server->settings().mediaTokenLifetimeSeconds * 1'000'000;
    EXPECT_TRUE(server->admitMediaToken(anaToken, QDateTime::currentMSecsSinceEpoch() * 1000 + lifetime - 60'000'000));
    EXPECT_FALSE(server->admitMediaToken(anaToken, QDateTime::currentMSecsSinceEpoch() * 1000 + lifetime + 1));

    // A token as the media service's own server SDKs make it, with the stand-in's key and secret,
    // admits the same people; signed with another secret, for another room or expired, nobody.
    const devbackend::MediaServiceKey key{server->settings().mediaApiKey, server->settings().mediaApiSecret};
    ASSERT_FALSE(key.secret.isEmpty());
    const qint64 inAnHour = QDateTime::currentSecsSinceEpoch() + 3600;
    const auto made = [&](const devbackend::MediaServiceKey& with, const QString& room, const QString& identity,
                          qint64 expires) {
        return QString::fromLatin1(devbackend::makeMediaServiceToken(
            with, devbackend::MediaServiceGrant{room, identity, true, true, true}, expires));
    };
    const QString anaMade = made(key, QStringLiteral("call-c1"), ana.userId, inAnHour);
    ASSERT_TRUE(server->admitMediaToken(anaMade));
    EXPECT_EQ(server->admitMediaToken(anaMade)->identity, ana.userId);
    EXPECT_EQ(server->admitMediaToken(anaMade)->callId, QStringLiteral("c1"));
    EXPECT_FALSE(server->admitMediaToken(made({key.key, "another secret"}, QStringLiteral("call-c1"), ana.userId, inAnHour)));
    EXPECT_FALSE(server->admitMediaToken(made(key, QStringLiteral("call-c2"), ana.userId, inAnHour)));
    EXPECT_FALSE(server->admitMediaToken(made(key, QStringLiteral("call-c1"), cy.userId, inAnHour)));
    EXPECT_FALSE(server->admitMediaToken(made(key, QStringLiteral("call-c1"), ana.userId,
                                              QDateTime::currentSecsSinceEpoch() - 1)));

    // Leaving ends one's own token; the call's end ends everyone's.
    ASSERT_EQ(call(ana, "POST", QStringLiteral("/api/v1/calls/c1/leave")).status, 200);
    EXPECT_FALSE(server->admitMediaToken(anaToken));
    EXPECT_FALSE(server->admitMediaToken(anaMade));
    EXPECT_TRUE(server->admitMediaToken(benToken));
    ASSERT_EQ(call(ben, "POST", QStringLiteral("/api/v1/calls/c1/end")).status, 200);
    EXPECT_FALSE(server->admitMediaToken(benToken));
}

// The store keeps only a token's hash: what it holds cannot be replayed as a token.
TEST_F(CallMediaTokenTest, TheStoreKeepsOnlyATokensHash)
{
    const QString token = tokenOf(call(ana, "PUT", QStringLiteral("/api/v1/calls/c1"),
                                       Json{{"chat_id", room.toStdString()}, {"callee_ids", Json::array()}, {"media", "voice"}}),
                                  ana);
    ASSERT_FALSE(token.isEmpty());
    EXPECT_FALSE(server->store().meta(QStringLiteral("media_token:") + token));
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
    const std::optional<QString> kept = server->store().meta(QStringLiteral("media_token:") + hash);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->contains(token));
    EXPECT_FALSE(server->admitMediaToken(hash));
}

} // namespace tolvik::test
