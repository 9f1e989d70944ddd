#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class TimeTrackingNotifier;

// The time forms and lines on fixed records: the log form with a problem shown, the pause editor,
// the stop note prompt, a run's open pause list and three tracked block lines.
class TimeTrackingGallery : public QWidget
{
public:
    explicit TimeTrackingGallery(QWidget* parent = nullptr);
    ~TimeTrackingGallery() override;

private:
    std::unique_ptr<TimeTrackingNotifier> _store;
};

} // namespace tolvik
