#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QUrl>

namespace tolvik {

// Any status the server answered with; transport failures are TransportError.
struct HttpResponse
{
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Where the answer came from, after redirects.
    QUrl url;
    // The body went past the request's maxBodyBytes and was not read further.
    bool bodyTruncated = false;

    bool isSuccess() const { return status >= 200 && status < 300; }
    bool hasHeader(QByteArrayView name) const;
    // The first value of the header (case-insensitive name); empty when absent.
    QByteArray header(QByteArrayView name) const;
    QList<QByteArray> headerValues(QByteArrayView name) const;
};

} // namespace tolvik
