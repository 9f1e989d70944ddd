#include "screens/contacts/contact_request_panel.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <QAccessible>
#include <QVBoxLayout>

namespace tolvik {

ContactRequestPanel::ContactRequestPanel(QString userId, QString displayName, std::optional<QString> teamId,
                                         PanelRoute* route, ContactRequestSend send, QWidget* parent)
    : QWidget(parent)
    , _userId(std::move(userId))
    , _teamId(std::move(teamId))
    , _route(route)
    , _request(send ? std::move(send) : contactRequestSend(std::function<std::optional<QString>()>()))
{
    Q_UNUSED(displayName);
    setObjectName(QStringLiteral("contactRequestPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* note = new ThemedLabel(
        QStringLiteral("They can accept or decline. Accepting opens a direct conversation between you."),
        [] { return AppleTypography::role(AppleTypography::regular(), AppFontSizes::caption()).toFont(); },
        [] { return currentTokens().color(ColorRole::TextSecondary); }, this);
    note->setObjectName(QStringLiteral("contactRequestNote"));
    note->setWordWrap(true);
    column->addWidget(note);

    _message = new AppInput(AppInputVariant::standard, 3, this);
    _message->setObjectName(QStringLiteral("contactRequestMessage"));
    _message->setLabel(QStringLiteral("Message (optional)"));
    _message->setHintText(QStringLiteral("Hi! I'd like to connect."));
    connect(_message, &AppInput::textChanged, this, [this](const QString& text) {
        if (text.size() > kMaxMessageLength)
            _message->setText(text.left(kMaxMessageLength));
    });
    column->addWidget(_message);

    _errorLabel = new ThemedLabel(
        QString(), [] { return AppleTypography::role(AppleTypography::regular(), AppFontSizes::caption()).toFont(); },
        [] { return currentTokens().color(ColorRole::Error); }, this);
    _errorLabel->setObjectName(QStringLiteral("contactRequestError"));
    _errorLabel->setWordWrap(true);
    _errorLabel->hide();
    column->addWidget(_errorLabel);

    _cancel = new AppButton(QStringLiteral("Cancel"));
    _cancel->setObjectName(QStringLiteral("contactRequestCancel"));
    _cancel->setVariant(AppButtonVariant::ghost);
    _send = new AppButton(QStringLiteral("Send request"));
    _send->setObjectName(QStringLiteral("contactRequestSend"));
    _send->setVariant(AppButtonVariant::primary);
    connect(_cancel, &AppInteraction::tapped, this, [this] {
        if (_route && !_sending)
            _route->dismiss();
    });
    connect(_send, &AppInteraction::tapped, this, [this] { spawn(submit(), "contacts.request.send"); });
}

ContactRequestPanel::~ContactRequestPanel() = default;

void ContactRequestPanel::setSending(bool sending)
{
    _sending = sending;
    _message->setFieldEnabled(!sending);
    _cancel->setEnabled(!sending);
    _send->setEnabled(!sending);
    _send->setLoading(sending);
}

void ContactRequestPanel::setError(const QString& error)
{
    _error = error;
    _errorLabel->setText(error);
    _errorLabel->setVisible(!error.isEmpty());
    if (!error.isEmpty() && QAccessible::isActive()) {
        QAccessibleEvent event(_errorLabel, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QCoro::Task<void> ContactRequestPanel::submit()
{
    if (_sending)
        co_return;
    QPointer<ContactRequestPanel> self(this);
    setSending(true);
    setError(QString());
    const ContactRequestSend send = _request;
    const std::optional<ContactRefusal> refusal = co_await send(_message->text(), _teamId, _userId);
    if (!self)
        co_return;
    if (!refusal) {
        // The window's host: the panel is gone once the bar shows.
        SnackBarHost* host = SnackBarHost::forWidget(self->_route ? static_cast<QWidget*>(self->_route) : self);
        if (self->_route)
            self->_route->close(true);
        if (host)
            host->show(SnackBarRequest{QStringLiteral("Contact request sent"), {}, {}, 4000});
        co_return;
    }
    self->setSending(false);
    self->setError(refusal->message);
}

QWidget* buildContactRequestPanel(PanelRoute& route, const QString& displayName, const QString& userId,
                                  const std::optional<QString>& teamId, ContactRequestSend send)
{
    auto* body = new ContactRequestPanel(userId, displayName, teamId, &route, std::move(send));
    auto* panel = new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Connect with ") + displayName), body,
                                    {body->cancelButton(), body->sendButton()}, 360, 0, false, true);
    panel->setObjectName(QStringLiteral("contactRequestAdaptivePanel"));
    return panel;
}

QCoro::Task<void> showContactRequestPanel(QWidget* context, QString displayName, QString userId,
                                          ContactRequestSend send, std::optional<QString> teamId)
{
    PanelBuilder builder = [displayName, userId, teamId, send](PanelRoute& route) {
        return buildContactRequestPanel(route, displayName, userId, teamId, send);
    };
    QCoro::Task<std::optional<bool>> shown = showAdaptivePanel<bool>(context, std::move(builder));
    co_await shown;
}

} // namespace tolvik
