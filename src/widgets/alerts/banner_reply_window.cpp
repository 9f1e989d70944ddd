#include "widgets/alerts/banner_reply_window.h"

#include "widgets/ui/controls/app_button.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tolvik {

BannerReplyWindow::BannerReplyWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("banner-reply-window"));
    setWindowTitle(QStringLiteral("Reply"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    _editor = new QPlainTextEdit(this);
    _editor->setTabChangesFocus(true);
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

BannerReplyWindow* BannerReplyWindow::open()
{
    auto* window = new BannerReplyWindow();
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
    _send->setInteractionEnabled(false);
    _failure->hide();
    Q_EMIT sendRequested(text);
}

void BannerReplyWindow::showOutcome(bool sent)
{
    Q_EMIT replied(sent);
    if (sent) {
        close();
        return;
    }
    _failure->setText(QStringLiteral("Couldn't send your reply."));
    _failure->show();
    _send->setInteractionEnabled(true);
}

} // namespace tolvik
