#pragma once

#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace tolvik {

class AnchoredMenu;
class AppIconButton;
struct AppTokens;

// The colour tone of a call-list row.
enum class CallListTone { plain, live, waiting, missed };

// The 40-point leading mark of a call-list row. With a colour: a rounded square filled with it,
// holding the icon, else the label, else a dot. Without: a grey circle with the icon, green while
// live, with a dot on its corner when live and `liveDot`.
struct CallListAvatar
{
    char32_t icon = 0;
    QString label;
    std::optional<QColor> color;
    bool live = false;
    bool liveDot = false;

    bool operator==(const CallListAvatar&) const = default;
};

void paintCallListAvatar(QPainter& painter, const QRectF& box, const CallListAvatar& avatar, const AppTokens& tokens);

// One piece of a row's second line: an optional icon and a text.
struct CallListMeta
{
    char32_t icon = 0;
    QString text;

    bool operator==(const CallListMeta&) const = default;
};

// One row of a row's menu, told back by its id.
using CallListMenuItem = MenuChoice;

struct CallListTileInputs
{
    CallListAvatar leading;
    QString title;
    QList<CallListMeta> meta;
    QString subtitle; // a third line, only when not empty
    QString error;    // a last line in the danger colour, only when not empty
    CallListTone tone = CallListTone::plain;
    bool tappable = false;
    // No items: no menu button, no right-click menu, 10 points on the right.
    QList<CallListMenuItem> menuItems;
    QString menuLabel = QStringLiteral("Call actions");

    bool operator==(const CallListTileInputs&) const = default;
};

// The colours a tone gives a row.
struct CallListToneColors
{
    std::optional<QColor> tint;
    QColor title;
    QColor line;
    std::optional<QColor> border;
};
CallListToneColors callListToneColors(CallListTone tone, const AppTokens& tokens);

// One row of every call and meeting list: leading mark, title, meta line, optional subtitle and
// error, an optional trailing control and an optional row menu. Draws and tells; keeps no data.
class CallListTile : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 56;
    static constexpr int kAvatarSize = 40;
    static constexpr int kMenuWidth = 256;

    explicit CallListTile(QWidget* parent = nullptr);
    ~CallListTile() override;

    void setInputs(CallListTileInputs inputs);
    const CallListTileInputs& inputs() const { return _in; }
    // The control at the end (a join or call-back button); the tile owns it. Null removes it.
    void setTrailing(QWidget* trailing);
    QWidget* trailing() const { return _trailing; }

    // The library's plain form: a mark, a title, a kind line and a time.
    void setContent(CallListAvatar leading, QString title, QString subtitle, QString time);
    void setTappable(bool tappable);
    const CallListAvatar& leading() const { return _in.leading; }
    const QString& title() const { return _in.title; }
    const QString& subtitle() const { return _in.subtitle; }

    // The space kept right of the column: 40 with a menu, else 10.
    int rightInset() const;
    // The menu and its button, or nullptr without menu items.
    AnchoredMenu* menu() const;
    AppIconButton* menuButton() const;
    // Whether the menu button shows now (hovered, focus inside or menu open).
    bool menuButtonShown() const;
    // The lines drawn now, top to bottom (title, meta, subtitle and error when not empty).
    QStringList drawnLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void tapped();
    void menuItemChosen(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildMenu();
    void placeChildren();
    void refreshMenuButton();
    int contentHeight() const;

    CallListTileInputs _in;
    QPointer<QWidget> _trailing;
    QPointer<AnchoredMenu> _menu;
    bool _hovered = false;
    bool _focused = false;
};

// The pill that joins a call or meeting. Without an action it shows its label and does nothing.
class CallJoinButton : public AppInteraction
{
    Q_OBJECT

public:
    explicit CallJoinButton(QString label = QStringLiteral("Join"), QWidget* parent = nullptr);

    void setLabel(QString label);
    QString label() const { return _label; }
    void setPrimary(bool primary);
    bool isPrimary() const { return _primary; }
    // Whether a press does something (told by joinRequested).
    void setActionable(bool actionable);
    bool isActionable() const { return _actionable; }

Q_SIGNALS:
    void joinRequested();

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return 1.0; }

private:
    QString _label;
    bool _primary = false;
    bool _actionable = false;
};

// The small capital heading of a call list's section ("Ongoing", "History", "Upcoming").
class CallLensSectionHeader : public QWidget
{
    Q_OBJECT

public:
    explicit CallLensSectionHeader(QString label, QWidget* parent = nullptr);

    void setLabel(QString label);
    QString label() const { return _label; }
    QString shownText() const { return _label.toUpper(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _label;
};

} // namespace tolvik
