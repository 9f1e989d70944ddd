#include "widgets/settings/settings_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_card.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tolvik {

SettingsCard::SettingsCard(QWidget* child, QWidget* parent) : QWidget(parent), _card(new AppCard(child, this))
{
    setObjectName(QStringLiteral("settings-card"));
    _card->setPadding(QMargins(0, 0, 0, 0));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_card);
}

SettingsCard* settingsNoteCard(const QString& text, QWidget* parent)
{
    auto* box = new QWidget;
    auto* line = new QVBoxLayout(box);
    line->setContentsMargins(16, 12, 16, 12);
    auto* caption = new SettingsText(text, SettingsText::Role::caption,
                                     [](const AppTokens& tokens) { return tokens.ink(50); }, box);
    caption->setWordWrap(true);
    line->addWidget(caption);
    return new SettingsCard(box, parent);
}

SettingsDivider::SettingsDivider(SettingsDividerInset inset, QWidget* parent) : QWidget(parent), _inset(inset)
{
    setObjectName(QStringLiteral("settings-divider"));
    setFixedHeight(std::max(1, static_cast<int>(std::ceil(currentTokens().spacing.borderWidthThin))));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] {
        setFixedHeight(std::max(1, static_cast<int>(std::ceil(currentTokens().spacing.borderWidthThin))));
        update();
    });
}

int SettingsDivider::leadingInset() const
{
    switch (_inset) {
    case SettingsDividerInset::icon: return 48;
    case SettingsDividerInset::none: return 16;
    case SettingsDividerInset::content: return 0;
    }
    return 16;
}

void SettingsDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(leadingInset(), 0, width() - leadingInset(), height()), currentTokens().ink(8));
}

} // namespace tolvik
