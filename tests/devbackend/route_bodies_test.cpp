#include "contract_record.h"
#include "request_body.h"
#include "router.h"
#include "store.h"

#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/route_world.h"
#include "devbackend/wire_probes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>

namespace tolvik::test {
namespace {

using devbackend::ContractAllowList;
using devbackend::ContractRequest;
using devbackend::HttpRequest;
using devbackend::HttpResponse;

QString routeBodiesAllowListPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(TOLVIK_CONTRACT_ALLOWED));
}

// A value of the kind the key's name suggests; a wrong guess is the route's 422, which is fine.
Json routeBodiesSample(const std::string& key)
{
    const QString name = devbackend::fromStd(key);
    if (name.endsWith(QLatin1String("_ids")) || name.endsWith(QLatin1String("ids")) || name == QLatin1String("members"))
        return Json::array({"route-bodies-id"});
    if (name.startsWith(QLatin1String("is_")) || name.endsWith(QLatin1String("enabled")) || name == QLatin1String("pause"))
        return true;
    if (name.contains(QLatin1String("count")) || name.contains(QLatin1String("limit")) || name.contains(QLatin1String("minutes"))
        || name.contains(QLatin1String("amount")) || name.contains(QLatin1String("seconds")))
        return 1;
    if (name.endsWith(QLatin1String("_at")))
        return "2026-12-01T10:00:00Z";
    return "route-bodies-" + key;
}

// Every route with a body, sent a body without each key it reads in turn (and an empty one, and
// one of each key's wrong kind): the stand-in answers each, and no route throws past its guard,
// but for the known gaps of scripts/contract-allowed.
TEST(RouteBodiesTest, EveryRouteAnswersABodyMissingEachKeyItReads)
{
    DevBackendFixture server;
    const auto seeded = server->seedDemo(QStringLiteral("demo-pass-route-bodies"));
    ASSERT_FALSE(seeded.workspaceId.isEmpty());
    QString allowError;
    const ContractAllowList allowed = ContractAllowList::read(routeBodiesAllowListPath(), &allowError);
    ASSERT_TRUE(allowError.isEmpty()) << allowError.toStdString();

    const RouteWorld world = RouteWorld::of(server.backend(), seeded);
    ASSERT_FALSE(world.roomId.isEmpty());

    // Removals last, so the world the other routes read is still there.
    QStringList routes;
    QStringList removals;
    for (const QString& route : server->routes()) {
        if (route.startsWith(QLatin1String("DELETE ")))
            removals << route;
        else if (route.startsWith(QLatin1String("POST ")) || route.startsWith(QLatin1String("PUT "))
                 || route.startsWith(QLatin1String("PATCH ")))
            routes << route;
    }
    // Closing the account goes very last: every route after it would only answer 401.
    const QString closing = QStringLiteral("DELETE /api/v1/users/me");
    if (removals.removeAll(closing) > 0)
        removals << closing;
    routes << removals;
    ASSERT_GT(routes.size(), 100);

    QStringList broken;
    int sent = 0;
    for (const QString& route : routes) {
        const qsizetype space = route.indexOf(QLatin1Char(' '));
        const QByteArray method = route.left(space).toLatin1();
        const QString pattern = route.mid(space + 1);
        // Each route with a fresh session: an earlier one may have signed this one out.
        const QString token = server->signIn(seeded.demoUserId);
        const auto send = [&](const Json& body) {
            HttpRequest request;
            request.method = method;
            request.path = world.path(pattern);
            request.rawPath = QString::fromLatin1(QUrl::toPercentEncoding(request.path, "/"));
            request.headers = {{"Authorization", "Bearer " + token.toLatin1()}, {"Content-Type", "application/json"}};
            request.body = devbackend::dumpJson(body);
            const HttpResponse answer = server->routeNow(request);
            ++sent;
            const ContractRequest& noted = server->contract().requests().constLast();
            const QString gap = noted.routeLine() + QLatin1Char(' ') + QString::number(answer.status);
            if (answer.status == 0 || (!noted.fault.isEmpty() && !allowed.allows(gap)))
                broken << QStringLiteral("%1 with %2: %3 %4").arg(noted.routeLine(), QString::fromUtf8(devbackend::dumpJson(body)))
                              .arg(answer.status)
                              .arg(noted.fault);
            return noted.readKeys;
        };
        // What it reads of nothing, then of a body holding those keys: the keys it reads.
        QStringList reads = send(Json::object());
        Json full = Json::object();
        for (int round = 0; round < 2; ++round) {
            for (const QString& key : reads)
                // Keys of the body; a nested one comes with its value's sample.
                if (!key.contains(QLatin1Char('.')) && !key.contains(QLatin1Char('[')) && !full.contains(devbackend::toStd(key)))
                    full[devbackend::toStd(key)] = routeBodiesSample(devbackend::toStd(key));
            const QStringList more = send(full);
            if (more == reads)
                break;
            reads = more;
        }
        for (auto it = full.begin(); it != full.end(); ++it) {
            Json without = full;
            without.erase(it.key());
            send(without);
            Json wrongKind = full;
            wrongKind[it.key()] = it->is_string() ? Json(Json::object()) : Json("route-bodies-text");
            send(wrongKind);
        }
    }
    EXPECT_TRUE(broken.isEmpty()) << sent << " requests; the routes that threw:\n"
                                  << broken.join(QLatin1Char('\n')).toStdString();

    // And the stand-in still answers over the wire.
    HttpProbe http(server.baseUrl());
    const auto after = server.createAccount(QStringLiteral("route-bodies-after@example.com"));
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/teams"), after.accessToken).status, 200);
}

// Each UNTOLD line of the list names a write route the stand-in serves, and each gap of a write
// that told no one names one too: a route renamed or gone takes its line along.
TEST(RouteBodiesTest, EveryWriteTheListExcusesIsARouteThereIs)
{
    DevBackendFixture server;
    QString allowError;
    const ContractAllowList allowed = ContractAllowList::read(routeBodiesAllowListPath(), &allowError);
    ASSERT_TRUE(allowError.isEmpty()) << allowError.toStdString();
    const QStringList routes = server->routes();
    QStringList named = allowed.untold().keys();
    ASSERT_FALSE(named.isEmpty());
    for (const QString& entry : allowed.entries())
        if (entry.endsWith(QLatin1String(" told no one")))
            named << entry.chopped(int(QLatin1String(" told no one").size()));
    for (const QString& route : named) {
        EXPECT_TRUE(routes.contains(route)) << route.toStdString();
        EXPECT_FALSE(route.startsWith(QLatin1String("GET "))) << route.toStdString();
    }
}

// A route's read of a key the body lacks names the key in a 422; a key it never reads is noted as
// unread, one it reads through a helper of its own as read.
TEST(RouteBodiesTest, AMissingKeyIsA422NamingItAndUnreadKeysAreNoted)
{
    devbackend::Json sent = {{"title", "a"}, {"stray", 1}};
    auto reads = std::make_shared<devbackend::BodyReads>();
    const devbackend::RequestBody body(sent, reads);
    EXPECT_EQ(devbackend::jsonString(body, "title"), QStringLiteral("a"));
    EXPECT_THROW((void)body["due_at"], devbackend::MissingBodyKey);
    EXPECT_EQ(body.value("priority", 3), 3);
    EXPECT_EQ(reads->keys, (std::set<std::string>{"due_at", "priority", "title"}));

    ContractRequest noted;
    noted.method = "POST";
    noted.route = QStringLiteral("/api/v1/things");
    noted.status = 200;
    noted.sentKeys = {QStringLiteral("title"), QStringLiteral("stray")};
    noted.readKeys = {QStringLiteral("due_at"), QStringLiteral("priority"), QStringLiteral("title")};
    EXPECT_EQ(noted.gaps(), QStringList{QStringLiteral("POST /api/v1/things stray")});
    noted.readWholes = {QString()};
    EXPECT_TRUE(noted.gaps().isEmpty());
    noted.status = 500;
    EXPECT_EQ(noted.gaps(), QStringList{QStringLiteral("POST /api/v1/things 500")});

    // Over the wire: a body without the key a route reads is a 422 that names it, not a crash.
    DevBackendFixture server;
    const auto account = server.createAccount(QStringLiteral("route-bodies@example.com"));
    HttpProbe http(server.baseUrl());
    const HttpResult missing = http.postJson(QStringLiteral("/api/v1/time-entries/"), Json::object(), account.accessToken);
    EXPECT_GE(missing.status, 400);
    EXPECT_LT(missing.status, 500) << missing.body.toStdString();
    const ContractRequest& last = server->contract().requests().constLast();
    EXPECT_FALSE(last.route.isEmpty());
    EXPECT_TRUE(last.fault.isEmpty());
}

// What a route throws is an answer: a body key it needs that is missing or of the wrong kind is a
// 422 naming it; a stored record read past its keys (a call without "answer") is a logged 500
// kept as the request's fault; the stand-in goes on.
TEST(RouteBodiesTest, WhatARouteThrowsIsAnAnswerNeverAnAbort)
{
    HttpRequest request;
    request.method = "POST";
    request.route = QStringLiteral("/api/v1/calls/{call}/join");
    request.body = R"({"device_id": 7})";
    request.bodyReads = std::make_shared<devbackend::BodyReads>();
    const auto bodyOf = [](const HttpRequest& sent) {
        return devbackend::RequestBody(devbackend::parseJson(sent.body).value_or(Json::object()), sent.bodyReads);
    };

    QString fault;
    const HttpResponse missing = devbackend::Router::answerGuarded(
        [&](const HttpRequest& sent) {
            const devbackend::RequestBody body = bodyOf(sent);
            (void)body["call_type"];
            return HttpResponse::noContent();
        },
        request, &fault);
    ASSERT_EQ(missing.status, 422);
    EXPECT_EQ(missing.body, QByteArray(R"({"detail":[{"loc":["body","call_type"],"msg":"Field required","type":"missing"}]})"));
    EXPECT_TRUE(fault.isEmpty());

    const HttpResponse wrongKind = devbackend::Router::answerGuarded(
        [&](const HttpRequest& sent) {
            const devbackend::RequestBody body = bodyOf(sent);
            (void)body["device_id"].get<std::string>();
            return HttpResponse::noContent();
        },
        request, &fault);
    EXPECT_EQ(wrongKind.status, 422);
    EXPECT_NE(wrongKind.body.indexOf(R"(["body","device_id"])"), -1) << wrongKind.body.toStdString();
    EXPECT_TRUE(fault.isEmpty());

    const Json storedCall = {{"status", "ongoing"}};
    const HttpResponse stored = devbackend::Router::answerGuarded(
        [&](const HttpRequest&) {
            (void)storedCall["answer"];
            return HttpResponse::noContent();
        },
        HttpRequest{}, &fault);
    EXPECT_EQ(stored.status, 500);
    EXPECT_TRUE(fault.contains(QLatin1String("json precondition failed"))) << fault.toStdString();
}

TEST(RouteBodiesTest, TheAllowListReadsOneGapALine)
{
    const ContractAllowList list = ContractAllowList::parse(
        QStringLiteral("# known gaps\nPOST /api/v1/a task_id   # the tracker's\n\n  PUT /api/v1/b/{id} 500\nPOST /api/v1/a task_id\n"));
    EXPECT_EQ(list.entries(), (QStringList{QStringLiteral("POST /api/v1/a task_id"), QStringLiteral("PUT /api/v1/b/{id} 500")}));
    EXPECT_TRUE(list.allows(QStringLiteral("PUT /api/v1/b/{id} 500")));
    EXPECT_FALSE(list.allows(QStringLiteral("PUT /api/v1/b/{id} 404")));
}

} // namespace
} // namespace tolvik::test
