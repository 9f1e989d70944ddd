#pragma once

#include "models/chat/media/chat_media_index.h"
#include "widgets/media_viewer/media_viewer_frame.h"
#include "widgets/media_viewer/video_page.h"

#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <functional>

class QStackedWidget;
class QToolButton;

namespace tolvik {

class RouteFade;
class SwipeDownToDismiss;

// "05/03/2025, 2:07 PM" in local time.
QString formatViewerTimestamp(Instant time);

// One photo of the viewer: zooms with Ctrl + wheel or a pinch, pans while
// zoomed, and tells each flip of its zoomed state once.
class ImagePage : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kZoomedAbove = 1.05;
    static constexpr double kMaxScale = 4.0;

    ImagePage(const QString& url, const QString& mediaId, bool ownMessage, const MediaImageBuilder& imageBuilder,
              QWidget* parent = nullptr);

    QTransform transform() const { return _controller; }
    void setTransform(const QTransform& matrix);
    bool isZoomed() const { return _zoomed; }
    QWidget* picture() const { return _picture; }

Q_SIGNALS:
    void zoomedChanged(bool zoomed);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void onChange();
    void placePicture();

    QTransform _controller;
    bool _zoomed = false;
    QWidget* _picture = nullptr;
    QPointF _lastDrag;
};

// The buttons of the viewer's bar that act on the shown item.
enum class MediaViewerAction { share, react, reply, star, forward, download, edit, remove, info };

// What the opener hands the viewer. Only the offered actions show their
// button, except share, which always shows.
struct FullscreenMediaViewerOptions
{
    ChatMediaIndex index;
    MediaImageBuilder imageBuilder; // absent: local files only
    std::shared_ptr<VideoSourceResolver> video; // the account's videos
    QList<MediaViewerAction> offered;

    bool offers(MediaViewerAction action) const { return offered.contains(action); }
};

// The black window-filling viewer paging through a media index.
class FullscreenMediaViewer : public QWidget
{
    Q_OBJECT

public:
    explicit FullscreenMediaViewer(FullscreenMediaViewerOptions options, QWidget* parent = nullptr);
    ~FullscreenMediaViewer() override;

    // Fills `window` (following its size), fades in over 220 ms and takes the
    // keyboard focus; once closed it fades out over 180 ms and deletes itself.
    static FullscreenMediaViewer* openOver(QWidget* window, FullscreenMediaViewerOptions options);

    int currentIndex() const { return _currentIndex; }
    bool chromeVisible() const { return _chromeVisible; }
    bool isZoomed() const { return _zoomed; }
    // The open and close fade; null unless opened with openOver.
    RouteFade* fade() const { return _fade; }
    // Paging and swipe-to-close, both off while a photo is zoomed.
    bool pagingEnabled() const { return !_zoomed; }
    bool swipeEnabled() const;

    void goToIndex(int index);
    void goNext();
    void goPrev();
    void toggleChrome();
    void closeViewer();

    MediaViewerScaffold* scaffold() const { return _scaffold; }
    DesktopViewerTopBar* topBar() const { return _topBar; }
    ThumbnailStrip* strip() const { return _strip; }
    // The page of item `index`, built on first use.
    QWidget* pageAt(int index);

Q_SIGNALS:
    void closed();
    // An offered action tapped for `item`. The viewer has closed itself before a remove.
    void actionRequested(tolvik::MediaViewerAction action, const tolvik::ChatMediaItem& item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildFrame();
    void setZoomed(bool zoomed);
    void showCurrentPage();
    void updateChevrons();
    ViewerBarActions barActions();

    FullscreenMediaViewerOptions _options;
    int _currentIndex = 0;
    bool _chromeVisible = true;
    bool _zoomed = false;
    bool _closing = false;
    RouteFade* _fade = nullptr;
    QStackedWidget* _pager = nullptr;
    QList<QWidget*> _pages;
    SwipeDownToDismiss* _swipe = nullptr;
    MediaViewerScaffold* _scaffold = nullptr;
    DesktopViewerTopBar* _topBar = nullptr;
    ThumbnailStrip* _strip = nullptr;
    QToolButton* _prev = nullptr;
    QToolButton* _next = nullptr;
    ViewerPageGesture _gesture;
};

} // namespace tolvik
