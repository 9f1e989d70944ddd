#include "widgets/display/principal_tag.h"

#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_tag.h"

#include <QHBoxLayout>

namespace tolvik {

PrincipalTag::PrincipalTag(const QString& label, bool emphasised, QWidget* parent)
    : QWidget(parent), _emphasised(emphasised)
{
    setObjectName(QStringLiteral("principalTag"));
    const AppTokens& tokens = currentTokens();
    _pill = emphasised ? TagPill::tinted(tokens.colors.warning, label)
                       : new TagPill(label, tokens.ink(InkStep::ink30), tokens.ink(InkStep::ink08));
    _pill->setParent(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_pill);
}

} // namespace tolvik
