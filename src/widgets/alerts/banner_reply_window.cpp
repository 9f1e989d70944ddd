#include "widgets/alerts/banner_reply_window.h"

#include "providers/notifications/banner_responses.h"
#include "services/notifications/local_notification_service.h"
#include "providers/notifications/notification_actions.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/ui/app_button.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

BannerReplyWindow::BannerReplyWindow(QString payload, int bannerId, QWidget* parent)
    : QWidget(parent, Qt::Window), _payload(std::move(payload)), _bannerId(bannerId)
{
    setObjectName(QStringLiteral("banner-reply-window"));
    setWindowTitle(QStringLiteral("Reply"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    _editor = new QPlainTextEdit(this);
    _editor->setObjectName(QStringLiteral("banner-reply-text"));
    _editor->setPlaceholderText(QStringLiteral("Reply"));
    layout->addWidget(_editor, 1);
    _failure = new QLabel(this);
    _failure->setObjectName(QStringLiteral("banner-reply-failure"));
    _failure->setTextFormat(Qt::PlainText);
    _failure->hide();
    layout->addWidget(_failure);
    _send = new AppButton(QStringLiteral("Send"), this);
    _send->setObjectName(QStringLiteral("banner-reply-send"));
    layout->addWidget(_send, 0, Qt::AlignRight);
    connect(_send, &AppInteraction::tapped, this, [this] { send(); });
    resize(360, 180);
}

BannerReplyWindow* BannerReplyWindow::open(const QString& payload, int bannerId)
{
    auto* window = new BannerReplyWindow(payload, bannerId);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void BannerReplyWindow::send()
{
    const QString text = _editor->toPlainText().trimmed();
    if (text.isEmpty())
        return;
    Json args = Json::object();
    args["room_id"] = roomOfPayload(_payload).value_or(QString()).toStdString();
    args["reply_text"] = text.toStdString();
    if (const std::optional<QString> recipient = recipientOfPayload(_payload))
        args["recipient_id"] = recipient->toStdString();
    _send->setInteractionEnabled(false);
    _failure->hide();
    QPointer<BannerReplyWindow> self(this);
    spawn([](QPointer<BannerReplyWindow> window, Json arguments, int bannerId) -> QCoro::Task<void> {
        const bool sent = co_await NotificationActions::fromDelegate(QStringLiteral("handleInlineReply"),
                                                                    std::move(arguments));
        if (sent && bannerId != 0)
            co_await LocalNotificationService::instance().cancelActive(bannerId);
        if (!window)
            co_return;
        Q_EMIT window->replied(sent);
        if (sent) {
            window->close();
            co_return;
        }
        window->_failure->setText(QStringLiteral("Couldn't send your reply."));
        window->_failure->show();
        window->_send->setInteractionEnabled(true);
    }(self, std::move(args), _bannerId), "a banner reply");
}

} // namespace tolvik
