// The backend's Google connection endpoints (the links kept per user in the store's meta table),
// POST "/api/v1/google/calendar/sync" (the upcoming Google Calendar events of the user's scripted
// entries, from now to seven days on, become personal tasks once each: {"tasks_created",
// "events_skipped"}; 400 without a calendar connection), and Google's own sign-in pages
// as the app's loopback sign-in uses them ("/dev/google/auth" and
// "/dev/google/token"): a code it issued is redeemed only with its redirect
// address and its PKCE verifier. A code it never issued (tests script their
// own) is taken as granted for the apps asked for.
#include "api_context.h"
#include "event_hub.h"
#include "json_util.h"
#include "signin_extra_routes.h"
#include "store.h"
#include "tasks/task_routes.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QHash>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <vector>

namespace tolvik::devbackend {

namespace {

struct GoogleLink
{
    QString email;
    bool gmail = false;
    bool calendar = false;
    bool drive = false;
    QString teamId;
    qint64 connectedAt = 0;
};

// A code the stand-in's Google page issued, until it is redeemed.
struct GoogleIssuedCode
{
    QString clientId;
    QString redirectUri;
    QString challenge;
    QString email;
};

struct GoogleLinkState
{
    QHash<QString, GoogleIssuedCode> codes;
};

QString googleLinksKey(const QString& userId)
{
    return QStringLiteral("google_links:") + userId;
}

QString googleDisconnectRefusalKey(const QString& userId)
{
    return QStringLiteral("google_disconnect_refusal:") + userId;
}

QString googleSyncedKey(const QString& userId)
{
    return QStringLiteral("google_calendar_synced:") + userId;
}

std::vector<GoogleLink> googleLinksOf(Store& store, const QString& userId)
{
    std::vector<GoogleLink> links;
    for (const Json& item : store.metaJson(googleLinksKey(userId), Json::array())) {
        if (!item.is_object())
            continue;
        GoogleLink link;
        link.email = jsonString(item, "email");
        link.gmail = item.value("gmail", false);
        link.calendar = item.value("calendar", false);
        link.drive = item.value("drive", false);
        link.teamId = jsonString(item, "team_id");
        link.connectedAt = item.value("connected_at", qint64(0));
        links.push_back(link);
    }
    return links;
}

void googleLinksKeep(Store& store, const QString& userId, const std::vector<GoogleLink>& links)
{
    Json list = Json::array();
    for (const GoogleLink& link : links)
        list.push_back(Json{{"email", toStd(link.email)},
                            {"gmail", link.gmail},
                            {"calendar", link.calendar},
                            {"drive", link.drive},
                            {"team_id", toStd(link.teamId)},
                            {"connected_at", link.connectedAt}});
    store.setMetaJson(googleLinksKey(userId), list);
}

const char* const kStandInGoogleEmail = "demo.tolvik@gmail.com";

bool googleVerifierMatches(const QString& verifier, const QString& challenge)
{
    const QByteArray hashed = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return !verifier.isEmpty() && QString::fromLatin1(hashed) == challenge;
}

// Takes the issued code out when the redirect address and the verifier fit.
std::optional<GoogleIssuedCode> redeemGoogleCode(GoogleLinkState& state, const QString& code, const QString& redirectUri,
                                                 const QString& verifier)
{
    const auto issued = state.codes.constFind(code);
    if (issued == state.codes.cend())
        return std::nullopt;
    const GoogleIssuedCode found = *issued;
    state.codes.erase(issued); // one try: a wrong verifier burns the code as Google does
    if (found.redirectUri != redirectUri || !googleVerifierMatches(verifier, found.challenge))
        return std::nullopt;
    return found;
}

QString googleBase64Url(const Json& value)
{
    return QString::fromLatin1(QByteArray::fromStdString(value.dump())
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

HttpResponse googleInvalidGrant()
{
    return HttpResponse::json(400, Json{{"error", "invalid_grant"}, {"error_description", "Bad Request"}});
}

void registerStandInGooglePages(Router& router, const std::shared_ptr<GoogleLinkState>& state)
{
    // Google's consent page, agreed at once: back to the app's loopback address.
    router.add("GET", QStringLiteral("/dev/google/auth"), [state](const HttpRequest& request) {
        const QString clientId = request.queryValue(QStringLiteral("client_id"));
        const QString redirect = request.queryValue(QStringLiteral("redirect_uri"));
        const QString challenge = request.queryValue(QStringLiteral("code_challenge"));
        const QUrl target(redirect);
        const bool loopback = target.scheme() == QLatin1String("http") && target.host() == QLatin1String("127.0.0.1");
        if (clientId.isEmpty() || !loopback || challenge.isEmpty()
            || request.queryValue(QStringLiteral("code_challenge_method")) != QLatin1String("S256")
            || request.queryValue(QStringLiteral("response_type")) != QLatin1String("code"))
            return HttpResponse::json(400, Json{{"error", "invalid_request"}});
        QString email = request.queryValue(QStringLiteral("login_hint")).trimmed().toLower();
        if (email.isEmpty())
            email = QString::fromLatin1(kStandInGoogleEmail);
        const QString code = QStringLiteral("4/dev-") + QUuid::createUuid().toString(QUuid::Id128);
        state->codes.insert(code, GoogleIssuedCode{clientId, redirect, challenge, email});
        QUrl back = target;
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
        query.addQueryItem(QStringLiteral("state"),
                           QString::fromLatin1(QUrl::toPercentEncoding(request.queryValue(QStringLiteral("state")))));
        back.setQuery(query);
        HttpResponse response = HttpResponse::bytes(302, QByteArray(), "text/plain");
        response.addHeader("Location", back.toString(QUrl::FullyEncoded).toUtf8());
        return response;
    });

    // Google's token endpoint for the app's own sign-in: an ID token naming the address.
    router.add("POST", QStringLiteral("/dev/google/token"), [state](const HttpRequest& request) {
        const QUrlQuery form(QString::fromUtf8(request.body));
        const auto field = [&form](const char* key) { return form.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded); };
        if (field("grant_type") != QLatin1String("authorization_code"))
            return HttpResponse::json(400, Json{{"error", "unsupported_grant_type"}});
        const std::optional<GoogleIssuedCode> issued =
            redeemGoogleCode(*state, field("code"), field("redirect_uri"), field("code_verifier"));
        if (!issued || issued->clientId != field("client_id"))
            return googleInvalidGrant();
        const Json claims{{"iss", "https://accounts.google.com"},
                          {"aud", toStd(issued->clientId)},
                          {"sub", toStd(QString::fromLatin1(QCryptographicHash::hash(issued->email.toUtf8(), QCryptographicHash::Sha1).toHex()))},
                          {"email", toStd(issued->email)},
                          {"email_verified", true},
                          {"exp", nowMicros() / 1000000 + 3600}};
        const QString idToken = googleBase64Url(Json{{"alg", "none"}, {"typ", "JWT"}}) + QLatin1Char('.')
                                + googleBase64Url(claims) + QStringLiteral(".dev");
        return HttpResponse::json(200, Json{{"access_token", toStd(QStringLiteral("ya29.dev-") + QUuid::createUuid().toString(QUuid::Id128))},
                                            {"expires_in", 3599},
                                            {"token_type", "Bearer"},
                                            {"id_token", toStd(idToken)}});
    });
}

Json googleLinkJson(const GoogleLink& link, bool primary)
{
    return Json{{"google_email", toStd(link.email)},
                {"connected_at", toStd(isoFromMicros(link.connectedAt))},
                {"gmail_enabled", link.gmail},
                {"calendar_enabled", link.calendar},
                {"drive_enabled", link.drive},
                {"is_primary", primary},
                {"team_id", link.teamId.isEmpty() ? Json() : Json(toStd(link.teamId))}};
}

GoogleLink* googleLinkFor(std::vector<GoogleLink>& links, const QString& email)
{
    for (GoogleLink& link : links) {
        if (link.email.compare(email.trimmed(), Qt::CaseInsensitive) == 0)
            return &link;
    }
    return nullptr;
}

} // namespace

void standInConnectGoogle(Store& store, const QString& userId, const QString& googleEmail, bool calendar)
{
    std::vector<GoogleLink> links = googleLinksOf(store, userId);
    GoogleLink* link = googleLinkFor(links, googleEmail);
    if (!link) {
        links.push_back(GoogleLink{googleEmail.trimmed().toLower(), false, false, false, {}, nowMicros()});
        link = &links.back();
    }
    link->gmail = true;
    link->calendar = calendar;
    googleLinksKeep(store, userId, links);
}

void standInRefuseGoogleDisconnect(Store& store, const QString& userId, int status, const QString& detail)
{
    store.setMetaJson(googleDisconnectRefusalKey(userId),
                      status > 0 ? Json{{"status", status}, {"detail", toStd(detail)}} : Json());
}

void registerGoogleConnectionRoutes(Router& router, ApiContext& context)
{
    auto state = std::make_shared<GoogleLinkState>();
    registerStandInGooglePages(router, state);

    router.add("GET", QStringLiteral("/api/v1/google/connection"), withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        const std::vector<GoogleLink> links = googleLinksOf(context.store, user.userId);
        Json list = Json::array();
        for (size_t i = 0; i < links.size(); ++i)
            list.push_back(googleLinkJson(links[i], i == 0));
        const bool any = !links.empty();
        return HttpResponse::json(200, Json{{"connections", list},
                                            {"google_email", any ? Json(toStd(links[0].email)) : Json()},
                                            {"connected_at", any ? Json(toStd(isoFromMicros(links[0].connectedAt))) : Json()},
                                            {"gmail_connected", any && links[0].gmail},
                                            {"calendar_connected", any && links[0].calendar}});
    }));

    router.add("POST", QStringLiteral("/api/v1/google/auth/callback"), withBearer(context, [state, &context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const QString email = jsonString(*body, "google_email").trimmed().toLower();
        const auto apps = body->find("apps");
        const QString code = jsonString(*body, "auth_code");
        if (code.isEmpty() || email.isEmpty() || apps == body->end() || !apps->is_array())
            return HttpResponse::detailText(400, QStringLiteral("auth_code, google_email and apps are required"));
        if (state->codes.contains(code)) {
            const std::optional<GoogleIssuedCode> issued =
                redeemGoogleCode(*state, code, jsonString(*body, "redirect_uri"), jsonString(*body, "code_verifier"));
            if (!issued)
                return HttpResponse::detailText(400, QStringLiteral("Google refused the authorization code"));
            if (issued->email != email)
                return HttpResponse::detailText(400, QStringLiteral("The code belongs to another Google account"));
        }
        std::vector<GoogleLink> links = googleLinksOf(context.store, user.userId);
        GoogleLink* link = googleLinkFor(links, email);
        if (!link) {
            links.push_back(GoogleLink{email, false, false, false, {}, nowMicros()});
            link = &links.back();
        }
        for (const Json& app : *apps) {
            const std::string name = app.is_string() ? app.get<std::string>() : std::string();
            if (name == "gmail")
                link->gmail = true;
            else if (name == "calendar")
                link->calendar = true;
            else if (name == "drive")
                link->drive = true;
            else
                return HttpResponse::detailText(400, QStringLiteral("Unknown app"));
        }
        link->teamId = jsonString(*body, "team_id");
        googleLinksKeep(context.store, user.userId, links);
        context.hub.publishInbox(user.userId, QStringLiteral("integration.connected"), QStringLiteral("integrations"),
                                 Json{{"provider", "google"}});
        return HttpResponse::json(200, Json{{"success", true}, {"google_email", toStd(email)}});
    }));

    router.add("POST", QStringLiteral("/api/v1/google/refresh"), withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        if (googleLinksOf(context.store, user.userId).empty())
            return HttpResponse::detailText(404, QStringLiteral("No Google account connected"));
        const QString token = QStringLiteral("ya29.dev-") + QUuid::createUuid().toString(QUuid::Id128);
        return HttpResponse::json(200, Json{{"access_token", toStd(token)},
                                            {"expiry", toStd(isoFromMicros(nowMicros() + 3600LL * 1000000))}});
    }));

    router.add("DELETE", QStringLiteral("/api/v1/google/disconnect"), withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const Json refusal = context.store.metaJson(googleDisconnectRefusalKey(user.userId), Json());
        if (refusal.is_object() && refusal.value("status", 0) >= 400) {
            context.store.setMetaJson(googleDisconnectRefusalKey(user.userId), Json());
            return HttpResponse::detailText(refusal.value("status", 500), jsonString(refusal, "detail"));
        }
        std::vector<GoogleLink> links = googleLinksOf(context.store, user.userId);
        const QString email = request.queryValue(QStringLiteral("google_email"));
        if (email.isEmpty()) {
            links.clear();
        } else {
            std::erase_if(links, [&email](const GoogleLink& link) {
                return link.email.compare(email.trimmed(), Qt::CaseInsensitive) == 0;
            });
        }
        googleLinksKeep(context.store, user.userId, links);
        return HttpResponse::json(200, Json{{"success", true}});
    }));

    router.add("POST", QStringLiteral("/api/v1/google/calendar/sync"), withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        const std::vector<GoogleLink> links = googleLinksOf(context.store, user.userId);
        const bool calendar = std::any_of(links.begin(), links.end(), [](const GoogleLink& link) { return link.calendar; });
        if (!calendar)
            return HttpResponse::detailText(400, QStringLiteral("Google Calendar is not connected"));
        const qint64 now = nowMicros();
        const qint64 until = now + 7LL * 86'400 * 1'000'000;
        Json synced = context.store.metaJson(googleSyncedKey(user.userId), Json::array());
        if (!synced.is_array())
            synced = Json::array();
        int created = 0;
        int skipped = 0;
        for (const Json& entry : standInCalendarEntries(context.store, user.userId)) {
            if (!entry.is_object() || jsonString(entry, "kind") != QLatin1String("meeting")
                || jsonString(entry, "source") != QLatin1String("google"))
                continue;
            const std::optional<qint64> start = microsFromIso(jsonString(entry, "start_at"));
            const std::optional<qint64> end = microsFromIso(jsonString(entry, "end_at"));
            if (!start || start.value() >= until || end.value_or(start.value()) < now)
                continue;
            const std::string id = entry.value("id", std::string());
            if (std::find(synced.begin(), synced.end(), Json(id)) != synced.end()) {
                ++skipped;
                continue;
            }
            const QString title = jsonString(entry, "title");
            standInCreateTask(context,
                              Json{{"title", toStd(title.isEmpty() ? QStringLiteral("Calendar event") : title)},
                                   {"status", "todo"},
                                   {"due_date", toStd(isoFromMicros(start.value()))},
                                   {"description", "From Google Calendar"}},
                              user.userId);
            synced.push_back(id);
            ++created;
        }
        context.store.setMetaJson(googleSyncedKey(user.userId), synced);
        return HttpResponse::json(200, Json{{"tasks_created", created}, {"events_skipped", skipped}});
    }));

    router.add("PATCH", QStringLiteral("/api/v1/google/connections/apps"), withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        std::vector<GoogleLink> links = googleLinksOf(context.store, user.userId);
        GoogleLink* link = googleLinkFor(links, jsonString(*body, "google_email"));
        if (!link)
            return HttpResponse::detailText(404, QStringLiteral("Google account not connected"));
        Json needsConsent = Json::array();
        const auto apply = [&](const char* key, bool& flag) {
            const auto it = body->find(key);
            if (it == body->end() || !it->is_boolean())
                return;
            // Switching an app on that was never granted needs Google's consent first.
            if (it->get<bool>() && !flag)
                needsConsent.push_back(key);
            else
                flag = it->get<bool>();
        };
        apply("gmail", link->gmail);
        apply("calendar", link->calendar);
        apply("drive", link->drive);
        googleLinksKeep(context.store, user.userId, links);
        return HttpResponse::json(200, Json{{"gmail_enabled", link->gmail},
                                            {"calendar_enabled", link->calendar},
                                            {"drive_enabled", link->drive},
                                            {"team_id", link->teamId.isEmpty() ? Json() : Json(toStd(link->teamId))},
                                            {"needs_consent", needsConsent}});
    }));

    router.add("GET", QStringLiteral("/auth/personal-team"), withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        for (const auto& [team, role] : context.store.teamsOfUser(user.userId)) {
            if (team.teamType == QLatin1String("personal"))
                return HttpResponse::json(200, Json{{"team_id", toStd(team.id)}});
        }
        return HttpResponse::json(200, Json{{"team_id", nullptr}});
    }));
}

} // namespace tolvik::devbackend
