#include "widgets/common/snack_bar.h"

#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>

namespace tolvik {
namespace {

constexpr int kSnackBarMinWidth = 320;
constexpr int kSnackBarMaxWidth = 560;

} // namespace

SnackBar::SnackBar(const QString& text, const QString& actionLabel, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("snackBar"));
    setAttribute(Qt::WA_StyledBackground, false);

    _label = new QLabel(this);
    _label->setObjectName(QStringLiteral("snackBarText"));
    _label->setTextFormat(Qt::PlainText);
    _label->setWordWrap(true);
    _label->setText(text);
    _label->setAccessibleName(text);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(_label, 1);

    if (!actionLabel.isEmpty()) {
        _action = new QPushButton(this);
        _action->setObjectName(QStringLiteral("snackBarAction"));
        _action->setText(actionLabel);
        _action->setFlat(true);
        _action->setCursor(Qt::PointingHandCursor);
        layout->addWidget(_action, 0, Qt::AlignVCenter);
        connect(_action, &QPushButton::clicked, this, &SnackBar::actionTriggered);
    }

    applyTokens();
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] {
        applyTokens();
        update();
    });
    if (parent)
        parent->installEventFilter(this);
}

bool SnackBar::event(QEvent* event)
{
    // Follow whichever widget holds the bar.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget()) {
        parentWidget()->removeEventFilter(this);
    } else if (event->type() == QEvent::ParentChange && parentWidget()) {
        parentWidget()->installEventFilter(this);
        place();
    }
    return QWidget::event(event);
}

void SnackBar::setBusy(bool busy)
{
    if (busy == (_spinner != nullptr))
        return;
    if (!busy) {
        delete _spinner;
        _spinner = nullptr;
        return;
    }
    _spinner = new AppSpinner(AppSpinnerSize::sm, this);
    _spinner->setObjectName(QStringLiteral("snackBarSpinner"));
    static_cast<QHBoxLayout*>(layout())->insertWidget(0, _spinner, 0, Qt::AlignVCenter);
    applyTokens();
}

QString SnackBar::text() const
{
    return _label->text();
}

void SnackBar::applyTokens()
{
    const AppTokens& tokens = currentTokens();
    const int pad = tokens.spacing.m;
    layout()->setContentsMargins(tokens.spacing.l, pad, _action ? tokens.spacing.s : tokens.spacing.l, pad);
    layout()->setSpacing(tokens.spacing.m);

    QPalette labelPalette = _label->palette();
    labelPalette.setColor(QPalette::WindowText, contentColor());
    _label->setPalette(labelPalette);
    _label->setFont(tokens.bodyFont);
    if (_spinner)
        _spinner->setColor(labelPalette.color(QPalette::WindowText));

    if (_action) {
        // The accent on the plain surface; on a filled bar the accent would not read.
        const QColor accent = _tone == SnackBarTone::plain ? tokens.color(ColorRole::Accent) : contentColor();
        QFont font = tokens.bodyFont;
        font.setWeight(QFont::DemiBold);
        _action->setFont(font);
        // The application sheet styles buttons in general; the bar's action is a text button.
        _action->setStyleSheet(QStringLiteral("QPushButton#snackBarAction { color: rgba(%1, %2, %3, %4); background: transparent; "
                                              "border: none; padding: %5px %6px; }")
                                   .arg(accent.red())
                                   .arg(accent.green())
                                   .arg(accent.blue())
                                   .arg(accent.alpha())
                                   .arg(tokens.spacing.xs)
                                   .arg(tokens.spacing.s));
    }
    place();
}

void SnackBar::place()
{
    QWidget* area = parentWidget();
    if (!area)
        return;
    const AppTokens& tokens = currentTokens();
    const int margin = tokens.spacing.l;
    const int available = std::max(0, area->width() - 2 * margin);
    const int width = std::min({kSnackBarMaxWidth, available, std::max(sizeHint().width(), kSnackBarMinWidth)});
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    const int bottom = snackBarBottomLimit(area, margin);
    setGeometry((area->width() - width) / 2, std::max(0, bottom - height), width, height);
}

int snackBarBottomLimit(const QWidget* area, int margin)
{
    int bottom = area->height() - margin;
    const QWidget* window = area->window();
    if (!window)
        return bottom;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->property(kSnackBarKeepsClear).toBool() || !w->isVisible() || w->width() <= 0 || w->height() <= 0)
            continue;
        const QRect in(area->mapFrom(window, w->mapTo(window, QPoint(0, 0))), w->size());
        // Only what lies in the area's lower half pushes the bar up.
        if (in.bottom() < area->height() / 2 || in.top() >= area->height())
            continue;
        bottom = std::min(bottom, in.top() - margin);
    }
    return bottom;
}

QColor SnackBar::contentColor() const
{
    const AppTokens& tokens = currentTokens();
    switch (_tone) {
    case SnackBarTone::plain:
        return tokens.color(ColorRole::TextPrimary);
    case SnackBarTone::primary:
        return tokens.color(ColorRole::OnAccent);
    case SnackBarTone::success:
    case SnackBarTone::failure:
        return QColor(Qt::white);
    }
    return tokens.color(ColorRole::TextPrimary);
}

QColor SnackBar::fillColor() const
{
    const AppTokens& tokens = currentTokens();
    const Brightness brightness = ThemeController::instance().brightness();
    switch (_tone) {
    case SnackBarTone::plain:
        return tokens.color(ColorRole::RaisedSurface);
    case SnackBarTone::primary:
        return tokens.color(ColorRole::Accent);
    case SnackBarTone::success:
        return AppleColors::getSuccess(brightness);
    case SnackBarTone::failure:
        return AppleColors::getDestructive(brightness);
    }
    return tokens.color(ColorRole::RaisedSurface);
}

void SnackBar::mousePressEvent(QMouseEvent* event)
{
    // The bar takes its presses: what lies under it is covered.
    event->accept();
    _pressed = event->button() == Qt::LeftButton;
}

void SnackBar::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (!_pressed || event->button() != Qt::LeftButton)
        return;
    _pressed = false;
    // A click on the bar, or a drag that ends below it, sends it away.
    const QPoint at = event->position().toPoint();
    if (rect().contains(at) || at.y() > height())
        Q_EMIT dismissRequested();
}

void SnackBar::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
    painter.fillPath(path, fillColor());
    if (_tone == SnackBarTone::plain) {
        painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
        painter.drawPath(path);
    }
}

void SnackBar::setTone(SnackBarTone tone)
{
    if (tone == _tone)
        return;
    _tone = tone;
    applyTokens();
    update();
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvik

#include "moc_snack_bar.cpp"
