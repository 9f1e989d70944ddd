#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

enum class StageBoardGalleryLook { paged, narrow, release, activity };

// The stage board over a five-stage pipeline: columns with further pages (one loading), a card
// whose move failed, a column that could not be read and one a dragged card hovers over; the
// same board 700 points wide; a task's release card with the hold footer's states; and a task's
// stage activity panel (its pipelines, gates and history) read from a fixed answering client.
class StageBoardGallery : public QWidget
{
public:
    explicit StageBoardGallery(StageBoardGalleryLook look, QWidget* parent = nullptr);
    ~StageBoardGallery() override;

private:
    struct Activity;
    std::unique_ptr<Activity> _activity;
};

} // namespace tolvik
