#include "core/routing/app_redirect.h"

#include "core/goals/goals_routes.h"
#include "core/links/internal_links.h"
#include "core/links/uri_encoding.h"
#include "core/routing/route_table.h"
#include "core/team/team_routes.h"

#include <QLoggingCategory>
#include <QRegularExpression>

namespace tolvik {
namespace {

Q_LOGGING_CATEGORY(lcAppRedirect, "tolvik.router.redirect")

} // namespace

// Addresses of the product's web app arrive with these paths.
std::optional<QString> appWebPathLocation(const QString& path, const QString& query)
{
    static const QRegularExpression docs(QStringLiteral("^/app/docs?/([^/?#]+)"));
    static const QRegularExpression goals(QStringLiteral("^/app(/goals(?:/[^/?#]+)?)/?$"));
    static const QRegularExpression taskGroups(QStringLiteral("^/app/tasks/((?:goals|boards)(?:/[^?#]+)?)(?=[/?#]|$)"));
    static const QRegularExpression workspace(QStringLiteral("^/app/settings/(workspace(?:/(?:server|danger))?)/?$"));
    static const QRegularExpression settings(QStringLiteral(
        "^/app(/(?:settings/(?:connectors|connected-accounts|agents|embeds|server)|marketplace)(?:/[^?#]*)?)$"));
    static const QRegularExpression task(QStringLiteral("^/app/tasks?/([^/?#]+)"));
    static const QRegularExpression chat(QStringLiteral("^/app/chat/([^/?#]+)"));

    QRegularExpressionMatch m = docs.match(path);
    if (m.hasMatch())
        return bodyLinkRoute(QStringLiteral("document:") + m.captured(1));
    m = goals.match(path);
    if (m.hasMatch()) {
        const QString captured = m.captured(1);
        return legacyGoalsRedirect(captured).value_or(captured);
    }
    m = taskGroups.match(path);
    if (m.hasMatch()) {
        const QString converted = QStringLiteral("/tasks/") + m.captured(1);
        return legacyGoalsRedirect(converted).value_or(converted);
    }
    m = workspace.match(path);
    if (m.hasMatch())
        return QStringLiteral("/settings/") + m.captured(1);
    m = settings.match(path);
    if (m.hasMatch()) {
        const QString captured = m.captured(1);
        QString out = legacySettingsRedirect(captured).value_or(captured);
        if (captured.startsWith(u"/marketplace/computers") && !query.isEmpty())
            out += QLatin1Char('?') + query;
        return out;
    }
    m = task.match(path);
    if (m.hasMatch())
        return QStringLiteral("/tasks/") + m.captured(1);
    m = chat.match(path);
    if (m.hasMatch()) {
        const auto params = parseQueryString(query);
        const QString message = params ? params->value(QStringLiteral("msg")) : QString();
        QString out = QStringLiteral("/chats/") + m.captured(1);
        if (!message.isEmpty())
            out += QStringLiteral("?msg=") + encodeQueryComponent(message);
        return out;
    }
    return std::nullopt;
}

QString activeFeatureLocation(const std::optional<QString>& feature)
{
    static const QHash<QString, QString> locations = {
        {QStringLiteral("chats"), QStringLiteral("/chats")},
        {QStringLiteral("tasks"), QStringLiteral("/tasks")},
        {QStringLiteral("goals"), QStringLiteral("/goals")},
        {QStringLiteral("calendar"), QStringLiteral("/calendar")},
        {QStringLiteral("documents"), QStringLiteral("/documents")},
        {QStringLiteral("marketplace"), QStringLiteral("/settings")},
        {QStringLiteral("wallet"), QStringLiteral("/wallet")},
        {QStringLiteral("community"), QStringLiteral("/team")},
        {QStringLiteral("more_apps"), QStringLiteral("/more-apps")},
        {QStringLiteral("settings"), QStringLiteral("/settings")},
    };
    if (!feature)
        return QStringLiteral("/tasks");
    return locations.value(*feature, QStringLiteral("/tasks"));
}

bool isOpenRoute(const QString& path)
{
    for (const char* open : {"/meet/", "/call/", "/share/", "/invite/"}) {
        if (path.startsWith(QLatin1String(open)))
            return true;
    }
    return false;
}

std::optional<QString> resolveAppRedirect(const AppRedirectInputs& inputs, const QString& path, const QString& query)
{
    if (auto team = legacyTeamRedirect(query.isEmpty() ? path : QString(path + QLatin1Char('?') + query)))
        return team;
    if (auto web = appWebPathLocation(path, query))
        return web;

    const bool onSignInPages = path == u"/auth" || path == u"/onboarding";
    const bool atRoot = path.isEmpty() || path == u"/";
    if (isOpenRoute(path))
        return std::nullopt;
    if (path == u"/share-compose" && inputs.auth.loading)
        return std::nullopt;
    if (auto goals = legacyGoalsRedirect(path))
        return goals;
    if (auto settings = legacySettingsRedirect(path))
        return settings;

    if (inputs.gates) {
        const bool settled = inputs.gates->isGatedRoute(path) ? inputs.gates->gatesSettled() : true;
        if (settled && inputs.gates->isBlocked(path)) {
            const auto notice = inputs.gates->blockedNotice(path);
            if (notice && inputs.showBlockedNotice)
                inputs.showBlockedNotice(*notice);
            return QStringLiteral("/tasks");
        }
    }

    if (!inputs.auth.signedIn && !onSignInPages)
        return QStringLiteral("/auth");
    if (inputs.auth.signedIn && onSignInPages)
        return QStringLiteral("/post-login-sync");
    if (inputs.auth.signedIn && atRoot) {
        std::optional<QString> feature;
        try {
            if (inputs.lastActiveFeature)
                feature = inputs.lastActiveFeature();
        } catch (const std::exception& error) {
            qCWarning(lcAppRedirect) << "reading the last active feature failed:" << error.what();
        } catch (...) {
            qCWarning(lcAppRedirect) << "reading the last active feature failed";
        }
        return activeFeatureLocation(feature);
    }
    return std::nullopt;
}

} // namespace tolvik
