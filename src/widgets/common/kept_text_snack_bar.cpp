#include "widgets/common/kept_text_snack_bar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace tolvik {

bool copyKeptTextToClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    return clipboard->text() == text;
}

SnackBarRequest keptTextSnackRequest(const QString& message, const QString& kept, qint64 durationMs,
                                     std::function<void(bool copied)> told)
{
    SnackBarRequest request;
    request.text = message;
    request.tone = SnackBarTone::failure;
    request.durationMs = durationMs;
    request.actionLabel = QString::fromUtf8(kKeptTextCopyLabel);
    request.onAction = [kept, told = std::move(told)] {
        const bool copied = copyKeptTextToClipboard(kept);
        if (told)
            told(copied);
    };
    return request;
}

quint64 showKeptTextSnackBar(SnackBarHost* host, const QString& message, const QString& kept, qint64 durationMs)
{
    if (!host)
        return 0;
    QPointer<SnackBarHost> guard(host);
    return host->show(keptTextSnackRequest(message, kept, durationMs, [guard](bool copied) {
        if (!guard)
            return;
        SnackBarRequest said;
        said.text = QString::fromUtf8(copied ? kKeptTextCopied : kKeptTextCopyFailed);
        said.tone = copied ? SnackBarTone::success : SnackBarTone::failure;
        said.durationMs = 2000;
        guard->show(std::move(said));
    }));
}

} // namespace tolvik
