#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace tolvik {

// The fixed emojis of the small chooser, in their order (167).
const QStringList& nativeSheetEmojis();

// The grid of the emoji chooser: square tiles at most 48 wide, 2 apart, as
// many columns as fit. It shows a list (at first every chooser emoji) in one
// skin tone. A tap emits picked() with the emoji as shown.
class NativeEmojiGrid : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxTile = 48;
    static constexpr int kGap = 2;

    explicit NativeEmojiGrid(QWidget* parent = nullptr);

    void setEmojis(const QStringList& emojis);
    const QStringList& emojis() const { return _emojis; }
    void setSkinTone(int tone);
    int skinTone() const { return _tone; }
    // The emoji of `index` as shown (in the skin tone).
    QString shownAt(int index) const;

    int columnsFor(int width) const;
    int columns() const { return columnsFor(width()); }
    // The tile of `index` in grid coordinates.
    QRectF tileRect(int index) const;
    int indexAt(QPointF point) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void picked(const QString& emoji);
    // The same choice without its skin tone, as the list holds it.
    void pickedBase(const QString& emoji);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QStringList _emojis;
    int _tone = 0;
    int _hover = -1;
    int _pressed = -1;
};

// The app's one emoji chooser, a bottom sheet (42 % of the window's height
// unless given a height; the surface colour, top corners of 20, the grab
// handle on top): a search bar with the skin tones beside it, the category
// bar (recently used first, once there are any), and the grid. A choice is
// remembered as recently used; the tone is kept for next time.
class NativeEmojiSheet : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRecentCap = 32;

    explicit NativeEmojiSheet(QWidget* parent = nullptr);

    NativeEmojiGrid* grid() const { return _grid; }
    QLineEdit* searchField() const { return _search; }
    // "recent", "smileys", "people", "hearts", "symbols", "activities", "objects".
    static QStringList categoryKeys();
    // The emojis of a category; "recent" reads the remembered ones.
    static QStringList categoryEmojis(const QString& key);
    QString category() const { return _category; }
    void setCategory(const QString& key);
    QToolButton* categoryButton(const QString& key) const;
    int skinTone() const { return _grid->skinTone(); }
    void setSkinTone(int tone);
    // The remembered choices, newest first, without their skin tones.
    static QStringList recentEmojis();

    // A sheet of exactly this height (0: the window's share).
    void setSheetHeight(int height);
    int sheetHeight() const { return _sheetHeight; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;

    // Opens the sheet over the window of `context`; the chosen emoji, or none
    // when the sheet was dismissed. `sheetHeight` 0: the window's share.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> show(QWidget* context, int sheetHeight = 0);

Q_SIGNALS:
    void picked(const QString& emoji);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showList();
    void remember(const QString& base);

    NativeEmojiGrid* _grid;
    QScrollArea* _scroll;
    QLineEdit* _search = nullptr;
    QWidget* _categoryBar = nullptr;
    QButtonGroup* _categories = nullptr;
    QButtonGroup* _tones = nullptr;
    QLabel* _nothing = nullptr;
    QString _category;
    int _sheetHeight = 0;
};

} // namespace tolvik
