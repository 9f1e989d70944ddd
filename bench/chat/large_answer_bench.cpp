// Large answers: the in-process stand-in answers each route with a 10 MB body (the route's
// fields and a long list of small rows, the shape that makes a parse slow), the app's reader takes
// it, and a 2 ms main-thread timer records the longest stretch the event loop went without a turn.
// The chat catch-up and newest-message batches carry 6,000 real message rows as well, which the
// reader maps into messages; the team reads carry one record of their kind.
// Figure per route: longest_gap_ms (target <= 100 ms). main_parse_ms is the same body parsed and
// freed on the main thread, for scale.
#include "bench_signed_in.h"
#include "bench_support.h"
#include "core/config/app_constants.h"
#include "database/chat/chat_database_helper.h"
#include "database/teams/team_cache_helper.h"
#include "dev_backend.h"
#include "services/api/api_service.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth_http/dio_service.h"
#include "services/chat/chat_service.h"
#include "services/chat/sync/backend_message_source.h"
#include "services/http/http_transport.h"
#include "services/notifications/notification_settings_service.h"
#include "services/teams/team_service.h"
#include "store.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

constexpr qsizetype kLargeAnswerBytes = 10 * 1024 * 1024;

QByteArray largeAnswerBody(const tolvik::Json& fields)
{
    QByteArray text = QByteArray::fromStdString(fields.dump());
    text.chop(1);
    text += text.endsWith('{') ? "\"padding\":[" : ",\"padding\":[";
    for (int row = 0; text.size() < kLargeAnswerBytes; ++row) {
        if (row)
            text += ',';
        text += "{\"id\":\"row-" + QByteArray::number(row) + "\",\"n\":" + QByteArray::number(row) + ",\"ok\":true}";
    }
    text += "]}";
    return text;
}

// One stand-in with a signed-in account and the readers under measure.
struct LargeAnswerWorld
{
    LargeAnswerWorld()
    {
        tolvik::devbackend::DevBackendSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = 0;
        settings.dataPath = dir.filePath(QStringLiteral("stand-in.sqlite"));
        backend = std::make_unique<tolvik::devbackend::DevBackend>(settings);
        if (!backend->start(&error))
            return;
        tolvik::AppConstants::setBackendUrl(backend->baseUrl().toString());
        tolvik::HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
        userId = backend->createUser(QStringLiteral("large@tolvik.local"), QStringLiteral("correct-horse-battery"),
                                     tolvik::Json{{"display_name", "Large"}});
        token = backend->signIn(userId);
        roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Plans"), QString(), userId, {userId});
    }

    QTemporaryDir dir;
    QString error;
    std::unique_ptr<tolvik::devbackend::DevBackend> backend;
    QString userId;
    QString token;
    QString roomId;
};

void runLargeAnswer(benchmark::State& state, const QByteArray& method, const QString& path, const tolvik::Json& fields,
                    const std::function<QCoro::Task<void>(LargeAnswerWorld&)>& read, int status = 200)
{
    LargeAnswerWorld world;
    if (!world.error.isEmpty()) {
        state.SkipWithError(qPrintable(world.error));
        return;
    }
    const QByteArray body = largeAnswerBody(fields);
    QElapsedTimer parseTimer;
    parseTimer.start();
    {
        const std::optional<tolvik::Json> parsed = tolvik::parseJson(QByteArrayView(body));
        benchmark::DoNotOptimize(parsed);
    }
    const double mainParseMs = double(parseTimer.elapsed());
    qint64 worst = 0;
    for (auto _ : state) {
        world.backend->overrideRoute(method, path, {status, {}, body});
        const tolvik::bench::MainThreadGaps gaps;
        QCoro::waitFor(read(world));
        worst = std::max(worst, gaps.longestMs());
    }
    state.counters["longest_gap_ms"] = double(worst);
    state.counters["main_parse_ms"] = mainParseMs;
    state.counters["body_mb"] = double(body.size()) / (1024.0 * 1024.0);
    tolvik::bench::benchReport(QStringLiteral("%1 %2: longest main-thread gap %3 ms (target <= 100 ms), "
                                              "the same body parsed on the main thread %4 ms")
                                   .arg(QString::fromLatin1(method), path)
                                   .arg(worst)
                                   .arg(mainParseMs));
    tolvik::bench::benchVerdict("longest main-thread gap, " + method.toStdString() + " " + path.toStdString(),
                                double(worst), 100, "ms");
}

void BM_AssistantHome(benchmark::State& state)
{
    runLargeAnswer(state, "GET", QStringLiteral("/api/v1/chat/assistant-home"), tolvik::Json{{"room_id", "r-big"}},
                   [](LargeAnswerWorld& world) -> QCoro::Task<void> {
                       tolvik::ApiService service(tolvik::ApiService::Options{
                           [&world] { return std::optional<QString>(world.token); }, [] { return QString(); }, nullptr});
                       benchmark::DoNotOptimize(co_await service.getAssistantHome());
                   });
}
BENCHMARK(BM_AssistantHome)->Iterations(3)->Unit(benchmark::kMillisecond);

// The chat readers: a history page and a room command's answer.
struct LargeAnswerChat
{
    explicit LargeAnswerChat(LargeAnswerWorld& world, const QString& fileName = QStringLiteral("chat.db"))
        : database([file = world.dir.filePath(fileName)] { return file; })
        , chat(tolvik::ChatServiceOptions{[&world] { return std::optional<QString>(world.token); },
                                          [&world]() -> QCoro::Task<std::optional<QString>> {
                                              std::optional<QString> token = world.token;
                                              co_return token;
                                          },
                                          [&world] { return std::optional<QString>(world.userId); },
                                          &tolvik::HttpTransport::instance(), 0, &database})
    {
    }
    ~LargeAnswerChat() { QCoro::waitFor(database.close()); }

    tolvik::ChatDatabaseHelper database;
    tolvik::ChatService chat;
};

void BM_MessagePage(benchmark::State& state)
{
    runLargeAnswer(state, "GET", QStringLiteral("/api/v1/chat/messages"), tolvik::Json{{"messages", tolvik::Json::array()}},
                   [](LargeAnswerWorld& world) -> QCoro::Task<void> {
                       LargeAnswerChat chat(world);
                       tolvik::BackendMessageSourceOptions options;
                       options.tokenSource = [&world]() -> QCoro::Task<std::optional<QString>> {
                           std::optional<QString> token = world.token;
                           co_return token;
                       };
                       options.transport = &tolvik::HttpTransport::instance();
                       options.chat = &chat.chat;
                       tolvik::BackendMessageSource source(options);
                       benchmark::DoNotOptimize(co_await source.fetchPage(world.roomId, std::nullopt));
                   });
}
BENCHMARK(BM_MessagePage)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_LinkCheck(benchmark::State& state)
{
    runLargeAnswer(state, "POST", QStringLiteral("/api/v1/chat/send"), tolvik::Json::object(),
                   [](LargeAnswerWorld& world) -> QCoro::Task<void> {
                       LargeAnswerChat chat(world);
                       benchmark::DoNotOptimize(co_await chat.chat.checkUnreadableLinks(world.roomId, QStringLiteral("hi")));
                   });
}
BENCHMARK(BM_LinkCheck)->Iterations(3)->Unit(benchmark::kMillisecond);

// `count` message rows of one room as the server writes them: the batches map each into a message.
tolvik::Json largeAnswerMessageRows(const QString& roomId, int count)
{
    tolvik::Json rows = tolvik::Json::array();
    for (int i = 0; i < count; ++i)
        rows.push_back(tolvik::Json{{"id", "m-" + std::to_string(i)},
                                    {"room_id", roomId.toStdString()},
                                    {"sender_id", "u-1"},
                                    {"content", "A line of an answer that is long enough to matter " + std::to_string(i)},
                                    {"message_type", "text"},
                                    {"seq_id", i + 1},
                                    {"created_at", "2026-01-02T03:04:05Z"}});
    return rows;
}

constexpr int kLargeAnswerMessages = 6000;

// A gap is only a figure when the reader got what the answer held.
void largeAnswerCountRows(benchmark::State& state, int got, int expected)
{
    state.counters["rows"] = got;
    if (got != expected)
        state.SkipWithError("the reader did not get every row of the answer");
}

// The catch-up read after a reconnect: every room's rows after its sequence, in one answer.
void BM_ChatSinceBatch(benchmark::State& state)
{
    const QString room = QStringLiteral("r-big");
    runLargeAnswer(state, "POST", QStringLiteral("/api/v1/chat/since"),
                   tolvik::Json{{"rooms", {{room.toStdString(), {{"messages", largeAnswerMessageRows(room, kLargeAnswerMessages)}}}}}},
                   [room, &state](LargeAnswerWorld& world) -> QCoro::Task<void> {
                       LargeAnswerChat chat(world);
                       const auto rooms = co_await chat.chat.getMessagesSinceBatch({{room, 0}});
                       largeAnswerCountRows(state, rooms ? int(rooms->value(room).size()) : 0, kLargeAnswerMessages);
                   });
}
BENCHMARK(BM_ChatSinceBatch)->Iterations(3)->Unit(benchmark::kMillisecond);

// The newest page of many rooms in one answer.
void BM_ChatNewestBatch(benchmark::State& state)
{
    const QString room = QStringLiteral("r-big");
    runLargeAnswer(state, "POST", QStringLiteral("/api/v1/chat/messages/batch"),
                   tolvik::Json{{"rooms", {{room.toStdString(), largeAnswerMessageRows(room, kLargeAnswerMessages)}}}},
                   [room, &state](LargeAnswerWorld& world) -> QCoro::Task<void> {
                       LargeAnswerChat chat(world);
                       const auto rooms = co_await chat.chat.getNewestMessagesBatch({{room, std::nullopt}});
                       largeAnswerCountRows(state, rooms ? int(rooms->value(room).size()) : 0, kLargeAnswerMessages);
                   });
}
BENCHMARK(BM_ChatNewestBatch)->Iterations(3)->Unit(benchmark::kMillisecond);

// The team reads besides the caller's own teams: one team, its sub-teams, its members and the
// members of many teams, each through a fresh service over the stand-in.
tolvik::Json largeAnswerTeam(const char* id, const char* type, const tolvik::Json& parent)
{
    return tolvik::Json{{"id", id},
                        {"name", std::string("Team ") + id},
                        {"team_type", type},
                        {"created_by", "u1"},
                        {"created_at", "2024-05-01T10:00:00Z"},
                        {"updated_at", "2024-05-01T10:00:00Z"},
                        {"parent_team_id", parent},
                        {"my_role", "member"}};
}

tolvik::Json largeAnswerMember()
{
    return tolvik::Json{{"id", "tm-1"}, {"user_id", "u1"}, {"role", "member"}, {"team_id", "W"},
                        {"joined_at", "2024-05-01T10:00:00Z"}};
}

void runLargeTeamRead(benchmark::State& state, const QString& path, const tolvik::Json& fields,
                      const std::function<QCoro::Task<void>(tolvik::TeamService&)>& read)
{
    runLargeAnswer(state, "GET", path, fields, [read](LargeAnswerWorld& world) -> QCoro::Task<void> {
        tolvik::TeamCacheHelper cache{world.userId};
        tolvik::TeamServiceOptions options;
        options.transport = &tolvik::HttpTransport::instance();
        options.cache = &cache;
        options.currentUserId = [&world] { return std::optional<QString>(world.userId); };
        options.accessToken = [&world]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> token = world.token;
            co_return token;
        };
        tolvik::TeamService service(options);
        co_await read(service);
    });
}

void BM_MyTeams(benchmark::State& state)
{
    runLargeTeamRead(state, QStringLiteral("/api/v1/teams/mine"), tolvik::Json{{"teams", tolvik::Json::array()}},
                     [](tolvik::TeamService& service) -> QCoro::Task<void> {
                         benchmark::DoNotOptimize(co_await service.getMyTeams());
                     });
}
BENCHMARK(BM_MyTeams)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_TeamById(benchmark::State& state)
{
    runLargeTeamRead(state, QStringLiteral("/api/v1/teams/W"), largeAnswerTeam("W", "company", nullptr),
                     [&state](tolvik::TeamService& service) -> QCoro::Task<void> {
                         const auto team = co_await service.getTeamById(QStringLiteral("W"));
                         largeAnswerCountRows(state, team ? 1 : 0, 1);
                     });
}
BENCHMARK(BM_TeamById)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SubTeams(benchmark::State& state)
{
    runLargeTeamRead(state, QStringLiteral("/api/v1/teams/W/sub-teams"),
                     tolvik::Json{{"teams", tolvik::Json::array({largeAnswerTeam("S", "team", "W")})}},
                     [&state](tolvik::TeamService& service) -> QCoro::Task<void> {
                         largeAnswerCountRows(state, int((co_await service.getSubTeams(QStringLiteral("W"))).size()), 1);
                     });
}
BENCHMARK(BM_SubTeams)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_TeamMembers(benchmark::State& state)
{
    runLargeTeamRead(state, QStringLiteral("/api/v1/teams/W/members"),
                     tolvik::Json{{"members", tolvik::Json::array({largeAnswerMember()})}},
                     [&state](tolvik::TeamService& service) -> QCoro::Task<void> {
                         largeAnswerCountRows(state, int((co_await service.getTeamMembers(QStringLiteral("W"))).size()), 1);
                     });
}
BENCHMARK(BM_TeamMembers)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_MembersOfTeams(benchmark::State& state)
{
    runLargeTeamRead(state, QStringLiteral("/api/v1/teams/members"),
                     tolvik::Json{{"members", {{"W", tolvik::Json::array({largeAnswerMember(), largeAnswerMember()})}}}},
                     [&state](tolvik::TeamService& service) -> QCoro::Task<void> {
                         const auto members = co_await service.getMembersForTeams({QStringLiteral("W")});
                         largeAnswerCountRows(state, int(members.value(QStringLiteral("W")).size()), 2);
                     });
}
BENCHMARK(BM_MembersOfTeams)->Iterations(3)->Unit(benchmark::kMillisecond);

// A token task over its own copy of the token (a coroutine lambda would read its captures from a
// closure the caller may have moved).
QCoro::Task<std::optional<QString>> largeAnswerToken(QString token)
{
    co_return std::optional<QString>(std::move(token));
}

void BM_DioRefusal(benchmark::State& state)
{
    runLargeAnswer(
        state, "GET", QStringLiteral("/api/v1/probe"), tolvik::Json{{"detail", tolvik::Json{{"code", "stale"}}}},
        [](LargeAnswerWorld& world) -> QCoro::Task<void> {
            const auto token = [given = world.token] { return largeAnswerToken(given); };
            tolvik::DioService service(tolvik::DioOptions{world.backend->baseUrl()}, nullptr,
                                       tolvik::DioTokens::over(token, token));
            tolvik::DioRequest request;
            request.http.url = QUrl(QStringLiteral("/api/v1/probe"));
            request.http.setHeader("Authorization", QByteArray());
            try {
                co_await service.client().fetch(std::move(request));
            } catch (const tolvik::DioException& refused) {
                benchmark::DoNotOptimize(refused.status());
            }
        },
        409);
}
BENCHMARK(BM_DioRefusal)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_HostedSignIn(benchmark::State& state)
{
    // The service's session answer, padded; the client adopts what it says.
    const tolvik::Json session{{"access_token", "large-access-token"},
                               {"token_type", "bearer"},
                               {"expires_in", 3600},
                               {"refresh_token", "r-1"},
                               {"user", tolvik::Json{{"id", "u-large"}}}};
    runLargeAnswer(state, "POST", QStringLiteral("/auth/v1/token"), session, [](LargeAnswerWorld& world) -> QCoro::Task<void> {
        tolvik::HostedAuthClient::Options options;
        options.projectUrl = world.backend->baseUrl();
        options.anonKey = tolvik::devbackend::DevBackendSettings().anonKey;
        tolvik::HostedAuthClient client(options);
        benchmark::DoNotOptimize(
            co_await client.signInWithPassword(QStringLiteral("large@tolvik.local"), QStringLiteral("correct-horse-battery")));
    });
}
BENCHMARK(BM_HostedSignIn)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_NotificationSettings(benchmark::State& state)
{
    runLargeAnswer(state, "GET", QStringLiteral("/api/v1/notifications/settings"), tolvik::Json{{"sound", "none"}},
                   [](LargeAnswerWorld& world) -> QCoro::Task<void> {
                       tolvik::Preferences prefs(world.dir.filePath(QStringLiteral("prefs.json")));
                       tolvik::NotificationSettingsServiceOptions options;
                       options.prefs = &prefs;
                       options.userId = [&world] { return std::optional<QString>(world.userId); };
                       options.accessToken = [&world] { return std::optional<QString>(world.token); };
                       tolvik::NotificationSettingsService service(options);
                       benchmark::DoNotOptimize(co_await service.fetchWithSource());
                   });
}
BENCHMARK(BM_NotificationSettings)->Iterations(3)->Unit(benchmark::kMillisecond);

// Ten thousand rooms in one page of summaries (about 5 MB), read into the room list by a fresh cache.
void BM_RoomList(benchmark::State& state)
{
    LargeAnswerWorld world;
    if (!world.error.isEmpty()) {
        state.SkipWithError(qPrintable(world.error));
        return;
    }
    constexpr int kRooms = 10000;
    const tolvik::Json model = world.backend->chat().roomJson(*world.backend->store().room(world.roomId), world.userId);
    tolvik::Json rows = tolvik::Json::array();
    tolvik::Json live = tolvik::Json::array();
    for (int i = 0; i < kRooms; ++i) {
        tolvik::Json row = model;
        row["id"] = "r-" + std::to_string(i);
        row["name"] = "Room " + std::to_string(i);
        rows.push_back(std::move(row));
        live.push_back("r-" + std::to_string(i));
    }
    const QByteArray page = QByteArray::fromStdString(tolvik::Json{{"rooms", rows}, {"has_more", false}}.dump());
    const QByteArray delta = QByteArray::fromStdString(
        tolvik::Json{{"rooms", tolvik::Json::array()}, {"has_more", false}, {"live_room_ids", live}}.dump());
    const auto summaries = QStringLiteral("/api/v1/chat/rooms/summaries");
    qint64 worst = 0;
    int round = 0;
    for (auto _ : state) {
        // The latest override answers first: the page, then the delta after it.
        world.backend->overrideRoute("GET", summaries, {200, {}, delta});
        world.backend->overrideRoute("GET", summaries, {200, {}, page});
        LargeAnswerChat chat(world, QStringLiteral("rooms-%1.db").arg(++round));
        const tolvik::bench::MainThreadGaps gaps;
        benchmark::DoNotOptimize(QCoro::waitFor(chat.chat.getChatRooms(world.userId)));
        worst = std::max(worst, gaps.longestMs());
    }
    state.counters["longest_gap_ms"] = double(worst);
    state.counters["rooms"] = kRooms;
    state.counters["page_mb"] = double(page.size()) / (1024.0 * 1024.0);
    tolvik::bench::benchReport(
        QStringLiteral("GET %1, %2 rooms: longest main-thread gap %3 ms (target <= 100 ms)").arg(summaries).arg(kRooms).arg(worst));
    tolvik::bench::benchVerdict("longest main-thread gap, the room list of 10000 rooms", double(worst), 100, "ms");
}
BENCHMARK(BM_RoomList)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The readers' caches land in a throwaway folder, never the user's.
    QStandardPaths::setTestModeEnabled(true);
    const int status = tolvik::bench::runThemedBenchmarks(argc, argv);
    return status;
}
