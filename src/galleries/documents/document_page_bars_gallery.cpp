#include "galleries/documents/document_page_bars_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/display/source_label.h"
#include "widgets/document_editor/document_page_banners.h"
#include "widgets/ui/text/themed_label.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QWidget* documentPageBarsCaption(const QString& text)
{
    const TextStyle style = AppleTypography::role(AppleTypography::medium(), 11);
    auto* label = new ThemedLabel(text, [style] { return style.toFont(); },
                                  [] { return currentTokens().ink(InkStep::ink50); });
    label->setContentsMargins(16, 14, 16, 4);
    return label;
}

DocumentSourceBarInputs documentPageBarsMirror(const char* key, bool owner, bool gone, bool refreshing = false)
{
    DocumentSourceBarInputs inputs;
    inputs.sourceKey = QString::fromLatin1(key);
    inputs.externalUrl = QStringLiteral("https://www.notion.so/launch-plan-5b0f6a9e");
    inputs.refreshLabel = QStringLiteral("Refresh from Notion");
    inputs.canRefresh = owner;
    inputs.gone = gone;
    inputs.refreshing = refreshing;
    return inputs;
}

} // namespace

DocumentPageBarsGallery::DocumentPageBarsGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("document-page-bars-gallery"));
    resize(900, 760);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 16);
    column->setSpacing(0);

    column->addWidget(documentPageBarsCaption(QStringLiteral("Read-only: save, saving, saved")));
    for (const auto& [copy, saving] : {std::pair{false, false}, std::pair{false, true}, std::pair{true, false}}) {
        auto* banner = new DocumentReadOnlyBanner;
        banner->setState(copy, saving);
        column->addWidget(banner);
        column->addSpacing(4);
    }

    column->addWidget(documentPageBarsCaption(QStringLiteral("Mirrored copies: owner, refreshing, another's, removed")));
    column->addWidget(new DocumentSourceBar(documentPageBarsMirror("notion", true, false)));
    column->addWidget(new DocumentSourceBar(documentPageBarsMirror("notion", true, false, true)));
    DocumentSourceBarInputs drive = documentPageBarsMirror("google_drive", false, false);
    drive.externalUrl = QStringLiteral("https://drive.google.com/file/d/1a2b3c");
    column->addWidget(new DocumentSourceBar(drive));
    column->addWidget(new DocumentSourceBar(documentPageBarsMirror("notion", true, true)));

    column->addWidget(documentPageBarsCaption(QStringLiteral("Written back to Notion")));
    column->addWidget(new SourceLabel(QStringLiteral("notion"), QString(),
                                      QStringLiteral("https://www.notion.so/launch-plan-5b0f6a9e"),
                                      SourceLabelVariant::bar, documentVendorPageText()));

    column->addWidget(documentPageBarsCaption(QStringLiteral("Duplicates: a match, archived and merging, merged")));
    const auto duplicate = [column](DuplicateBannerLook look) {
        auto* view = new DuplicateBannerView;
        column->addWidget(view);
        view->setLook(look);
        column->addSpacing(4);
    };
    duplicate({QStringLiteral("Launch plan"), false, false, false});
    duplicate({QStringLiteral("Launch plan (2023)"), true, false, true});
    duplicate({std::nullopt, false, true, false});
    column->addStretch(1);
}

void DocumentPageBarsGallery::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
