#include "services/backend/kept_write.h"

#include <QStringList>

#include <utility>

namespace tolvik {

std::optional<QString> keptCreatedId(const Json& answer)
{
    if (!answer.is_object())
        return std::nullopt;
    const auto data = answer.find("data");
    const Json& thing = data != answer.end() && data->is_object() ? *data : answer;
    const auto id = thing.find("id");
    if (id == thing.end() || !id->is_string() || id->get_ref<const std::string&>().empty())
        return std::nullopt;
    return QString::fromStdString(id->get<std::string>());
}

QString keptPathRenamed(const QString& path, const QString& from, const QString& to)
{
    QStringList segments = path.split(QLatin1Char('/'));
    const QString fromPart = BackendJsonClient::pathPart(from);
    for (QString& segment : segments) {
        if (segment == fromPart)
            segment = BackendJsonClient::pathPart(to);
    }
    return segments.join(QLatin1Char('/'));
}

QCoro::Task<std::optional<Json>> sendKeptWrite(KeptWriteSend keep, BackendJsonClient client, KeptWrite write)
{
    write.basePath = client.basePath();
    if (!keep || !client.currentToken()) {
        // Not kept (or signed out): the client's own call, its failures as they are.
        Json body = write.body.value_or(Json());
        if (write.method == "PATCH")
            co_return co_await client.patch(std::move(write.path), std::move(body), std::move(write.query));
        if (write.method == "PUT")
            co_return co_await client.put(std::move(write.path), std::move(body));
        if (write.method == "DELETE")
            co_return co_await client.del(std::move(write.path), std::move(write.query));
        BackendRequestBody posted = write.body ? BackendRequestBody(std::move(body)) : BackendRequestBody();
        co_return co_await client.post(std::move(write.path), std::move(posted));
    }
    const std::optional<BackendAnswer> answer = co_await keep(std::move(write));
    if (!answer)
        co_return std::nullopt;
    if (!isBackendSuccess(answer->status))
        throw BackendJsonClient::refusal(answer->status, answer->body);
    co_return answer->body;
}

} // namespace tolvik
