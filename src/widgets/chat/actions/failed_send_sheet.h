#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class PanelRoute;

// The sheet a failed own message opens: why it was not sent, "Send again"
// and "Delete". Each action closes the sheet before it runs.
class FailedSendSheet : public QWidget
{
    Q_OBJECT

public:
    // `refusal` is the backend's reason as stored for the send, if any.
    explicit FailedSendSheet(const std::optional<QString>& refusal, QWidget* parent = nullptr);

    static QString headerText() { return QStringLiteral("Your message was not sent."); }
    // The sentence under the header; empty without a refusal.
    QString refusalText() const { return _refusalText; }

Q_SIGNALS:
    void sendAgainChosen();
    void deleteChosen();

private:
    QString _refusalText;
};

struct FailedSendChoices
{
    std::function<void()> sendAgain;
    std::function<void()> remove;
};

// Opens the sheet over the window of `context` as a bottom sheet.
PanelRoute* openFailedSendSheet(QWidget* context, const std::optional<QString>& refusal, FailedSendChoices choices);

// Discards a failed send. When it fails and the same account is still signed
// in, "Couldn't delete the message. Try again." shows on the window of
// `context`; after an account change nothing is shown.
QCoro::Task<void> discardFailedSend(QPointer<QWidget> context, std::function<QCoro::Task<void>()> discard,
                                    std::function<bool()> sameAccount);

inline constexpr const char* kDiscardFailedText = "Couldn't delete the message. Try again.";

// Runs `work`; when it fails and `sameAccount` (when given) still holds,
// shows `failureText` on the window of `context`.
QCoro::Task<void> runWithFailureNotice(QPointer<QWidget> context, std::function<QCoro::Task<void>()> work,
                                       std::function<bool()> sameAccount, QString failureText);

} // namespace tolvik
