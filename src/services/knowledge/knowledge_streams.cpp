#include "services/knowledge/knowledge_streams.h"

#include "services/knowledge/knowledge_content_service.h"
#include "services/knowledge/knowledge_sources.h"

namespace tolvik {

KnowledgeStreamLookup::KnowledgeStreamLookup(Deps deps) : _deps(std::move(deps)) {}

QCoro::Task<std::optional<QString>> KnowledgeStreamLookup::fetchStreamFromBackend(QString videoId) const
{
    if (!_deps.tokens || !_deps.tokens())
        co_return std::nullopt;
    // The configured backend, as every other call: no address or token of its own.
    const BackendJsonClient client(_deps.tokens, QStringLiteral("/api/v1"), kReceiveTimeoutMs);
    try {
        QCoro::Task<Json> asking = client.get(QStringLiteral("/dashboard/stream-url"), Json{{"video_id", videoId.toStdString()}});
        const Json answer = co_await std::move(asking);
        if (!answer.is_object())
            co_return std::nullopt;
        const auto url = answer.find("url");
        if (url == answer.end() || !url->is_string() || url->get<std::string>().empty())
            co_return std::nullopt;
        co_return QString::fromStdString(url->get<std::string>());
    } catch (const std::exception&) {
        // Refused, unreachable, timed out or not the shape asked for: the site is asked instead.
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> KnowledgeStreamLookup::fetchStreamLocal(QString videoId) const
{
    if (!_deps.makeVideoClient)
        co_return std::nullopt;
    std::unique_ptr<VideoSiteClient> client = _deps.makeVideoClient();
    if (!client)
        co_return std::nullopt;
    std::optional<QString> picked;
    try {
        QCoro::Task<QList<knowledge_sources::MuxedStream>> reading = client->streams(videoId);
        picked = knowledge_sources::pickMuxedStream(co_await std::move(reading));
    } catch (const std::exception&) {
        // Any failure of the site or its answer: no stream from here.
        picked.reset();
    }
    client->close();
    co_return picked;
}

QCoro::Task<std::optional<QString>> KnowledgeStreamLookup::streamFor(QString videoId) const
{
    const AliveGuard alive = _alive.guard();
    QCoro::Task<std::optional<QString>> backend = fetchStreamFromBackend(videoId);
    if (std::optional<QString> address = co_await std::move(backend))
        co_return address;
    if (!alive)
        co_return std::nullopt; // the session ended meanwhile
    QCoro::Task<std::optional<QString>> local = fetchStreamLocal(videoId);
    co_return co_await std::move(local);
}

} // namespace tolvik
