#include "http_message.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

std::optional<QList<FormPart>> HttpRequest::formParts() const
{
    const QByteArray type = header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    if (!type.toLower().startsWith("multipart/form-data") || at < 0)
        return std::nullopt;
    QByteArray boundary = type.mid(at + 9).trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    const auto quoted = [](const QByteArray& head, const QByteArray& key) -> QByteArray {
        const qsizetype from = head.indexOf(QByteArray(key + "=\""));
        if (from < 0)
            return {};
        const qsizetype begin = from + key.size() + 2;
        return head.mid(begin, head.indexOf('"', begin) - begin);
    };
    QList<FormPart> parts;
    qsizetype start = body.indexOf(delimiter);
    while (start >= 0) {
        const qsizetype headStart = start + delimiter.size() + 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", headStart);
        if (headEnd < 0)
            break;
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), headEnd + 4);
        if (next < 0)
            break;
        FormPart part;
        part.head = body.mid(headStart, headEnd - headStart);
        // "filename=" also contains "name=": read the field name from its own "; name=".
        const qsizetype nameAt = part.head.indexOf("; name=\"");
        part.name = nameAt >= 0 ? quoted(part.head.mid(nameAt + 2), "name") : QByteArray();
        part.fileName = QString::fromUtf8(quoted(part.head, "filename"));
        for (const QByteArray& line : part.head.split('\n')) {
            if (line.toLower().startsWith("content-type:"))
                part.contentType = line.mid(13).trimmed();
        }
        part.data = body.mid(headEnd + 4, next - headEnd - 4);
        parts.append(std::move(part));
        start = next + 2;
    }
    return parts;
}

QByteArray HttpRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString HttpRequest::queryValue(const QString& key) const
{
    return QUrlQuery(query).queryItemValue(key, QUrl::FullyDecoded);
}

QStringList HttpRequest::queryValues(const QString& key) const
{
    return QUrlQuery(query).allQueryItemValues(key, QUrl::FullyDecoded);
}

bool HttpRequest::hasQueryValue(const QString& key) const
{
    return QUrlQuery(query).hasQueryItem(key);
}

QByteArray HttpRequest::bearerToken() const
{
    const QByteArray value = header("Authorization").trimmed();
    if (value.size() > 7 && value.left(7).compare("bearer ", Qt::CaseInsensitive) == 0)
        return value.mid(7).trimmed();
    return {};
}

HttpResponse HttpResponse::json(int status, const Json& body)
{
    return bytes(status, dumpJson(body), "application/json");
}

HttpResponse HttpResponse::bytes(int status, const QByteArray& body, const QByteArray& contentType)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    if (!contentType.isEmpty())
        response.addHeader("Content-Type", contentType);
    return response;
}

HttpResponse HttpResponse::noContent()
{
    HttpResponse response;
    response.status = 204;
    return response;
}

HttpResponse HttpResponse::errorForm(int status, const QString& code, const QString& message, const Json& details)
{
    return json(status, Json{{"error", {{"code", toStd(code)}, {"message", toStd(message)},
                                        {"details", details.is_object() ? details : Json::object()}}}});
}

HttpResponse HttpResponse::detailForm(int status, const QString& code, const QString& message)
{
    return json(status, Json{{"detail", {{"code", toStd(code)}, {"message", toStd(message)}}}});
}

HttpResponse HttpResponse::detailText(int status, const QString& text)
{
    return json(status, Json{{"detail", toStd(text)}});
}

HttpResponse HttpResponse::fieldIssue(int status, const QString& field, const QString& message, const QString& type)
{
    return json(status, Json{{"detail", Json::array({Json{{"loc", Json::array({"body", toStd(field)})},
                                                          {"msg", toStd(message)},
                                                          {"type", toStd(type)}}})}});
}

QByteArray httpReasonPhrase(int status)
{
    switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 426: return "Upgrade Required";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

QByteArray serializeHttpResponse(const HttpResponse& response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + httpReasonPhrase(response.status) + "\r\n";
    bool hasType = false;
    for (const auto& [key, value] : response.headers) {
        // The length is always ours: a scripted header must not desynchronise the stream.
        if (key.compare("Content-Length", Qt::CaseInsensitive) == 0)
            continue;
        if (key.compare("Content-Type", Qt::CaseInsensitive) == 0)
            hasType = true;
        out += key + ": " + value + "\r\n";
    }
    if (!hasType && !response.body.isEmpty())
        out += "Content-Type: application/octet-stream\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
    out += response.body;
    return out;
}

} // namespace tolvik::devbackend
