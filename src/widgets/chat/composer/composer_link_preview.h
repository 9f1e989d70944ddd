#pragma once

#include "models/chat/messages/link_preview.h"
#include "widgets/chat_media/chat_media_services.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace tolvik {

class ChatImageLoad;

// The composer's preview of the first web address being typed: picture,
// title, description and host, with a close key. Closing hides it for that
// address until the message is sent; nothing shows while the page loads or
// when it offers neither a title nor a picture.
class ComposerLinkPreview : public QWidget
{
    Q_OBJECT

public:
    // `media` fetches the previews and their pictures; without its link previews none shows.
    explicit ComposerLinkPreview(ChatMediaServices media, QWidget* parent = nullptr);
    ~ComposerLinkPreview() override;

    // Follows the composer's text: picks its first web address.
    void setText(const QString& text);
    // A sent message forgets the closed address.
    void clearDismissed();
    void dismiss();

    // The address shown (or being fetched); empty for none.
    const QString& url() const { return _url; }
    const std::optional<QString>& dismissedUrl() const { return _dismissedUrl; }
    bool isLoading() const;
    std::optional<LinkPreview> preview() const;
    // The card is drawn (fetched, with a title or a picture, not dismissed).
    bool showsCard() const;
    // 56 for a page picture, 40 for a site icon, 0 without either.
    int pictureWidth() const;
    QWidget* closeKey() const { return _close; }

    QSize sizeHint() const override;

    struct Load;

Q_SIGNALS:
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showAddress(const QString& url);
    void loaded();
    void sync();

    QString _url;
    std::optional<QString> _dismissedUrl;
    std::shared_ptr<Load> _load;
    std::unique_ptr<ChatImageLoad> _picture;
    ChatMediaServices _media;
    QWidget* _close = nullptr;
};

} // namespace tolvik
