#include "galleries/kit/gallery_backdrop.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/overlay_host.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

GalleryBackdrop::GalleryBackdrop(QWidget* parent) : QWidget(parent)
{
    repaintOnThemeChange(this);
}

void GalleryBackdrop::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

void GalleryBackdrop::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QPointer<GalleryBackdrop> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->afterShown();
    });
}

void GalleryBackdrop::hostOverlays()
{
    new OverlayHost(this);
}

void GalleryBackdrop::addConversationLines(QVBoxLayout* column, std::initializer_list<const char*> lines)
{
    for (const char* line : lines) {
        auto* row = new QLabel(QString::fromUtf8(line), this);
        row->setTextFormat(Qt::PlainText);
        column->addWidget(row);
    }
}

} // namespace tolvik
