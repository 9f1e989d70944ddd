#pragma once

#include "models/goals/goal.h"
#include "providers/ask_wendo/ask_wendo.h"
#include "widgets/ui/controls/app_button.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class StateContainer;

// What a private thread about a goal is about: its task, named "New goal"
// while it is a draft without a title.
WendoSubject wendoSubjectOf(const Goal& goal);

struct AskWendoButtonConfig
{
    Goal goal;
    QString prompt;
    QString label;              // the icon-only form's tooltip
    bool stage = false;         // leave the prompt in the thread's composer
    std::optional<char32_t> icon;
    AppButtonVariant variant = AppButtonVariant::outline;
    AppButtonSize size = AppButtonSize::sm;
    bool iconOnly = false;      // only with an icon
};

// Opens a private thread with the assistant about a goal and sends the prompt
// (or leaves it waiting). Busy, and deaf to presses, until the asking ends.
class AskWendoButton : public QWidget
{
public:
    AskWendoButton(StateContainer& state, AskWendoButtonConfig config, QWidget* parent = nullptr);

    bool isBusy() const { return _busy; }
    // The control shown: an AppButton, or an AppIconButton for the icon-only form.
    AppInteraction* control() const { return _control; }
    bool isIconOnlyForm() const;
    void press() { ask(); }
    // Fixture screens show the busy look without asking.
    void showBusyForPreview() { setBusy(true); }

private:
    void ask();
    [[nodiscard]] QCoro::Task<void> run();
    void setBusy(bool busy);

    StateContainer* _state;
    AskWendoButtonConfig _config;
    AppInteraction* _control = nullptr;
    bool _busy = false;
};

} // namespace tolvik
