#include "galleries/tasks/task_follow_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/tasks/row/task_follow_button.h"
#include "widgets/ui/controls/app_section_header.h"
#include "widgets/ui/text/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

TaskFollowGallery::TaskFollowGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("task-follow-gallery"));
    resize(520, 260);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 4, 24, 24);
    column->setSpacing(10);
    column->addWidget(new AppSectionHeader(QStringLiteral("Follow a task")));
    struct Look
    {
        bool following;
        QString lockReason;
    };
    const Look looks[] = {
        {false, QString()},
        {true, QString()},
        {false, QStringLiteral("You own this, so you follow it")},
    };
    for (const Look& look : looks) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto* button = new TaskFollowButton;
        button->setFollowState(look.following, look.lockReason, false);
        QLabel* caption = plainTextLabel(button->label(), ColorRole::TextSecondary, 13);
        // A tap here only switches the look.
        connect(button, &TaskFollowButton::toggleRequested, button, [button, caption](bool following) {
            button->setFollowState(!following, QString(), false);
            caption->setText(button->label());
        });
        row->addWidget(button);
        row->addWidget(caption, 1);
        column->addLayout(row);
    }
    column->addStretch(1);
}

void TaskFollowGallery::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
