#pragma once

#include <QWidget>

namespace tolvik {

class StateContainer;

// The review of the tasks and documents the assistant made. Until it is built it says so, so the
// page is never blank.
class ActViewScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit ActViewScreen(StateContainer& state, QWidget* parent = nullptr);
};

} // namespace tolvik
