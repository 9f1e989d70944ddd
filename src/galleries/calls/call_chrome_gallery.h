#pragma once

#include <QList>
#include <QWidget>

#include <memory>

class QPaintEvent;

namespace tolvik {

class CallPageState;
class CallSessionRegistry;
class Clock;
class Scheduler;

// Four call pages in the call: a pinned person on the stage with the strip beside, the people
// panel beside the call on a wide page and over it on a narrow one, and the stage in full screen
// with its floating dock.
class CallChromeGallery : public QWidget
{
public:
    explicit CallChromeGallery(QWidget* parent = nullptr);
    ~CallChromeGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<Clock> _clock;
    std::unique_ptr<Scheduler> _scheduler;
    std::unique_ptr<CallSessionRegistry> _registry;
};

} // namespace tolvik
