#include "services/http/http_request.h"
#include "services/http/http_response.h"
#include "services/http/transport_error.h"

namespace tolvik {

void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    headers.removeIf([&](const QPair<QByteArray, QByteArray>& header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0;
    });
    headers.append({name, value});
}

bool HttpResponse::hasHeader(QByteArrayView name) const
{
    for (const auto& header : headers) {
        if (QByteArrayView(header.first).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const auto& header : headers) {
        if (QByteArrayView(header.first).compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

QList<QByteArray> HttpResponse::headerValues(QByteArrayView name) const
{
    QList<QByteArray> values;
    for (const auto& header : headers) {
        if (QByteArrayView(header.first).compare(name, Qt::CaseInsensitive) == 0)
            values.append(header.second);
    }
    return values;
}

const char* transportErrorKindName(TransportErrorKind kind)
{
    switch (kind) {
    case TransportErrorKind::ConnectionRefused: return "connection_refused";
    case TransportErrorKind::HostNotFound: return "host_not_found";
    case TransportErrorKind::NetworkUnreachable: return "network_unreachable";
    case TransportErrorKind::Timeout: return "timeout";
    case TransportErrorKind::Cancelled: return "cancelled";
    case TransportErrorKind::Tls: return "tls";
    case TransportErrorKind::RemoteClosed: return "remote_closed";
    case TransportErrorKind::Proxy: return "proxy";
    case TransportErrorKind::Protocol: return "protocol";
    case TransportErrorKind::TooManyRedirects: return "too_many_redirects";
    case TransportErrorKind::LocalFile: return "local_file";
    case TransportErrorKind::Other: return "other";
    }
    return "other";
}

TransportError::TransportError(TransportErrorKind kind, bool failedBeforeSending, QString message, int networkError,
                               QUrl url)
    : std::runtime_error(std::string(transportErrorKindName(kind)) + ": " + message.toStdString())
    , _kind(kind)
    , _failedBeforeSending(failedBeforeSending)
    , _message(std::move(message))
    , _networkError(networkError)
    , _url(std::move(url))
{
}

} // namespace tolvik
