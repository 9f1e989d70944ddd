// The user's imports of outside sources into the library:
//   GET    /api/v1/imports/?team_id=      {"imports": [...]} (the caller's own, oldest first)
//   DELETE /api/v1/imports/{id}           {"effect": "Removed"}; 404 for another's or an unknown id
//   POST   /api/v1/imports/google-drive   {"google_email"?} -> {"effect": "Syncing Google Drive", "import_id"}
//   POST   /api/v1/imports/notion         -> {"effect": "Syncing Notion", "import_id"}
//   GET    /api/v1/imports/github/repos   {"repos": [{"full_name", "private"}]} (standInSetGitHubImportRepos)
//   POST   /api/v1/imports/github         {"repo_full_name", "team_id"} -> the import row; 404 for an unreachable repo
// A sync (re)starts the source's import as "in_progress" and publishes
// "import.progress" on the caller's inbox for every file and at the end
// ("completed"), one file every importStepMs on the stand-in's scheduler.
#include "api_context.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

#include <QPointer>

namespace tolvik::devbackend {

namespace {

constexpr int kLibraryImportFiles = 4;
constexpr qint64 kLibraryImportStepMs = 400;

QString libraryImportsKey(const QString& userId)
{
    return QStringLiteral("library_imports:") + userId;
}

Json libraryImportsOf(Store& store, const QString& userId)
{
    const std::optional<QString> stored = store.meta(libraryImportsKey(userId));
    if (!stored)
        return Json::array();
    const std::optional<Json> parsed = parseJson(stored->toUtf8());
    return parsed && parsed->is_array() ? *parsed : Json::array();
}

void libraryImportsStore(Store& store, const QString& userId, const Json& imports)
{
    store.setMeta(libraryImportsKey(userId), QString::fromStdString(imports.dump()));
}

Json libraryImportsEvent(const Json& row)
{
    Json data = Json::object();
    data["import_id"] = row.value("id", std::string());
    for (const char* key : {"source_type", "source_ref", "status", "import_phase", "files_processed", "file_count",
                            "error_message"}) {
        if (row.contains(key))
            data[key] = row[key];
    }
    return data;
}

// Moves the import one file on and publishes it; schedules the next step until done.
void libraryImportsStep(ApiContext* context, QPointer<QObject> owner, QString userId, std::string importId)
{
    if (!owner)
        return;
    Json imports = libraryImportsOf(context->store, userId);
    for (Json& row : imports) {
        if (row.value("id", std::string()) != importId || row.value("status", std::string()) != "in_progress")
            continue;
        const int done = row.value("files_processed", 0) + 1;
        row["files_processed"] = done;
        if (done >= row.value("file_count", 0)) {
            row["status"] = "completed";
            row["import_phase"] = "done";
            row["last_synced_at"] = toStd(isoFromMicros(nowMicros()));
        }
        libraryImportsStore(context->store, userId, imports);
        context->hub.publishInbox(userId, QStringLiteral("import.progress"), QStringLiteral("imports"),
                                  libraryImportsEvent(row));
        if (row["status"] == "in_progress") {
            Scheduler::instance().singleShot(kLibraryImportStepMs, [context, owner, userId, importId] {
                libraryImportsStep(context, owner, userId, importId);
            });
        }
        return;
    }
}

// (Re)starts the source's import and answers its row as stored.
Json libraryImportsBegin(ApiContext& context, const QString& userId, const std::string& sourceType,
                         const QString& sourceRef, const QString& teamId = {})
{
    Json imports = libraryImportsOf(context.store, userId);
    Json* found = nullptr;
    for (Json& row : imports) {
        if (row.value("source_type", std::string()) == sourceType
            && QString::fromStdString(row.value("source_ref", std::string())).toLower() == sourceRef.toLower())
            found = &row;
    }
    if (!found) {
        imports.push_back(Json{{"id", toStd(newUuid())},
                               {"source_type", sourceType},
                               {"source_ref", toStd(sourceRef)},
                               {"root_entity_id", Json()},
                               {"last_synced_at", Json()},
                               {"created_at", toStd(isoFromMicros(nowMicros()))}});
        found = &imports.back();
    }
    Json& row = *found;
    row["status"] = "in_progress";
    row["import_phase"] = "fetching";
    row["files_processed"] = 0;
    row["file_count"] = kLibraryImportFiles;
    row["error_message"] = Json();
    if (!teamId.isEmpty())
        row["team_id"] = toStd(teamId);
    const Json answer = row;
    const std::string importId = row.value("id", std::string());
    const Json event = libraryImportsEvent(row);
    libraryImportsStore(context.store, userId, imports);
    context.hub.publishInbox(userId, QStringLiteral("import.progress"), QStringLiteral("imports"), event);
    ApiContext* shared = &context;
    QPointer<QObject> owner(context.owner);
    Scheduler::instance().singleShot(kLibraryImportStepMs, [shared, owner, userId, importId] {
        libraryImportsStep(shared, owner, userId, importId);
    });
    return answer;
}

HttpResponse libraryImportsStart(ApiContext& context, const QString& userId, const std::string& sourceType,
                                 const QString& sourceRef, const QString& effect)
{
    const Json row = libraryImportsBegin(context, userId, sourceType, sourceRef);
    return HttpResponse::json(200, Json{{"effect", toStd(effect)}, {"import_id", row.value("id", std::string())}});
}

QString libraryImportsGitHubReposKey(const QString& userId)
{
    return QStringLiteral("github_import_repos:") + userId;
}

} // namespace

void standInSetGitHubImportRepos(Store& store, const QString& userId, const Json& repos)
{
    store.setMetaJson(libraryImportsGitHubReposKey(userId), repos);
}

void registerLibraryImportRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/imports/"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        return HttpResponse::json(200, Json{{"imports", libraryImportsOf(context.store, user.userId)}});
    }));

    router.add("DELETE", QStringLiteral("/api/v1/imports/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const std::string id = toStd(request.params.value(QStringLiteral("id")));
        Json imports = libraryImportsOf(context.store, user.userId);
        Json kept = Json::array();
        bool removed = false;
        for (const Json& row : imports) {
            if (row.value("id", std::string()) == id)
                removed = true;
            else
                kept.push_back(row);
        }
        if (!removed)
            return HttpResponse::detailText(404, QStringLiteral("Import not found"));
        libraryImportsStore(context.store, user.userId, kept);
        return HttpResponse::json(200, Json{{"effect", "Removed"}});
    }));

    router.add("POST", QStringLiteral("/api/v1/imports/google-drive"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const std::optional<RequestBody> parsed = parseRequestBody(request);
        const RequestBody body = parsed && parsed->is_object() ? *parsed : RequestBody(Json::object(), request.bodyReads);
        QString email = jsonString(body, "google_email").trimmed();
        if (email.isEmpty()) {
            const auto account = context.store.userById(user.userId);
            email = account ? account->email : QString();
        }
        return libraryImportsStart(context, user.userId, "gdrive", email, QStringLiteral("Syncing Google Drive"));
    }));

    router.add("GET", QStringLiteral("/api/v1/imports/github/repos"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        return HttpResponse::json(
            200, Json{{"repos", context.store.metaJson(libraryImportsGitHubReposKey(user.userId), Json::array())}});
    }));

    router.add("POST", QStringLiteral("/api/v1/imports/github"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const std::optional<RequestBody> parsed = parseRequestBody(request);
        const RequestBody body = parsed && parsed->is_object() ? *parsed : RequestBody(Json::object(), request.bodyReads);
        const QString fullName = jsonString(body, "repo_full_name").trimmed();
        const QString teamId = jsonString(body, "team_id").trimmed();
        if (fullName.isEmpty() || teamId.isEmpty())
            return HttpResponse::detailText(422, QStringLiteral("repo_full_name and team_id are required"));
        bool reachable = false;
        for (const Json& repo : context.store.metaJson(libraryImportsGitHubReposKey(user.userId), Json::array())) {
            if (repo.is_object() && jsonString(repo, "full_name").compare(fullName, Qt::CaseInsensitive) == 0)
                reachable = true;
        }
        if (!reachable)
            return HttpResponse::detailText(404, QStringLiteral("Repository not found"));
        return HttpResponse::json(200, libraryImportsBegin(context, user.userId, "github", fullName, teamId));
    }));

    router.add("POST", QStringLiteral("/api/v1/imports/notion"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        return libraryImportsStart(context, user.userId, "notion", QStringLiteral("Notion"),
                                   QStringLiteral("Syncing Notion"));
    }));
}

} // namespace tolvik::devbackend
