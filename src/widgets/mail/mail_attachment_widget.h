#pragma once

#include "models/chat/mail_attachment.h"
#include "utils/json/json_fwd.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

// How a chip fetches a provider attachment: the view (for its notices), the
// download address and the file name. The default saves it through the chat
// media download service with the user's sign-in token.
using MailAttachmentDownloader = std::function<void(QWidget* view, const QString& url, const QString& fileName)>;

// One attachment of a message that came in or went out by e-mail: a chip with
// the type icon, the name and the size, and a summary box when there is one.
// A provider attachment downloads through the backend; else a plain http(s)
// link opens in the browser; else the chip is inert.
class MailAttachmentWidget : public QWidget
{
public:
    MailAttachmentWidget(const Json& attachment, bool isOwn, QString messageId, QWidget* parent = nullptr);

    // The backend download address; none without a provider attachment id.
    static std::optional<QString> downloadUrlFor(const QString& messageId, const Json& attachment);
    // Replaces the default download (tests); an empty function restores it.
    void setDownloader(MailAttachmentDownloader downloader);

    const MailAttachment& attachment() const { return _attachment; }
    bool isOpenable() const;
    QWidget* chip() const { return _chip; }
    QWidget* summaryBox() const { return _summary; }
    // As a tap on the chip does.
    void open();

private:
    MailAttachment _attachment;
    bool _isOwn;
    QString _messageId;
    std::optional<QString> _downloadUrl;
    MailAttachmentDownloader _downloader;
    QWidget* _chip = nullptr;
    QWidget* _summary = nullptr;
};

} // namespace tolvik
