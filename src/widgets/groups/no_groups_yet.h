#pragma once

#include "widgets/ui/controls/app_empty_state.h"

namespace tolvik {

class NewGroupControl;

// The empty groups list. Admins of the active workspace get the "New group"
// button; everyone else is told who can create one.
class NoGroupsYet : public AppEmptyState
{
public:
    static constexpr char32_t kGroupGlyph = 0xE1A4;

    explicit NoGroupsYet(bool isActiveTeamAdmin, QWidget* parent = nullptr);

    void setActiveTeamAdmin(bool isActiveTeamAdmin);
    bool isActiveTeamAdmin() const { return _admin; }
    NewGroupControl* newGroupControl() const { return _control; }

private:
    void apply();

    bool _admin = false;
    NewGroupControl* _control = nullptr;
};

} // namespace tolvik
