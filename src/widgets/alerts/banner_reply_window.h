#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace tolvik {

class AppButton;

// The small window that takes a reply to a chat banner where the desktop's
// banners have no reply field. Sending answers "handleInlineReply" for the
// banner's room and recipient; it closes once the reply went out.
class BannerReplyWindow : public QWidget
{
    Q_OBJECT

public:
    BannerReplyWindow(QString payload, int bannerId, QWidget* parent = nullptr);

    // Opens one for a banner's payload, raised over the other windows.
    static BannerReplyWindow* open(const QString& payload, int bannerId);

    QPlainTextEdit* editor() const { return _editor; }
    AppButton* sendButton() const { return _send; }

Q_SIGNALS:
    void replied(bool sent);

private:
    void send();
    QString _payload;
    int _bannerId;
    QPlainTextEdit* _editor;
    AppButton* _send;
    QLabel* _failure;
};

} // namespace tolvik
