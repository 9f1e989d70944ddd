#include "services/stages/stages_service.h"

#include "core/config/app_constants.h"
#include "database/cache/user_key_value_cache.h"
#include "services/auth_http/dio_request.h"
#include "services/auth_http/dio_service.h"
#include "services/backend/backend_json_client.h"
#include "utils/async/alive_token.h"
#include "utils/async/cpu_pool.h"
#include "utils/json/json_read.h"
#include "utils/json/large_json.h"
#include "utils/logging/logging.h"

#include <QHash>

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace tolvik {

namespace {

const QLoggingCategory& stagesServiceLog()
{
    return logCategory("stages.service");
}

QString stagesServiceRoot()
{
    return AppConstants::backendUrl() + QStringLiteral("/api/v1");
}

// The objects of the list under `key`; nothing when it is absent or not a list.
template <typename Record>
QList<Record> stagesServiceRecords(const Json& answer, const char* key)
{
    QList<Record> records;
    if (!answer.is_object())
        return records;
    const auto list = answer.find(key);
    if (list == answer.end() || !list->is_array())
        return records;
    records.reserve(qsizetype(list->size()));
    for (const Json& item : *list) {
        if (item.is_object())
            records.append(Record::fromJson(item));
    }
    return records;
}

Json stagesServiceTexts(const QStringList& values)
{
    Json list = Json::array();
    for (const QString& value : values)
        list.push_back(value.toStdString());
    return list;
}

// The text a stored stage's key is indexed by: the key itself, or the JSON text of another value.
QString stagesServiceStageIndex(const Json& key)
{
    return key.is_string() ? QString::fromStdString(key.get<std::string>()) : QString::fromStdString(key.dump());
}

// The first object of "groups" whose "key" is the key.
const Json* stagesServiceStoredGroup(const Json& answer, const QString& key)
{
    const Json* groups = JsonRead::field(answer, "groups");
    if (!groups || !groups->is_array())
        return nullptr;
    const Json wanted(key.toStdString());
    for (const Json& group : *groups) {
        if (group.is_object() && group.contains("key") && group["key"] == wanted)
            return &group;
    }
    return nullptr;
}

// Each new stage as a copy of the stored stage of its key (every entry kept) with the new key and
// name; a new stage without a stored one stays as it is.
Json stagesServiceKeepStoredEntries(const Json& stored, Json stages)
{
    QHash<QString, const Json*> byKey;
    if (const Json* list = JsonRead::field(stored, "stages"); list && list->is_array()) {
        for (const Json& stage : *list) {
            if (stage.is_object() && stage.contains("key"))
                byKey.insert(stagesServiceStageIndex(stage["key"]), &stage); // a later one replaces
        }
    }
    for (Json& stage : stages) {
        const auto found = byKey.constFind(QString::fromStdString(stage["key"].get<std::string>()));
        if (found == byKey.cend())
            continue;
        Json merged = **found;
        merged["key"] = stage["key"];
        merged["name"] = stage["name"];
        stage = std::move(merged);
    }
    return stages;
}

} // namespace

std::optional<QList<StageGroup>> stageGroupsFromCache(const Json& stored)
{
    if (!stored.is_array())
        return std::nullopt;
    QList<StageGroup> groups;
    groups.reserve(qsizetype(stored.size()));
    for (const Json& item : stored) {
        if (item.is_object())
            groups.append(StageGroup::fromJson(item));
    }
    return groups;
}

std::optional<QList<SubjectStage>> subjectStagesFromCache(const Json& stored)
{
    if (!stored.is_array())
        return std::nullopt;
    return subjectStagesFromJson(stored);
}

std::optional<TaskColumns> boardColumnsFromCache(const Json& stored)
{
    if (!stored.is_object())
        return std::nullopt;
    std::vector<std::pair<QString, const Json*>> lists;
    size_t cards = 0;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (!it.value().is_array())
            continue;
        lists.emplace_back(QString::fromStdString(it.key()), &it.value());
        cards += it.value().size();
    }
    std::vector<StageColumn<Task>> read(lists.size());
    std::vector<char> failed(lists.size(), 0);
    const auto readColumn = [&](qsizetype i) {
        StageColumn<Task>& column = read[size_t(i)];
        column.stage = lists[size_t(i)].first;
        try {
            for (const Json& item : *lists[size_t(i)].second) {
                if (item.is_object())
                    column.cards.append(Task::fromJson(item));
            }
        } catch (const std::exception&) {
            failed[size_t(i)] = 1;
        }
    };
    // A large board reads its columns side by side on the CPU pool.
    if (cards >= 500 && lists.size() > 1)
        runPartsOnPool(qsizetype(lists.size()), readColumn);
    else
        for (qsizetype i = 0; i < qsizetype(lists.size()); ++i)
            readColumn(i);
    if (std::find(failed.cbegin(), failed.cend(), 1) != failed.cend()) {
        // A task that does not read spoils the snapshot: the board loads afresh.
        qCDebug(stagesServiceLog) << "a cached board holds a task that does not read";
        return std::nullopt;
    }
    TaskColumns columns;
    columns.reserve(qsizetype(read.size()));
    for (StageColumn<Task>& column : read)
        columns.append(std::move(column));
    return columns;
}

const char* const kBoardCacheForm = "tolvik-board-columns-1";

namespace {

// The members a card reads the same without: those of a task read from its required keys alone,
// written back (the required keys themselves are always kept).
const Json::object_t::Container& boardCardAbsentMembers()
{
    static const Json absent = [] {
        Json required = Json::object();
        for (const char* key : {"id", "title", "createdBy"})
            required[key] = "";
        required["status"] = wireValue(TaskStatus::todo).toStdString();
        required["priority"] = wireValue(TaskPriority::low).toStdString();
        required["createdAt"] = "2026-01-01T00:00:00.000Z";
        required["updatedAt"] = "2026-01-01T00:00:00.000Z";
        Json written = Task::fromJson(required).toJson();
        for (auto it = required.begin(); it != required.end(); ++it)
            written.erase(it.key());
        return written;
    }();
    return static_cast<const Json::object_t::Container&>(absent.get_ref<const Json::object_t&>());
}

Json boardCardsJson(const QList<Task>& cards)
{
    const Json::object_t::Container& absent = boardCardAbsentMembers();
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(size_t(cards.size()));
    for (const Task& task : cards) {
        // Absent reads as null or as the value a task has unless told otherwise: a board of
        // thousands of cards keeps a third of the text, and reads it back in a third of the time.
        Json written = task.toJson();
        auto& members = static_cast<Json::object_t::Container&>(written.get_ref<Json::object_t&>());
        Json card(Json::value_t::object);
        auto& kept = static_cast<Json::object_t::Container&>(card.get_ref<Json::object_t&>());
        kept.reserve(members.size());
        std::size_t next = 0; // both lists come in the writer's order
        for (auto& [key, value] : members) {
            if (value.is_null())
                continue;
            std::size_t at = next;
            while (at < absent.size() && absent[at].first != key)
                ++at;
            if (at < absent.size()) {
                next = at + 1;
                if (absent[at].second == value)
                    continue;
            }
            kept.emplace_back(key, std::move(value));
        }
        out.push_back(std::move(card));
    }
    return out;
}

// One kept line: the stage (a JSON text), a tab, the cards (a JSON list). Compact JSON escapes
// every control character, so neither a tab nor a line break can occur inside either part.
std::optional<StageColumn<Task>> boardColumnFromLine(QByteArrayView line)
{
    const qsizetype tab = line.indexOf('\t');
    if (tab < 0)
        return std::nullopt;
    const std::optional<Json> stage = parseJson(line.first(tab));
    const std::optional<Json> cards = parseJson(line.sliced(tab + 1));
    if (!stage || !stage->is_string() || !cards || !cards->is_array())
        return std::nullopt;
    StageColumn<Task> column;
    column.stage = QString::fromStdString(stage->get<std::string>());
    column.cards.reserve(qsizetype(cards->size()));
    for (const Json& item : *cards) {
        if (item.is_object())
            column.cards.append(Task::fromJson(item));
    }
    return column;
}

} // namespace

QString boardCacheText(const TaskColumns& columns)
{
    std::vector<QByteArray> lines(size_t(columns.size()));
    const auto writeColumn = [&](qsizetype i) {
        const StageColumn<Task>& column = columns[i];
        QByteArray line = toJsonBytes(Json(column.stage.toStdString()));
        line.append('\t');
        line.append(toJsonBytes(boardCardsJson(column.cards)));
        lines[size_t(i)] = std::move(line);
    };
    qsizetype cards = 0;
    for (const StageColumn<Task>& column : columns)
        cards += column.cards.size();
    if (cards >= 500 && columns.size() > 1)
        runPartsOnPool(columns.size(), writeColumn);
    else
        for (qsizetype i = 0; i < columns.size(); ++i)
            writeColumn(i);
    QByteArray text(kBoardCacheForm);
    for (const QByteArray& line : lines) {
        text.append('\n');
        text.append(line);
    }
    return QString::fromUtf8(text);
}

std::optional<TaskColumns> boardColumnsFromCacheText(const QString& text)
{
    return boardColumnsFromCacheUtf8(text.toUtf8());
}

std::optional<TaskColumns> boardColumnsFromCacheUtf8(const QByteArray& utf8)
{
    const QByteArrayView form(kBoardCacheForm);
    if (!utf8.startsWith(form) || (utf8.size() > form.size() && utf8[form.size()] != '\n')) {
        // The single-object form kept before.
        const std::optional<Json> json = parseJson(QByteArrayView(utf8));
        return json ? boardColumnsFromCache(*json) : std::nullopt;
    }
    std::vector<QByteArrayView> lines;
    for (qsizetype at = form.size(); at < utf8.size();) {
        const qsizetype start = at + 1;
        qsizetype end = utf8.indexOf('\n', start);
        if (end < 0)
            end = utf8.size();
        lines.push_back(QByteArrayView(utf8).sliced(start, end - start));
        at = end;
    }
    std::vector<std::optional<StageColumn<Task>>> read(lines.size());
    const auto readColumn = [&](qsizetype i) {
        try {
            read[size_t(i)] = boardColumnFromLine(lines[size_t(i)]);
        } catch (const std::exception&) {
            read[size_t(i)].reset();
        }
    };
    // A large snapshot parses its columns side by side on the CPU pool.
    if (utf8.size() >= 64 * 1024 && lines.size() > 1)
        runPartsOnPool(qsizetype(lines.size()), readColumn);
    else
        for (qsizetype i = 0; i < qsizetype(lines.size()); ++i)
            readColumn(i);
    TaskColumns columns;
    columns.reserve(qsizetype(read.size()));
    for (std::optional<StageColumn<Task>>& column : read) {
        if (!column) {
            qCDebug(stagesServiceLog) << "a cached board holds a column that does not read";
            return std::nullopt;
        }
        columns.append(std::move(*column));
    }
    return columns;
}

StageActivitySnapshot stageActivitySnapshotFromCache(const Json& stored)
{
    StageActivitySnapshot snapshot;
    if (!stored.is_object())
        return snapshot;
    if (const auto items = stored.find("history"); items != stored.end() && items->is_array()) {
        for (const Json& item : *items)
            if (item.is_object())
                snapshot.history.append(StageHistoryItem::fromJson(item));
    }
    if (const auto gates = stored.find("gates"); gates != stored.end() && gates->is_object()) {
        for (auto entry = gates->begin(); entry != gates->end(); ++entry)
            if (entry.value().is_object())
                snapshot.gates.append({QString::fromStdString(entry.key()), GateState::fromJson(entry.value())});
    }
    if (const auto cursor = stored.find("next_cursor"); cursor != stored.end() && cursor->is_string())
        snapshot.nextCursor = QString::fromStdString(cursor->get<std::string>());
    return snapshot;
}

StagesService::StagesService(std::shared_ptr<DioService> dio, std::function<std::optional<QString>()> token,
                             UserKeyValueCache* cache)
    : _dio(std::move(dio)), _token(std::move(token)), _cache(cache)
{
    Q_ASSERT(_dio);
}

StagesService::~StagesService() = default;

DioRequest StagesService::request(const QByteArray& method, const QString& path, const Query& query) const
{
    DioRequest request;
    request.http.method = method;
    QUrl url(stagesServiceRoot() + path, QUrl::TolerantMode);
    if (!query.isEmpty()) {
        QUrlQuery items;
        for (const auto& [key, value] : query)
            items.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(key)),
                               QString::fromUtf8(QUrl::toPercentEncoding(value)));
        url.setQuery(items);
    }
    request.http.url = url;
    request.http.setHeader("Content-Type", "application/json");
    // Nobody signed in: nothing is sent. Otherwise the signed client puts the account's fresh token
    // in place of this one.
    const std::optional<QString> token = _token ? _token() : std::nullopt;
    if (!token || token->isEmpty())
        throw BackendApiException::notAuthenticated();
    request.http.setHeader("Authorization", "Bearer " + token->toUtf8());
    return request;
}

QCoro::Task<Json> StagesService::send(DioRequest request)
{
    // The client is shared: it outlives this service while a call is in flight.
    const std::shared_ptr<DioService> dio = _dio;
    HttpResponse response = co_await dio->client().fetch(std::move(request));
    if (response.body.trimmed().isEmpty())
        co_return Json::object();
    auto parsed = parseLargeJson(std::move(response.body));
    std::optional<Json> json = co_await std::move(parsed);
    // An answer that is not JSON reads as an empty one: every read here is lenient.
    co_return json ? std::move(*json) : Json::object();
}

QCoro::Task<Json> StagesService::getJson(QString path, Query query)
{
    return send(request("GET", path, query));
}

QCoro::Task<Json> StagesService::postJson(QString path, Json body)
{
    DioRequest post = request("POST", path, {});
    post.http.body = toJsonBytes(body);
    return send(std::move(post));
}

QCoro::Task<QList<StageGroup>> StagesService::listGroups(QString teamId)
{
    auto fetch = getJson(QStringLiteral("/stage-groups"), Query{{QStringLiteral("team_id"), teamId}});
    const Json answer = co_await std::move(fetch);
    co_return stagesServiceRecords<StageGroup>(answer, "groups");
}

QCoro::Task<StageGroup> StagesService::defineGroup(QString key, QString name, QList<StageDefinition> stages,
                                                   QString teamId, QStringList terminalStages, bool update)
{
    Json stageObjects = Json::array();
    for (const StageDefinition& stage : stages)
        stageObjects.push_back(stage.toJson());
    if (update) {
        const AliveGuard alive = _alive.guard();
        auto fetch = getJson(QStringLiteral("/stage-groups"), Query{{QStringLiteral("team_id"), teamId}});
        const Json current = co_await std::move(fetch);
        if (!alive)
            throw BackendApiException::notAuthenticated();
        const Json* stored = stagesServiceStoredGroup(current, key);
        if (stored)
            stageObjects = stagesServiceKeepStoredEntries(*stored, std::move(stageObjects));
    }
    Json body{{"key", key.toStdString()},
              {"team_id", teamId.toStdString()},
              {"name", name.toStdString()},
              {"stages", std::move(stageObjects)},
              {"terminal_stages", stagesServiceTexts(terminalStages)},
              {"update", update}};
    if (!update)
        body["applies_to"] = Json::array({"task"});
    auto post = postJson(QStringLiteral("/stage-groups"), std::move(body));
    const Json answer = co_await std::move(post);
    const Json* group = answer.is_object() ? JsonRead::object(answer, "group") : nullptr;
    co_return StageGroup::fromJson(group ? *group : Json::object());
}

QCoro::Task<QList<SubjectStage>> StagesService::subjectStages(QString taskId)
{
    const QString path = QStringLiteral("/stages/task/") + BackendJsonClient::pathPart(taskId);
    auto fetch = getJson(path, {});
    const Json answer = co_await std::move(fetch);
    co_return stagesServiceRecords<SubjectStage>(answer, "stages");
}

QCoro::Task<StageSetResult> StagesService::setStage(QString groupKey, QString stageKey, QString taskId,
                                                    QString teamId)
{
    Json body{{"subject_type", "task"},
              {"subject_id", taskId.toStdString()},
              {"group", groupKey.toStdString()},
              {"stage", stageKey.toStdString()}};
    if (!teamId.isEmpty())
        body["team_id"] = teamId.toStdString();
    if (_keep) {
        const std::optional<QString> token = _token ? _token() : std::nullopt;
        if (!token || token->isEmpty())
            throw BackendApiException::notAuthenticated();
        KeptWrite write;
        write.entity = QStringLiteral("stage:") + taskId;
        write.method = "POST";
        write.path = QStringLiteral("/stages");
        write.body = std::move(body);
        const AliveGuard alive = _alive.guard();
        const std::optional<BackendAnswer> answer = co_await _keep(std::move(write));
        if (!alive)
            throw BackendApiException::notAuthenticated();
        if (!answer)
            co_return StageSetResult{.kept = true};
        if (!isBackendSuccess(answer->status)) {
            BackendApiException refused = BackendJsonClient::refusal(answer->status, answer->body);
            // Without the backend's words the screen says its own.
            if (refused.message().trimmed().isEmpty())
                throw std::runtime_error("the stage move was refused");
            throw refused;
        }
        co_return StageSetResult::fromJson(answer->body);
    }
    auto post = postJson(QStringLiteral("/stages"), std::move(body));
    const Json answer = co_await std::move(post);
    co_return StageSetResult::fromJson(answer);
}

QCoro::Task<GateState> StagesService::gateState(QString groupKey, QString taskId, QString teamId)
{
    Query query{{QStringLiteral("subject_type"), QStringLiteral("task")},
                {QStringLiteral("subject_id"), taskId},
                {QStringLiteral("group"), groupKey}};
    if (!teamId.isEmpty())
        query.append({QStringLiteral("team_id"), teamId});
    auto fetch = getJson(QStringLiteral("/gates/state"), std::move(query));
    const Json answer = co_await std::move(fetch);
    co_return GateState::fromJson(answer);
}

QCoro::Task<void> StagesService::decideGate(Json evidence, QString gateKey, QString groupKey, QString state,
                                            QString taskId, QString teamId)
{
    Json body{{"subject_type", "task"},
              {"subject_id", taskId.toStdString()},
              {"group", groupKey.toStdString()},
              {"gate", gateKey.toStdString()},
              {"state", state.toStdString()}};
    if (!teamId.isEmpty())
        body["team_id"] = teamId.toStdString();
    body["evidence"] = std::move(evidence);
    auto post = postJson(QStringLiteral("/gates/decide"), std::move(body));
    co_await std::move(post);
}

QCoro::Task<void> StagesService::installGates(Json gates, QString taskId, QString teamId)
{
    Json body{{"subject_type", "task"}, {"subject_id", taskId.toStdString()}, {"group", "release"}};
    body["gates"] = std::move(gates);
    if (!teamId.isEmpty())
        body["team_id"] = teamId.toStdString();
    auto post = postJson(QStringLiteral("/gates/install"), std::move(body));
    co_await std::move(post);
}

QCoro::Task<StageHistoryPage> StagesService::history(QString taskId, std::optional<QString> cursor)
{
    const QString path = QStringLiteral("/stages/task/") + BackendJsonClient::pathPart(taskId) + QStringLiteral("/history");
    Query query{{QStringLiteral("limit"), QString::number(kHistoryPageSize)}};
    if (cursor)
        query.append({QStringLiteral("cursor"), *cursor});
    auto fetch = getJson(path, std::move(query));
    const Json answer = co_await std::move(fetch);
    co_return StageHistoryPage::fromJson(answer);
}

QCoro::Task<std::optional<Json>> StagesService::releaseCard(QString taskId)
{
    auto fetch = getJson(QStringLiteral("/release/card"), Query{{QStringLiteral("task_id"), taskId}});
    const Json answer = co_await std::move(fetch);
    const Json* card = JsonRead::object(answer, "card");
    co_return card ? std::optional<Json>(*card) : std::nullopt;
}

QCoro::Task<StageBoardPage> StagesService::board(std::optional<QString> cursor, QString groupKey, bool mine,
                                                 std::optional<QString> parentTaskId, QString stageKey,
                                                 QString teamId)
{
    const QString path =
        QStringLiteral("/stage-groups/") + BackendJsonClient::pathPart(groupKey) + QStringLiteral("/board");
    Query query{{QStringLiteral("limit"), QString::number(kBoardPageSize)}, {QStringLiteral("stage"), stageKey}};
    if (!teamId.isEmpty())
        query.append({QStringLiteral("team_id"), teamId});
    if (parentTaskId)
        query.append({QStringLiteral("parent_id"), *parentTaskId});
    if (mine)
        query.append({QStringLiteral("mine"), QStringLiteral("true")});
    if (cursor)
        query.append({QStringLiteral("cursor"), *cursor});
    auto fetch = getJson(path, std::move(query));
    const Json answer = co_await std::move(fetch);
    co_return StageBoardPage::fromJson(answer);
}

QString StagesService::groupsCacheKey(const QString& owner, const QString& teamId)
{
    return QStringLiteral("stage_groups_v1_") + owner + QLatin1Char('_') + teamId;
}

QString StagesService::taskStagesCacheKey(const QString& owner, const QString& taskId)
{
    return QStringLiteral("task_stages_v1_") + owner + QLatin1Char('_') + taskId;
}

QString StagesService::stageActivityCacheKey(const QString& owner, const QString& taskId)
{
    return QStringLiteral("stage_activity_v1_") + owner + QLatin1Char('_') + taskId;
}

QString StagesService::releaseCardCacheKey(const QString& owner, const QString& taskId)
{
    return QStringLiteral("release_card_v1_") + owner + QLatin1Char('_') + taskId;
}

QString StagesService::boardCacheKey(const QString& owner, const QString& teamId, const QString& groupKey, bool mine,
                                     const std::optional<QString>& parentTaskId)
{
    return QStringLiteral("stage_board_v2_") + owner + QLatin1Char('_') + teamId + QLatin1Char('_') + groupKey
           + QLatin1Char('_') + parentTaskId.value_or(QString()) + QLatin1Char('_')
           + (mine ? QStringLiteral("mine") : QStringLiteral("all"));
}

QCoro::Task<std::optional<Json>> StagesService::readCached(QString key)
{
    if (!_cache)
        co_return std::nullopt;
    auto read = _cache->readSnapshot(std::move(key), QStringLiteral("reading a stage snapshot"));
    co_return co_await std::move(read);
}

QCoro::Task<void> StagesService::writeCached(QString key, Json value)
{
    if (!_cache)
        co_return;
    auto write = _cache->writeSnapshot(std::move(key), std::move(value), QStringLiteral("keeping a stage snapshot"));
    co_await std::move(write);
}

QCoro::Task<std::optional<QList<StageGroup>>> StagesService::readGroupsCache(QString owner, QString teamId)
{
    auto read = readCached(groupsCacheKey(owner, teamId));
    const std::optional<Json> stored = co_await std::move(read);
    co_return stored ? stageGroupsFromCache(*stored) : std::nullopt;
}

QCoro::Task<void> StagesService::writeGroupsCache(QString owner, QString teamId, QList<StageGroup> groups)
{
    Json list = Json::array();
    for (const StageGroup& group : groups)
        list.push_back(group.toJson());
    return writeCached(groupsCacheKey(owner, teamId), std::move(list));
}

QCoro::Task<std::optional<QList<SubjectStage>>> StagesService::readTaskStagesCache(QString owner, QString taskId)
{
    auto read = readCached(taskStagesCacheKey(owner, taskId));
    const std::optional<Json> stored = co_await std::move(read);
    co_return stored ? subjectStagesFromCache(*stored) : std::nullopt;
}

QCoro::Task<void> StagesService::writeTaskStagesCache(QString owner, QString taskId, QList<SubjectStage> stages)
{
    return writeCached(taskStagesCacheKey(owner, taskId), subjectStagesToJson(stages));
}

QCoro::Task<std::optional<Json>> StagesService::readStageActivityCache(QString owner, QString taskId)
{
    auto read = readCached(stageActivityCacheKey(owner, taskId));
    std::optional<Json> stored = co_await std::move(read);
    if (!stored || !stored->is_object())
        co_return std::nullopt;
    co_return stored;
}

QCoro::Task<void> StagesService::writeStageActivityCache(QString owner, QString taskId, Json snapshot)
{
    return writeCached(stageActivityCacheKey(owner, taskId), std::move(snapshot));
}

QCoro::Task<std::optional<Json>> StagesService::readReleaseCardCache(QString owner, QString taskId)
{
    auto read = readCached(releaseCardCacheKey(owner, taskId));
    std::optional<Json> stored = co_await std::move(read);
    if (!stored || !stored->is_object())
        co_return std::nullopt;
    co_return stored;
}

QCoro::Task<void> StagesService::writeReleaseCardCache(QString owner, QString taskId, std::optional<Json> card)
{
    Json stored = Json::object();
    stored["card"] = card ? std::move(*card) : Json();
    return writeCached(releaseCardCacheKey(owner, taskId), std::move(stored));
}

QCoro::Task<std::optional<TaskColumns>> StagesService::readBoardCache(QString key)
{
    if (!_cache)
        co_return std::nullopt;
    std::optional<QByteArray> text;
    try {
        auto read = _cache->readUtf8(std::move(key));
        text = co_await std::move(read);
    } catch (const std::exception&) {
        logCaughtFailure(logCategory("stages"), "reading a stage board snapshot", QtInfoMsg);
        co_return std::nullopt;
    }
    if (!text)
        co_return std::nullopt;
    // A board of thousands of cards: parsed and read into tasks on the CPU pool.
    auto parsing = runOnPool(
        [stored = std::move(*text)]() -> std::optional<TaskColumns> { return boardColumnsFromCacheUtf8(stored); });
    co_return co_await std::move(parsing);
}

QCoro::Task<void> StagesService::writeBoardCache(QString key, TaskColumns columns)
{
    if (!_cache)
        co_return;
    const AliveGuard alive = _alive.guard();
    auto writing = runOnPool([held = std::move(columns)]() -> QString { return boardCacheText(held); });
    QString text = co_await std::move(writing);
    if (!alive)
        co_return;
    try {
        auto write = _cache->write(std::move(key), std::move(text));
        co_await std::move(write);
    } catch (const std::exception&) {
        logCaughtFailure(logCategory("stages"), "keeping a stage board snapshot", QtInfoMsg);
    }
}

} // namespace tolvik
