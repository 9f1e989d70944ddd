#include "widgets/ui/motion/skeleton.h"
#include "widgets/ui/motion/window_resize_follower.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/motion/pulsing_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {
namespace {

// The painted fill under a box's pulse.
class SkeletonFill : public QWidget
{
public:
    SkeletonFill(double radius, QWidget* parent = nullptr) : QWidget(parent), _radius(radius)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentTokens().ink(InkStep::ink10));
        const double r = std::min(_radius, std::min(width(), height()) / 2.0);
        painter.drawRoundedRect(QRectF(rect()), r, r);
    }

private:
    double _radius;
};

QVBoxLayout* skeletonColumn(QWidget* owner, const QMargins& padding)
{
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(padding);
    column->setSpacing(0);
    return column;
}

} // namespace

SkeletonBox::SkeletonBox(double width, double height, double radius, QWidget* parent)
    : QWidget(parent), _width(width), _height(height), _radius(radius),
      _pulse(LoadingAnimations::createPulsingWidget(new SkeletonFill(radius)))
{
    setObjectName(QStringLiteral("skeleton-box"));
    _windowFollower = new WindowResizeFollower(this);
    connect(_windowFollower, &WindowResizeFollower::windowResized, this, [this] { updateGeometry(); });
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_pulse);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(qRound(height));
    setFixedWidth(qRound(width));
}

SkeletonBox::~SkeletonBox() = default;

SkeletonBox* SkeletonBox::windowShare(double fraction, double height, double radius, QWidget* parent)
{
    auto* box = new SkeletonBox(0, height, radius, parent);
    box->_windowFraction = std::clamp(fraction, 0.0, 1.0);
    box->setMinimumWidth(0);
    box->setMaximumWidth(QWIDGETSIZE_MAX);
    // Wants the window share, accepts less when the column is narrower.
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return box;
}

QSize SkeletonBox::sizeHint() const
{
    if (_windowFraction <= 0)
        return {qRound(_width), qRound(_height)};
    return {qRound(_windowFraction * window()->width()), qRound(_height)};
}

QSize SkeletonBox::minimumSizeHint() const
{
    return _windowFraction <= 0 ? sizeHint() : QSize(0, qRound(_height));
}

void SkeletonBox::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_windowFraction <= 0)
        return;
    _windowFollower->follow();
    updateGeometry();
}

SkeletonListTile::SkeletonListTile(double leadingSize, double height, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("skeleton-list-tile"));
    setFixedHeight(qRound(height));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(0);
    _leading = new SkeletonBox(leadingSize, leadingSize, leadingSize / 2);
    row->addWidget(_leading, 0, Qt::AlignVCenter);
    row->addSpacing(12);
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    text->addStretch(1);
    _title = SkeletonBox::windowShare(0.4, 14, 8);
    _subtitle = SkeletonBox::windowShare(0.6, 10, 8);
    text->addWidget(_title, 0, Qt::AlignLeft);
    text->addSpacing(8);
    text->addWidget(_subtitle, 0, Qt::AlignLeft);
    text->addStretch(1);
    row->addLayout(text, 1);
}

ChatListSkeleton::ChatListSkeleton(int count, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-list-skeleton"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = skeletonColumn(this, {});
    for (int i = 0; i < count; ++i)
        column->addWidget(new SkeletonListTile(40, 72));
}

int ChatListSkeleton::count() const
{
    return int(findChildren<SkeletonListTile*>(Qt::FindDirectChildrenOnly).size());
}

SkeletonTaskCard::SkeletonTaskCard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("skeleton-task-card"));
    auto* column = skeletonColumn(this, QMargins(16, 6, 16, 6));
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    top->addWidget(new SkeletonBox(16, 16, 4));
    top->addSpacing(10);
    top->addWidget(SkeletonBox::windowShare(0.5, 14, 8), 0, Qt::AlignLeft);
    top->addStretch(1);
    column->addLayout(top);
    column->addSpacing(6);
    auto* meta = new QHBoxLayout;
    meta->setContentsMargins(26, 0, 0, 0);
    meta->addWidget(new SkeletonBox(120, 10, 8));
    meta->addStretch(1);
    column->addLayout(meta);
}

TaskListSkeleton::TaskListSkeleton(int itemCount, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("task-list-skeleton"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = skeletonColumn(this, {});
    for (int i = 0; i < itemCount; ++i)
        column->addWidget(new SkeletonTaskCard);
}

int TaskListSkeleton::itemCount() const
{
    return int(findChildren<SkeletonTaskCard*>(Qt::FindDirectChildrenOnly).size());
}

BalanceCardSkeleton::BalanceCardSkeleton(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("balance-card-skeleton"));
    auto* column = skeletonColumn(this, QMargins(16, 16, 16, 16));
    column->addWidget(new SkeletonBox(100, 20, 8));
    column->addSpacing(12);
    column->addWidget(new SkeletonBox(160, 32, 8));
    column->addSpacing(16);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(0);
    for (int i = 0; i < 3; ++i) {
        auto* tile = SkeletonBox::windowShare(1.0, 60, 12);
        // Three equal shares of the row, whatever the window.
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tiles->addSpacing(4);
        tiles->addWidget(tile, 1);
        tiles->addSpacing(4);
    }
    column->addLayout(tiles);
}

SkeletonMessageBubble::SkeletonMessageBubble(bool isMine, QWidget* parent) : QWidget(parent), _isMine(isMine)
{
    setObjectName(QStringLiteral("skeleton-message-bubble"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 16, 4);
    row->setSpacing(0);
    if (isMine)
        row->addStretch(1);
    else {
        _avatar = new SkeletonBox(28, 28, 14);
        row->addWidget(_avatar, 0, Qt::AlignBottom);
        row->addSpacing(8);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addStretch(1); // bottoms aligned when the row is taller
    const Qt::Alignment side = isMine ? Qt::AlignRight : Qt::AlignLeft;
    _bubble = new SkeletonBox(0, 40, 16);
    column->addWidget(_bubble, 0, side);
    column->addSpacing(2);
    _time = new SkeletonBox(50, 8, 8);
    column->addWidget(_time, 0, side);
    row->addLayout(column);
    row->setAlignment(column, Qt::AlignBottom);
    if (!isMine)
        row->addStretch(1);
}

void SkeletonMessageBubble::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QMargins m = layout()->contentsMargins();
    const int available = std::max(0, width() - m.left() - m.right());
    _bubble->setFixedWidth(qRound(available * (_isMine ? 0.40 : 0.55)));
}

} // namespace tolvik

#include "moc_skeleton.cpp"
