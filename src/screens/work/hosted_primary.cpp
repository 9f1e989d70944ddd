#include "screens/work/hosted_primary.h"

#include <QVBoxLayout>

namespace tolvik {

HostedPrimary::HostedPrimary(QString hostKey, QWidget* child, HostedView hostedView, BackToRoom backToRoom,
                             QWidget* parent)
    : QWidget(parent), _hostedView(std::move(hostedView)), _backToRoom(std::move(backToRoom))
{
    setObjectName(QStringLiteral("hosted-primary"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setChild(std::move(hostKey), child);
}

HostedPrimary::~HostedPrimary() = default;

void HostedPrimary::setChild(QString hostKey, QWidget* child)
{
    if (hostKey != _hostKey) {
        _stack.clear();
        _pending.clear();
    }
    _hostKey = std::move(hostKey);
    if (child != _child) {
        if (_child)
            _child->deleteLater();
        _child = child;
        if (_child)
            layout()->addWidget(_child);
    }
    rebuild();
}

bool HostedPrimary::host(const QString& from, const LinkedColumnItem& item, std::optional<LinkedColumnItem> pending)
{
    const std::optional<QString> page = hostedPageKey(item);
    if (!page)
        return false;
    _stack.append({from, item});
    if (pending)
        _pending.insert(*page, *pending);
    rebuild();
    return true;
}

std::optional<LinkedColumnItem> HostedPrimary::takePending(const QString& key)
{
    const auto at = _pending.constFind(key);
    if (at == _pending.constEnd())
        return std::nullopt;
    LinkedColumnItem item = *at;
    _pending.erase(at);
    return item;
}

void HostedPrimary::leave()
{
    if (_stack.isEmpty())
        return;
    const Entry left = _stack.takeLast();
    if (const std::optional<QString> page = hostedPageKey(left.item))
        _pending.remove(*page);
    const QLatin1String roomPrefix("room:");
    const bool fromRoom = left.from.startsWith(roomPrefix);
    if (!fromRoom)
        _pending.insert(left.from, left.item);
    rebuild();
    if (fromRoom && _backToRoom)
        _backToRoom(left.from.mid(roomPrefix.size()), left.item);
}

void HostedPrimary::rebuild()
{
    if (_hosted) {
        _hosted->hide();
        _hosted->deleteLater();
        _hosted = nullptr;
    }
    QWidget* view = nullptr;
    if (!_stack.isEmpty() && _hostedView) {
        QPointer<HostedPrimary> self(this);
        view = _hostedView(_stack.last().item, [self] {
            if (self)
                self->leave();
        });
    }
    if (view) {
        view->setObjectName(QStringLiteral("hosted-%1-%2").arg(_stack.size()).arg(_stack.last().item.key()));
        _hosted = view;
        layout()->addWidget(view);
        if (_child)
            _child->hide();
        view->show();
    } else if (_child) {
        // The page under is shown again and takes what waits for its column.
        _child->show();
    }
}

HostedPrimary* HostedPrimary::maybeOf(const QWidget* context)
{
    for (const QWidget* at = context; at; at = at->parentWidget())
        if (auto* host = dynamic_cast<const HostedPrimary*>(at))
            return const_cast<HostedPrimary*>(host);
    return nullptr;
}

} // namespace tolvik
