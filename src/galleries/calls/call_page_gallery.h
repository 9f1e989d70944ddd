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

// Four call pages drawn from fixture call states: an outgoing call connecting, a call in
// progress with three people, an unanswered call's outcome and an ended page.
class CallPageGallery : public QWidget
{
public:
    explicit CallPageGallery(QWidget* parent = nullptr);
    ~CallPageGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<Clock> _clock;
    std::unique_ptr<Scheduler> _scheduler;
    std::unique_ptr<CallSessionRegistry> _registry;
    QList<std::shared_ptr<CallPageState>> _states;
};

} // namespace tolvik
