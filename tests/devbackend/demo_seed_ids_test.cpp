#include "contract_record.h"
#include "dev_backend.h"
#include "http_message.h"
#include "store.h"

#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/route_world.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <QDir>
#include <QMap>
#include <QSet>

namespace tolvik::test {
namespace {

using devbackend::fromStd;

// The ids the seed made, by kind, read from the store itself.
struct SeedIds
{
    QMap<QString, QSet<QString>> byKind;

    static SeedIds read(const QString& dataPath)
    {
        SeedIds ids;
        SQLite::Database db(dataPath.toStdString(), SQLite::OPEN_READONLY);
        const auto column = [&db](const char* sql, QSet<QString>& into) {
            SQLite::Statement query(db, sql);
            while (query.executeStep())
                into.insert(QString::fromStdString(query.getColumn(0).getString()));
        };
        column("SELECT id FROM rooms", ids.byKind[QStringLiteral("room")]);
        column("SELECT id FROM users", ids.byKind[QStringLiteral("user")]);
        column("SELECT id FROM teams", ids.byKind[QStringLiteral("team")]);
        column("SELECT id FROM tasks", ids.byKind[QStringLiteral("task")]);
        column("SELECT id FROM messages", ids.byKind[QStringLiteral("message")]);
        column("SELECT substr(key, 10) FROM meta WHERE key LIKE 'document:%'", ids.byKind[QStringLiteral("document")]);
        return ids;
    }
};

// The kind of id a key names, for the keys whose meaning is plain; empty for any other key.
QString seedIdKind(const std::string& key)
{
    static const QMap<QString, QString> kinds{
        {QStringLiteral("room_id"), QStringLiteral("room")},          {QStringLiteral("chat_room_id"), QStringLiteral("room")},
        {QStringLiteral("room_ids"), QStringLiteral("room")},         {QStringLiteral("user_id"), QStringLiteral("user")},
        {QStringLiteral("user_ids"), QStringLiteral("user")},         {QStringLiteral("team_id"), QStringLiteral("team")},
        {QStringLiteral("workspace_id"), QStringLiteral("team")},     {QStringLiteral("task_id"), QStringLiteral("task")},
        {QStringLiteral("task_ids"), QStringLiteral("task")},         {QStringLiteral("message_id"), QStringLiteral("message")},
        {QStringLiteral("document_id"), QStringLiteral("document")},
        // Goals are task rows with a planning role.
        {QStringLiteral("goal_id"), QStringLiteral("task")},
        {QStringLiteral("transcript_document_id"), QStringLiteral("document")},
        {QStringLiteral("transcript_doc_id"), QStringLiteral("document")},
    };
    return kinds.value(fromStd(key));
}

// Every id under a key of a known kind that the seed never made, as "where: key=value".
void seedWalk(const devbackend::Json& value, const QString& where, const SeedIds& ids, QStringList& dangling)
{
    if (value.is_array()) {
        for (const auto& item : value)
            seedWalk(item, where, ids, dangling);
        return;
    }
    if (!value.is_object())
        return;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const QString kind = seedIdKind(it.key());
        const auto check = [&](const devbackend::Json& id) {
            if (!id.is_string() || id.get<std::string>().empty())
                return;
            if (!ids.byKind.value(kind).contains(fromStd(id.get<std::string>())))
                dangling << QStringLiteral("%1: %2=%3").arg(where, fromStd(it.key()), fromStd(id.get<std::string>()));
        };
        // An item's context names its goal or task as an object ("goal": {"id", "title"}).
        if ((it.key() == "goal" || it.key() == "task") && it->is_object() && it->contains("id")) {
            const devbackend::Json& id = (*it)["id"];
            if (id.is_string() && !id.get<std::string>().empty()
                && !ids.byKind.value(QStringLiteral("task")).contains(fromStd(id.get<std::string>())))
                dangling << QStringLiteral("%1: %2.id=%3").arg(where, fromStd(it.key()), fromStd(id.get<std::string>()));
        }
        if (!kind.isEmpty()) {
            if (it->is_array())
                for (const auto& id : *it)
                    check(id);
            else
                check(*it);
        }
        seedWalk(*it, where, ids, dangling);
    }
}

// The demo seed is a world that holds together: every room, person, workspace, task, message and
// document an id of it names exists, in what the store keeps and in what every GET route answers
// the demo user; and every person has a name and a time zone.
TEST(DemoSeedIdsTest, EveryIdTheSeedNamesExists)
{
    DevBackendFixture server;
    const auto seeded = server->seedDemo(QStringLiteral("demo-pass-seed-ids"));
    ASSERT_FALSE(seeded.workspaceId.isEmpty());
    const QString dataPath = server->settings().dataPath;

    // What the screens read: every GET route as the demo user sees it (some make what they answer,
    // such as the user's assistant, on the first read).
    const RouteWorld world = RouteWorld::of(server.backend(), seeded);
    const QString token = server->signIn(seeded.demoUserId);
    QList<QPair<QString, devbackend::Json>> answers;
    for (const QString& route : server->routes()) {
        if (!route.startsWith(QLatin1String("GET ")))
            continue;
        devbackend::HttpRequest request;
        request.method = "GET";
        request.path = world.path(route.mid(4));
        request.rawPath = QString::fromLatin1(QUrl::toPercentEncoding(request.path, "/"));
        request.headers = {{"Authorization", "Bearer " + token.toLatin1()}};
        const devbackend::HttpResponse answer = server->routeNow(request);
        if (answer.status != 200)
            continue;
        if (std::optional<devbackend::Json> body = devbackend::parseJson(answer.body))
            answers.append({route, std::move(*body)});
    }
    EXPECT_GT(answers.size(), 50);

    const SeedIds ids = SeedIds::read(dataPath);
    ASSERT_FALSE(ids.byKind.value(QStringLiteral("document")).isEmpty());
    QStringList dangling;
    for (const auto& [route, body] : answers)
        seedWalk(body, route, ids, dangling);
    {
        SQLite::Database db(dataPath.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
        QStringList names;
        while (tables.executeStep())
            names << QString::fromStdString(tables.getColumn(0).getString());
        for (const QString& table : names) {
            SQLite::Statement rows(db, "SELECT * FROM \"" + table.toStdString() + "\"");
            while (rows.executeStep()) {
                for (int i = 0; i < rows.getColumnCount(); ++i) {
                    if (!rows.getColumn(i).isText())
                        continue;
                    const std::string text = rows.getColumn(i).getString();
                    if (text.empty() || (text.front() != '{' && text.front() != '['))
                        continue;
                    const std::optional<devbackend::Json> parsed = devbackend::parseJson(QByteArray::fromStdString(text));
                    if (parsed)
                        seedWalk(*parsed, table + QLatin1Char('.') + QString::fromLatin1(rows.getColumnName(i)), ids, dangling);
                }
            }
        }
        // A call's transcript is kept as the plain id of its document.
        SQLite::Statement transcripts(db, "SELECT key, value FROM meta WHERE key LIKE 'call_transcript_document:%'");
        while (transcripts.executeStep()) {
            const QString document = QString::fromStdString(transcripts.getColumn(1).getString());
            if (!ids.byKind.value(QStringLiteral("document")).contains(document))
                dangling << QStringLiteral("meta.%1: document=%2").arg(QString::fromStdString(transcripts.getColumn(0).getString()), document);
        }
    }
    dangling.removeDuplicates();

    // Known dangling ids of areas still being mended are "SEED <where>: key=value" lines of
    // scripts/contract-allowed; one met no more must go from there.
    QString allowError;
    const devbackend::ContractAllowList allowed = devbackend::ContractAllowList::read(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(TOLVIK_CONTRACT_ALLOWED)), &allowError);
    ASSERT_TRUE(allowError.isEmpty()) << allowError.toStdString();
    // An entry ending in "=*" stands for any value (an id the seed makes afresh each time).
    const auto matches = [](const QString& entry, const QString& id) {
        return entry.endsWith(QLatin1String("=*")) ? id.startsWith(entry.chopped(1)) : id == entry;
    };
    QStringList seedEntries;
    for (const QString& entry : allowed.entries())
        if (entry.startsWith(QLatin1String("SEED ")))
            seedEntries << entry.mid(5);
    QStringList unknown;
    for (const QString& id : dangling)
        if (std::none_of(seedEntries.cbegin(), seedEntries.cend(), [&](const QString& entry) { return matches(entry, id); }))
            unknown << id;
    QStringList stale;
    for (const QString& entry : seedEntries)
        if (std::none_of(dangling.cbegin(), dangling.cend(), [&](const QString& id) { return matches(entry, id); }))
            stale << QStringLiteral("SEED ") + entry;
    EXPECT_TRUE(unknown.isEmpty()) << "ids the seed names but never made:\n" << unknown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(stale.isEmpty()) << "mended, so remove from scripts/contract-allowed:\n" << stale.join(QLatin1Char('\n')).toStdString();

    QStringList unnamed;
    for (const devbackend::UserRecord& user : server->store().users()) {
        if (devbackend::jsonString(user.metadata, "actor_kind") == QLatin1String("agent"))
            continue;
        if (devbackend::jsonString(user.metadata, "display_name").trimmed().isEmpty())
            unnamed << user.email + QStringLiteral(": no name");
        if (server->store().meta(QStringLiteral("timezone:") + user.id).value_or(QString()).isEmpty())
            unnamed << user.email + QStringLiteral(": no time zone");
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char('\n')).toStdString();
}

// The seeded meetings are the workspace's own, in a room of their people: each answers an RSVP and
// shows once in the demo user's calendar.
TEST(DemoSeedIdsTest, TheSeededMeetingTakesAnAnswerAndShowsOnce)
{
    DevBackendFixture server;
    const auto seeded = server->seedDemo(QStringLiteral("demo-pass-seed-meeting"));
    const QString token = server->signIn(seeded.demoUserId);
    const auto call = [&](const QByteArray& method, const QString& path, const QByteArray& body) {
        devbackend::HttpRequest request;
        request.method = method;
        const qsizetype query = path.indexOf(QLatin1Char('?'));
        request.path = query < 0 ? path : path.left(query);
        request.rawPath = request.path;
        request.query = query < 0 ? QString() : path.mid(query + 1);
        request.body = body;
        request.headers = {{"Authorization", "Bearer " + token.toLatin1()}, {"Content-Type", "application/json"}};
        return server->routeNow(request);
    };
    const devbackend::HttpResponse answered =
        call("POST", QStringLiteral("/api/v1/meetings/demo-cal-design/respond"), R"({"response":"maybe"})");
    EXPECT_EQ(answered.status, 200) << answered.body.toStdString();

    const QString from = QDateTime::currentDateTimeUtc().addDays(-2).toString(Qt::ISODate);
    const QString until = QDateTime::currentDateTimeUtc().addDays(7).toString(Qt::ISODate);
    const devbackend::HttpResponse week = call(
        "GET", QStringLiteral("/api/v1/calendar/entries?from=%1&until=%2").arg(from, until), QByteArray());
    ASSERT_EQ(week.status, 200);
    const std::optional<devbackend::Json> body = devbackend::parseJson(week.body);
    ASSERT_TRUE(body);
    int shown = 0;
    for (const devbackend::Json& entry : body->value("items", devbackend::Json::array()))
        shown += entry.value("title", std::string()) == "Design review";
    EXPECT_EQ(shown, 1);

    // Every seeded meeting leads somewhere: its details read by id and its room is one of the demo
    // user's, and each shows once, the invitations from outside calendars among them.
    QMap<QString, int> meetings;
    for (const devbackend::Json& entry : body->value("items", devbackend::Json::array())) {
        if (entry.value("kind", std::string()) != "meeting")
            continue;
        const QString id = fromStd(entry.value("id", std::string()));
        SCOPED_TRACE(id.toStdString());
        ++meetings[id];
        const devbackend::HttpResponse details = call("GET", QStringLiteral("/api/v1/scheduled-calls/") + id, QByteArray());
        EXPECT_EQ(details.status, 200) << details.body.toStdString();
        const QString room = fromStd(entry.value("room_id", std::string()));
        ASSERT_FALSE(room.isEmpty());
        EXPECT_TRUE(server->store().isParticipant(room, seeded.demoUserId));
    }
    for (const char* id : {"demo-cal-design", "demo-cal-vendor", "demo-cal-offsite"})
        EXPECT_EQ(meetings.value(QString::fromLatin1(id)), 1) << id;
}

} // namespace
} // namespace tolvik::test
