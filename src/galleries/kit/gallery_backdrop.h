#pragma once

#include <QWidget>

#include <initializer_list>

class QVBoxLayout;

namespace tolvik {

// A gallery page on the window background that repaints with the theme and
// acts once it is shown (a sheet opened, a row hovered) on the turn after.
class GalleryBackdrop : public QWidget
{
public:
    explicit GalleryBackdrop(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Runs on the turn after each showing, once the page has its size.
    virtual void afterShown() {}
    // Made last, so the overlays stack above the content.
    void hostOverlays();
    // Plain lines of a conversation behind a sheet.
    void addConversationLines(QVBoxLayout* column, std::initializer_list<const char*> lines);
};

} // namespace tolvik
