#include "providers/linked_work/linked_column_controller.h"

namespace tolvik {

void LinkedColumnController::open(LinkedColumnItem item)
{
    _item = std::move(item);
    _visible = true;
    Q_EMIT changed();
}

void LinkedColumnController::show()
{
    if (_visible == true)
        return;
    _visible = true;
    Q_EMIT changed();
}

void LinkedColumnController::close()
{
    _item.reset();
    _visible = false;
    Q_EMIT changed();
}

void LinkedColumnController::back()
{
    if (!_item)
        return;
    _item.reset();
    Q_EMIT changed();
}

void LinkedColumnController::visit(const QString& subjectKey, std::optional<LinkedColumnItem> pending)
{
    if (_subjectKey != subjectKey) {
        _subjectKey = subjectKey;
        _visible.reset();
        _item.reset();
    }
    if (pending) {
        _item = std::move(pending);
        _visible = true;
    }
}

const Provider<ValueNotifier<std::optional<LinkedColumnInset>>> linkedColumnInsetProvider{
    "linkedColumnInsetProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<LinkedColumnInset>>>(std::nullopt); }};

} // namespace tolvik
