#include "widgets/common/toast_stack.h"

#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/layer_controller.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/controls/menu_surface.h"
#include "widgets/ui/controls/small_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {
namespace {

constexpr char32_t kToastSuccessGlyph = 0xE226;
constexpr char32_t kToastErrorGlyph = 0xE077;

QLabel* toastTextLine(const QString& text, int weight, bool secondary, const QString& name)
{
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(AppleTypography::role(weight, 12).toFont());
    const Brightness brightness = ThemeController::instance().brightness();
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     secondary ? AppleColors::getSecondaryLabel(brightness) : AppleColors::getLabel(brightness));
    label->setPalette(palette);
    return label;
}

// At most two lines, the rest cut with an ellipsis.
QString toastTwoLines(const QString& text, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    const QStringList words = text.split(QLatin1Char(' '));
    QString first;
    int index = 0;
    for (; index < words.size(); ++index) {
        const QString next = first.isEmpty() ? words[index] : first + QLatin1Char(' ') + words[index];
        if (metrics.horizontalAdvance(next) > width && !first.isEmpty())
            break;
        first = next;
    }
    if (index >= words.size())
        return first;
    const QString rest = words.mid(index).join(QLatin1Char(' '));
    return first + QLatin1Char('\n') + metrics.elidedText(rest, Qt::ElideRight, width);
}

} // namespace

ToastStack::ToastStack(LayerController* controller, QMargins inset, QWidget* parent)
    : QWidget(parent), _controller(controller), _inset(inset)
{
    setObjectName(QStringLiteral("toastStack"));
    setAttribute(Qt::WA_NoSystemBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (_controller)
        connect(_controller, &LayerController::toastsChanged, this, &ToastStack::rebuild);
    rebuild();
}

QList<QWidget*> ToastStack::toastWidgets() const
{
    QList<QWidget*> shown;
    for (int i = 0; i < layout()->count(); ++i) {
        if (QWidget* widget = layout()->itemAt(i)->widget())
            shown.append(widget);
    }
    return shown;
}

QWidget* ToastStack::buildToast(const LayerToast& toast)
{
    QWidget* content = nullptr;
    if (toast.builder) {
        content = toast.builder();
    } else {
        content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        if (toast.tone != LayerToastTone::neutral) {
            const bool success = toast.tone == LayerToastTone::success;
            auto* icon = new GlyphLabel(success ? kToastSuccessGlyph : kToastErrorGlyph, 16, [success] {
                const Brightness brightness = ThemeController::instance().brightness();
                return success ? AppleColors::getSuccess(brightness) : AppleColors::getDestructive(brightness);
            });
            icon->setObjectName(QStringLiteral("toastIcon"));
            row->addWidget(icon, 0, Qt::AlignTop);
            row->addSpacing(8);
        }
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(toastTextLine(toast.title.value_or(QString()), AppleTypography::medium(), false,
                                       QStringLiteral("toastTitle")));
        if (toast.description) {
            QLabel* description = toastTextLine(*toast.description, AppleTypography::regular(), true,
                                                 QStringLiteral("toastDescription"));
            description->setText(toastTwoLines(*toast.description, description->font(), ToastStack::kMaxWidth - 120));
            description->setToolTip(*toast.description);
            texts->addWidget(description);
        }
        row->addLayout(texts, 1);
        if (toast.action) {
            row->addSpacing(8);
            auto* action = new SmallButton(toast.action->label, SmallButtonTone::ghost);
            action->setObjectName(QStringLiteral("toastAction"));
            // The toast is a value handed to the stack: its action travels with it.
            QObject::connect(action, &AppInteraction::tapped, action, [onPressed = toast.action->onPressed] {
                if (onPressed)
                    onPressed();
            });
            row->addWidget(action, 0, Qt::AlignVCenter);
        }
    }
    auto* surface = new MenuSurface(content, std::nullopt, QMargins(12, 12, 12, 12));
    surface->setObjectName(QStringLiteral("toast.") + toast.id);
    return surface;
}

void ToastStack::rebuild()
{
    while (QLayoutItem* item = layout()->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (_controller) {
        for (const LayerToast& toast : _controller->toasts()) {
            QWidget* widget = buildToast(toast);
            layout()->addWidget(widget);
            // Shown now, not on the next turn, so the stack measures it.
            widget->show();
        }
    }
    place();
}

void ToastStack::place()
{
    QWidget* area = parentWidget();
    if (area != _watched) {
        if (_watched)
            _watched->removeEventFilter(this);
        _watched = area;
        if (area)
            area->installEventFilter(this);
    }
    const bool empty = !_controller || _controller->toasts().isEmpty();
    if (!area || empty) {
        hide();
        return;
    }
    const QRect inner = area->rect().marginsRemoved(_inset);
    const int width = std::max(0, std::min(kMaxWidth, inner.width()));
    layout()->activate();
    const int height = std::min(inner.height(), heightForWidth(width) > 0 ? heightForWidth(width)
                                                                         : layout()->sizeHint().height());
    setGeometry(inner.right() + 1 - width, inner.bottom() + 1 - height, width, height);
    show();
    raise();
}

bool ToastStack::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _watched && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvik
