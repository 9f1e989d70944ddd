#include "services/documents/library_imports_service.h"

#include "utils/json/json_read.h"


namespace tolvik {

namespace {

QString libraryImportsEffect(const Json& answer, const QString& fallback)
{
    if (answer.is_object()) {
        if (const std::optional<QString> effect = JsonRead::text(answer, "effect"))
            return *effect;
    }
    return fallback;
}

Json libraryImportsDriveBody(const std::optional<QString>& googleEmail)
{
    Json body = Json::object();
    if (googleEmail)
        body["google_email"] = googleEmail->toStdString();
    return body;
}

Json libraryImportsTeamQuery(const std::optional<QString>& teamId)
{
    Json query = Json::object();
    if (teamId)
        query["team_id"] = teamId->toStdString();
    return query;
}

} // namespace

LibraryImportException::LibraryImportException(QString detail)
    : _detail(std::move(detail)), _what(_detail.toUtf8())
{
}

LibraryImportsService::LibraryImportsService(BackendJsonClient client) : _client(std::move(client)) {}

QString LibraryImportsService::detailOf(const std::exception& error)
{
    if (const auto* known = dynamic_cast<const LibraryImportException*>(&error))
        return known->detail();
    if (const auto* refusal = dynamic_cast<const BackendApiException*>(&error)) {
        // A refusal's own message, else the "detail" of its body.
        if (!refusal->message().isEmpty())
            return refusal->message();
        if (const std::optional<QString> detail = JsonRead::text(refusal->details(), "detail"))
            return *detail;
        return QStringLiteral("Request failed");
    }
    const QString message = QString::fromUtf8(error.what());
    return message.isEmpty() ? QStringLiteral("Request failed") : message;
}

QList<Json> LibraryImportsService::rowsOf(const Json& answer)
{
    QList<Json> rows;
    if (!answer.is_object())
        return rows;
    const auto imports = answer.find("imports");
    if (imports == answer.end() || !imports->is_array())
        return rows;
    for (const Json& row : *imports) {
        if (!row.is_object())
            continue;
        const auto type = row.find("source_type");
        if (type != row.end() && type->is_string() && type->get<std::string>() == "linear")
            continue;
        rows.append(row);
    }
    return rows;
}

QCoro::Task<QList<Json>> LibraryImportsService::list(std::optional<QString> teamId)
{
    const BackendJsonClient client = _client;
    const Json query = libraryImportsTeamQuery(teamId);
    try {
        const Json answer = co_await client.get(QStringLiteral("/imports/"), query);
        co_return rowsOf(answer);
    } catch (const LibraryImportException&) {
        throw;
    } catch (const std::exception& error) {
        throw LibraryImportException(detailOf(error));
    }
}

QCoro::Task<QString> LibraryImportsService::remove(QString importId)
{
    const BackendJsonClient client = _client;
    try {
        const Json answer =
            co_await client.del(QStringLiteral("/imports/") + BackendJsonClient::pathPart(importId));
        co_return libraryImportsEffect(answer, QStringLiteral("Removed"));
    } catch (const std::exception& error) {
        throw LibraryImportException(detailOf(error));
    }
}

QCoro::Task<QString> LibraryImportsService::syncGoogleDrive(std::optional<QString> googleEmail)
{
    const BackendJsonClient client = _client;
    const Json body = libraryImportsDriveBody(googleEmail);
    try {
        const Json answer = co_await client.post(QStringLiteral("/imports/google-drive"), body);
        co_return libraryImportsEffect(answer, QStringLiteral("Syncing Google Drive"));
    } catch (const std::exception& error) {
        throw LibraryImportException(detailOf(error));
    }
}

QCoro::Task<QString> LibraryImportsService::syncNotion()
{
    const BackendJsonClient client = _client;
    try {
        const Json answer = co_await client.post(QStringLiteral("/imports/notion"), Json::object());
        co_return libraryImportsEffect(answer, QStringLiteral("Syncing Notion"));
    } catch (const std::exception& error) {
        throw LibraryImportException(detailOf(error));
    }
}

} // namespace tolvik
