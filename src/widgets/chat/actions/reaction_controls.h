#pragma once

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tolvik {

class AppButton;
class NativeEmojiGrid;
class PanelRoute;
class Preferences;

// A painted row of emojis, wrapped to the width; a tap emits picked(). On
// tiles (the full picker) each emoji sits on a filled, rounded square.
class ReactionEmojiRow : public QWidget
{
    Q_OBJECT

public:
    ReactionEmojiRow(QStringList emojis, int emojiSize, int gap, bool tiles, QWidget* parent = nullptr);

    void setEmojis(QStringList emojis);
    const QStringList& emojis() const { return _emojis; }
    QList<QRectF> cellRects(int width) const;
    int indexAt(QPointF point) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void picked(const QString& emoji);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int cellSize() const;

    QStringList _emojis;
    int _emojiSize;
    int _gap;
    bool _tiles;
    int _pressed = -1;
};

// The viewer's favourite reactions at the top of the options sheet, then a
// "+" that opens the extra picker to add one. The bar is kept in the
// device's preferences under "message_reaction_bar_emojis".
class EmojiBarWithAdd : public QWidget
{
    Q_OBJECT

public:
    explicit EmojiBarWithAdd(Preferences& preferences, QWidget* parent = nullptr);

    const QStringList& barEmojis() const { return _barEmojis; }
    ReactionEmojiRow* row() const { return _row; }
    AppButton* addButton() const { return _add; }

    // What the extra picker does with a chosen emoji: it grows the bar on
    // screen, or the stored one once the bar is gone. Never a reaction.
    static void addChosenEmoji(QPointer<EmojiBarWithAdd> bar, Preferences& preferences, const QString& emoji);
    // Appends to the stored bar without one on screen.
    static void addEmojiToPersistedBar(Preferences& preferences, const QString& emoji);

    // Opens the extra picker (360 high, "Done" at its top right); it stays for further choices.
    PanelRoute* openExtraPicker();

Q_SIGNALS:
    // A tap on an emoji: the reaction, then the close (whose handler may delete the bar).
    void reacted(const QString& emoji);
    void closeRequested();
    // The options sheet builds again (the bar grew).
    void changed();

private:
    void add(const QString& emoji);

    Preferences& _preferences;
    QStringList _barEmojis;
    ReactionEmojiRow* _row;
    AppButton* _add;
};

// The sheet of the extra picker: "Done" above the emoji grid.
class ExtraReactionPicker : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 360;

    explicit ExtraReactionPicker(QWidget* parent = nullptr);

    NativeEmojiGrid* grid() const { return _grid; }
    AppButton* doneButton() const { return _done; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void picked(const QString& emoji);
    void done();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NativeEmojiGrid* _grid;
    AppButton* _done;
};

// "Add reaction": the eight quick emojis as tiles, a dialog on wide windows
// and a sheet on narrow ones. A tap closes it and then reacts.
PanelRoute* showFullReactionPicker(QWidget* context, std::function<void(const QString& emoji)> onReaction);

// The first web address in a message's text, for the inline bar's "Copy link".
std::optional<QString> inlineBarLink(const QString& text);

// The reaction strip under a message on narrow windows: seven quick emojis,
// the full picker's button, and "Copy link" when the text holds a link.
class InlineReactionBar : public QWidget
{
    Q_OBJECT

public:
    explicit InlineReactionBar(std::optional<QString> link, QWidget* parent = nullptr);

    ReactionEmojiRow* row() const { return _row; }
    AppButton* moreButton() const { return _more; }
    // Null without a link.
    AppButton* copyLinkButton() const { return _copyLink; }

Q_SIGNALS:
    // An emoji was chosen; `done` follows.
    void reacted(const QString& emoji);
    // The full picker was asked for; `done` came first, and the owner opens the picker.
    void morePickerRequested();
    // The bar did what it was for (a reaction, the copied link, the full picker).
    void done();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    ReactionEmojiRow* _row;
    AppButton* _more;
    AppButton* _copyLink = nullptr;
};

} // namespace tolvik
