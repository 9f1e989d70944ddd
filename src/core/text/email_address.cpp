#include "core/text/email_address.h"

#include <QRegularExpression>

namespace tolvik {

bool isEmailAddress(const QString& text)
{
    // Unicode properties make \s match U+00A0 and the other Unicode blanks.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[^@\\s]+@[^@\\s]+\\.[^@\\s]+")),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text).hasMatch();
}

} // namespace tolvik
