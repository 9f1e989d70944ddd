#pragma once

#include <QList>
#include <QWidget>

#include <memory>

class QPaintEvent;

namespace tolvik {

class CallPageState;
class CallSessionRegistry;
class CallVideoSource;
class Clock;
class Scheduler;

// The in-call page with video: two people's cameras and a shared screen (frames drawn here),
// beside this user's avatar; once as a grid, once with the screen on the stage.
class CallVideoGallery : public QWidget
{
public:
    explicit CallVideoGallery(QWidget* parent = nullptr);
    ~CallVideoGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<Clock> _clock;
    std::unique_ptr<Scheduler> _scheduler;
    std::unique_ptr<CallSessionRegistry> _registry;
    QList<std::shared_ptr<CallPageState>> _states;
    QList<CallVideoSource*> _sources;
};

} // namespace tolvik
