#include "galleries/embeds/embed_links_gallery.h"

#include "core/theme/theme_controller.h"
#include "utils/json/json.h"
#include "widgets/embeds/embed_links_section.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

EmbedLinksGallery::EmbedLinksGallery(QWidget* parent) : QWidget(parent)
{
    resize(480, 420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    const QList<EmbedLink> links{
        EmbedLink::fromJson(Json{{"embed_id", "e1"}, {"product_name", "Harbour Help"}, {"display_name", "Ada"},
                                 {"company_name", "Harbour Ltd"}, {"workspace", "Support"}}),
        EmbedLink::fromJson(Json{{"embed_id", "e2"}, {"company_name", "Northwind"}}),
        EmbedLink::fromJson(Json{{"embed_id", "e3"}, {"workspace", "Ops"}}),
    };
    auto* rows = new EmbedLinksSection(QStringLiteral("LINKED PRODUCTS"), this);
    rows->setView(EmbedLinksView{true, links, false, std::nullopt});
    column->addWidget(rows);

    auto* failed = new EmbedLinksSection(QStringLiteral("LINKED PRODUCTS"), this);
    failed->setView(EmbedLinksView{true, links, false, QStringLiteral("Couldn't reach the server.")});
    column->addWidget(failed);
    column->addStretch(1);
}

void EmbedLinksGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
