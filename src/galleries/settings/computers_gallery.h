#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class Clock;
class ComputerCommands;
class Scheduler;

// The computer screens on fixture data: "section" (the page with an online, an offline and an
// update-pending computer), "enroll" (the enrolment panel waiting for its computer) and
// "needs_input" (an answer and a decision). Nothing goes remote.
class ComputersGallery : public QWidget
{
public:
    explicit ComputersGallery(QString shows, QWidget* parent = nullptr);
    ~ComputersGallery() override;

private:
    std::unique_ptr<ComputerCommands> _commands;
    std::unique_ptr<Clock> _clock;
    std::unique_ptr<Scheduler> _scheduler;
};

} // namespace tolvik
