#pragma once

#include "models/chat/media/mail_attachment.h"
#include "utils/json/json_fwd.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

// One attachment of a message that came in or went out by e-mail: a chip with
// the type icon, the name and the size, and a summary box when there is one.
// A provider attachment asks its screen to download it from the backend (the
// screen saves it with the account's token); else a plain http(s) link opens
// in the browser; else the chip is inert.
class MailAttachmentWidget : public QWidget
{
    Q_OBJECT

public:
    MailAttachmentWidget(const Json& attachment, bool isOwn, QString messageId, QWidget* parent = nullptr);

    // The backend download address; none without a provider attachment id.
    static std::optional<QString> downloadUrlFor(const QString& messageId, const Json& attachment);
    const MailAttachment& attachment() const { return _attachment; }
    bool isOpenable() const;
    QWidget* chip() const { return _chip; }
    QWidget* summaryBox() const { return _summary; }
    // As a tap on the chip does.
    void open();

Q_SIGNALS:
    // A provider attachment was tapped: the backend address and the file name to save it as.
    void downloadRequested(const QString& url, const QString& fileName);

private:
    MailAttachment _attachment;
    bool _isOwn;
    QString _messageId;
    std::optional<QString> _downloadUrl;
    QWidget* _chip = nullptr;
    QWidget* _summary = nullptr;
};

} // namespace tolvik
