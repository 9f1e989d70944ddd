// Upload links for files attached to chat messages, and the upload limit.
//
//   POST /api/v1/chat/rooms/{room}/uploads  {"file_name","size_bytes"}  -> {"path","upload_url","token"}
//   GET  /api/v1/chat/uploads/limits                                    -> {"max_file_bytes"}
//
// The file then goes to storage through "upload_url" (bucket "documents"),
// which refuses objects larger than the limit as well.
#include "api_context.h"
#include "json_util.h"
#include "storage_links.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

void registerChatUploadRoutes(Router& router, ApiContext& context)
{
    router.add("POST", QStringLiteral("/api/v1/chat/rooms/{room}/uploads"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("room"));
        if (!context.store.isParticipant(roomId, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Room not found"));
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const auto name = body->is_object() ? body->find("file_name") : body->end();
        if (!body->is_object() || name == body->end() || !name->is_string() || name->get<std::string>().empty())
            return HttpResponse::fieldIssue(422, QStringLiteral("file_name"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        const auto size = body->find("size_bytes");
        if (size == body->end() || !size->is_number_integer() || size->get<qint64>() < 0)
            return HttpResponse::fieldIssue(422, QStringLiteral("size_bytes"),
                                            QStringLiteral("Input should be a valid integer"),
                                            QStringLiteral("int_parsing"));
        if (size->get<qint64>() > context.settings.maxUploadBytes)
            return HttpResponse::detailText(413, QStringLiteral("File too large"));

        const QString path = QStringLiteral("chat_uploads/") + roomId + QLatin1Char('/') + newUuid() + QLatin1Char('_')
            + storageUploadSafeName(fromStd(name->get<std::string>()));
        const QString link = storageSignedUploadLink(context, QStringLiteral("documents"), path);
        const QString base = QStringLiteral("http://") + QString::fromLatin1(request.header("Host"));
        return HttpResponse::json(200, Json{{"path", toStd(path)},
                                            {"upload_url", toStd(base + QStringLiteral("/storage/v1") + link)},
                                            {"token", toStd(link.section(QStringLiteral("?token="), 1))}});
    }));

    router.add("GET", QStringLiteral("/api/v1/chat/uploads/limits"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext&) {
        return HttpResponse::json(200, Json{{"max_file_bytes", context.settings.maxUploadBytes}});
    }));
}

} // namespace tolvik::devbackend
