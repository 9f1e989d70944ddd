#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

enum class CyclesLensGalleryLook { list, detail, settings, burndown, empty };

// The cycles lens over a seeded workspace (an active, a cooldown, two upcoming and three
// completed cycles with quests in them): the list, the active cycle's detail with its burndown and
// assignees, the settings dialog's body, the burndown chart's states, and the lens with cycles off.
class CyclesLensGallery : public QWidget
{
public:
    explicit CyclesLensGallery(CyclesLensGalleryLook look, QWidget* parent = nullptr);
    ~CyclesLensGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Fixture;
    std::unique_ptr<Fixture> _fixture;
    QWidget* _view = nullptr;
};

} // namespace tolvik
