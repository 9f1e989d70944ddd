#pragma once

#include "services/http/cancellation_token.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

namespace tolvik {

// One part of a multipart/form-data body: in-memory bytes, or a file read
// while sending (filePath wins when set).
struct HttpMultipartPart
{
    QString name;
    QString fileName;    // empty: a plain field
    QString contentType; // empty: none sent
    QByteArray data;
    QString filePath;
};

struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // When not empty, the body is multipart/form-data built from these parts.
    QList<HttpMultipartPart> multipart;
    // When set (and no multipart), the raw body streams from this file.
    QString bodyFilePath;

    // Longest wait for the connection and the request to go out.
    qint64 connectTimeoutMs = 15000;
    // Longest silence once the request is out (reset by every byte either way).
    qint64 receiveTimeoutMs = 30000;
    // Limit for the whole exchange, redirects included; 0 = none.
    qint64 timeoutMs = 0;

    CancellationToken cancellation;
    // (bytes sent, bytes in total), on the sending thread.
    std::function<void(qint64, qint64)> onUploadProgress;

    // Sent as "Authorization: Bearer ..." only where HttpTransport allows it.
    QString bearerToken;
    bool followRedirects = true;
    int maxRedirects = 10;
    // An address from outside (a link, a media host that is not ours): every
    // hop to a host other than the trusted ones must not be a loopback,
    // private or link-local address.
    bool publicHostsOnly = false;
    // Stops reading the body past this many bytes (0 = no limit); the answer
    // then holds the first maxBodyBytes and says it was cut.
    qint64 maxBodyBytes = 0;

    // Replaces any header of the same name (case-insensitive).
    void setHeader(const QByteArray& name, const QByteArray& value);
};

} // namespace tolvik
