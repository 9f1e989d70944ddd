#include "screens/calendar/calendar_pane_kit.h"

#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "widgets/settings/settings_text.h"

#include <QHBoxLayout>
#include <QWidget>

namespace tolvik {

std::optional<QString> calendarPaneUserId(StateContainer& state)
{
    const auto& user = state.read(authProvider).state().user;
    if (!user)
        return std::nullopt;
    return user->id;
}

SettingsText* calendarPaneText(const QString& text, bool caption)
{
    auto* label = new SettingsText(text, caption ? SettingsText::Role::caption : SettingsText::Role::body);
    label->setWordWrap(true);
    return label;
}

AppButton* calendarPaneButton(const QString& label, AppButtonVariant variant, AppButtonSize size)
{
    auto* button = new AppButton(label);
    button->setVariant(variant);
    button->setSize(size);
    return button;
}

QWidget* calendarPaneRow(const QList<QWidget*>& parts)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (QWidget* part : parts)
        row->addWidget(part);
    row->addStretch(1);
    return box;
}

} // namespace tolvik
