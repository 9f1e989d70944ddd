#pragma once

#include "widgets/ui/controls/app_button.h"

namespace tolvik {

// The header control that turns the task selection mode on and off: an icon button "Select
// tasks", drawn selected and told to screen readers as a toggle that is on while `active`.
class TaskSelectToggle : public AppIconButton
{
    Q_OBJECT

public:
    static constexpr char32_t kGlyph = 0xE559; // square-check

    explicit TaskSelectToggle(bool active, QWidget* parent = nullptr);

    bool isActive() const { return _active; }
    void setActive(bool active);

private:
    bool _active = false;
};

} // namespace tolvik
