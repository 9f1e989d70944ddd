#pragma once

#include <QWidget>

namespace tolvik {

class AssistantNameField;
class AssistantWakeField;
class StateContainer;

// What the header of the assistant's home room shows in place of its name:
// the name field, then the wake rules, 12 points before each.
class AssistantHomeFields : public QWidget
{
public:
    explicit AssistantHomeFields(StateContainer& state, QWidget* parent = nullptr);

    AssistantNameField* nameField() const { return _name; }
    AssistantWakeField* wakeField() const { return _wake; }

private:
    AssistantNameField* _name;
    AssistantWakeField* _wake;
};

} // namespace tolvik
