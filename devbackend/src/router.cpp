#include "router.h"

#include "request_body.h"

#include <QLoggingCategory>
#include <QUrl>

namespace tolvik::devbackend {

namespace {

Q_LOGGING_CATEGORY(lcDevBackendRoutes, "tolvik.devbackend.routes")

} // namespace

HttpResponse Router::answerGuarded(const Handler& handler, const HttpRequest& request, QString* fault)
{
    const auto failed = [&](const QString& what) {
        *fault = what;
        qCInfo(lcDevBackendRoutes).noquote() << "route" << request.method << request.route << "failed:" << what;
        return HttpResponse::detailText(500, QStringLiteral("Internal Server Error: %1").arg(what));
    };
    try {
        return handler(request);
    } catch (const MissingBodyKey& missing) {
        return HttpResponse::fieldIssue(422, fromStd(missing.key()), QStringLiteral("Field required"),
                                        QStringLiteral("missing"));
    } catch (const Json::type_error& wrong) {
        const BodyReads* reads = request.bodyReads.get();
        if (reads && !reads->lastKey.empty())
            return HttpResponse::fieldIssue(422, fromStd(reads->lastKey), QString::fromUtf8(wrong.what()),
                                            QStringLiteral("type_error"));
        return failed(QString::fromUtf8(wrong.what()));
    } catch (const std::exception& error) {
        return failed(QString::fromUtf8(error.what()));
    } catch (...) {
        return failed(QStringLiteral("an exception of unknown type"));
    }
}

void Router::add(const QByteArray& method, const QString& pattern, Handler handler)
{
    _routes.push_back(Route{method, pattern, pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts), std::move(handler)});
}

QStringList Router::routes() const
{
    QStringList out;
    out.reserve(qsizetype(_routes.size()));
    for (const Route& route : _routes)
        out << QString::fromLatin1(route.method) + QLatin1Char(' ') + route.pattern;
    return out;
}

bool Router::matchSegments(const Route& route, const QStringList& encoded, QHash<QString, QString>* params)
{
    params->clear();
    for (qsizetype i = 0; i < route.segments.size(); ++i) {
        const QString& part = route.segments[i];
        const bool placeholder = part.startsWith(QLatin1Char('{')) && part.endsWith(QLatin1Char('}'));
        if (placeholder && part.endsWith(QLatin1String("*}"))) {
            if (i >= encoded.size())
                return false;
            QStringList rest;
            for (qsizetype j = i; j < encoded.size(); ++j)
                rest.append(QUrl::fromPercentEncoding(encoded[j].toUtf8()));
            params->insert(part.mid(1, part.size() - 3), rest.join(QLatin1Char('/')));
            return true;
        }
        if (i >= encoded.size())
            return false;
        const QString decoded = QUrl::fromPercentEncoding(encoded[i].toUtf8());
        if (placeholder) {
            if (decoded.isEmpty())
                return false;
            params->insert(part.mid(1, part.size() - 2), decoded);
        } else if (decoded != part) {
            return false;
        }
    }
    return route.segments.size() == encoded.size();
}

Router::Match Router::find(HttpRequest& request, Handler* handler) const
{
    const QStringList encoded = request.rawPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    bool pathKnown = false;
    QHash<QString, QString> params;
    for (const Route& route : _routes) {
        if (!matchSegments(route, encoded, &params))
            continue;
        pathKnown = true;
        if (route.method != request.method)
            continue;
        request.params = params;
        request.route = route.pattern;
        *handler = route.handler;
        return Match::Found;
    }
    return pathKnown ? Match::WrongMethod : Match::NotFound;
}

} // namespace tolvik::devbackend
