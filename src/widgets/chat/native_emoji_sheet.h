#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QScrollArea;

namespace tolvik {

// The fixed emojis of the small chooser, in their order (167).
const QStringList& nativeSheetEmojis();

// The grid of the small emoji chooser: square tiles at most 48 wide, 2 apart,
// as many columns as fit. A tap emits picked().
class NativeEmojiGrid : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxTile = 48;
    static constexpr int kGap = 2;

    explicit NativeEmojiGrid(QWidget* parent = nullptr);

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

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int _hover = -1;
    int _pressed = -1;
};

// The bottom sheet around the grid: 42 % of the window's height, the
// surface colour, top corners of 20, the grab handle on top.
class NativeEmojiSheet : public QWidget
{
    Q_OBJECT

public:
    explicit NativeEmojiSheet(QWidget* parent = nullptr);

    NativeEmojiGrid* grid() const { return _grid; }

    // Opens the sheet over the window of `context`; the chosen emoji, or none
    // when the sheet was dismissed.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> show(QWidget* context);

Q_SIGNALS:
    void picked(const QString& emoji);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NativeEmojiGrid* _grid;
    QScrollArea* _scroll;
};

} // namespace tolvik
