#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

enum class GoalsGalleryLook { list, narrow, empty, rows, proposals };

// The goals section over a fixture workspace on 10 March 2026: the list screen beside the
// navigation (a main goal unfolded to its strategies, supporting goals by function, a draft
// placeholder), the same at 600 points with the filters button, the empty quarter, and the goal
// rows, status texts and progress bar one by one; and the proposals screen's "Mine" tab.
class GoalsGallery : public QWidget
{
public:
    explicit GoalsGallery(GoalsGalleryLook look, QWidget* parent = nullptr);
    ~GoalsGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Fixture;
    std::unique_ptr<Fixture> _fixture;
};

} // namespace tolvik
