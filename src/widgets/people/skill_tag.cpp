#include "widgets/people/skill_tag.h"

#include "core/theme/theme_controller.h"
#include "widgets/ui/app_tag.h"

#include <QHBoxLayout>
#include <QRegularExpression>

namespace tolvik {

QString skillDisplayName(const QString& skillKey)
{
    static const QRegularExpression separators(QStringLiteral("[_\\-\\s]+"));
    QStringList words = skillKey.split(separators, Qt::SkipEmptyParts);
    for (QString& word : words)
        word[0] = word[0].toUpper();
    return words.join(QLatin1Char(' '));
}

SkillTag::SkillTag(const QString& skillKey, QWidget* parent) : QWidget(parent), _text(skillDisplayName(skillKey))
{
    setObjectName(QStringLiteral("skillTag_") + skillKey);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(TagPill::tinted(currentTokens().colors.mePrimary, _text, {}, this));
}

} // namespace tolvik
