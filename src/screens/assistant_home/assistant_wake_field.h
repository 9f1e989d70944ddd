#pragma once

#include "models/assistant/agent_wake.h"
#include "utils/time/clock.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppButton;
class AppInput;
class SaveStatusIndicator;
class StateContainer;
struct AssistantWakeState;

inline constexpr qint64 kAssistantFieldSaveDelayMs = 800;

// The editor of the assistant's wake rules: the two texts, saved 800 ms after
// typing stops and at once when the user leaves both fields, with the save
// state beside the caption and a retry after a failure.
class AssistantWakeEditor : public QWidget
{
public:
    explicit AssistantWakeEditor(StateContainer& state, QWidget* parent = nullptr);
    ~AssistantWakeEditor() override;

    AppInput* whenField() const { return _when; }
    AppInput* notWhenField() const { return _notWhen; }
    SaveStatusIndicator* indicator() const { return _indicator; }
    AppButton* retryButton() const { return _retry; }
    // The texts as typed.
    AgentWake typed() const;
    // Cancels a scheduled save and saves what is typed, unless a text is too long.
    void save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(const AssistantWakeState& state);
    void typedChanged();
    void showErrors();
    bool editing() const;

    QPointer<StateContainer> _state;
    AppInput* _when = nullptr;
    AppInput* _notWhen = nullptr;
    SaveStatusIndicator* _indicator = nullptr;
    AppButton* _retry = nullptr;
    TimerHandle _debounce;
    std::optional<AgentWake> _known;
    bool _filling = false;
};

// Shows the wake rules editor while the smart composer is on and the rules
// are known; nothing otherwise.
class AssistantWakeField : public QWidget
{
public:
    explicit AssistantWakeField(StateContainer& state, QWidget* parent = nullptr);

    // None while hidden.
    AssistantWakeEditor* editor() const { return _editor; }

private:
    void refresh();

    QPointer<StateContainer> _state;
    QPointer<AssistantWakeEditor> _editor;
};

} // namespace tolvik
