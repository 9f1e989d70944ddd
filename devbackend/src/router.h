#pragma once

#include "http_message.h"

#include <functional>
#include <vector>

namespace tolvik::devbackend {

// An ordered route table. Patterns are paths with "{name}" placeholders for
// one segment and "{name*}" (last only) for the rest of the path; matching
// runs on the percent-encoded path and decodes each segment on its own.
class Router
{
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    void add(const QByteArray& method, const QString& pattern, Handler handler);

    enum class Match { Found, WrongMethod, NotFound };
    // Fills request.params and request.route on a match.
    Match find(HttpRequest& request, Handler* handler) const;
    // Every route as "METHOD pattern", in the order added.
    QStringList routes() const;

    // The handler's answer, whatever it throws: a body key it needs that is not there (or of the
    // wrong type) is the client's 422 naming the key; anything else (a JSON read past a stored
    // record's keys included) is the stand-in's own fault, a 500 that is logged and put in
    // `fault`, never an abort.
    static HttpResponse answerGuarded(const Handler& handler, const HttpRequest& request, QString* fault);

private:
    struct Route
    {
        QByteArray method;
        QString pattern;
        QStringList segments;
        Handler handler;
    };
    static bool matchSegments(const Route& route, const QStringList& encoded, QHash<QString, QString>* params);

    std::vector<Route> _routes;
};

} // namespace tolvik::devbackend
