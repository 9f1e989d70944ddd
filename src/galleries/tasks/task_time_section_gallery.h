#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

enum class TaskTimeSectionLook { running, paused, teammate, logForm, empty, earningsCapped, narrow, wide };

// A task page's Time section over its real store and service, whose requests a fixed transport
// answers: the user's timer running, paused, a teammate at work, the log form open, nothing
// tracked, capped earnings, and the running section narrow and wide.
class TaskTimeSectionGallery : public QWidget
{
public:
    explicit TaskTimeSectionGallery(TaskTimeSectionLook look, QWidget* parent = nullptr);
    ~TaskTimeSectionGallery() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Parts;
    std::unique_ptr<Parts> _parts;
};

} // namespace tolvik
