#include "widgets/people/skill_tag.h"

#include "core/text/skill_label.h"

#include "core/colors/domain_colors.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_tag.h"

#include <QHBoxLayout>

namespace tolvik {

QString SkillTag::label(const QString& skillKey)
{
    return skillTagLabel(skillKey);
}

SkillTag::SkillTag(const QString& skillKey, QWidget* parent) : QWidget(parent), _text(label(skillKey))
{
    setObjectName(QStringLiteral("skillTag_") + skillKey);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    const QColor color = SkillColors::forSkill(skillKey, ThemeController::instance().brightness());
    QColor fill = color;
    fill.setAlphaF(0.12F);
    TagPillOptions options;
    options.fontWeight = 600;
    row->addWidget(new TagPill(_text, color, fill, std::nullopt, options, this));
}

} // namespace tolvik
