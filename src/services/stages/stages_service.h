#pragma once

#include "models/stage_board/board_columns.h"
#include "models/stages/gate_state.h"
#include "models/stages/stage_board_page.h"
#include "models/stages/stage_group.h"
#include "models/stages/stage_history.h"
#include "models/stages/subject_stage.h"
#include "services/backend/kept_write.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class DioService;
class UserKeyValueCache;
struct DioRequest;

// The client of the backend's stage endpoints (pipelines, a task's stages, gates, history, release
// cards, boards) and the keeper of the per-owner snapshots the stage holders paint first. It keeps
// no state between calls. Requests go through the account's signed client; a refusal or a lost
// request reaches the caller as that client's BackendApiException, a task id or group key that
// cannot be a path segment as the 404 "not_found" one before anything is sent. Cache operations
// never fail: a read gives none, a failed write is logged and dropped.
class StagesService
{
public:
    // `token` is the account's current access token (none: every request fails as not signed in
    // before anything is sent). `cache` is
    // the account's snapshots; none for a service that caches nothing (reads give none).
    StagesService(std::shared_ptr<DioService> dio, std::function<std::optional<QString>()> token,
                  UserKeyValueCache* cache);
    ~StagesService();
    StagesService(const StagesService&) = delete;
    StagesService& operator=(const StagesService&) = delete;

    // GET "/stage-groups": the objects of "groups".
    [[nodiscard]] QCoro::Task<QList<StageGroup>> listGroups(QString teamId);
    // POST "/stage-groups". With `update`, the stored stages' other entries are read first and
    // kept; without it the pipeline is made for tasks.
    [[nodiscard]] QCoro::Task<StageGroup> defineGroup(QString key, QString name, QList<StageDefinition> stages,
                                                      QString teamId, QStringList terminalStages, bool update);
    // GET "/stages/task/{id}": the objects of "stages".
    [[nodiscard]] QCoro::Task<QList<SubjectStage>> subjectStages(QString taskId);
    // POST "/stages". With kept writes set, a move that gets no answer waits in the account's
    // write queue and reads as taken (an empty result: the stage it left and the status are not known).
    [[nodiscard]] QCoro::Task<StageSetResult> setStage(QString groupKey, QString stageKey, QString taskId,
                                                       QString teamId);
    // GET "/gates/state".
    [[nodiscard]] QCoro::Task<GateState> gateState(QString groupKey, QString taskId, QString teamId);
    // POST "/gates/decide".
    [[nodiscard]] QCoro::Task<void> decideGate(Json evidence, QString gateKey, QString groupKey, QString state,
                                               QString taskId, QString teamId);
    // POST "/gates/install" into the "release" pipeline.
    [[nodiscard]] QCoro::Task<void> installGates(Json gates, QString taskId, QString teamId);
    // GET "/stages/task/{id}/history", 20 a page.
    [[nodiscard]] QCoro::Task<StageHistoryPage> history(QString taskId, std::optional<QString> cursor = std::nullopt);
    // GET "/release/card": the "card" object, none when absent or not an object.
    [[nodiscard]] QCoro::Task<std::optional<Json>> releaseCard(QString taskId);
    // GET "/stage-groups/{key}/board", 30 a page, one stage.
    [[nodiscard]] QCoro::Task<StageBoardPage> board(std::optional<QString> cursor, QString groupKey, bool mine,
                                                    std::optional<QString> parentTaskId, QString stageKey,
                                                    QString teamId);

    static constexpr int kHistoryPageSize = 20;
    static constexpr int kBoardPageSize = 30;

    // Cache keys: their parts joined with "_".
    static QString groupsCacheKey(const QString& owner, const QString& teamId);
    static QString taskStagesCacheKey(const QString& owner, const QString& taskId);
    static QString stageActivityCacheKey(const QString& owner, const QString& taskId);
    static QString releaseCardCacheKey(const QString& owner, const QString& taskId);
    static QString boardCacheKey(const QString& owner, const QString& teamId, const QString& groupKey, bool mine,
                                 const std::optional<QString>& parentTaskId);

    // None when nothing is stored or the stored value is not a list.
    [[nodiscard]] QCoro::Task<std::optional<QList<StageGroup>>> readGroupsCache(QString owner, QString teamId);
    [[nodiscard]] QCoro::Task<void> writeGroupsCache(QString owner, QString teamId, QList<StageGroup> groups);
    [[nodiscard]] QCoro::Task<std::optional<QList<SubjectStage>>> readTaskStagesCache(QString owner, QString taskId);
    [[nodiscard]] QCoro::Task<void> writeTaskStagesCache(QString owner, QString taskId, QList<SubjectStage> stages);
    // The stored object as it is; none when absent or not an object.
    [[nodiscard]] QCoro::Task<std::optional<Json>> readStageActivityCache(QString owner, QString taskId);
    [[nodiscard]] QCoro::Task<void> writeStageActivityCache(QString owner, QString taskId, Json snapshot);
    // The whole stored object ({"card": ...}); the caller takes its "card".
    [[nodiscard]] QCoro::Task<std::optional<Json>> readReleaseCardCache(QString owner, QString taskId);
    [[nodiscard]] QCoro::Task<void> writeReleaseCardCache(QString owner, QString taskId, std::optional<Json> card);
    // Columns whose key is not a text or whose value is not a list are skipped, entries that are
    // not objects too; none when nothing is stored, the value is not an object or a task does not read.
    [[nodiscard]] QCoro::Task<std::optional<TaskColumns>> readBoardCache(QString key);
    [[nodiscard]] QCoro::Task<void> writeBoardCache(QString key, TaskColumns columns);

    // How stage moves are kept when no answer comes (the account's write queue); unset: not kept.
    void setKeptWrites(KeptWriteSend send) { _keep = std::move(send); }

private:
    using Query = QList<QPair<QString, QString>>;
    DioRequest request(const QByteArray& method, const QString& path, const Query& query) const;
    [[nodiscard]] QCoro::Task<Json> send(DioRequest request);
    [[nodiscard]] QCoro::Task<Json> getJson(QString path, Query query);
    [[nodiscard]] QCoro::Task<Json> postJson(QString path, Json body);
    [[nodiscard]] QCoro::Task<std::optional<Json>> readCached(QString key);
    [[nodiscard]] QCoro::Task<void> writeCached(QString key, Json value);

    std::shared_ptr<DioService> _dio;
    std::function<std::optional<QString>()> _token;
    KeptWriteSend _keep;
    UserKeyValueCache* _cache;
    AliveToken _alive;
};

// Reads of the snapshots above, kept apart for the fuzz harness: none for anything but a list
// (an object for the board); entries that are not objects are skipped.
std::optional<QList<StageGroup>> stageGroupsFromCache(const Json& stored);
std::optional<QList<SubjectStage>> subjectStagesFromCache(const Json& stored);
std::optional<TaskColumns> boardColumnsFromCache(const Json& stored);

// The board snapshot as it is kept: a first line naming the form, then one line a column (the
// stage as a JSON text, a tab, its cards as a JSON list), so a large board parses its columns
// side by side. A snapshot in the older single-object form still reads; any column or card that
// does not read spoils the whole snapshot (none).
extern const char* const kBoardCacheForm;
QString boardCacheText(const TaskColumns& columns);
std::optional<TaskColumns> boardColumnsFromCacheText(const QString& text);
std::optional<TaskColumns> boardColumnsFromCacheUtf8(const QByteArray& utf8);

// A task's stage activity snapshot ({"history", "next_cursor", "gates"}): history entries that are
// objects, gate states under text keys whose values are objects, the cursor when it is a text.
struct StageActivitySnapshot
{
    QList<StageHistoryItem> history;
    std::optional<QString> nextCursor;
    QList<QPair<QString, GateState>> gates;
};
StageActivitySnapshot stageActivitySnapshotFromCache(const Json& stored);

} // namespace tolvik
