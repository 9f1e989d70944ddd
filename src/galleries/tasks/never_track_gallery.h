#pragma once

#include <QWidget>

namespace tolvik {

// The never-track editor on fixed rules: empty rules beside a full set with an assistant's rule
// (the collapsible form, open, with its header line).
class NeverTrackGallery : public QWidget
{
public:
    explicit NeverTrackGallery(QWidget* parent = nullptr);
};

// The first-run check while the assistant judges and after it has.
class NeverTrackFirstRunGallery : public QWidget
{
public:
    explicit NeverTrackFirstRunGallery(QWidget* parent = nullptr);
};

} // namespace tolvik
