#pragma once

#include "providers/contacts/contact_request_send.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace tolvik {

class AppButton;
class AppInput;
class PanelRoute;
class ThemedLabel;

// Asks one person to connect, with an optional message of at most 500
// characters. A refusal stays in the panel under the field, with the message
// kept; a success closes it and says "Contact request sent".
class ContactRequestPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxMessageLength = 500;

    // `send` none: contactRequestSend with a client of its own.
    ContactRequestPanel(QString userId, QString displayName, std::optional<QString> teamId, PanelRoute* route,
                        ContactRequestSend send = {}, QWidget* parent = nullptr);
    ~ContactRequestPanel() override;

    AppInput* messageField() const { return _message; }
    AppButton* cancelButton() const { return _cancel; }
    AppButton* sendButton() const { return _send; }
    QString errorText() const { return _error; }
    bool isSending() const { return _sending; }

    [[nodiscard]] QCoro::Task<void> submit();

private:
    void setSending(bool sending);
    void setError(const QString& error);

    QString _userId;
    std::optional<QString> _teamId;
    QPointer<PanelRoute> _route;
    ContactRequestSend _request;
    AppInput* _message;
    ThemedLabel* _errorLabel;
    AppButton* _cancel;
    AppButton* _send;
    QString _error;
    bool _sending = false;
};

// The panel for a route: title "Connect with <name>", the panel's body and its two actions.
QWidget* buildContactRequestPanel(PanelRoute& route, const QString& displayName, const QString& userId,
                                  const std::optional<QString>& teamId, ContactRequestSend send = {});

// Opens the panel over `context`'s window, sending through `send`; completes when it closes.
[[nodiscard]] QCoro::Task<void> showContactRequestPanel(QWidget* context, QString displayName, QString userId,
                                                        ContactRequestSend send,
                                                        std::optional<QString> teamId = std::nullopt);

} // namespace tolvik
