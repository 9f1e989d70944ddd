#pragma once

#include "core/theme/app_tokens.h"
#include "models/chat/messages/link_preview.h"
#include "widgets/chat/transcript/message_content_view.h"

#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class ChatImageLoad;

// The compact card's width and media height for the width offered (none or
// not above 0: unbounded, read as 380) on a window this wide: at most 380, or
// 70 % of a narrow window; media 0.52 of the width within 140 to 220.
struct CompactLinkCardSize
{
    int width = 0;
    qreal mediaHeight = 0;
};
CompactLinkCardSize compactLinkCardSize(std::optional<int> offeredWidth, int viewportWidth);
// The full card: at most 400, or 75 % of a narrow window.
int fullLinkCardWidth(int offeredWidth, int viewportWidth);

// The preview of a web link in a message row. The full form replaces the text
// of a pure-link message (image, site, title, description, the URL row); the
// compact form sits under the message's text (image, title, host) and shows
// nothing when the page offers none of image, title and description. One load
// per card: answers the service already holds show at once.
class LinkPreviewCard final : public MessageContentView
{
public:
    enum class Form { full, compact };
    static constexpr int kCompactGap = 8;

    // `open` opens the address; true when it opened. `text` (compact only)
    // is the message text drawn above the card. `media` fetches the page's
    // preview and its pictures; without its link previews the card stays empty.
    LinkPreviewCard(Form form, QString url, bool isOwn, AppTokens tokens, int viewportWidth,
                    const ChatMediaServices& media, std::function<bool(const QString&)> open,
                    std::unique_ptr<MessageContentView> text = nullptr);
    ~LinkPreviewCard() override;

    QSize layout(int width) override;
    QSize size() const override { return _size; }
    void paint(QPainter& painter, QPoint origin) const override;
    ContentPointerResult mouseMove(QPoint local) override;
    ContentPointerResult mousePress(QPoint local, Qt::MouseButton button) override;
    ContentPointerResult mouseRelease(QPoint local, Qt::MouseButton button) override;
    void mouseLeave() override;
    QString accessibleText() const override;

    Form form() const { return _form; }
    const QString& url() const { return _url; }
    bool isLoading() const;
    std::optional<LinkPreview> preview() const;
    // The compact card has nothing to show (the text stands alone).
    bool cardHidden() const;
    // Where the card lies in part-local points (empty when hidden).
    QRect cardRect() const { return _cardRect; }
    // The title line as drawn: the page's title, else the host ("link" without one).
    QString titleText() const;
    // The compact card's media height at the last layout (0 without media).
    qreal mediaHeight() const { return _mediaHeight; }
    // The full card draws a post of the X service (its media, author and text).
    bool showsXPost() const;
    // The X card's header: the title, else the author, else the host, else the service's domain.
    QString xPostHeader() const;

    struct Load;

private:
    void loaded();
    void tap();
    int fullHeight(int width) const;
    int compactHeight(int width) const;
    int xPostHeight(int width) const;
    void paintFull(QPainter& painter, const QRectF& box) const;
    void paintXPost(QPainter& painter, const QRectF& box) const;
    void paintCompact(QPainter& painter, const QRectF& box) const;

    Form _form;
    QString _url;
    bool _isOwn;
    AppTokens _tokens;
    int _viewportWidth;
    ChatMediaServices _media;
    std::function<bool(const QString&)> _open;
    std::unique_ptr<MessageContentView> _text;
    std::shared_ptr<Load> _load;
    std::unique_ptr<ChatImageLoad> _image;
    std::unique_ptr<ChatImageLoad> _favicon;
    QSize _size;
    QRect _cardRect;
    qreal _mediaHeight = 0;
    bool _pressed = false;
};

} // namespace tolvik
