#pragma once

#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppButton;
class SystemShare;

struct ShareSheetFooterConfig
{
    std::optional<QString> url; // none while not known: both buttons disabled
    QString title;
    SystemShare* share = nullptr; // none: no share sheet, as on this desktop (the link is copied)
};

// "Copy link" and the share button under a sharing view. The share button
// falls back to copying where the system has no share sheet.
class ShareSheetFooter : public QWidget
{
public:
    static constexpr qint64 kCopiedMs = 2000;

    explicit ShareSheetFooter(ShareSheetFooterConfig config, QWidget* parent = nullptr);
    ~ShareSheetFooter() override;

    void setUrl(std::optional<QString> url);
    bool isCopied() const { return _copied; }
    bool isSharing() const { return _sharing; }
    AppButton* copyButton() const { return _copyButton; }
    AppButton* shareButton() const { return _shareButton; }
    // The title, a line break, then the address.
    static QString sharedText(const QString& title, const QString& url);

    [[nodiscard]] QCoro::Task<void> copy(QString url);
    [[nodiscard]] QCoro::Task<void> share(QString url);

private:
    void refresh();

    ShareSheetFooterConfig _config;
    bool _copied = false;
    bool _sharing = false;
    TimerHandle _copiedTimer;
    AppButton* _copyButton = nullptr;
    AppButton* _shareButton = nullptr;
};

} // namespace tolvik
