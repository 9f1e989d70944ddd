#include "widgets/capture/display_picker.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// One screen to pick: its picture (or a plain surface) with the name and size under it.
class DisplayPickerTile final : public QWidget
{
public:
    DisplayPickerTile(RecordableDisplay display, QWidget* parent) : QWidget(parent), _display(std::move(display))
    {
        setFixedSize(212, 158);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(_display.name);
    }

    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath outline;
        outline.addRoundedRect(card, tokens.radii.large, tokens.radii.large);
        painter.fillPath(outline, tokens.color(ColorRole::Surface));
        const bool lit = underMouse() || hasFocus();
        painter.setPen(QPen(lit ? tokens.color(ColorRole::Accent) : tokens.color(ColorRole::Border), lit ? 2 : 1));
        painter.drawPath(outline);

        const QRectF picture(card.left() + 10, card.top() + 10, card.width() - 20, 108);
        QPainterPath clip;
        clip.addRoundedRect(picture, tokens.radii.medium, tokens.radii.medium);
        painter.fillPath(clip, tokens.color(ColorRole::RaisedSurface));
        if (!_display.thumbnail.isNull()) {
            painter.save();
            painter.setClipPath(clip);
            const QSizeF shown = QSizeF(_display.thumbnail.size()).scaled(picture.size(), Qt::KeepAspectRatio);
            const QRectF target(picture.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
            painter.drawImage(target, _display.thumbnail);
            painter.restore();
        }

        painter.setPen(tokens.color(ColorRole::TextPrimary));
        painter.setFont(AppleTypography::bodySmStyle().toFont());
        const QRectF nameBox(card.left() + 12, picture.bottom() + 6, card.width() - 24, 16);
        painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(_display.name, Qt::ElideRight, int(nameBox.width())));
        painter.setPen(tokens.color(ColorRole::TextSecondary));
        painter.setFont(AppleTypography::captionStyle().toFont());
        painter.drawText(QRectF(card.left() + 12, nameBox.bottom(), card.width() - 24, 14), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("%1 × %2").arg(_display.area.width()).arg(_display.area.height()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && onTap)
            onTap();
        else
            QWidget::keyPressEvent(event);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    RecordableDisplay _display;
};

// The window a picker shows over: the active one, else any shown top-level window.
QWidget* displayPickerContext()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->isWindow() && !top->windowFlags().testFlag(Qt::ToolTip))
            return top;
    }
    return nullptr;
}

} // namespace

DisplayPicker::DisplayPicker(QList<RecordableDisplay> displays, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("display-picker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("Choose a screen to record"), this);
    title->setObjectName(QStringLiteral("display-picker-title"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(AppleTypography::role(700, 18).toFont());
    column->addWidget(title);
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    for (int i = 0; i < displays.size(); ++i) {
        auto* tile = new DisplayPickerTile(displays[i], this);
        tile->setObjectName(QStringLiteral("display-picker-%1").arg(i));
        tile->onTap = [this, i] { Q_EMIT chosen(i); };
        grid->addWidget(tile, i / 2, i % 2);
    }
    column->addLayout(grid);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new AppButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("display-picker-cancel"));
    cancel->setVariant(AppButtonVariant::outline);
    connect(cancel, &AppButton::tapped, this, &DisplayPicker::cancelled);
    row->addWidget(cancel);
    column->addLayout(row);
}

QCoro::Task<std::optional<int>> showDisplayPicker(QList<RecordableDisplay> displays)
{
    QWidget* context = displayPickerContext();
    if (!context)
        co_return 0;
    PanelBuilder builder = [displays](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> target = &route;
        auto* picker = new DisplayPicker(displays);
        QObject::connect(picker, &DisplayPicker::chosen, picker, [target](int index) {
            if (target)
                target->close(index);
        });
        QObject::connect(picker, &DisplayPicker::cancelled, picker, [target] {
            if (target)
                target->dismiss();
        });
        auto* panel = new AdaptivePanel(nullptr, picker, {}, 480, 0, false, true);
        panel->setObjectName(QStringLiteral("displayPickerPanel"));
        return panel;
    };
    co_return co_await showAdaptivePanel<int>(context, std::move(builder));
}

} // namespace tolvik
