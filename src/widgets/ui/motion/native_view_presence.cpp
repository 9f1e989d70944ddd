#include "widgets/ui/motion/native_view_presence.h"

#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

NativeViewPresence& NativeViewPresence::instance()
{
    static NativeViewPresence* presence = new NativeViewPresence();
    return *presence;
}

void NativeViewPresence::set(const void* host, bool visible)
{
    const bool before = showing();
    if (visible)
        _hosts.insert(host);
    else
        _hosts.remove(host);
    if (showing() != before)
        Q_EMIT showingChanged(showing());
}

NativeViewHost::NativeViewHost(QWidget* child, QWidget* parent)
    : QWidget(parent), _child(child)
{
    setObjectName(QStringLiteral("nativeViewHost"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}

NativeViewHost::~NativeViewHost()
{
    if (!_applied)
        return;
    // Removed a turn later like any change; the key outlives the host.
    const void* key = this;
    QTimer::singleShot(0, &NativeViewPresence::instance(), [key] { NativeViewPresence::instance().set(key, false); });
}

void NativeViewHost::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    sync();
}

void NativeViewHost::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    sync();
}

void NativeViewHost::sync()
{
    const bool wanted = isVisible();
    if (wanted == _wanted)
        return;
    _wanted = wanted;
    schedule();
}

void NativeViewHost::schedule()
{
    if (_scheduled)
        return;
    _scheduled = true;
    QTimer::singleShot(0, this, [this] {
        _scheduled = false;
        apply();
    });
}

void NativeViewHost::apply()
{
    if (_wanted == _applied)
        return;
    _applied = _wanted;
    NativeViewPresence::instance().set(this, _applied);
}

} // namespace tolvik
