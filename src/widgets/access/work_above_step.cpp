#include "widgets/access/work_above_step.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/sharing/share_sources.h"
#include "utils/async/spawn.h"
#include "widgets/display/clamped_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace tolvik {

namespace {

QFont workAboveFont(double size, int weight = 400)
{
    TextStyle style = AppleTypography::bodyStyle();
    style.size = size;
    style.weight = weight;
    return style.toFont();
}

// One item line: a tick box, the label and a fainter discussion note.
class WorkAboveLine : public QWidget
{
public:
    WorkAboveLine(QString label, bool discussion, std::function<bool()> ticked, std::function<bool()> inert,
                  std::function<void()> onToggle, QWidget* parent)
        : QWidget(parent), _label(std::move(label)), _discussion(discussion), _ticked(std::move(ticked)),
          _inert(std::move(inert)), _onToggle(std::move(onToggle))
    {
        setAttribute(Qt::WA_Hover);
        setMinimumHeight(44);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(_label);
    }
    QSize sizeHint() const override { return {240, 44}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = AppRadii::current().base();
        if ((underMouse() || _pressed) && !_inert()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), radius, radius);
            painter.fillPath(path, tokens.ink(InkStep::ink03));
        }
        const QRectF box(8, (height() - 16) / 2.0, 16, 16);
        const bool on = _ticked();
        painter.setPen(QPen(on ? tokens.color(ColorRole::Accent) : tokens.ink(InkStep::ink30), 1.5));
        painter.setBrush(on ? tokens.color(ColorRole::Accent) : Qt::transparent);
        painter.drawRoundedRect(box, 4, 4);
        if (on) {
            QPainterPath tick;
            tick.moveTo(box.left() + 4, box.center().y());
            tick.lineTo(box.left() + 7, box.bottom() - 4.5);
            tick.lineTo(box.right() - 3.5, box.top() + 4.5);
            painter.setPen(QPen(tokens.color(ColorRole::Background), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(tick);
        }
        QRectF text(box.right() + 10, 0, width() - box.right() - 18, height());
        painter.setFont(workAboveFont(14));
        const QFontMetricsF metrics(painter.font());
        const QString main = metrics.elidedText(_label, Qt::ElideRight, text.width());
        painter.setPen(tokens.ink(InkStep::ink90));
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, main);
        if (_discussion && main == _label) {
            text.setLeft(text.left() + metrics.horizontalAdvance(main));
            painter.setPen(tokens.ink(InkStep::ink40));
            painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                             metrics.elidedText(QStringLiteral(" with its discussion"), Qt::ElideRight, text.width()));
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            _pressed = true;
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const bool hit = _pressed && rect().contains(event->position().toPoint());
        _pressed = false;
        update();
        if (hit && !_inert())
            _onToggle();
    }

private:
    QString _label;
    bool _discussion;
    std::function<bool()> _ticked;
    std::function<bool()> _inert;
    std::function<void()> _onToggle;
    bool _pressed = false;
};

} // namespace

QString aboveLabel(const AboveItem& item)
{
    QString prefix = QStringLiteral("Task");
    if (item.resourceType == ResourceType::Document) {
        prefix = QStringLiteral("Page");
    } else if (item.role == QLatin1String("goal")) {
        prefix = QStringLiteral("Goal");
    } else if (item.role == QLatin1String("strategy")) {
        prefix = QStringLiteral("Strategy");
    } else if (item.role == QLatin1String("milestone")) {
        prefix = QStringLiteral("Milestone");
    } else if (item.role == QLatin1String("project")) {
        prefix = QStringLiteral("Project");
    }
    return prefix + QStringLiteral(": ") + item.title;
}

WorkAboveStep::WorkAboveStep(WorkAboveStepConfig config, QWidget* parent) : QWidget(parent), _config(std::move(config))
{
    setObjectName(QStringLiteral("access-work-above"));
    setAccessibleName(QStringLiteral("Work above this"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new ClampedText(_config.name + QStringLiteral(" can't open what this belongs to"),
                                      [] { return workAboveFont(14, 600); },
                                      [] { return currentTokens().ink(InkStep::ink90); }, 2, this));
    _lines = new QVBoxLayout;
    _lines->setContentsMargins(0, 0, 0, 0);
    _lines->setSpacing(0);
    column->addLayout(_lines);
    column->addWidget(new ClampedText(
        QStringLiteral("Shared as Can view. Only work you can open and share yourself is listed."),
        [] { return workAboveFont(12); }, [] { return currentTokens().ink(InkStep::ink40); }, 3, this));
    _errorBox = new QWidget(this);
    auto* errorColumn = new QVBoxLayout(_errorBox);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_errorBox);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    _share = new AppButton(QStringLiteral("Share the ticked ones"), this);
    _share->setObjectName(QStringLiteral("above-share"));
    _share->setVariant(AppButtonVariant::primary);
    _share->setSize(AppButtonSize::sm);
    connect(_share, &AppInteraction::tapped, this, [this] { spawn(share(), "access.workAbove"); });
    _skip = new AppButton(QStringLiteral("Skip"), this);
    _skip->setObjectName(QStringLiteral("above-skip"));
    _skip->setVariant(AppButtonVariant::ghost);
    _skip->setSize(AppButtonSize::sm);
    connect(_skip, &AppInteraction::tapped, this, [this] {
        if (!_busy && _config.onSkip)
            _config.onSkip();
    });
    buttons->addWidget(_share);
    buttons->addWidget(_skip);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    rebuildLines();
    refresh();
    repaintOnThemeChange(this);
}

void WorkAboveStep::setItems(QList<AboveItem> items)
{
    _config.items = std::move(items);
    rebuildLines();
    refresh();
}

void WorkAboveStep::rebuildLines()
{
    while (QLayoutItem* item = _lines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const AboveItem& item : _config.items) {
        const QString id = item.resourceId;
        auto* line = new WorkAboveLine(
            aboveLabel(item), item.hasDiscussion, [this, id] { return _ticked.contains(id); },
            [this] { return _busy; }, [this, id] { toggle(id); }, this);
        line->setObjectName(QStringLiteral("above-") + id);
        _lines->addWidget(line);
    }
}

QWidget* WorkAboveStep::line(const QString& resourceId) const
{
    return findChild<QWidget*>(QStringLiteral("above-") + resourceId);
}

void WorkAboveStep::toggle(const QString& resourceId)
{
    if (_busy)
        return;
    if (!_ticked.remove(resourceId))
        _ticked.insert(resourceId);
    refresh();
}

void WorkAboveStep::refresh()
{
    bool anyTicked = false;
    for (const AboveItem& item : _config.items)
        anyTicked = anyTicked || _ticked.contains(item.resourceId);
    _share->setInteractionEnabled(anyTicked && !_busy);
    _share->setLoading(_busy);
    _skip->setInteractionEnabled(!_busy);
    if (_errorText && (!_error || _errorText->text() != *_error)) {
        delete _errorText;
        _errorText = nullptr;
    }
    if (_error && !_errorText) {
        _errorText = new ClampedText(*_error, [] { return workAboveFont(12); },
                                     [] { return currentTokens().color(ColorRole::Error); }, 3, _errorBox);
        _errorText->setObjectName(QStringLiteral("above-error"));
        _errorBox->layout()->addWidget(_errorText);
    }
    _errorBox->setVisible(_error.has_value());
    update();
    for (QWidget* child : findChildren<WorkAboveLine*>())
        child->update();
}

QCoro::Task<void> WorkAboveStep::share()
{
    if (_busy || !_config.onShare)
        co_return;
    QList<AboveItem> chosen;
    for (const AboveItem& item : _config.items) {
        if (_ticked.contains(item.resourceId))
            chosen.append(item);
    }
    if (chosen.isEmpty())
        co_return;
    _busy = true;
    _error.reset();
    refresh();
    QPointer<WorkAboveStep> self = this;
    std::exception_ptr failure;
    try {
        co_await _config.onShare(chosen);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        self->_error = accessFailureText(failure);
    self->_busy = false;
    self->refresh();
}

} // namespace tolvik
