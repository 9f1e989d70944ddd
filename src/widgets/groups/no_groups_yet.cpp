#include "widgets/groups/no_groups_yet.h"

#include "widgets/groups/new_group_control.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"

namespace tolvik {

NoGroupsYet::NoGroupsYet(bool isActiveTeamAdmin, QWidget* parent)
    : AppEmptyState(QStringLiteral("No groups yet"), AppEmptyStateVariant::list, parent), _admin(isActiveTeamAdmin)
{
    setObjectName(QStringLiteral("no-groups-yet"));
    setIcon(kGroupGlyph, true);
    apply();
}

void NoGroupsYet::setActiveTeamAdmin(bool isActiveTeamAdmin)
{
    if (_admin == isActiveTeamAdmin)
        return;
    _admin = isActiveTeamAdmin;
    apply();
}

void NoGroupsYet::apply()
{
    if (!_admin) {
        setMessage(QStringLiteral("A workspace admin can create one."));
        setAction(nullptr);
        _control = nullptr;
        return;
    }
    setMessage(QStringLiteral("Create the first one: a team, a project, a council."));
    _control = new NewGroupControl([](bool creating, std::function<void()> create) {
        auto* button = new AppButton(QStringLiteral("New group"));
        button->setObjectName(QStringLiteral("groups-new"));
        button->setVariant(AppButtonVariant::primary);
        button->setSize(AppButtonSize::sm);
        button->setLoading(creating);
        if (!creating)
            button->setIcon(glyphs::kPlus);
        QObject::connect(button, &AppInteraction::tapped, button, std::move(create));
        return button;
    });
    setAction(_control);
}

} // namespace tolvik
