#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace tolvik {

class AppButton;

// The small window that takes a reply to a chat banner where the desktop's
// banners have no reply field. Send asks for the trimmed text to go out
// (sendRequested); whoever opened the window sends it and tells the outcome:
// a sent reply closes the window, a failed one says so and lets the user try again.
class BannerReplyWindow : public QWidget
{
    Q_OBJECT

public:
    explicit BannerReplyWindow(QWidget* parent = nullptr);

    // Opens one, raised over the other windows.
    static BannerReplyWindow* open();

    QPlainTextEdit* editor() const { return _editor; }
    AppButton* sendButton() const { return _send; }
    // The outcome of the last sendRequested.
    void showOutcome(bool sent);

Q_SIGNALS:
    // The non-empty, trimmed reply; Send stays off until showOutcome.
    void sendRequested(const QString& text);
    void replied(bool sent);

private:
    void send();
    QPlainTextEdit* _editor;
    AppButton* _send;
    QLabel* _failure;
};

} // namespace tolvik
