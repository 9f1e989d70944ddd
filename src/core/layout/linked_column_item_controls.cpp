#include "core/layout/linked_column_item_controls.h"

namespace tolvik {
namespace {

constexpr char kItemControlsHolderName[] = "tolvik-linked-column-item";

class ItemControlsHolder : public QObject
{
public:
    explicit ItemControlsHolder(QObject* parent) : QObject(parent)
    {
        setObjectName(QLatin1String(kItemControlsHolderName));
    }
    std::optional<LinkedColumnItemControls> controls;
};

ItemControlsHolder* itemControlsHolderOf(const QObject* w)
{
    for (QObject* child : w->children())
        if (child->objectName() == QLatin1String(kItemControlsHolderName))
            return static_cast<ItemControlsHolder*>(child);
    return nullptr;
}

} // namespace

void LinkedColumnItemControls::set(QObject* item, std::optional<LinkedColumnItemControls> controls)
{
    if (!item)
        return;
    auto* holder = itemControlsHolderOf(item);
    if (!holder)
        holder = new ItemControlsHolder(item);
    holder->controls = std::move(controls);
}

std::optional<LinkedColumnItemControls> LinkedColumnItemControls::maybeOf(const QObject* context)
{
    for (const QObject* w = context; w; w = w->parent())
        if (auto* holder = itemControlsHolderOf(w); holder && holder->controls)
            return holder->controls;
    return std::nullopt;
}

void LinkedColumnItemControls::leave() const
{
    if (onBack)
        onBack();
    else if (onClose)
        onClose();
}

} // namespace tolvik
