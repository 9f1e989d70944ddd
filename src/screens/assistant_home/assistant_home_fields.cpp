#include "screens/assistant_home/assistant_home_fields.h"

#include "screens/assistant_home/assistant_name_field.h"
#include "screens/assistant_home/assistant_wake_field.h"

#include <QVBoxLayout>

namespace tolvik {

AssistantHomeFields::AssistantHomeFields(StateContainer& state, QWidget* parent)
    : QWidget(parent), _name(new AssistantNameField(state, this)), _wake(new AssistantWakeField(state, this))
{
    setObjectName(QStringLiteral("assistant-home-fields"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(12);
    column->addWidget(_name);
    column->addSpacing(12);
    column->addWidget(_wake);
}

} // namespace tolvik
