#include "widgets/phone/phone_header_title.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/display/clamped_text.h"

#include <QHBoxLayout>

namespace tolvik {

PhoneHeaderTitle::PhoneHeaderTitle(const QString& title, QList<QWidget*> tags, QWidget* parent)
    : QWidget(parent), _title(title), _tags(std::move(tags))
{
    setObjectName(QStringLiteral("phone-header-title"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* text = new ClampedText(
        title, [] { return AppleTypography::headingStyle().withWeight(700).toFont(); },
        [] { return currentTokens().colors.label; }, 1, this);
    text->setObjectName(QStringLiteral("phone-header-title-text"));
    text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(text, 1, Qt::AlignVCenter);
    for (QWidget* tag : _tags)
        row->addWidget(tag, 0, Qt::AlignVCenter);
}

} // namespace tolvik
