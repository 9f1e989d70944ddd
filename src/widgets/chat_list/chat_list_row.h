#pragma once

#include "core/theme/apple_typography.h"
#include "models/chat/rooms/embed_room_records.h"

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// An icon drawn in front of a row's preview (delivery ticks, the hidden-preview lock).
struct ChatListMarker
{
    char32_t glyph = 0;
    QColor color;
    bool doubled = false; // drawn twice, a little apart (the double check)

    bool operator==(const ChatListMarker&) const = default;
};

// The child widgets are taken over by the row. A config handed to setConfig may
// name the same children again (they stay as they are); a child it no longer
// names is deleted, unless its owner took it back (gave it another parent) first.
struct ChatListRowConfig
{
    QWidget* leading = nullptr; // the avatar; taken over
    QString title;
    std::optional<QString> tag;
    std::optional<RoomMirror> mirror;
    QString preview;
    std::optional<QString> previewPrefix;
    std::optional<ChatListMarker> marker;
    QWidget* activityLine = nullptr; // replaces the preview line; taken over
    QString time;                    // empty: no time
    QWidget* threadToggle = nullptr; // taken over; a tap on it tells threadToggleTapped
    int unreadCount = 0;
    int mentionCount = 0;
    bool pinned = false;
    bool muted = false;
    QWidget* trailing = nullptr; // taken over
    bool selected = false;
    bool active = false;
    // Opens the row's menu at the global position; completes when it has closed.
    // None: a secondary click passes through.
    std::function<QCoro::Task<void>(QPoint)> contextMenu;
};

// The 72-point row every list of conversations draws. Its owner computes every
// input; the row only tells taps (signals) and runs the secondary click's menu.
struct ChatListRowPaint;
class RowTextLines;

class ChatListRow : public QWidget
{
    Q_OBJECT

public:
    explicit ChatListRow(ChatListRowConfig config, QWidget* parent = nullptr);
    ~ChatListRow() override;

    const ChatListRowConfig& config() const { return _config; }
    // Shows a new config in place: kept children stay, the row lays out and
    // repaints only what changed.
    void setConfig(ChatListRowConfig config);
    bool isHovered() const { return _hovered; }
    bool isMenuOpen() const { return _menuOpen; }

    // The fill drawn now: active, else selected, with the hover colour blended over.
    QColor fill() const;
    QColor timeColor() const;
    // What the status badges show, in order: "pin", "muted", the unread text, "@n".
    QStringList badges() const;
    bool showsMentionMark() const { return _config.mentionCount > 0; }
    bool showsPreviewLine() const { return _config.activityLine == nullptr; }
    QWidget* toggleArea() const { return _toggleArea; }
    // The title's font as the row paints it now (it follows the text size).
    QFont titleFont() const;

    // "99+" above 99.
    static QString unreadText(int count);

    // Runs the menu action, keeping the row lit until it completes; a failure
    // is passed on. Does nothing without an action.
    QCoro::Task<void> openMenu(QPoint globalPos);

    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();
    void threadToggleTapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);
    void place();
    int tileRight() const;
    void adopt(QWidget* child);
    void setMirrorMark();
    const ChatListRowPaint& paintLayout() const;
    void markPaintStale();

    ChatListRowConfig _config;
    QWidget* _mirrorMark = nullptr;
    QWidget* _toggleArea = nullptr;
    bool _hovered = false;
    bool _menuOpen = false;
    bool _pressed = false;
    mutable std::unique_ptr<ChatListRowPaint> _paint; // what paintLayout measured
    // The row's texts shaped once: rows repaint on hover and selection with the same texts.
    std::unique_ptr<RowTextLines> _lines;
};

struct ChatListAvatarConfig
{
    std::optional<QString> imageUrl;
    QString initial;
    bool isAgent = false;
    bool isMail = false;
    std::optional<QString> agentId;

    bool operator==(const ChatListAvatarConfig&) const = default;
};

// The 40-point round room avatar of the chat list.
class ChatListAvatar : public QWidget
{
public:
    explicit ChatListAvatar(ChatListAvatarConfig config, QWidget* parent = nullptr);

    const ChatListAvatarConfig& config() const { return _config; }
    // An equal config changes nothing; the agent's avatar is made again only for another agent.
    void setConfig(const ChatListAvatarConfig& config);
    // The image shown instead of the drawn avatar; a null image keeps the drawn one.
    void setImage(const QImage& image);
    bool showsImage() const { return !_image.isNull(); }

    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChatListAvatarConfig _config;
    QImage _image;
    QWidget* _agent = nullptr;
};

// The first letter of a title in upper case; "?" for an empty title.
QString chatListInitial(const QString& title);

// List header titles: the theme's small title at weight 700, size 14.
TextStyle chatListHeaderTitleStyle(const TextTheme& theme);

} // namespace tolvik
