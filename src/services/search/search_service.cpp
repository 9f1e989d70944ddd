#include "services/search/search_service.h"

#include "core/config/app_constants.h"
#include "core/links/uri_encoding.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "utils/async/async_errors.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

#include <QUrl>

namespace tolvik {

struct SearchService::Flight
{
    quint64 generation = 0;
    // The abort trigger of the request in flight, and which request it is.
    std::optional<CancellationToken> trigger;
    quint64 triggerId = 0;
    quint64 nextTriggerId = 0;
    bool closed = false;
};

namespace search_service_detail {

bool& postRefusedFlag()
{
    static bool refused = false;
    return refused;
}

TransportError abortedError(const QUrl& url)
{
    return TransportError(TransportErrorKind::Cancelled, true, QStringLiteral("Search request aborted"), 0, url);
}

struct SearchParam
{
    QString key;
    Json value; // text, number or list of texts
};

QString queryValue(const Json& value)
{
    if (value.is_array()) {
        QStringList parts;
        for (const Json& item : value)
            parts.append(encodeQueryComponent(JsonRead::text(item).value_or(displayText(item))));
        return parts.join(QLatin1Char(','));
    }
    if (const auto text = JsonRead::text(value))
        return encodeQueryComponent(*text);
    return encodeQueryComponent(displayText(value));
}

// One request, aborted by a later search or after 10 s.
QCoro::Task<HttpResponse> sendSearchRequest(std::shared_ptr<SearchService::Flight> flight, HttpTransport* transport,
                                            quint64 generation, HttpRequest request)
{
    if (flight->generation != generation || flight->closed)
        throw abortedError(request.url);
    CancellationToken trigger;
    const quint64 id = ++flight->nextTriggerId;
    flight->trigger = trigger;
    flight->triggerId = id;
    auto timedOut = std::make_shared<bool>(false);
    TimerHandle timer = Scheduler::instance().singleShot(SearchService::kRequestTimeoutMs, [trigger, timedOut]() mutable {
        *timedOut = true;
        if (!trigger.isCancelled())
            trigger.cancel();
    });
    request.cancellation = trigger;
    request.timeoutMs = 0;
    const QUrl url = request.url;
    HttpResponse response;
    std::exception_ptr failure;
    try {
        response = co_await transport->send(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    timer.cancel();
    if (flight->triggerId == id) {
        flight->trigger.reset();
        flight->triggerId = 0;
    }
    if (flight->generation != generation)
        throw abortedError(url);
    if (failure) {
        if (*timedOut && SearchService::isAborted(failure))
            throw SearchError(SearchError::Kind::timedOut, QStringLiteral("Search timed out"));
        std::rethrow_exception(failure);
    }
    co_return response;
}

QList<SearchResult> readSearchAnswer(const QByteArray& body)
{
    const Json answer = jsonObject(Json::parse(body.toStdString()));
    QList<SearchResult> hits;
    const Json* items = JsonRead::field(answer, "items");
    if (!items)
        return hits;
    if (!items->is_array())
        throw JsonFormatError("search answer: \"items\" is not a list");
    for (const Json& item : *items)
        if (item.is_object())
            hits.append(SearchResult::fromJson(item));
    return hits;
}

QCoro::Task<QList<SearchResult>> runSearch(std::shared_ptr<SearchService::Flight> flight, HttpTransport* transport,
                                           SearchService::TokenSource tokens, quint64 generation, QString query,
                                           std::optional<QString> workspaceId, SearchService::Options options)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        co_return QList<SearchResult>();
    const std::optional<QString> token = tokens ? tokens() : std::nullopt;
    if (!token || token->isEmpty())
        throw SearchError(SearchError::Kind::notSignedIn, QStringLiteral("Not signed in."));

    QList<SearchParam> params;
    params.append({QStringLiteral("q"), Json(trimmed)});
    params.append({QStringLiteral("limit"), Json(options.limit)});
    if (workspaceId && !workspaceId->isEmpty())
        params.append({QStringLiteral("workspace_id"), Json(*workspaceId)});
    else
        params.append({QStringLiteral("scope"), Json("all")});
    if (options.types && !options.types->isEmpty()) {
        Json types = Json::array();
        for (const QString& type : *options.types)
            types.push_back(type);
        params.append({QStringLiteral("types"), types});
    }
    if (options.surface)
        params.append({QStringLiteral("surface"), Json(*options.surface)});
    if (options.roomId && !options.roomId->isEmpty())
        params.append({QStringLiteral("room_id"), Json(*options.roomId)});

    const QString address = AppConstants::backendUrl() + QStringLiteral("/api/v1/search");
    std::optional<HttpResponse> answer;
    if (!postRefusedFlag()) {
        Json body = Json::object();
        for (const SearchParam& p : params)
            body[p.key.toStdString()] = p.value;
        HttpRequest post;
        post.method = QByteArrayLiteral("POST");
        post.url = QUrl(address);
        post.bearerToken = *token;
        post.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
        post.body = QByteArray::fromStdString(body.dump());
        HttpResponse response = co_await sendSearchRequest(flight, transport, generation, std::move(post));
        if (response.status == 405)
            postRefusedFlag() = true;
        else
            answer = std::move(response);
    }
    if (!answer) {
        QStringList pairs;
        for (const SearchParam& p : params)
            pairs.append(encodeQueryComponent(p.key) + QLatin1Char('=') + queryValue(p.value));
        HttpRequest get;
        get.url = QUrl(address + QLatin1Char('?') + pairs.join(QLatin1Char('&')), QUrl::StrictMode);
        get.bearerToken = *token;
        answer = co_await sendSearchRequest(flight, transport, generation, std::move(get));
    }
    if (!answer->isSuccess())
        throw SearchError(SearchError::Kind::refused, QStringLiteral("Search failed (%1)").arg(answer->status),
                          answer->status);
    co_return readSearchAnswer(answer->body);
}

} // namespace search_service_detail

namespace {

BackendError searchFailure(SearchError::Kind kind, const QString& message, std::optional<int> status)
{
    if (status) {
        BackendError error = BackendError::fromAnswer(*status, Json());
        error.message = message;
        return error;
    }
    if (kind == SearchError::Kind::notSignedIn)
        return BackendError::of(std::nullopt, QStringLiteral("not_authenticated"), message);
    BackendError error = BackendError::of(std::nullopt, QStringLiteral("network_error"), message);
    if (kind == SearchError::Kind::timedOut)
        error.kind = BackendErrorKind::timeout;
    return error;
}

} // namespace

SearchError::SearchError(Kind kind, const QString& message, std::optional<int> status)
    : BackendApiException(searchFailure(kind, message, status), message.toStdString()), _searchKind(kind)
{
}

SearchService::SearchService(HttpTransport* transport, TokenSource token)
    : _flight(std::make_shared<Flight>()), _transport(transport ? transport : &HttpTransport::instance()),
      _token(std::move(token))
{
}

SearchService::~SearchService()
{
    cancel();
}

QCoro::Task<QList<SearchResult>> SearchService::search(const QString& query, std::optional<QString> workspaceId,
                                                       Options options)
{
    cancel();
    return search_service_detail::runSearch(_flight, _transport, _token, _flight->generation, query, std::move(workspaceId),
                                            std::move(options));
}

void SearchService::cancel()
{
    ++_flight->generation;
    std::optional<CancellationToken> trigger = std::move(_flight->trigger);
    _flight->trigger.reset();
    _flight->triggerId = 0;
    if (trigger && !trigger->isCancelled())
        trigger->cancel();
}

void SearchService::close()
{
    cancel();
    _flight->closed = true;
}

bool SearchService::isAborted(const std::exception_ptr& error)
{
    // Only tells a cancel apart; the caller reports every other failure.
    const auto* transport = failureAs<TransportError>(error);
    return transport && transport->kind() == TransportErrorKind::Cancelled;
}

bool SearchService::postRefused()
{
    return search_service_detail::postRefusedFlag();
}

void SearchService::resetPostRefusedForTesting()
{
    search_service_detail::postRefusedFlag() = false;
}

} // namespace tolvik
