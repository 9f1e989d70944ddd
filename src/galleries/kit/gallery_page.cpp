#include "galleries/kit/gallery_page.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"

#include <QPalette>
#include <QWidget>

namespace tolvik {

std::unique_ptr<QWidget> makeGalleryPage(const QString& objectName, QSize size)
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName(objectName);
    page->resize(size);
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, currentTokens().colors.systemBackground);
    page->setPalette(palette);
    return page;
}

} // namespace tolvik
