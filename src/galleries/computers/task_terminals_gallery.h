#pragma once

#include <QString>
#include <QWidget>

namespace tolvik {

// Task terminals on fixture data: "section" (a running run, one that needs the user and a
// finished one, with Run on), "starting" (the room computer's checklist while a start waits),
// "work_in" and "capacity" (the start's two panels) and "overview" (all sessions).
class TaskTerminalsGallery : public QWidget
{
public:
    explicit TaskTerminalsGallery(QString shows, QWidget* parent = nullptr);
};

} // namespace tolvik
