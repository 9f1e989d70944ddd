#include "screens/settings/notifications_section.h"

#include "providers/notifications/notification_settings_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/ui/app_spinner.h"

#include <QVBoxLayout>

namespace tolvik {

NotificationsSection::NotificationsSection(StateContainer& state, QWidget* parent) : QWidget(parent), _state(state)
{
    setObjectName(QStringLiteral("notifications-section"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    NotificationSettingsNotifier& settings = _state.read(notificationSettingsProvider);
    listen(settings, this, [this](const NotificationSettingsState& s) { render(s); }, true);
}

void NotificationsSection::render(const NotificationSettingsState& state)
{
    if (_body) {
        _body->deleteLater();
        _body = nullptr;
    }
    QWidget* body = nullptr;
    if (state.loading) {
        auto* spinner = new AppSpinner(AppSpinnerSize::md, this);
        spinner->setObjectName(QStringLiteral("notifications-loading"));
        body = spinner;
    } else if (state.loadFailed) {
        auto* failure = new SettingsLoadFailure(QStringLiteral("Could not load notification settings"), false, true, this);
        failure->setObjectName(QStringLiteral("notifications-load-failure"));
        StateContainer* container = &_state;
        connect(failure, &SettingsLoadFailure::retryRequested, this, [container] {
            spawn(container->read(notificationSettingsProvider).reload(), "reloading the notification settings");
        });
        body = failure;
    } else {
        body = settingsNoteCard(QStringLiteral("Your notification settings are loaded."), this);
        body->setObjectName(QStringLiteral("notifications-loaded"));
    }
    _body = body;
    static_cast<QVBoxLayout*>(layout())->addWidget(body, 0, state.loading ? Qt::AlignCenter : Qt::Alignment());
}

} // namespace tolvik
