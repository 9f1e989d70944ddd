#pragma once

#include "json_util.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <memory>
#include <optional>

namespace tolvik::devbackend {

struct BodyReads;

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the server saw it; also the entry of the request log.
// One part of a multipart/form-data body.
struct FormPart
{
    QByteArray head;        // the part's header lines, as sent
    QByteArray name;        // the form field's name
    QString fileName;       // empty when the part is not a file
    QByteArray contentType; // empty when the part names none
    QByteArray data;
};

struct HttpRequest
{
    QByteArray method;          // "GET", "POST", ...
    QString path;               // decoded path, e.g. "/api/v1/chat/rooms/r 1/messages"
    QString rawPath;            // the path as sent, percent-encoding kept
    QString query;              // the query as sent, without "?"
    HeaderList headers;
    QByteArray body;
    QHash<QString, QString> params; // placeholders of the matched route
    QString route;                  // the matched route's pattern, e.g. "/api/v1/chat/rooms/{room}/messages"
    // The body keys the route reads (request_body.h), for the contract record; none outside a route.
    std::shared_ptr<BodyReads> bodyReads;

    // Case-insensitive header lookup; empty when absent.
    QByteArray header(const QByteArray& name) const;
    // The parts of a multipart/form-data body; nothing for any other body.
    std::optional<QList<FormPart>> formParts() const;
    QString queryValue(const QString& key) const;
    // Every value of a repeated key, in order.
    QStringList queryValues(const QString& key) const;
    bool hasQueryValue(const QString& key) const;
    // The bearer token of "Authorization", or empty.
    QByteArray bearerToken() const;
};

struct HttpResponse
{
    int status = 200;
    HeaderList headers;
    QByteArray body;

    void addHeader(const QByteArray& name, const QByteArray& value) { headers.append(qMakePair(name, value)); }

    static HttpResponse json(int status, const Json& body);
    static HttpResponse bytes(int status, const QByteArray& body, const QByteArray& contentType);
    static HttpResponse noContent();

    // The product backend's refusal forms.
    static HttpResponse errorForm(int status, const QString& code, const QString& message, const Json& details);
    static HttpResponse detailForm(int status, const QString& code, const QString& message);
    static HttpResponse detailText(int status, const QString& text);
    // {"detail":[{"loc":["body", field],"msg","type"}]} for one field.
    static HttpResponse fieldIssue(int status, const QString& field, const QString& message, const QString& type);
};

QByteArray httpReasonPhrase(int status);
// A complete HTTP/1.1 answer with Content-Length, ready to write to a socket.
QByteArray serializeHttpResponse(const HttpResponse& response);

} // namespace tolvik::devbackend
