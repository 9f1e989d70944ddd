#include "screens/work/linked_column_state.h"

#include "widgets/work/linked_pane.h"

#include <QVBoxLayout>

namespace tolvik {

QWidget* LinkedColumnState::toggleButton(QWidget* badge) const
{
    if (!available) {
        delete badge;
        return nullptr;
    }
    auto* toggle = new LinkedPaneToggle(open, badge);
    QObject::connect(toggle, &LinkedPaneToggle::pressed, toggle, [action = onToggle] {
        if (action)
            action();
    });
    return toggle;
}

LinkedColumnStateScope::LinkedColumnStateScope(LinkedColumnState state, QWidget* child, QWidget* parent)
    : QWidget(parent), _state(std::move(state))
{
    setObjectName(QStringLiteral("linked-column-state-scope"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setChild(child);
}

void LinkedColumnStateScope::setState(LinkedColumnState state)
{
    const bool differs = state.open != _state.open || state.available != _state.available;
    _state = std::move(state);
    if (differs)
        Q_EMIT changed();
}

void LinkedColumnStateScope::setChild(QWidget* child)
{
    if (child)
        layout()->addWidget(child);
}

LinkedColumnStateScope* LinkedColumnStateScope::maybeOf(const QWidget* context)
{
    for (const QWidget* at = context; at; at = at->parentWidget())
        if (auto* scope = qobject_cast<const LinkedColumnStateScope*>(at))
            return const_cast<LinkedColumnStateScope*>(scope);
    return nullptr;
}

} // namespace tolvik
