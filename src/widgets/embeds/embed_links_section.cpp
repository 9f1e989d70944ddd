#include "widgets/embeds/embed_links_section.h"

#include "widgets/settings/settings_card.h"
#include "widgets/ui/text/app_label.h"

#include <QVBoxLayout>

namespace tolvik {

EmbedLinksSection::EmbedLinksSection(const QString& heading, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("embed-links-section"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (!heading.isEmpty())
        column->addWidget(new SectionLabel(heading, SectionLabelDensity::panel, std::nullopt, this));
    column->addWidget(settingsNoteCard(QStringLiteral("No linked products yet."), this));
}

} // namespace tolvik
