#pragma once

#include <QWidget>

namespace tolvik {

class StateContainer;
struct NotificationSettingsState;

// The notifications section of the settings screen. So far: a spinner while
// the settings load, and "Retry" when they could not be loaded at all, so the
// defaults are never offered as the user's own; the controls come later.
class NotificationsSection : public QWidget
{
    Q_OBJECT

public:
    explicit NotificationsSection(StateContainer& state, QWidget* parent = nullptr);

private:
    void render(const NotificationSettingsState& state);
    StateContainer& _state;
    QWidget* _body = nullptr;
};

} // namespace tolvik
