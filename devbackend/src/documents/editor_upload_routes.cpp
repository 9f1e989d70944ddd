#include "editor_upload_routes.h"

#include "api_context.h"
#include "document_records.h"
#include "storage_links.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

constexpr qsizetype kEditorUploadLimit = 10 * 1024 * 1024;

HttpResponse editorUploadStore(ApiContext& context, const HttpRequest& request, const AuthContext& user,
                               const QString& folder)
{
    const auto parts = request.formParts();
    const FormPart* file = nullptr;
    if (parts) {
        for (const FormPart& part : *parts) {
            if (part.name == "file" && !part.fileName.isEmpty())
                file = &part;
        }
    }
    if (!file || file->data.isEmpty())
        return HttpResponse::detailText(422, QStringLiteral("Expected a file part named \"file\""));
    if (!file->contentType.toLower().startsWith("image/"))
        return HttpResponse::detailText(415, QStringLiteral("Only images can be uploaded here"));
    if (file->data.size() > kEditorUploadLimit)
        return HttpResponse::detailText(413, QStringLiteral("Images must be 10 MB or smaller"));
    const QString path = QStringLiteral("editor-images/") + folder + QLatin1Char('/') + newUuid() + QLatin1Char('/')
        + storageUploadSafeName(file->fileName);
    context.store.putObject(QStringLiteral("public"), path,
                            StoredObject{user.userId, QString::fromLatin1(file->contentType.toLower()), file->data,
                                         nowMicros()});
    const QString url = QStringLiteral("http://") + QString::fromLatin1(request.header("Host"))
        + QStringLiteral("/storage/v1/object/public/public/") + path;
    return HttpResponse::json(200, Json{{"data", {{"url", toStd(url)}}}});
}

} // namespace

void registerEditorUploadRoutes(Router& router, ApiContext& context)
{
    router.add("POST", QStringLiteral("/api/v1/documents/{id}/images"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        const std::optional<QString> stored = context.store.meta(QStringLiteral("document:") + id);
        const std::optional<Json> document = stored ? parseJson(stored->toUtf8()) : std::nullopt;
        if (!document || !document->is_object()
            || !documentRoutesMember(context.store, jsonString(*document, "team_id"), user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Document not found"));
        return editorUploadStore(context, request, user, QStringLiteral("documents/") + storageUploadSafeName(id));
    }));

    router.add("POST", QStringLiteral("/api/v1/tasks/{id}/attachments"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        // Tasks are not kept here yet; one known to the share registry is checked.
        const std::optional<ShareResourceRecord> task = context.store.shareResource(QStringLiteral("task"), id);
        if (task && !task->workspaceId.isEmpty() && !documentRoutesMember(context.store, task->workspaceId, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Task not found"));
        return editorUploadStore(context, request, user, QStringLiteral("tasks/") + storageUploadSafeName(id));
    }));
}

} // namespace tolvik::devbackend
