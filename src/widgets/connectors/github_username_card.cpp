#include "widgets/connectors/github_username_card.h"

#include "widgets/settings/settings_card.h"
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
    column->addWidget(settingsNoteCard(QStringLiteral("Linking a GitHub account is not available in this build yet."), this));
}

} // namespace tolvik
