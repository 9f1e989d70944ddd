#pragma once

#include <QWidget>

namespace tolvik {

class WindowResizeFollower;

class PulsingWidget;

// A loading placeholder box: ink 10 at a corner radius, pulsing from the
// moment it is first shown. Either a fixed width, or a share of the window's
// width that still never grows past the width its layout offers.
class SkeletonBox : public QWidget
{
public:
    SkeletonBox(double width, double height, double radius, QWidget* parent = nullptr);
    ~SkeletonBox() override;

    // A box `fraction` of the window's width wide (0..1).
    static SkeletonBox* windowShare(double fraction, double height, double radius, QWidget* parent = nullptr);

    double boxWidth() const { return _width; }
    double boxHeight() const { return _height; }
    double radius() const { return _radius; }
    double windowFraction() const { return _windowFraction; }
    PulsingWidget* pulse() const { return _pulse; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    double _width;
    double _height;
    double _radius;
    double _windowFraction = 0; // 0: fixed width
    PulsingWidget* _pulse;
    WindowResizeFollower* _windowFollower = nullptr;
};

// A list row placeholder: a round leading box and two text lines sized from the window.
class SkeletonListTile : public QWidget
{
    Q_OBJECT

public:
    explicit SkeletonListTile(double leadingSize = 40, double height = 72, QWidget* parent = nullptr);

    SkeletonBox* leading() const { return _leading; }
    SkeletonBox* titleLine() const { return _title; }
    SkeletonBox* subtitleLine() const { return _subtitle; }

private:
    SkeletonBox* _leading;
    SkeletonBox* _title;
    SkeletonBox* _subtitle;
};

// The room list while it loads: `count` tiles, only as tall as they need, never scrolling.
class ChatListSkeleton : public QWidget
{
public:
    explicit ChatListSkeleton(int count, QWidget* parent = nullptr);
    int count() const;
};

// A task row placeholder: check box, title and a short indented meta line.
class SkeletonTaskCard : public QWidget
{
    Q_OBJECT

public:
    explicit SkeletonTaskCard(QWidget* parent = nullptr);
};

// `itemCount` task card placeholders in a list that does not scroll.
class TaskListSkeleton : public QWidget
{
public:
    explicit TaskListSkeleton(int itemCount, QWidget* parent = nullptr);
    int itemCount() const;
};

// The wallet card while it loads: a label, an amount and three tiles.
class BalanceCardSkeleton : public QWidget
{
public:
    explicit BalanceCardSkeleton(QWidget* parent = nullptr);
};

// A chat bubble placeholder; others' bubbles carry an avatar box.
class SkeletonMessageBubble : public QWidget
{
public:
    explicit SkeletonMessageBubble(bool isMine, QWidget* parent = nullptr);

    bool isMine() const { return _isMine; }
    SkeletonBox* avatar() const { return _avatar; }
    SkeletonBox* bubble() const { return _bubble; }
    SkeletonBox* timeLine() const { return _time; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool _isMine;
    SkeletonBox* _avatar = nullptr;
    SkeletonBox* _bubble;
    SkeletonBox* _time;
};

} // namespace tolvik
