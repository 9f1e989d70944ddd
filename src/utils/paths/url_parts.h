#pragma once

#include <QString>

namespace tolvik {

// One variable segment of a URL path. Everything except the unreserved
// characters (A-Z a-z 0-9 - . _ ~) is percent-encoded from UTF-8, "/" included,
// so a value can never add segments or a query. A segment made only of dots
// ("." or "..") has its dots encoded too, so it can never climb the path.
QString pathPart(const QString& value);

// Ids placed into in-app routes ("/rooms/<id>") and web links use one encoding:
// the same percent-encoding as pathPart, which keeps ids of letters, digits,
// "-", "_", "." and "~" readable and is safe in a path segment, a query value
// and a fragment alike. decodeRouteId reverses it.
QString encodeRouteId(const QString& id);
QString encodeLinkId(const QString& id);
QString decodeRouteId(QStringView encoded);

} // namespace tolvik
