#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

enum class GoalPartsGalleryLook { summary, summaryEmpty, banners, overview };

// The goal page's parts over fixture goals: the summary of a goal with a number, its latest update
// and blockers; the summary of a goal without a number or update; the draft and proposal banners
// with the follow toggles; the title field, facts line and overview tab.
class GoalPartsGallery : public QWidget
{
public:
    explicit GoalPartsGallery(GoalPartsGalleryLook look, QWidget* parent = nullptr);
    ~GoalPartsGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Fixture;
    std::unique_ptr<Fixture> _fixture;
};

} // namespace tolvik
