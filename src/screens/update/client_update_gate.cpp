#include "screens/update/client_update_gate.h"

#include "providers/features/client_update_notifier.h"
#include "providers/state/listen.h"
#include "screens/update/update_required_screen.h"

#include <QEvent>
#include <QGridLayout>

namespace tolvik {

ClientUpdateGate::ClientUpdateGate(QWidget* content, ClientUpdateNotifier& notifier, QWidget* parent)
    : QWidget(parent), _content(content), _notifier(&notifier)
{
    setObjectName(QStringLiteral("clientUpdateGate"));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _content->setParent(this);
    layout->addWidget(_content, 0, 0);
    // The blocking screen is made the first time an update is required: nearly every
    // start never shows it.
    listen(
        notifier, this, [this](const ClientUpdateState& state) {
            _updateUrl = state.updateUrl;
            if (_screen)
                _screen->setUpdateUrl(state.updateUrl);
            showBlocking(state.required);
        },
        true);
}

ClientUpdateGate::~ClientUpdateGate() = default;

bool ClientUpdateGate::isBlocking() const
{
    return _screen && !_screen->isHidden();
}

void ClientUpdateGate::showBlocking(bool required)
{
    if (required && !_screen) {
        QPointer<ClientUpdateNotifier> watched(_notifier);
        _screen = new UpdateRequiredScreen(
            [](std::optional<QString> url) { return openClientUpdate(std::move(url)); },
            [watched]() -> QCoro::Task<void> {
                if (watched)
                    return watched->check();
                return []() -> QCoro::Task<void> { co_return; }();
            },
            this);
        _screen->setUpdateUrl(_updateUrl);
        static_cast<QGridLayout*>(layout())->addWidget(_screen, 0, 0);
    }
    // Disabled content takes neither clicks nor keyboard focus.
    _content->setEnabled(!required);
    if (!_screen)
        return;
    _screen->setVisible(required);
    if (required) {
        _screen->raise();
        if (_content->isAncestorOf(focusWidget()))
            _screen->setFocus();
    }
}

} // namespace tolvik
