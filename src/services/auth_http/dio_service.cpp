#include "services/auth_http/dio_service.h"

#include "utils/async/completer.h"

#include <QUrlQuery>

#include <algorithm>

namespace tolvik {

DioService::DioService(DioOptions options, HttpTransport* transport, DioTokens tokens)
    : _tokens(tokens), _client(std::make_unique<DioClient>(std::move(options), transport))
{
    _client->addInterceptor(sessionAuthInterceptor(_client.get(), std::move(tokens)));
    _client->addInterceptor(std::make_shared<RetryInterceptor>(_client.get(), 3, 500));
}

DioService::~DioService() = default;

DioOptions DioService::defaultOptions()
{
    // No base of its own: relative paths follow AppConstants::backendUrl() at each request.
    return DioOptions{};
}

QString DioService::requestKey(const QString& path, QList<QPair<QString, QString>> query)
{
    if (query.isEmpty())
        return path;
    std::stable_sort(query.begin(), query.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList entries;
    for (const auto& [key, value] : query)
        entries << key + QLatin1Char('=') + value;
    return path + QLatin1Char('?') + entries.join(QLatin1Char('&'));
}

QCoro::Task<HttpResponse> DioService::get(QString path, QList<QPair<QString, QString>> query, DioRequest options)
{
    const QString key = requestKey(path, query);
    if (auto it = _inFlight.find(key); it != _inFlight.end()) {
        const std::shared_ptr<Completer<HttpResponse>> pending = it->second;
        co_return co_await pending->task();
    }
    auto completer = std::make_shared<Completer<HttpResponse>>();
    _inFlight.emplace(key, completer);

    DioRequest request = std::move(options);
    request.http.method = "GET";
    QUrl url(path);
    if (!query.isEmpty()) {
        QUrlQuery urlQuery;
        for (const auto& [name, value] : query)
            urlQuery.addQueryItem(name, value);
        url.setQuery(urlQuery);
    }
    request.http.url = url;

    std::optional<HttpResponse> response;
    std::exception_ptr error;
    try {
        response = co_await _client->fetch(std::move(request));
    } catch (...) {
        error = std::current_exception();
    }
    if (auto it = _inFlight.find(key); it != _inFlight.end() && it->second == completer)
        _inFlight.erase(it);
    if (error) {
        completer->fail(error);
        std::rethrow_exception(error);
    }
    completer->complete(*response);
    co_return std::move(*response);
}

} // namespace tolvik
