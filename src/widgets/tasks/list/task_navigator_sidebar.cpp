#include "widgets/tasks/list/task_navigator_sidebar.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>

namespace tolvik {

namespace {

// An image labelled "Timer running" while live; nothing for assistive tools otherwise.
class TaskTrackingIndicatorAccessible : public QAccessibleWidget
{
public:
    explicit TaskTrackingIndicatorAccessible(TaskTrackingIndicator* mark) : QAccessibleWidget(mark, QAccessible::Graphic)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = false;
        if (!static_cast<TaskTrackingIndicator*>(widget())->isLive())
            s.invisible = true;
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        const bool live = static_cast<TaskTrackingIndicator*>(widget())->isLive();
        return t == QAccessible::Name && live ? QStringLiteral("Timer running") : QString();
    }
};

QAccessibleInterface* taskTrackingIndicatorAccessibleFactory(const QString&, QObject* object)
{
    if (auto* mark = qobject_cast<TaskTrackingIndicator*>(object))
        return new TaskTrackingIndicatorAccessible(mark);
    return nullptr;
}

void taskTrackingIndicatorInstallAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(taskTrackingIndicatorAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

TaskTrackingIndicator::TaskTrackingIndicator(QString taskId, int leadingGap, int trailingGap, QWidget* parent)
    : QWidget(parent), _taskId(std::move(taskId)), _leading(leadingGap), _trailing(trailingGap)
{
    taskTrackingIndicatorInstallAccessibility();
    setObjectName(QStringLiteral("taskTrackingIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    setVisible(false);
}

TaskTrackingIndicator::~TaskTrackingIndicator() = default;

QSize TaskTrackingIndicator::sizeHint() const
{
    return _live ? QSize(_leading + kGlyph + _trailing, kGlyph) : QSize(0, 0);
}

void TaskTrackingIndicator::setLive(bool live)
{
    if (live == _live)
        return;
    _live = live;
    setToolTip(live ? QStringLiteral("Timer running") : QString());
    setAccessibleName(live ? QStringLiteral("Timer running") : QString());
    setFixedSize(sizeHint());
    updateGeometry();
    // A hidden mark leaves no gap in a layout either.
    setVisible(live);
    update();
}

void TaskTrackingIndicator::paintEvent(QPaintEvent*)
{
    if (!_live)
        return;
    if (!_painter)
        _painter = std::make_unique<TaskIconPainter>();
    QPainter painter(this);
    const QRectF glyph(_leading, (height() - kGlyph) / 2.0, kGlyph, kGlyph);
    _painter->paintGlyph(painter, glyph, task_glyphs::kTimer, kGlyph, currentTokens().color(ColorRole::Accent));
}

void TaskTrackingIndicator::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
}

} // namespace tolvik
