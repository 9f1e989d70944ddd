#include "galleries/controls/motion_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "galleries/kit/gallery_captions.h"
#include "widgets/ui/motion/hover_reveal.h"
#include "widgets/ui/motion/motion_mark.h"
#include "widgets/ui/motion/skeleton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

void motionGalleryCaption(QVBoxLayout* page, const QString& title)
{
    page->addWidget(galleryCaption(title));
}

QWidget* motionGalleryRevealRow(const QString& name, bool hovered)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(name);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    layout->addStretch(1);
    auto* action = new QLabel(QStringLiteral("Remove"));
    action->setTextFormat(Qt::PlainText);
    layout->addWidget(new HoverReveal(action));
    HoverRevealScope::set(row, hovered);
    HoverRevealScope::track(row);
    return row;
}

} // namespace

MotionGallery::MotionGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("motionGallery"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(24, 24, 24, 24);
    page->setSpacing(8);
    const AppTokens& tokens = currentTokens();

    motionGalleryCaption(page, QStringLiteral("Skeleton list tiles"));
    page->addWidget(new ChatListSkeleton(2));

    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    page->addLayout(columns);
    motionGalleryCaption(left, QStringLiteral("Task list"));
    left->addWidget(new TaskListSkeleton(2));
    motionGalleryCaption(right, QStringLiteral("Balance card"));
    right->addWidget(new BalanceCardSkeleton);
    left->addStretch(1);
    right->addStretch(1);

    motionGalleryCaption(page, QStringLiteral("Message bubbles"));
    page->addWidget(new SkeletonMessageBubble(false));
    page->addWidget(new SkeletonMessageBubble(true));

    motionGalleryCaption(page, QStringLiteral("Spinner, pulse dots, recording waves"));
    auto* marks = new QHBoxLayout;
    marks->setSpacing(16);
    marks->addWidget(new Spinner(16, tokens.colors.label));
    marks->addWidget(new Spinner(20, tokens.colors.mePrimary));
    marks->addWidget(new PulseDot(tokens.colors.success, false));
    marks->addWidget(new PulseDot(tokens.colors.destructive, true));
    marks->addWidget(new RecordingWaves(20));
    marks->addWidget(new RecordingWaves(32));
    marks->addStretch(1);
    page->addLayout(marks);

    motionGalleryCaption(page, QStringLiteral("Hover reveal: hovered row, resting row"));
    page->addWidget(motionGalleryRevealRow(QStringLiteral("Ada Lovelace"), true));
    page->addWidget(motionGalleryRevealRow(QStringLiteral("Grace Hopper"), false));
    page->addStretch(1);

    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

void MotionGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
