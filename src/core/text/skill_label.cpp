#include "core/text/skill_label.h"

#include <QStringList>

namespace tolvik {

QString skillTagLabel(const QString& skillKey)
{
    QStringList pieces = skillKey.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    for (QString& piece : pieces)
        piece[0] = piece[0].toUpper();
    return pieces.join(QLatin1Char(' '));
}

} // namespace tolvik
