#include "screens/work/linked_column_scope.h"

#include <QVBoxLayout>

namespace tolvik {

LinkedColumnScope::LinkedColumnScope(QWidget* child, Opener open, bool acceptsInPlace, QWidget* parent)
    : QWidget(parent), _open(std::move(open)), _acceptsInPlace(acceptsInPlace)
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
    if (here && !scope->_acceptsInPlace)
        return false;
    scope->_open(item, here);
    return true;
}

} // namespace tolvik
