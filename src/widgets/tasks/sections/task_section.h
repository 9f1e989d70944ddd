#pragma once

#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppSectionHeader;

// Marks the views below it as sitting in a narrow side column. It carries no
// data and asks nothing of them; they look it up with of().
class TaskNarrowColumn : public QWidget
{
    Q_OBJECT

public:
    // Takes `child` over and fills itself with it.
    explicit TaskNarrowColumn(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return _child; }
    // Whether a TaskNarrowColumn stands above `widget`.
    static bool of(const QWidget* widget);

private:
    QWidget* _child;
};

// The centred column of the task page: its child inset by the given padding
// plus the side padding (20 in a narrow column or below 640 wide, else 32),
// as wide as it may be but never more than 768, at the top.
class TaskContentColumn : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 768;

    explicit TaskContentColumn(QWidget* child, QMargins padding = {}, QWidget* parent = nullptr);

    QWidget* child() const { return _child; }
    void setPadding(QMargins padding);
    // The side padding for a place in the view tree.
    static int horizontalPadding(const QWidget* at);
    // Where the child stands for a given width of the column.
    QRect childRect(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void place();

    QWidget* _child;
    QMargins _padding;
    QPointer<QWidget> _watchedWindow;
};

// A titled section of the task page: the section header (title, the count
// from 1 up, one trailing action) over its body, both left-aligned, inside a
// content column with 16 below.
class TaskSection : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSpaceBelow = 16;

    // Takes `child` over.
    TaskSection(const QString& title, QWidget* child, std::optional<int> count = std::nullopt,
                QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setCount(std::optional<int> count);
    // The one action at the right end of the header; the section takes it over.
    void setTrailing(QWidget* trailing);
    AppSectionHeader* header() const { return _header; }
    QWidget* child() const { return _child; }
    TaskContentColumn* column() const { return _column; }

private:
    AppSectionHeader* _header;
    QWidget* _child;
    TaskContentColumn* _column;
    QPointer<QWidget> _trailing;
};

} // namespace tolvik
