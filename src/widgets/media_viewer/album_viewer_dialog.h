#pragma once

#include "models/chat/messages/chat_message.h"
#include "utils/time/clock.h"
#include "widgets/media_viewer/media_viewer_frame.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>

class QHBoxLayout;
class QPainter;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace tolvik {

class ImagePage;
class RouteFade;
class SwipeDownToDismiss;

// What the album may ask its opener to do: the first eight act on the shown
// image, the last three on the selection.
enum class AlbumViewerAction {
    download,
    forward,
    reply,
    toggleStar,
    react,
    info,
    deleteForMe,
    deleteForEveryone,
    forwardMessages,
    downloadMessages,
    deleteMessagesForMe,
};

struct AlbumViewerInputs
{
    QList<ChatMessage> messages; // in album order
    int initialIndex = 0;
    MediaImageBuilder imageBuilder; // absent: local files only
    std::optional<QString> currentUserId;
    // Messages labelled starred ("Unstar").
    QSet<QString> starredIds;
    // The actions the opener handles; the others' controls are hidden.
    QList<AlbumViewerAction> offered;

    bool offers(AlbumViewerAction action) const { return offered.contains(action); }
};

// One entry of the album's more menu.
struct AlbumMoreEntry
{
    QString key;
    QString label;
    char32_t icon = 0; // a glyph of the app's icon font
    bool destructive = false;
    AlbumViewerAction action = AlbumViewerAction::reply;
};

// One 48-point tile of the album's filmstrip: a tap, and a press held for
// kLongPressMs, reported by signal.
class AlbumFilmstripTile : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSide = 48;
    static constexpr int kLongPressMs = 500;

    AlbumFilmstripTile(const ChatMessage& message, const MediaImageBuilder& imageBuilder, QWidget* parent = nullptr);

    void setMarks(bool current, bool selected);
    bool isCurrent() const { return _current; }
    bool isSelected() const { return _selected; }
    // The current border and the selection's wash and check.
    void paintMarks(QPainter& painter) const;

Q_SIGNALS:
    void tapped();
    void longPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* _picture = nullptr;
    QWidget* _marks = nullptr;
    bool _current = false;
    bool _selected = false;
    bool _held = false;
    TimerHandle _hold;
};

// The album of one bubble, full window: one image at a time with zoom and
// swipe-down to close, who sent it and where it is in the album, download,
// forward and a more menu, the react button and file name, and a filmstrip
// whose long press starts a selection for acting on several images at once.
// It never reaches the chat state: every action is told to the opener.
class AlbumViewerDialog : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTileStride = 54; // a tile and its gap
    static constexpr int kScrollMs = 220;

    explicit AlbumViewerDialog(AlbumViewerInputs inputs, QWidget* parent = nullptr);
    ~AlbumViewerDialog() override;

    // Fills `window` (following its size), fades in over 220 ms and takes the
    // keyboard focus; once closed it fades out over 180 ms and deletes itself.
    static AlbumViewerDialog* openOver(QWidget* window, AlbumViewerInputs inputs);

    int currentIndex() const { return _currentIndex; }
    // The open and close fade; null unless opened with openOver.
    RouteFade* fade() const { return _fade; }
    bool inSelection() const { return _inSelection; }
    const std::set<int>& selectedIndices() const { return _selected; }
    bool chromeVisible() const { return _chromeVisible; }
    bool pagingEnabled() const;
    bool swipeEnabled() const;
    // The messages at the selected indices, in album order.
    QList<ChatMessage> selectedMessages() const;
    // The shown message's more-menu entries.
    QList<AlbumMoreEntry> moreMenuEntries() const;
    // A star changed while the album is open.
    void setStarred(const QString& messageId, bool starred);
    bool isStarred(const QString& messageId) const { return _in.starredIds.contains(messageId); }
    // Runs the first entry with `key`; false when there is none.
    bool chooseMoreEntry(const QString& key);

    void goToIndex(int index);
    void enterSelectionMode(int index);
    void toggleSelection(int index);
    void exitSelectionMode();
    void toggleChrome();
    // Back, close or Escape: ends the selection first, else closes.
    void requestBack();

    // Parts, for tests and owners.
    QWidget* topBar() const { return _topBar; }
    QWidget* bottomRow() const { return _bottomRow; }
    QScrollArea* filmstrip() const { return _filmstrip; }
    QList<AlbumFilmstripTile*> tiles() const { return _tiles; }
    QWidget* pageAt(int index);
    // The top bar's button with this tooltip, or null.
    QToolButton* barButton(const QString& tooltip) const;
    // The texts of the top bar's lines (sender and position, or the count).
    QStringList barTexts() const;

Q_SIGNALS:
    void closed();
    // An offered action on the shown image.
    void actionRequested(tolvik::AlbumViewerAction action, const tolvik::ChatMessage& message);
    // An offered action on the selected images, in album order. Forward and
    // delete end the selection first; download keeps it.
    void messagesActionRequested(tolvik::AlbumViewerAction action, const QList<tolvik::ChatMessage>& messages);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Emits `action` for `message` from a control of the dialog.
    std::function<void()> requester(AlbumViewerAction action, const ChatMessage& message);
    bool isMine(const ChatMessage& message) const;
    void refresh();
    void rebuildTopBar();
    void rebuildBottomRow();
    void refreshTiles();
    void ensureFilmstripVisible(int index);
    void closeDialog();
    void openMoreMenu();
    void setZoomed(bool zoomed);

    AlbumViewerInputs _in;
    int _currentIndex = 0;
    bool _inSelection = false;
    std::set<int> _selected;
    bool _chromeVisible = true;
    bool _zoomed = false;
    bool _closing = false;
    RouteFade* _fade = nullptr;
    MediaViewerScaffold* _scaffold = nullptr;
    QWidget* _topHolder = nullptr;
    QWidget* _topBar = nullptr;
    QWidget* _bottomHolder = nullptr;
    QWidget* _bottomRow = nullptr;
    QStackedWidget* _pager = nullptr;
    QList<QWidget*> _pages;
    SwipeDownToDismiss* _swipe = nullptr;
    QScrollArea* _filmstrip = nullptr;
    QList<AlbumFilmstripTile*> _tiles;
    QList<QToolButton*> _barButtons;
    ViewerPageGesture _gesture;
};

} // namespace tolvik
