#pragma once

#include "services/auth_http/dio_client.h"

#include <QList>
#include <QPair>
#include <QString>

#include <map>
#include <memory>

namespace tolvik {

template<typename T>
class Completer;

// The shared authenticated HTTP client: the auth filter, then the retry
// filter (3 repeats, 500 ms base), with time-outs of 15 s to connect, 30 s to
// receive and 15 s to send.
class DioService
{
public:
    // `tokens`: the account's whose client this is (DioTokens::none() for nobody's).
    DioService(DioOptions options, HttpTransport* transport, DioTokens tokens);
    ~DioService();

    static DioOptions defaultOptions();

    DioClient& client() { return *_client; }
    // The account's token as it is now (no refresh); none when it has none.
    std::optional<QString> currentToken() const { return _tokens.currentToken(); }

    // A GET through the client; identical GETs in flight (same path, same
    // query in any key order) share one request and its answer.
    [[nodiscard]]
    QCoro::Task<HttpResponse> get(QString path, QList<QPair<QString, QString>> query = {}, DioRequest options = {});

    static QString requestKey(const QString& path, QList<QPair<QString, QString>> query);

private:
    DioTokens _tokens;
    std::unique_ptr<DioClient> _client;
    std::map<QString, std::shared_ptr<Completer<HttpResponse>>> _inFlight;
};

} // namespace tolvik
