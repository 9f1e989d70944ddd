#include "widgets/connectors/github_username_card.h"

#include "core/theme/app_tokens.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/app_label.h"

#include <QVBoxLayout>

namespace tolvik {

GitHubUsernameCard::GitHubUsernameCard(const QString& userId, const QString& heading, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("github-username-card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (!heading.isEmpty())
        column->addWidget(new SectionLabel(heading, SectionLabelDensity::panel, std::nullopt, this));
    setProperty("userId", userId);
    auto* box = new QWidget(this);
    auto* line = new QVBoxLayout(box);
    line->setContentsMargins(16, 12, 16, 12);
    auto* text = new SettingsText(QStringLiteral("Linking a GitHub account is not available in this build yet."), SettingsText::Role::caption,
                                  [](const AppTokens& tokens) { return tokens.ink(50); }, box);
    text->setWordWrap(true);
    line->addWidget(text);
    column->addWidget(new SettingsCard(box, this));
}

} // namespace tolvik
