#pragma once

#include <QWidget>

namespace tolvik {

// The access level pills, level menus and principal glyphs with fixture data,
// for screenshots.
class SharingGallery : public QWidget
{
public:
    explicit SharingGallery(QWidget* parent = nullptr);
    ~SharingGallery() override;
};

} // namespace tolvik
