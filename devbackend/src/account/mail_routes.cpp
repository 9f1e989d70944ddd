// The e-mail side of rooms, managed mail addresses and hosted mailboxes, under "/api/v1":
//   GET    /chat/rooms/{room}/audience           members, guest identities and the room's addresses
//   GET    /chat/rooms/{room}/send-addresses     the addresses the caller may send from in the room
//   GET    /chat/send-addresses?team_id=         the same for a workspace
//   POST   /chat/rooms/{room}/publish            stores the message and records the outgoing mail
//   POST   /chat/rooms/{room}/participants       seats users (internal or guests) and outside addresses
//   DELETE /chat/rooms/{room}/guests/{identity}  removes a guest identity
//   GET    /chat/rooms/{room}/delivery-states    message id -> state of its outgoing mail
//   GET    /mail/addresses                       the caller's managed addresses
//   GET    /mail/addresses/{id}/managers         managers and the number of existing conversations
//   POST   /mail/addresses/{id}/managers         adds a manager ("actor_id")
//   DELETE /mail/addresses/{id}/managers/{actor} removes one; never the last active person
//   GET    /mail/nylas/config, POST /mail/nylas/accounts   hosted mailboxes
// Addresses live under the meta key "mail_addresses" (standInPutMailAddress), a room's guests,
// outgoing mail and delivery states under "room_mail:<room>", the hosted configuration under
// "hosted_mail_config" (a default domain when unset).
#include "api_context.h"
#include "chat/chat_service.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

#include <functional>
#include <optional>

namespace tolvik::devbackend {

namespace {

Json mailAddresses(Store& store)
{
    Json list = store.metaJson(QStringLiteral("mail_addresses"), Json::array());
    return list.is_array() ? list : Json::array();
}

QStringList mailTexts(const Json& object, const char* key)
{
    QStringList out;
    const auto it = object.find(key);
    if (it != object.end() && it->is_array()) {
        for (const Json& item : *it) {
            if (item.is_string())
                out << fromStd(item.get<std::string>());
        }
    }
    return out;
}

bool mailManages(const Json& address, const QString& userId)
{
    return mailTexts(address, "managers").contains(userId);
}

Json roomMail(Store& store, const QString& roomId)
{
    Json state = store.metaJson(QStringLiteral("room_mail:") + roomId, Json::object());
    if (!state.is_object())
        state = Json::object();
    for (const char* key : {"identities", "outbox"}) {
        if (!state.contains(key) || !state[key].is_array())
            state[key] = Json::array();
    }
    if (!state.contains("delivery") || !state["delivery"].is_object())
        state["delivery"] = Json::object();
    return state;
}

Json mailManagerJson(ApiContext& context, const QString& actorId)
{
    const std::optional<UserRecord> user = context.store.userById(actorId);
    const bool agent = user && user->metadata.value("actor_kind", std::string()) == "agent";
    Json manager{{"actor_id", toStd(actorId)},
                 {"user_id", user ? Json(toStd(actorId)) : Json()},
                 {"display_name", toStd(context.chat.displayName(actorId))},
                 {"is_active_human", user.has_value() && !agent}};
    if (agent || !user)
        manager["actor_kind"] = "agent";
    return manager;
}

Json mailAddressJson(const Json& address, const QString& viewerId)
{
    return Json{{"address_id", address.value("address_id", std::string())},
                {"address", address.value("address", std::string())},
                {"display_name", address.value("display_name", Json())},
                {"owner_actor_kind", address.value("owner_actor_kind", std::string("human"))},
                {"owner_team_id", address.value("owner_team_id", Json())},
                {"origin", address.value("origin", std::string("managed"))},
                {"can_send", mailManages(address, viewerId)}};
}

Json eligibleJson(const Json& address)
{
    return Json{{"address_id", address.value("address_id", std::string())},
                {"address", address.value("address", std::string())},
                {"display_name", address.value("display_name", Json())},
                {"provider", "tolvik"},
                {"owner_actor_kind", address.value("owner_actor_kind", std::string("human"))}};
}

// The addresses the caller may send from: managed by them, on the room when
// one is given, else owned by the team (or by nobody's team).
Json eligibleAddresses(Store& store, const QString& userId, const QString& roomId, const QString& teamId)
{
    Json out = Json::array();
    for (const Json& address : mailAddresses(store)) {
        if (!mailManages(address, userId))
            continue;
        if (!roomId.isEmpty() && !mailTexts(address, "room_ids").contains(roomId))
            continue;
        if (roomId.isEmpty() && !teamId.isEmpty() && address.value("owner_team_id", Json()).is_string()
            && fromStd(address["owner_team_id"].get<std::string>()) != teamId)
            continue;
        out.push_back(eligibleJson(address));
    }
    return out;
}

Json recipientsOf(const Json& identities)
{
    Json to = Json::array();
    for (const Json& identity : identities) {
        to.push_back(Json{{"transport", "email"},
                          {"address", identity.value("address", std::string())},
                          {"display_name", identity.value("display_name", Json())},
                          {"recipient_id", identity.value("identity_id", std::string())},
                          {"can_exclude", true}});
    }
    return to;
}

Json resolution(const Json& eligible, const Json& identities, bool roomScoped)
{
    if (roomScoped && identities.empty())
        return Json{{"outcome", "not_required"}, {"eligible", eligible}, {"to", Json::array()}, {"requires_email", false}};
    Json answer{{"eligible", eligible}, {"to", recipientsOf(identities)}, {"requires_email", true}};
    if (eligible.empty())
        answer["outcome"] = "no_eligible_address";
    else if (eligible.size() == 1) {
        answer["outcome"] = "resolved";
        answer["chosen"] = eligible[0];
    } else {
        answer["outcome"] = "address_choice_required";
    }
    return answer;
}

HttpResponse publishRefusal(const QString& code, const Json& eligible = Json())
{
    Json detail{{"code", toStd(code)}, {"message", ""}};
    if (!eligible.is_null())
        detail["eligible"] = eligible;
    return HttpResponse::json(422, Json{{"detail", detail}});
}

// A seat's role as the room level the audience reports.
QString mailRoomLevel(const QString& role)
{
    if (role == QLatin1String("admin") || role == QLatin1String("owner"))
        return QStringLiteral("manage");
    if (role == QLatin1String("viewer"))
        return QStringLiteral("view");
    return QStringLiteral("participate");
}

using RoomMailHandler = std::function<HttpResponse(const HttpRequest&, const AuthContext&, const QString& roomId)>;

// A route under "/chat/rooms/{room}" for the room's members only.
Router::Handler roomMailRoute(ApiContext& context, RoomMailHandler handler)
{
    return withBearer(context, [&context, handler](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("room"));
        if (auto refused = productRoomAccess(context, roomId, user.userId))
            return *refused;
        return handler(request, user, roomId);
    });
}

void registerRoomMailRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/chat/rooms/{room}/audience"),
               roomMailRoute(context, [&context](const HttpRequest&, const AuthContext& user, const QString& roomId) {
        const Json mail = roomMail(context.store, roomId);
        Json members = Json::array();
        bool guests = !mail["identities"].empty();
        for (const QString& member : context.store.participants(roomId)) {
            const QString role = context.store.participantRole(roomId, member).value_or(QStringLiteral("member"));
            const bool external = role == QLatin1String("guest");
            guests = guests || external;
            const auto account = context.store.userById(member);
            const bool bot = account && account->metadata.value("actor_kind", std::string()) == "agent";
            members.push_back(Json{{"user_id", toStd(member)},
                                   {"display_name", toStd(context.chat.displayName(member))},
                                   {"membership_class", external ? "external" : "internal"},
                                   {"is_bot", bot},
                                   {"access_level", toStd(mailRoomLevel(role))},
                                   {"also_email", mailTexts(mail, "email_user_ids").contains(member)}});
        }
        Json addresses = Json::array();
        for (const Json& address : mailAddresses(context.store)) {
            if (!mailTexts(address, "room_ids").contains(roomId))
                continue;
            Json managers = Json::array();
            for (const QString& actor : mailTexts(address, "managers"))
                managers.push_back(mailManagerJson(context, actor));
            addresses.push_back(Json{{"address_id", address.value("address_id", std::string())},
                                     {"address", address.value("address", std::string())},
                                     {"display_name", address.value("display_name", Json())},
                                     {"room_count", mailTexts(address, "room_ids").size()},
                                     {"managers", managers},
                                     {"can_send", mailManages(address, user.userId)},
                                     {"is_team_owned", address.value("owner_team_id", Json()).is_string()}});
        }
        const QString role = context.store.participantRole(roomId, user.userId).value_or(QString());
        return HttpResponse::json(200, Json{{"room_id", toStd(roomId)},
                                            {"has_external_participants", guests},
                                            {"can_administer", role == QLatin1String("owner") || role == QLatin1String("admin")},
                                            {"bot_sessions", false},
                                            {"members", members},
                                            {"identities", mail["identities"]},
                                            {"addresses", addresses}});
    }));

    router.add("GET", QStringLiteral("/api/v1/chat/rooms/{room}/send-addresses"),
               roomMailRoute(context, [&context](const HttpRequest&, const AuthContext& user, const QString& roomId) {
        const Json mail = roomMail(context.store, roomId);
        return HttpResponse::json(200, resolution(eligibleAddresses(context.store, user.userId, roomId, {}),
                                                  mail["identities"], true));
    }));

    router.add("GET", QStringLiteral("/api/v1/chat/send-addresses"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (teamId.isEmpty())
            return HttpResponse::detailText(422, QStringLiteral("team_id is required"));
        return HttpResponse::json(200, resolution(eligibleAddresses(context.store, user.userId, {}, teamId),
                                                  Json::array(), false));
    }));

    router.add("POST", QStringLiteral("/api/v1/chat/rooms/{room}/publish"),
               roomMailRoute(context, [&context](const HttpRequest& request, const AuthContext& user, const QString& roomId) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString content = jsonString(*body, "content");
        const auto attachments = body->find("attachments");
        const size_t files = attachments != body->end() && attachments->is_array() ? attachments->size() : 0;
        if (content.trimmed().isEmpty() && files == 0)
            return publishRefusal(QStringLiteral("empty_content"));
        if (files > 10)
            return publishRefusal(QStringLiteral("too_many_attachments"));
        Json mail = roomMail(context.store, roomId);
        if (mail["identities"].empty())
            return publishRefusal(QStringLiteral("no_external_audience"));
        const Json eligible = eligibleAddresses(context.store, user.userId, roomId, {});
        if (eligible.empty())
            return publishRefusal(QStringLiteral("no_eligible_address"));
        QString fromId = jsonString(*body, "from_address_id");
        const Json* from = nullptr;
        for (const Json& address : eligible) {
            if (fromStd(address["address_id"].get<std::string>()) == fromId || (fromId.isEmpty() && eligible.size() == 1))
                from = &address;
        }
        if (!from)
            return publishRefusal(fromId.isEmpty() ? QStringLiteral("address_choice_required")
                                                   : QStringLiteral("no_eligible_address"),
                                  eligible);
        const QString sourceId = jsonString(*body, "source_message_id");
        for (const Json& sent : mail["outbox"]) {
            if (!sourceId.isEmpty() && sent.value("source_message_id", std::string()) == toStd(sourceId))
                return publishRefusal(QStringLiteral("already_external"));
        }
        const QString messageId = newUuid();
        Json data{{"id", toStd(messageId)},
                  {"room_id", toStd(roomId)},
                  {"content", toStd(content)},
                  {"message_type", "text"},
                  {"metadata", Json{{"external", true}, {"from_address", (*from)["address"]}}}};
        const SendOutcome outcome = context.chat.send(user.userId, data, messageId);
        if (outcome.refusal)
            return HttpResponse::detailForm(outcome.refusal->status, outcome.refusal->code, outcome.refusal->message);
        const Json recipients = recipientsOf(mail["identities"]);
        mail["outbox"].push_back(Json{{"message_id", toStd(messageId)},
                                      {"source_message_id", toStd(sourceId)},
                                      {"from_address_id", (*from)["address_id"]},
                                      {"subject", body->value("subject", Json())},
                                      {"content", toStd(content)},
                                      {"attachments", files ? *attachments : Json::array()},
                                      {"to", recipients}});
        mail["delivery"][toStd(messageId)] = "sent";
        context.store.setMetaJson(QStringLiteral("room_mail:") + roomId, mail);
        return HttpResponse::json(200, Json{{"message_id", toStd(messageId)},
                                            {"message_ids", Json::array({toStd(messageId)})},
                                            {"server_seq_id", outcome.message.value("server_seq_id", Json())},
                                            {"from_address_id", (*from)["address_id"]},
                                            {"recipients", recipients}});
    }));

    router.add("POST", QStringLiteral("/api/v1/chat/rooms/{room}/participants"),
               roomMailRoute(context, [&context](const HttpRequest& request, const AuthContext&, const QString& roomId) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const bool external = jsonString(*body, "membership_class") == QLatin1String("external");
        const QString level = jsonString(*body, "level");
        const QString internalRole = level == QLatin1String("manage") ? QStringLiteral("admin")
                                     : level == QLatin1String("view") ? QStringLiteral("viewer")
                                                                      : QStringLiteral("member");
        Json mail = roomMail(context.store, roomId);
        for (const QString& id : mailTexts(*body, "user_ids")) {
            if (!context.store.userById(id))
                return HttpResponse::detailText(404, QStringLiteral("User not found"));
            // A guest seated again as internal is promoted; other members keep their seat.
            const std::optional<QString> seated = context.store.participantRole(roomId, id);
            if (!seated || (!external && seated == QLatin1String("guest")))
                context.store.addParticipant(roomId, id, external ? QStringLiteral("guest") : internalRole, nowMicros());
        }
        for (const QString& email : mailTexts(*body, "emails")) {
            bool known = false;
            for (const Json& identity : mail["identities"])
                known = known || identity.value("address", std::string()) == toStd(email.trimmed().toLower());
            if (!known)
                mail["identities"].push_back(Json{{"identity_id", toStd(newUuid())},
                                                  {"address", toStd(email.trimmed().toLower())},
                                                  {"display_name", nullptr},
                                                  {"claimed_user_id", nullptr}});
        }
        Json alsoEmail = mail.value("email_user_ids", Json::array());
        for (const QString& id : mailTexts(*body, "email_user_ids"))
            alsoEmail.push_back(toStd(id));
        mail["email_user_ids"] = alsoEmail;
        context.store.setMetaJson(QStringLiteral("room_mail:") + roomId, mail);
        return HttpResponse::json(200, Json{{"ok", true}});
    }));

    router.add("DELETE", QStringLiteral("/api/v1/chat/rooms/{room}/guests/{identity}"),
               roomMailRoute(context, [&context](const HttpRequest& request, const AuthContext&, const QString& roomId) {
        const std::string identityId = toStd(request.params.value(QStringLiteral("identity")));
        Json mail = roomMail(context.store, roomId);
        Json kept = Json::array();
        for (const Json& identity : mail["identities"]) {
            if (identity.value("identity_id", std::string()) != identityId)
                kept.push_back(identity);
        }
        if (kept.size() == mail["identities"].size())
            return HttpResponse::json(404, Json{{"detail", {{"code", "guest_not_found"}, {"message", "Guest not found"}}}});
        mail["identities"] = kept;
        context.store.setMetaJson(QStringLiteral("room_mail:") + roomId, mail);
        return HttpResponse::json(200, Json{{"ok", true}});
    }));

    router.add("GET", QStringLiteral("/api/v1/chat/rooms/{room}/delivery-states"),
               roomMailRoute(context, [&context](const HttpRequest&, const AuthContext&, const QString& roomId) {
        return HttpResponse::json(200, Json{{"states", roomMail(context.store, roomId)["delivery"]}});
    }));
}

// The address entry of `id`, or end.
Json::iterator mailAddressEntry(Json& list, const QString& id)
{
    return std::find_if(list.begin(), list.end(),
                        [&id](const Json& address) { return address.value("address_id", std::string()) == toStd(id); });
}

// Why the caller may not change who manages the address, if they may not.
std::optional<HttpResponse> managerChangeRefusal(const Json& list, Json::const_iterator entry, const QString& userId)
{
    if (entry == list.end())
        return HttpResponse::detailText(404, QStringLiteral("Address not found"));
    if (!mailManages(*entry, userId) || entry->value("owner_actor_kind", std::string()) == "agent")
        return HttpResponse::detailForm(403, QStringLiteral("forbidden"), QStringLiteral("You cannot change who manages this address."));
    return std::nullopt;
}

void registerManagedAddressRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/mail/addresses"), withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        QStringList teams;
        for (const auto& [team, role] : context.store.teamsOfUser(user.userId))
            teams << team.id;
        Json out = Json::array();
        for (const Json& address : mailAddresses(context.store)) {
            const Json team = address.value("owner_team_id", Json());
            const bool teamMember = team.is_string() && teams.contains(fromStd(team.get<std::string>()));
            if (mailManages(address, user.userId) || teamMember)
                out.push_back(mailAddressJson(address, user.userId));
        }
        return HttpResponse::json(200, Json{{"addresses", out}});
    }));

    router.add("GET", QStringLiteral("/api/v1/mail/addresses/{id}/managers"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext&) {
        Json list = mailAddresses(context.store);
        const auto entry = mailAddressEntry(list, request.params.value(QStringLiteral("id")));
        if (entry == list.end())
            return HttpResponse::detailText(404, QStringLiteral("Address not found"));
        Json managers = Json::array();
        for (const QString& actor : mailTexts(*entry, "managers"))
            managers.push_back(mailManagerJson(context, actor));
        return HttpResponse::json(200, Json{{"managers", managers},
                                            {"existing_conversations", entry->value("existing_conversations", 0)}});
    }));

    router.add("POST", QStringLiteral("/api/v1/mail/addresses/{id}/managers"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        Json list = mailAddresses(context.store);
        const auto entry = mailAddressEntry(list, request.params.value(QStringLiteral("id")));
        if (auto refused = managerChangeRefusal(list, entry, user.userId))
            return *refused;
        const QString actor = jsonString(*body, "actor_id");
        if (!context.store.userById(actor))
            return HttpResponse::detailText(404, QStringLiteral("Unknown actor"));
        if (!mailManages(*entry, actor))
            (*entry)["managers"].push_back(toStd(actor));
        context.store.setMetaJson(QStringLiteral("mail_addresses"), list);
        return HttpResponse::json(200, Json{{"ok", true}});
    }));

    router.add("DELETE", QStringLiteral("/api/v1/mail/addresses/{id}/managers/{actor}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        Json list = mailAddresses(context.store);
        const auto entry = mailAddressEntry(list, request.params.value(QStringLiteral("id")));
        if (auto refused = managerChangeRefusal(list, entry, user.userId))
            return *refused;
        const QString actor = request.params.value(QStringLiteral("actor"));
        const QStringList managers = mailTexts(*entry, "managers");
        if (!managers.contains(actor))
            return HttpResponse::detailText(404, QStringLiteral("Not a manager of this address"));
        int people = 0;
        for (const QString& manager : managers)
            people += mailManagerJson(context, manager).value("is_active_human", false) ? 1 : 0;
        if (people == 1 && mailManagerJson(context, actor).value("is_active_human", false))
            return HttpResponse::detailText(409, QStringLiteral("An address needs one active person managing it."));
        Json kept = Json::array();
        for (const QString& manager : managers) {
            if (manager != actor)
                kept.push_back(toStd(manager));
        }
        (*entry)["managers"] = kept;
        context.store.setMetaJson(QStringLiteral("mail_addresses"), list);
        return HttpResponse::json(200, Json{{"ok", true}});
    }));
}

// One offered domain unless a test or the seed set the configuration.
Json hostedMailConfig(Store& store)
{
    return store.metaJson(QStringLiteral("hosted_mail_config"),
                        Json{{"available", true}, {"domains", Json::array({"mail.tolvik.test"})}});
}

void registerHostedMailRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/mail/nylas/config"), withBearer(context, [&context](const HttpRequest&, const AuthContext&) {
        return HttpResponse::json(200, hostedMailConfig(context.store));
    }));

    router.add("POST", QStringLiteral("/api/v1/mail/nylas/accounts"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const Json config = hostedMailConfig(context.store);
        if (!config.value("available", false))
            return HttpResponse::detailText(503, QStringLiteral("nylas_unavailable"));
        if (jsonString(*body, "installation_id").isEmpty())
            return HttpResponse::detailText(400, QStringLiteral("installation_unavailable"));
        const QString domain = jsonString(*body, "domain").trimmed().toLower();
        if (!mailTexts(config, "domains").contains(domain))
            return HttpResponse::detailText(400, QStringLiteral("invalid_domain"));
        const QString local = jsonString(*body, "local_part").trimmed().toLower();
        static const QRegularExpression allowed(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9][a-z0-9.-]{0,62}")));
        if (!allowed.match(local).hasMatch() || local == QLatin1String("admin") || local == QLatin1String("support"))
            return HttpResponse::detailText(400, QStringLiteral("invalid_hosted_address"));
        // Five attempts an hour per person.
        const QString attemptsKey = QStringLiteral("hosted_mail_attempts:") + user.userId;
        Json attempts = context.store.metaJson(attemptsKey, Json::array());
        const qint64 now = nowMicros();
        Json recent = Json::array();
        for (const Json& at : attempts) {
            if (at.is_number_integer() && now - at.get<qint64>() < 3600LL * 1000000)
                recent.push_back(at);
        }
        if (recent.size() >= 5)
            return HttpResponse::detailText(429, QStringLiteral("hosted_mail_provisioning_rate_limited"));
        recent.push_back(now);
        context.store.setMetaJson(attemptsKey, recent);
        const QString address = local + QLatin1Char('@') + domain;
        Json list = mailAddresses(context.store);
        for (const Json& existing : list) {
            if (existing.value("address", std::string()) == toStd(address))
                return HttpResponse::detailText(409, QStringLiteral("address_unavailable"));
        }
        list.push_back(Json{{"address_id", toStd(newUuid())},
                            {"address", toStd(address)},
                            {"display_name", nullptr},
                            {"owner_actor_kind", "human"},
                            {"owner_team_id", nullptr},
                            {"origin", "managed"},
                            {"managers", Json::array({toStd(user.userId)})},
                            {"room_ids", Json::array()},
                            {"existing_conversations", 0}});
        context.store.setMetaJson(QStringLiteral("mail_addresses"), list);
        return HttpResponse::json(200, Json{{"address", toStd(address)}, {"status", "ready"}});
    }));
}

} // namespace

void standInPutMailAddress(Store& store, const Json& address)
{
    Json list = mailAddresses(store);
    const QString id = fromStd(address.value("address_id", std::string()));
    const auto entry = mailAddressEntry(list, id);
    if (entry != list.end())
        *entry = address;
    else
        list.push_back(address);
    store.setMetaJson(QStringLiteral("mail_addresses"), list);
}

QString standInAddMailGuest(Store& store, const QString& roomId, const QString& address, const QString& displayName)
{
    Json mail = roomMail(store, roomId);
    const QString id = newUuid();
    mail["identities"].push_back(Json{{"identity_id", toStd(id)},
                                      {"address", toStd(address.trimmed().toLower())},
                                      {"display_name", displayName.isEmpty() ? Json() : Json(toStd(displayName))},
                                      {"claimed_user_id", nullptr}});
    store.setMetaJson(QStringLiteral("room_mail:") + roomId, mail);
    return id;
}

void registerMailRoutes(Router& router, ApiContext& context)
{
    registerRoomMailRoutes(router, context);
    registerManagedAddressRoutes(router, context);
    registerHostedMailRoutes(router, context);
}

} // namespace tolvik::devbackend
