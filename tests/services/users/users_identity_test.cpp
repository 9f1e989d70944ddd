#include "services/users/gateway_identity_service.h"
#include "services/auth/process_sign_in.h"
#include "services/session/account_session.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMap>

namespace tolvik {
namespace {

struct IdentityHarness
{
    QMap<QString, std::function<void(const QString&, const Json&)>> topics;
    QList<QStringList> fetched;
    QList<Json> answer;
    // When set, each read waits for the test to complete it (the latest read's completer).
    bool holdAnswers = false;
    Completer<QList<Json>> held;
    bool signedIn = true;
    QList<std::tuple<QString, std::optional<QString>, std::optional<QString>, qint64>> delivered;

    std::unique_ptr<GatewayIdentityService> make()
    {
        auto service = std::make_unique<GatewayIdentityService>(
            [this](const QString& topic, std::function<void(const QString&, const Json&)> handler) {
                topics.insert(topic, std::move(handler));
                return GatewayIdentityService::Remover([this, topic] { topics.remove(topic); });
            },
            [this](QStringList ids) -> QCoro::Task<QList<Json>> {
                fetched.append(ids);
                if (holdAnswers) {
                    held = Completer<QList<Json>>();
                    co_return co_await held.task();
                }
                co_return answer;
            },
            [this] { return signedIn; });
        service->setIdentityCallback(this, [this](const QString& id, const std::optional<QString>& avatar,
                                                  const std::optional<QString>& name, qint64 version) {
            delivered.append({id, avatar, name, version});
        });
        return service;
    }
};

void identityPump()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(UsersIdentityTest, WatchesAreCountedAndFetchedOnce)
{
    IdentityHarness h;
    h.answer = {Json{{"user_id", "a"}, {"display_name", "Ann"}, {"avatar_url", nullptr}, {"profile_version", 2}},
                Json{{"user_id", "b"}, {"display_name", "No version"}}};
    auto service = h.make();
    auto stopFirst = service->watch({QStringLiteral("a"), QStringLiteral("b")});
    auto stopSecond = service->watch({QStringLiteral("a")});
    identityPump();
    ASSERT_EQ(h.fetched.size(), 1);
    EXPECT_EQ(h.fetched[0], (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    ASSERT_EQ(h.delivered.size(), 1); // entries without a numeric version are not passed on
    EXPECT_EQ(std::get<0>(h.delivered[0]), QStringLiteral("a"));
    EXPECT_EQ(std::get<3>(h.delivered[0]), 2);

    h.topics.value(QStringLiteral("people:a"))(QStringLiteral("profile.changed"),
                                               Json{{"display_name", "Annie"}, {"profile_version", 3.0}});
    ASSERT_EQ(h.delivered.size(), 2);
    EXPECT_EQ(std::get<2>(h.delivered[1]), QStringLiteral("Annie"));

    stopFirst();
    stopFirst(); // a second call changes nothing
    EXPECT_EQ(service->watchedIds(), QStringList{QStringLiteral("a")});
    stopSecond();
    EXPECT_TRUE(service->watchedIds().isEmpty());
    EXPECT_TRUE(h.topics.isEmpty());

    service->clearIdentityCallback(&h + 1); // not the owner: stays
    EXPECT_TRUE(service->isIdentityCallbackOf(&h));
    service->clearIdentityCallback(&h);
    EXPECT_FALSE(service->isIdentityCallbackOf(&h));
}

TEST(UsersIdentityTest, AtMost64IdsAndNothingWhileSignedOut)
{
    IdentityHarness h;
    auto service = h.make();
    h.signedIn = false;
    service->watch({QStringLiteral("x")})();
    EXPECT_TRUE(service->watchedIds().isEmpty());

    h.signedIn = true;
    std::vector<GatewayIdentityService::Remover> stops;
    for (int i = 0; i < 70; ++i)
        stops.push_back(service->watch({QStringLiteral("id%1").arg(i, 2, 10, QLatin1Char('0'))}));
    const QStringList watched = service->watchedIds();
    EXPECT_EQ(watched.size(), GatewayIdentityService::kMaxWatched);
    EXPECT_FALSE(watched.contains(QStringLiteral("id05")));
    EXPECT_TRUE(watched.contains(QStringLiteral("id06")));
    EXPECT_EQ(h.topics.size(), GatewayIdentityService::kMaxWatched);

    identityPump();
    h.fetched.clear();
    service->refetchAll();
    identityPump();
    ASSERT_EQ(h.fetched.size(), 1);
    EXPECT_EQ(h.fetched[0].size(), GatewayIdentityService::kMaxWatched);

    service->resetForSignOut();
    EXPECT_TRUE(service->watchedIds().isEmpty());
    EXPECT_TRUE(h.topics.isEmpty());
    // A new watch of an id after the reset survives an old stop function.
    auto fresh = service->watch({QStringLiteral("id69")});
    stops.back()();
    EXPECT_EQ(service->watchedIds(), QStringList{QStringLiteral("id69")});
    fresh();
}

TEST(UsersIdentityTest, IdsWatchedInOneTurnShareOneRead)
{
    IdentityHarness h;
    auto service = h.make();
    auto stopA = service->watch({QStringLiteral("a"), QStringLiteral("a")});
    auto stopB = service->watch({QStringLiteral("b")});
    auto stopC = service->watch({QStringLiteral("a"), QStringLiteral("c")});
    identityPump();
    ASSERT_EQ(h.fetched.size(), 1) << "each watch read on its own";
    EXPECT_EQ(h.fetched[0], (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

    // A later turn reads only its own new ids, and a reconnect reads every watched one once.
    auto stopD = service->watch({QStringLiteral("d"), QStringLiteral("b")});
    service->refetchAll();
    identityPump();
    ASSERT_EQ(h.fetched.size(), 2);
    EXPECT_EQ(h.fetched[1], (QStringList{QStringLiteral("d"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    for (const auto& stop : {stopA, stopB, stopC, stopD})
        stop();
}

TEST(UsersIdentityTest, AReadGivesUpAfterTenSecondsAndALateAnswerIsDropped)
{
    test::FakeClock clock;
    IdentityHarness h;
    h.holdAnswers = true;
    auto service = h.make();
    auto stop = service->watch({QStringLiteral("a")});
    identityPump();
    ASSERT_EQ(h.fetched.size(), 1);
    clock.advanceMs(9'999);
    Completer<QList<Json>> slow = h.held;
    clock.advanceMs(1);
    slow.complete({Json{{"user_id", "a"}, {"display_name", "Late"}, {"profile_version", 4}}});
    identityPump();
    EXPECT_TRUE(h.delivered.isEmpty()) << "an answer after the 10 s limit was still delivered";

    // The next read (a reconnect) goes out again and delivers in time.
    service->refetchAll();
    identityPump();
    ASSERT_EQ(h.fetched.size(), 2);
    clock.advanceMs(5'000);
    h.held.complete({Json{{"user_id", "a"}, {"display_name", "On time"}, {"profile_version", 5}}});
    identityPump();
    ASSERT_EQ(h.delivered.size(), 1);
    EXPECT_EQ(std::get<2>(h.delivered[0]), QStringLiteral("On time"));
    stop();
}

TEST(UsersIdentityTest, OnlyWatchedPeopleAreDeliveredAndATopicSpeaksForItsOwnPerson)
{
    IdentityHarness h;
    h.holdAnswers = true;
    auto service = h.make();
    auto stopA = service->watch({QStringLiteral("a")});
    auto stopB = service->watch({QStringLiteral("b")});
    identityPump();
    ASSERT_EQ(h.fetched.size(), 1);
    stopB(); // b is no longer shown when the answer arrives
    h.held.complete({Json{{"user_id", "a"}, {"display_name", "Ann"}, {"profile_version", 1}},
                     Json{{"user_id", "b"}, {"display_name", "Gone"}, {"profile_version", 1}},
                     Json{{"user_id", "stranger"}, {"display_name", "Never asked"}, {"profile_version", 1}},
                     Json{{"id", "a"}, {"display_name", "No user id"}, {"profile_version", 9}}});
    identityPump();
    ASSERT_EQ(h.delivered.size(), 1);
    EXPECT_EQ(std::get<0>(h.delivered[0]), QStringLiteral("a"));
    EXPECT_EQ(std::get<2>(h.delivered[0]), QStringLiteral("Ann"));

    // A message on a's topic is a's identity, whatever id it carries; a non-object is ignored.
    const auto topic = h.topics.value(QStringLiteral("people:a"));
    topic(QStringLiteral("profile.changed"), Json{{"user_id", "z"}, {"display_name", "Ann B"}, {"profile_version", 2}});
    topic(QStringLiteral("profile.changed"), Json::array({Json{{"profile_version", 3}}}));
    topic(QStringLiteral("profile.deleted"), Json{{"display_name", "Other type"}, {"profile_version", 4}});
    ASSERT_EQ(h.delivered.size(), 2);
    EXPECT_EQ(std::get<0>(h.delivered[1]), QStringLiteral("a"));
    EXPECT_EQ(std::get<2>(h.delivered[1]), QStringLiteral("Ann B"));
    stopA();
}

// A session looks people up with its own account's token, never the process's sign-in (which is
// another account's here).
TEST(UsersIdentitySessionTest, ASessionsLookUpsCarryItsOwnToken)
{
    test::TestProcessContext process;
    const test::DevBackendAccount cy = process.account(QStringLiteral("cy@example.com"), QStringLiteral("Cy"));
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSession bob(process, process.account(QStringLiteral("bob@example.com")));
    const std::optional<QString> bobToken = bob.session().credentials().currentToken();
    const std::optional<QString> adaToken = ada.session().credentials().currentToken();
    ASSERT_TRUE(bobToken && adaToken);
    const std::shared_ptr<void> processSignIn = process_sign_in::showTokenSource([adaToken] { return adaToken; });
    process.backend()->clearRequestLog();

    const GatewayIdentityService::Remover stop = bob.session().identities().watch({cy.userId});
    const QString path = QStringLiteral("/api/v1/users/identities");
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->requestsTo(path, "POST").size() > 0; }));
    const auto sent = process.backend()->requestsTo(path, "POST");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].bearerToken(), bobToken->toUtf8());
    stop();
}

} // namespace
} // namespace tolvik
