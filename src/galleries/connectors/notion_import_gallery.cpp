#include "galleries/connectors/notion_import_gallery.h"

#include "models/imports/external_import.h"
#include "screens/settings/connectors/notion_import_card.h"
#include "widgets/settings/settings_card.h"

#include <QVBoxLayout>

namespace tolvik {

namespace {

ExternalImport notionImportGalleryImport(const QString& status)
{
    ExternalImport item;
    item.id = QStringLiteral("n-gallery");
    item.sourceType = QStringLiteral("notion");
    item.status = status;
    item.filesProcessed = 18;
    item.fileCount = 42;
    if (status == QLatin1String("failed"))
        item.errorMessage = QStringLiteral("Notion stopped answering while pages were read.");
    return item;
}

} // namespace

NotionImportGallery::NotionImportGallery(const QString& look, QWidget* parent) : QWidget(parent)
{
    std::optional<ExternalImport> first;
    if (look == QLatin1String("running"))
        first = notionImportGalleryImport(QStringLiteral("in_progress"));
    else if (look == QLatin1String("failed"))
        first = notionImportGalleryImport(QStringLiteral("failed"));
    const bool refused = look == QLatin1String("refused");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    auto* inner = new QWidget;
    auto* padded = new QVBoxLayout(inner);
    padded->setContentsMargins(16, 12, 16, 12);
    padded->addWidget(new NotionImportBody(first, false, true, refused, std::nullopt, [] {}, inner));
    auto* card = new SettingsCard(inner, this);
    card->setMaximumWidth(560);
    column->addWidget(card);
    column->addStretch(1);
    resize(640, 320);
}

} // namespace tolvik
