#include "services/users/user_service.h"

#include "core/text/email_address.h"
#include "services/auth/hosted_auth_client.h"
#include "utils/json/json_read.h"

#include <QFileInfo>
#include <QSet>

#include <exception>
#include <variant>

namespace tolvik {

namespace {

QString userServiceRowEmail(const Json& row)
{
    return JsonRead::text(row, "email").value_or(QString()).trimmed().toLower();
}

// The rows of one roster request, or the error it ended with.
using RosterOutcome = std::variant<QList<Json>, std::exception_ptr>;

QList<Json> userServiceTakeRows(RosterOutcome outcome)
{
    if (auto* error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    return std::get<QList<Json>>(std::move(outcome));
}

[[nodiscard]] QCoro::Task<RosterOutcome> userServiceCapture(QCoro::Task<QList<Json>> task)
{
    try {
        co_return RosterOutcome(co_await std::move(task));
    } catch (...) {
        co_return RosterOutcome(std::current_exception());
    }
}

[[nodiscard]] QCoro::Task<QList<Json>> userServiceNoRows()
{
    co_return QList<Json>();
}

// The workspace roster: a 403 means the viewer may not read it, which is no rows.
[[nodiscard]] QCoro::Task<QList<Json>> userServiceWorkspaceRows(QCoro::Task<QList<Json>> rows)
{
    try {
        co_return co_await std::move(rows);
    } catch (const BackendApiException& error) {
        if (error.status() != 403)
            throw;
    }
    co_return QList<Json>();
}

} // namespace

UserService::UserService(BackendJsonClient client, SignedInUserSource signedIn)
    : _client(std::move(client)), _signedIn(std::move(signedIn))
{
}

std::optional<SignedInUser> UserService::signedInUser() const
{
    if (!_signedIn)
        return std::nullopt;
    try {
        return _signedIn();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

User UserService::userFromRow(const Json& row)
{
    if (!row.is_object())
        throw UserFormatError("a user row is not a JSON object");
    Json copy = row;
    Json name;
    for (const char* key : {"display_name", "username"}) {
        const auto it = row.find(key);
        if (it == row.end() || it->is_null())
            continue;
        if (!it->is_string())
            throw UserFormatError(std::string("\"") + key + "\" is not text");
        name = *it;
        break;
    }
    // An empty name reads as "Unknown"; the e-mail is never the name of a row.
    copy["display_name"] = name.is_null() ? Json("") : name;
    copy.erase("created_at");
    copy.erase("updated_at");
    return User::fromJson(copy);
}

QCoro::Task<std::optional<User>> UserService::getUserById(QString id)
{
    try {
        const std::optional<SignedInUser> me = signedInUser();
        if (me && me->id == id) {
            User own = co_await ownProfile();
            co_return own;
        }
        QStringList one;
        one.append(id);
        std::map<QString, User> found = co_await getUsersByIds(std::move(one));
        const auto it = found.find(id);
        if (it == found.end())
            co_return std::nullopt;
        co_return it->second;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::map<QString, User>> UserService::getUsersByIds(QStringList ids)
{
    QStringList unique;
    QSet<QString> seen;
    for (const QString& id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            unique.append(id);
        }
    }
    const BackendJsonClient client = _client;
    std::map<QString, User> found;
    for (qsizetype start = 0; start < unique.size(); start += kIdentityChunk) {
        Json chunk = Json::array();
        for (const QString& id : unique.mid(start, kIdentityChunk))
            chunk.push_back(id.toStdString());
        Json body = Json::object();
        body["user_ids"] = std::move(chunk);
        const Json answer = jsonObject(co_await client.post(QStringLiteral("/users/identities"), std::move(body)));
        const auto list = answer.find("identities");
        if (list == answer.end() || !list->is_array())
            continue;
        for (const Json& entry : *list) {
            if (!entry.is_object())
                continue;
            const auto userId = entry.find("user_id");
            if (userId == entry.end() || !userId->is_string())
                continue;
            Json row = entry;
            row["id"] = *userId;
            User user = userFromRow(row);
            QString key = user.id;
            found.insert_or_assign(std::move(key), std::move(user));
        }
    }
    co_return found;
}

QCoro::Task<User> UserService::ownProfile()
{
    const BackendJsonClient client = _client;
    const std::optional<SignedInUser> me = signedInUser();
    const Json answer = jsonObject(co_await client.get(QStringLiteral("/users/me")));
    User user = userFromRow(answer);
    if (me && !me->email.isEmpty())
        user = user.copyWith(std::nullopt, me->email);
    co_return user;
}

QCoro::Task<QList<Json>> UserService::rosterRows(QString query, std::optional<QString> teamId, bool forConversation)
{
    const BackendJsonClient client = _client;
    Json params = Json::object();
    params["q"] = query.toStdString();
    if (teamId)
        params["team_id"] = teamId->toStdString();
    if (forConversation) {
        params["addable"] = "true";
        params["contacts"] = "true";
    }
    const Json answer = jsonObject(co_await client.get(QStringLiteral("/chat/users/search"), std::move(params)));
    QList<Json> rows;
    const auto users = answer.find("users");
    if (users != answer.end() && users->is_array()) {
        for (const Json& row : *users) {
            if (row.is_object() && row.contains("id") && row["id"].is_string())
                rows.append(row);
        }
    }
    co_return rows;
}

QCoro::Task<QList<User>> UserService::searchWorkspaceRoster(QString query, std::optional<QString> teamId,
                                                            bool forConversation)
{
    const QString needle = query.trimmed().toLower();
    const bool isEmail = isEmailAddress(needle);
    if (!isEmail && needle.contains(QLatin1Char('@')))
        co_return QList<User>();

    // Both requests are in the air at once; each outcome is held until both ended.
    QCoro::Task<RosterOutcome> workspace = userServiceCapture(
        teamId ? userServiceWorkspaceRows(rosterRows(query, teamId, forConversation)) : userServiceNoRows());
    QCoro::Task<RosterOutcome> outside =
        userServiceCapture(isEmail ? rosterRows(query, std::nullopt, false) : userServiceNoRows());
    RosterOutcome workspaceOutcome = co_await std::move(workspace);
    RosterOutcome outsideOutcome = co_await std::move(outside);
    QList<Json> workspaceRows = userServiceTakeRows(std::move(workspaceOutcome));
    QList<Json> outsideRows = userServiceTakeRows(std::move(outsideOutcome));

    QList<User> result;
    QSet<QString> workspaceIds;
    for (const Json& row : workspaceRows) {
        if (isEmail && userServiceRowEmail(row) != needle)
            continue;
        User user = userFromRow(row);
        workspaceIds.insert(user.id);
        result.append(std::move(user));
    }
    if (isEmail) {
        for (Json row : outsideRows) {
            if (userServiceRowEmail(row) != needle)
                continue;
            if (workspaceIds.contains(JsonRead::text(row, "id").value_or(QString())))
                continue;
            row["standing"] = "outside";
            result.append(userFromRow(row));
        }
    }
    co_return result;
}

QCoro::Task<std::optional<User>> UserService::updateUser(Json fields)
{
    try {
        const BackendJsonClient client = _client;
        const AliveGuard alive = _alive.guard();
        co_await client.put(QStringLiteral("/users/me"), std::move(fields));
        if (!alive)
            co_return std::nullopt;
        User own = co_await ownProfile();
        co_return own;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<QString> UserService::uploadAvatar(QString filePath)
{
    const BackendJsonClient client = _client;
    HttpMultipartPart part;
    part.name = QStringLiteral("file");
    part.fileName = QFileInfo(filePath).fileName();
    part.filePath = filePath;
    QList<HttpMultipartPart> parts;
    parts.append(part);
    BackendRequestBody body = BackendRequestBody::multipart(std::move(parts));
    const Json answer = jsonObject(co_await client.post(QStringLiteral("/users/me/avatar"), std::move(body)));
    const std::optional<QString> url = JsonRead::text(answer, "avatar_url");
    if (!url)
        throw JsonFormatError("no avatar_url");
    co_return *url;
}

QCoro::Task<bool> UserService::setUserSkills(QString userId, QStringList skills)
{
    try {
        const BackendJsonClient client = _client;
        Json list = Json::array();
        for (const QString& skill : skills)
            list.push_back(skill.toStdString());
        Json body = Json::object();
        body["skills"] = std::move(list);
        const QString path = QStringLiteral("/users/") + BackendJsonClient::pathPart(userId) + QStringLiteral("/skills");
        co_await client.put(path, std::move(body));
        co_return true;
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<bool> UserService::updateSkills(QStringList skills)
{
    try {
        const BackendJsonClient client = _client;
        Json list = Json::array();
        for (const QString& skill : skills)
            list.push_back(skill.toStdString());
        Json body = Json::object();
        body["skills"] = std::move(list);
        co_await client.put(QStringLiteral("/users/me"), std::move(body));
        co_return true;
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<QStringList> UserService::getMySkills()
{
    const BackendJsonClient client = _client;
    const Json answer = jsonObject(co_await client.get(QStringLiteral("/users/me")));
    co_return JsonRead::stringList(answer, "skills");
}

QCoro::Task<void> UserService::linkAddress(QString address, QString memberId)
{
    const BackendJsonClient client = _client;
    Json body = Json::object();
    body["address"] = address.toStdString();
    body["member_id"] = memberId.toStdString();
    co_await client.put(QStringLiteral("/users/me/address-links"), std::move(body));
}

QCoro::Task<void> UserService::unlinkAddress(QString address)
{
    const BackendJsonClient client = _client;
    Json body = Json::object();
    body["address"] = address.toStdString();
    co_await client.post(QStringLiteral("/users/me/address-links/unlink"), std::move(body));
}

} // namespace tolvik
