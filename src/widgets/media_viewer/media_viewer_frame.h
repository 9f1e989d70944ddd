#pragma once

#include "models/chat/media/chat_media_index.h"
#include "widgets/chat_media/chat_media_services.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QEvent;
class QLabel;
class QToolButton;
class QVariantAnimation;

namespace tolvik {

class ChatImageLoad;

enum class MediaImageFit
{
    cover,
    contain,
};

// What a viewer asks of its image builder for one picture.
struct MediaImageRequest
{
    QString url;
    MediaImageFit fit = MediaImageFit::cover;
    QString messageId;
    // Only the viewer's own messages may name a file of this device.
    bool ownMessage = false;
    // Shown when the picture itself cannot be loaded (required).
    std::function<QWidget*(QWidget* parent)> errorBuilder;
    // Shown while the picture is on its way; absent: nothing.
    std::function<QWidget*(QWidget* parent)> loadingBuilder;
};

// The control that shows one picture of a viewer page or thumbnail.
using MediaImageBuilder = std::function<QWidget*(const MediaImageRequest& request, QWidget* parent)>;

// A chat picture loaded through the chat image loader (signed when it has a
// message id). New inputs with the same address and message id keep the
// load; a change of either starts a new one.
class SignedGalleryImage : public QWidget
{
public:
    // `media`: the account's image cache and signer (without them only local files show).
    SignedGalleryImage(MediaImageRequest request, const ChatMediaServices& media, QWidget* parent = nullptr);
    ~SignedGalleryImage() override;

    void setRequest(MediaImageRequest request);
    const MediaImageRequest& request() const { return _request; }
    // The load under way or done; null only before the first one.
    ChatImageLoad* pending() const;

    // The builder rooms' media lists hand to the viewer.
    static MediaImageBuilder builder(ChatMediaServices media);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ensureLoad();
    void onLoadChanged();
    void placeOverlay();

    MediaImageRequest _request;
    ChatMediaServices _media;
    QPointer<ChatImageLoad> _pending;
    QPointer<QWidget> _overlay; // the error or loading picture
};

// The broken-picture mark of thumbnails and pages.
QWidget* makeBrokenImageMark(QWidget* parent, int iconSize);

// One 56-point tile of the thumbnail strip.
class ThumbnailCell : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSide = 56;

    ThumbnailCell(const ChatMediaItem& item, bool selected, const MediaImageBuilder& imageBuilder,
                  QWidget* parent = nullptr);

    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    // The builder's picture; null for an item without an address.
    QWidget* picture() const { return _picture; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool _selected;
    bool _video;
    QWidget* _picture = nullptr;
};

// The horizontally scrolling row of thumbnails under the pages.
class ThumbnailStrip : public QWidget
{
    Q_OBJECT

public:
    ThumbnailStrip(const QList<ChatMediaItem>& items, int currentIndex, std::function<void(int)> onSelect,
                   const MediaImageBuilder& imageBuilder, QWidget* parent = nullptr);

    void setCurrentIndex(int index);
    QList<ThumbnailCell*> cells() const { return _cells; }

private:
    QList<ThumbnailCell*> _cells;
};

// The handlers of the viewer's top bar; absent optional ones hide their button.
struct ViewerBarActions
{
    std::function<void()> close; // required
    std::function<void()> share; // required
    std::function<void()> react;
    std::function<void()> reply;
    std::function<void()> star;
    std::function<void()> forward;
    std::function<void()> download;
    std::function<void()> edit;
    std::function<void()> remove;
    std::function<void()> info;
};

// The dark bar over the viewer: avatar, sender and time, then the actions.
class DesktopViewerTopBar : public QWidget
{
public:
    static constexpr int kBarHeight = 56;

    DesktopViewerTopBar(const QString& title, const QString& subtitle, bool starred, ViewerBarActions actions,
                        QWidget* parent = nullptr);

    // The buttons in their order, by tooltip.
    QStringList buttonTooltips() const;
    QToolButton* button(const QString& tooltip) const;
    QString title() const;
    QString subtitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
    QList<QToolButton*> _buttons;
};

// A part of the viewer's chrome: its content while shown, a closed box
// otherwise, with the height and opacity moving over 180 ms.
class ViewerChromePanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kFadeMs = 180;

    explicit ViewerChromePanel(QWidget* content, QWidget* parent = nullptr);

    void setShown(bool shown, bool animate = true);
    bool isContentShown() const { return _shown; }
    QWidget* content() const { return _content; }

private:
    QWidget* _content;
    QVariantAnimation* _motion;
    bool _shown = true;
};

// The black page holding the top bar, the pages, the caption and the strip.
class MediaViewerScaffold : public QWidget
{
public:
    struct Parts
    {
        QWidget* topPanel = nullptr;
        QWidget* body = nullptr;
        std::optional<QString> caption;
        QWidget* thumbnailStrip = nullptr;
        QWidget* actionBar = nullptr;
        QWidget* reactRow = nullptr;
    };

    explicit MediaViewerScaffold(Parts parts, bool chromeVisible, QWidget* parent = nullptr);

    void setChromeVisible(bool visible);
    bool chromeVisible() const { return _chromeVisible; }
    // The chrome panels top to bottom (top bar, caption, rows below).
    QList<ViewerChromePanel*> chromePanels() const { return _panels; }
    // Null when the caption is absent or empty.
    QLabel* captionLabel() const { return _caption; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<ViewerChromePanel*> _panels;
    QLabel* _caption = nullptr;
    bool _chromeVisible;
};

// Tells a tap from a sideways drag over a viewer's pages: a release within
// 6 points of its press is a tap; a mostly sideways one beyond 80 points
// pages while paging is on.
class ViewerPageGesture
{
public:
    enum class Outcome { none, tap, next, previous };
    static constexpr double kPageDistance = 80;

    // Feed it every event of the watched page area.
    Outcome take(const QEvent* event, bool pagingEnabled);

private:
    QPointF _pressAt;
    bool _pressed = false;
};

} // namespace tolvik
