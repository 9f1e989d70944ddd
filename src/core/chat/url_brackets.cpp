#include "core/chat/url_brackets.h"

#include <QRegularExpression>

namespace tolvik {

QString stripUrlBrackets(const QString& text)
{
    static const QRegularExpression autolink(QStringLiteral("<[ ]*(https?://[^\\s<>]+)[ ]*>"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    return out.replace(autolink, QStringLiteral("\\1"));
}

} // namespace tolvik
