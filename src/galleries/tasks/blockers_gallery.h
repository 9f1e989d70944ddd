#pragma once

#include <QWidget>

namespace tolvik {

class OverlayHost;

enum class BlockersGalleryLook {
    section, // blockers of every kind, a pending one, the composer inline (wide)
    narrow,  // the composer in its "Add blocker" panel on a narrow window
    overview // the task overview in its forms
};

// The task page's blockers section and overview with fixture tasks.
class BlockersGallery : public QWidget
{
public:
    explicit BlockersGallery(BlockersGalleryLook look, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OverlayHost* _overlays = nullptr;
};

} // namespace tolvik
