#pragma once

#include <QPointer>
#include <QWidget>

namespace tolvik {

class AppInput;
class PanelRoute;
class StateContainer;

// The new-automation sheet: a name and what the assistant should do; saved
// through the window's automations holder. The production-debugging preset
// fills in "Debug production errors".
class CreateTriggerSheet : public QWidget
{
public:
    struct Options
    {
        bool allowActivityTriggers = false;
        bool productionDebuggingPreset = false;
    };

    CreateTriggerSheet(StateContainer& state, PanelRoute& route, Options options, QWidget* parent = nullptr);

    // Opens the sheet over the window of `context`, full height allowed.
    static void open(QWidget* context, StateContainer& state, Options options);

    AppInput* nameInput() const { return _name; }
    AppInput* promptInput() const { return _prompt; }

private:
    void save();

    QPointer<StateContainer> _state;
    QPointer<PanelRoute> _route;
    AppInput* _name = nullptr;
    AppInput* _prompt = nullptr;
};

} // namespace tolvik
