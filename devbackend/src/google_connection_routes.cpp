// The backend's Google connection endpoints. The stand-in never talks to
// Google: an authorisation code is taken as granted for the apps asked for.
#include "api_context.h"
#include "json_util.h"
#include "signin_extra_routes.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QUuid>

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

struct GoogleLinkState
{
    QHash<QString, std::vector<GoogleLink>> byUser;
};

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

void registerGoogleConnectionRoutes(Router& router, ApiContext& context)
{
    auto state = std::make_shared<GoogleLinkState>();

    router.add("GET", QStringLiteral("/api/v1/google/connection"), withBearer(context, [state](const HttpRequest&, const AuthContext& user) {
        const std::vector<GoogleLink>& links = state->byUser[user.userId];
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

    router.add("POST", QStringLiteral("/api/v1/google/auth/callback"), withBearer(context, [state](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const QString email = jsonString(*body, "google_email").trimmed().toLower();
        const auto apps = body->find("apps");
        if (jsonString(*body, "auth_code").isEmpty() || email.isEmpty() || apps == body->end() || !apps->is_array())
            return HttpResponse::detailText(400, QStringLiteral("auth_code, google_email and apps are required"));
        std::vector<GoogleLink>& links = state->byUser[user.userId];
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
        return HttpResponse::json(200, Json{{"success", true}, {"google_email", toStd(email)}});
    }));

    router.add("POST", QStringLiteral("/api/v1/google/refresh"), withBearer(context, [state](const HttpRequest&, const AuthContext& user) {
        if (state->byUser[user.userId].empty())
            return HttpResponse::detailText(404, QStringLiteral("No Google account connected"));
        const QString token = QStringLiteral("ya29.dev-") + QUuid::createUuid().toString(QUuid::Id128);
        return HttpResponse::json(200, Json{{"access_token", toStd(token)},
                                            {"expiry", toStd(isoFromMicros(nowMicros() + 3600LL * 1000000))}});
    }));

    router.add("DELETE", QStringLiteral("/api/v1/google/disconnect"), withBearer(context, [state](const HttpRequest& request, const AuthContext& user) {
        std::vector<GoogleLink>& links = state->byUser[user.userId];
        const QString email = request.queryValue(QStringLiteral("google_email"));
        if (email.isEmpty()) {
            links.clear();
        } else {
            std::erase_if(links, [&email](const GoogleLink& link) {
                return link.email.compare(email.trimmed(), Qt::CaseInsensitive) == 0;
            });
        }
        return HttpResponse::json(200, Json{{"success", true}});
    }));

    router.add("PATCH", QStringLiteral("/api/v1/google/connections/apps"), withBearer(context, [state](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        GoogleLink* link = googleLinkFor(state->byUser[user.userId], jsonString(*body, "google_email"));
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
