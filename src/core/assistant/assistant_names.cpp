#include "core/assistant/assistant_names.h"

#include <QRegularExpression>
#include <QStringList>

namespace tolvik {

namespace {

QString assistantNamesNormalised(const QString& name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString text = name.trimmed();
    text.replace(blanks, QStringLiteral(" "));
    text.replace(QChar(0x2019), QLatin1Char('\''));
    return text.toLower();
}

} // namespace

QString agentKindLabel(const QString& agentType)
{
    const QString type = agentType.trimmed();
    if (type.isEmpty() || type == QLatin1String("wendo"))
        return QStringLiteral("Wendo");
    QStringList words;
    for (const QString& part : type.split(QLatin1Char('_'), Qt::SkipEmptyParts))
        words.append(part.left(1).toUpper() + part.mid(1));
    return words.join(QLatin1Char(' '));
}

bool isDefaultAssistantName(const std::optional<QString>& name, const QString& agentType)
{
    const QString text = assistantNamesNormalised(name.value_or(QString()));
    if (text.isEmpty())
        return true;
    const QString kind = agentKindLabel(agentType).toLower();
    if (text == kind)
        return true;
    const QString attributed = QStringLiteral("'s ") + kind;
    return text.size() > attributed.size() && text.endsWith(attributed);
}

QString assistantNameForViewer(const QString& agentType, const std::optional<QString>& name)
{
    if (isDefaultAssistantName(name, agentType))
        return QStringLiteral("My ") + agentKindLabel(agentType);
    return name->trimmed();
}

QString ownerAttributedAssistantName(const std::optional<QString>& ownerName, const QString& agentType)
{
    const QString owner = ownerName.value_or(QString()).trimmed();
    if (owner.isEmpty())
        return agentKindLabel(agentType);
    return owner + QStringLiteral("'s ") + agentKindLabel(agentType);
}

std::optional<QString> validateAssistantName(const QString& name)
{
    const QString text = name.trimmed();
    if (text.isEmpty())
        return QStringLiteral("Give it a name");
    if (text.size() > kAssistantNameMaxLength)
        return QStringLiteral("Keep it to 60 characters");
    return std::nullopt;
}

} // namespace tolvik
