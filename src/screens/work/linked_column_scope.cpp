#include "screens/work/linked_column_scope.h"

#include <QVBoxLayout>

namespace tolvik {

LinkedColumnScope::LinkedColumnScope(QWidget* child, Opener open, bool insideItem, QWidget* parent)
    : QWidget(parent), _open(std::move(open)), _insideItem(insideItem)
{
    setObjectName(QStringLiteral("linked_column_scope"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

LinkedColumnScope* LinkedColumnScope::nearest(const QWidget* context)
{
    for (const QWidget* at = context; at; at = at->parentWidget()) {
        // Not a Q_OBJECT class: qobject_cast would not tell it apart.
        if (auto* scope = dynamic_cast<const LinkedColumnScope*>(at))
            return const_cast<LinkedColumnScope*>(scope);
    }
    return nullptr;
}

bool LinkedColumnScope::openIn(const QWidget* context, const LinkedColumnItem& item, bool here)
{
    LinkedColumnScope* scope = nearest(context);
    if (!scope || !scope->_open)
        return false;
    if (here && !scope->_insideItem)
        return false;
    scope->_open(item, here);
    return true;
}

std::function<void(const LinkedColumnItem&)> LinkedColumnScope::maybeOpenOf(const QWidget* context)
{
    LinkedColumnScope* scope = nearest(context);
    if (!scope || !scope->_open)
        return {};
    return [open = scope->_open](const LinkedColumnItem& item) { open(item, false); };
}

} // namespace tolvik
