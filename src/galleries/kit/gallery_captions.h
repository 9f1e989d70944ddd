#pragma once

#include <Qt>

class QHBoxLayout;
class QLabel;
class QString;
class QVBoxLayout;

namespace tolvik {

// A section's title on a gallery page.
QLabel* galleryCaption(const QString& text);

// A titled row on a gallery page: the caption, then the row the samples go in.
QHBoxLayout* galleryCaptionedRow(QVBoxLayout* page, const QString& title, int spacing, Qt::Alignment alignment = {});

} // namespace tolvik
