#include "core/documents/entity_id.h"

#include <QRegularExpression>

namespace tolvik {

QString normalizeEntityId(const QString& id)
{
    static const QRegularExpression prefixed(
        QStringLiteral("^(?:TASK|SUB|DOC|PARA)_([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = prefixed.match(id);
    // Ids are stored in lower case; a prefixed one may come written in upper case.
    return match.hasMatch() ? match.captured(1).toLower() : id;
}

} // namespace tolvik
