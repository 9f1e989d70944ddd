#include "whatsapp_routes.h"

#include "api_context.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

QString whatsAppStoreKey(const QString& userId)
{
    return QStringLiteral("whatsapp:") + userId.toLower();
}

// The slot an event type is kept under; empty for a type the link does not send.
const char* whatsAppSlot(const QString& type)
{
    if (type == QLatin1String("whatsapp.qr"))
        return "qr";
    if (type == QLatin1String("whatsapp.session_changed"))
        return "session";
    if (type == QLatin1String("whatsapp.selection_changed"))
        return "selection";
    return "";
}

Json whatsAppLatest(Store& store, const QString& userId)
{
    Json latest{{"qr", nullptr}, {"session", nullptr}, {"selection", nullptr}};
    const std::optional<QString> text = store.meta(whatsAppStoreKey(userId));
    if (!text || text->isEmpty())
        return latest;
    const Json stored = Json::parse(text->toStdString(), nullptr, false);
    if (!stored.is_object())
        return latest;
    for (const char* slot : {"qr", "session", "selection"}) {
        const auto found = stored.find(slot);
        if (found != stored.end())
            latest[slot] = *found;
    }
    return latest;
}

} // namespace

bool standInPublishWhatsApp(Store& store, EventHub& hub, const QString& userId, const QString& type, const Json& data)
{
    const std::string slot = whatsAppSlot(type);
    if (slot.empty() || !data.is_object())
        return false;
    Json latest = whatsAppLatest(store, userId);
    latest[slot] = data;
    store.setMeta(whatsAppStoreKey(userId), QString::fromStdString(latest.dump()));
    hub.publishInbox(userId, type, QStringLiteral("whatsapp"), data);
    return true;
}

void registerWhatsAppRoutes(Router& router, ApiContext& context)
{
    router.add("POST", QStringLiteral("/api/v1/dev/whatsapp/events"), [&context](const HttpRequest& request) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString userId = jsonString(*body, "user_id");
        const QString type = jsonString(*body, "type");
        const auto data = body->find("data");
        if (std::string(whatsAppSlot(type)).empty())
            return HttpResponse::fieldIssue(422, QStringLiteral("type"), QStringLiteral("Unknown WhatsApp event"),
                                            QStringLiteral("enum"));
        if (data == body->end() || !data->is_object())
            return HttpResponse::fieldIssue(422, QStringLiteral("data"), QStringLiteral("Input should be a valid dictionary"),
                                            QStringLiteral("dict_type"));
        if (userId.isEmpty() || !context.store.userById(userId))
            return HttpResponse::detailText(404, QStringLiteral("User not found"));
        standInPublishWhatsApp(context.store, context.hub, userId, type, *data);
        return HttpResponse::json(200, Json{{"type", toStd(type)}, {"data", *data}});
    });
    router.add("GET", QStringLiteral("/api/v1/dev/whatsapp/events"), [&context](const HttpRequest& request) {
        const QString userId = request.queryValue(QStringLiteral("user_id"));
        if (userId.isEmpty() || !context.store.userById(userId))
            return HttpResponse::detailText(404, QStringLiteral("User not found"));
        return HttpResponse::json(200, whatsAppLatest(context.store, userId));
    });
}

} // namespace tolvik::devbackend
