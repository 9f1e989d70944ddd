// The documents list and the upload grant of imported files:
//   GET  /api/v1/documents/?team_id=&order=&limit=&cursor=  -> {"items": [...], "next_cursor"} (newest first;
//        "accessed": the opened ones, last opened first); trashed pages are left out
//   POST /api/v1/documents/uploads {"file_name"}      -> {"path","upload_url","url"}
//   POST /api/v1/imports/documents/{id}/refresh        -> {"title","content","removed"} read again from
//        its source (standInSetImportSource); a changed source is saved into the document and told
// The file then goes to storage through "upload_url" (bucket "documents");
// "url" is where the registered document reads it.
#include "api_context.h"
#include "document_records.h"
#include "json_util.h"
#include "storage_links.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

QString importSourceKey(const QString& documentId)
{
    return QStringLiteral("import_source:") + documentId;
}

} // namespace

void standInSetImportSource(Store& store, const QString& documentId, const Json& source)
{
    store.setMetaJson(importSourceKey(documentId), source);
}

void registerDocumentImportRoutes(Router& router, ApiContext& context)
{
    router.add("POST", QStringLiteral("/api/v1/imports/documents/{id}/refresh"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        Store& store = context.store;
        const QString id = request.params.value(QStringLiteral("id"));
        std::optional<Json> document = documentRoutesRead(store, id);
        const QString teamId = document ? jsonString(*document, "team_id") : QString();
        if (!document || teamId.isEmpty() || !documentRoutesMember(store, teamId, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Document not found"));
        const Json source = store.metaJson(importSourceKey(id), Json());
        if (source.is_object() && source.value("removed", false) == true)
            return HttpResponse::json(200, Json{{"removed", true}});
        const QString title = source.is_object() && source.contains("title") && source["title"].is_string()
            ? jsonString(source, "title")
            : jsonString(*document, "title");
        const QString content = source.is_object() && source.contains("content") && source["content"].is_string()
            ? jsonString(source, "content")
            : jsonString(*document, "content");
        if (title != jsonString(*document, "title") || content != jsonString(*document, "content")) {
            (*document)["title"] = toStd(title);
            (*document)["content"] = toStd(content);
            (*document)["content_sha256"] = toStd(documentRoutesContentHash(content));
            (*document)["character_count"] = content.size();
            (*document)["updated_at"] = toStd(isoFromMicros(nowMicros()));
            documentRoutesWrite(store, *document);
            documentRoutesPublishChanged(context, *document, QStringLiteral("updated"), user.userId);
        }
        return HttpResponse::json(200, Json{{"title", toStd(title)}, {"content", toStd(content)}, {"removed", false}});
    }));

    router.add("GET", QStringLiteral("/api/v1/documents/"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (teamId.isEmpty())
            return HttpResponse::detailText(422, QStringLiteral("team_id is required"));
        if (!documentRoutesMember(context.store, teamId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Not a member of this team"));
        bool limitOk = false;
        const int limit = request.queryValue(QStringLiteral("limit")).toInt(&limitOk);
        const int from = request.queryValue(QStringLiteral("cursor")).toInt();
        QList<Json> documents;
        for (const Json& document : documentRoutesOfTeam(context.store, teamId)) {
            if (!document.contains("deleted_at") || document["deleted_at"].is_null())
                documents.append(document);
        }
        // "accessed": the opened pages, most recently opened first.
        if (request.queryValue(QStringLiteral("order")) == QLatin1String("accessed")) {
            documents.removeIf([](const Json& document) { return jsonString(document, "last_accessed").isEmpty(); });
            std::stable_sort(documents.begin(), documents.end(), [](const Json& a, const Json& b) {
                return jsonString(a, "last_accessed") > jsonString(b, "last_accessed");
            });
        }
        const int count = limitOk && limit > 0 ? std::min(limit, 200) : 50;
        Json items = Json::array();
        for (int i = std::max(from, 0); i < documents.size() && static_cast<int>(items.size()) < count; ++i)
            items.push_back(documents[i]);
        const int next = std::max(from, 0) + static_cast<int>(items.size());
        return HttpResponse::json(200, Json{{"items", items},
                                            {"next_cursor", next < documents.size() ? Json(std::to_string(next)) : Json()}});
    }));

    router.add("POST", QStringLiteral("/api/v1/documents/uploads"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString fileName = jsonString(*body, "file_name");
        if (fileName.isEmpty())
            return HttpResponse::fieldIssue(422, QStringLiteral("file_name"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        const QString path = QStringLiteral("documents/imports/") + user.userId + QLatin1Char('/') + newUuid()
            + QLatin1Char('_') + storageUploadSafeName(fileName);
        const QString link = storageSignedUploadLink(context, QStringLiteral("documents"), path);
        const QString base = QStringLiteral("http://") + QString::fromLatin1(request.header("Host"));
        return HttpResponse::json(200, Json{{"path", toStd(path)},
                                            {"upload_url", toStd(base + QStringLiteral("/storage/v1") + link)},
                                            {"url", toStd(base + QStringLiteral("/storage/v1/object/public/documents/") + path)}});
    }));
}

} // namespace tolvik::devbackend
