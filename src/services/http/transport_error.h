#pragma once

#include <QString>
#include <QUrl>

#include <stdexcept>

namespace tolvik {

enum class TransportErrorKind {
    ConnectionRefused,
    HostNotFound,
    NetworkUnreachable,
    Timeout,
    Cancelled,
    Tls,
    RemoteClosed,
    Proxy,
    Protocol,
    TooManyRedirects,
    LocalFile, // a multipart file could not be read
    Other,
};

const char* transportErrorKindName(TransportErrorKind kind);

// The exchange failed below HTTP: no status to show. Any answered status is an
// HttpResponse instead.
class TransportError : public std::runtime_error
{
public:
    TransportError(TransportErrorKind kind, bool failedBeforeSending, QString message, int networkError = 0,
                   QUrl url = {});

    TransportErrorKind kind() const { return _kind; }
    // True when the request cannot have reached the server (refused, unknown
    // host, no network, not yet connected): repeating it is safe.
    bool failedBeforeSending() const { return _failedBeforeSending; }
    // Qt's text for the failure.
    const QString& message() const { return _message; }
    // The QNetworkReply::NetworkError value, 0 when the failure came from us.
    int networkError() const { return _networkError; }
    const QUrl& url() const { return _url; }

private:
    TransportErrorKind _kind;
    bool _failedBeforeSending;
    QString _message;
    int _networkError;
    QUrl _url;
};

} // namespace tolvik
