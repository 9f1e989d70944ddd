#pragma once

#include <QWidget>

namespace tolvik {

// The main window's block details on a stand-in week: an unsorted block with apps and windows
// recorded here, a draft, a not-work block from another computer, and agent sessions beside a block.
class TrackerBlockGallery : public QWidget
{
public:
    explicit TrackerBlockGallery(QWidget* parent = nullptr);
};

} // namespace tolvik
