#include "galleries/kit/gallery_captions.h"

#include "core/theme/apple_typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

QLabel* galleryCaption(const QString& text)
{
    auto* caption = new QLabel(text);
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(AppleTypography::captionStyle().withWeight(600).toFont());
    return caption;
}

QHBoxLayout* galleryCaptionedRow(QVBoxLayout* page, const QString& title, int spacing, Qt::Alignment alignment)
{
    page->addWidget(galleryCaption(title));
    auto* row = new QHBoxLayout;
    row->setSpacing(spacing);
    if (alignment)
        row->setAlignment(alignment);
    page->addLayout(row);
    return row;
}

} // namespace tolvik
