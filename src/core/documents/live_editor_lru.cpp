#include "core/documents/live_editor_lru.h"

namespace tolvik {

QSet<QString> LiveEditorLru::touch(const QStringList& openIds, const std::optional<QString>& touched)
{
    _order.removeIf([&](const QString& id) { return !openIds.contains(id); });
    if (touched && openIds.contains(*touched)) {
        _order.removeAll(*touched);
        _order.prepend(*touched);
    }
    QSet<QString> live;
    for (int i = 0; i < _order.size() && i < _capacity; ++i)
        live.insert(_order.at(i));
    return live;
}

} // namespace tolvik
