#include "widgets/computers/terminal_pane.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// The title bar: the thin line under it.
class TerminalPaneTitleBar final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(0, height() - 1, width(), 1), currentTokens().color(ColorRole::Border));
    }
};

} // namespace

TerminalElidedText::TerminalElidedText(QString text, std::function<QFont()> font, std::function<QColor()> color,
                                       QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _font(std::move(font)), _color(std::move(color))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(_text);
}

void TerminalElidedText::setText(const QString& text)
{
    if (text == _text)
        return;
    _text = text;
    setAccessibleName(_text);
    updateGeometry();
    update();
}

void TerminalElidedText::setColorSource(std::function<QColor()> color)
{
    _color = std::move(color);
    update();
}

QSize TerminalElidedText::sizeHint() const
{
    const QFontMetricsF metrics(_font());
    return {int(std::ceil(metrics.horizontalAdvance(_text))) + 1, int(std::ceil(metrics.height()))};
}

QSize TerminalElidedText::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void TerminalElidedText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A theme change may bring another text size.
    if (event->type() == QEvent::StyleChange)
        updateGeometry();
}

void TerminalElidedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFont font = _font();
    painter.setFont(font);
    painter.setPen(_color());
    const QFontMetricsF metrics(font);
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(_text, Qt::ElideRight, width()));
}

TerminalPane::TerminalPane(QWidget* title, QWidget* body, QWidget* parent) : QWidget(parent), _body(body)
{
    setObjectName(QStringLiteral("terminalPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _titleBar = new TerminalPaneTitleBar(this);
    _titleRow = new QHBoxLayout(_titleBar);
    _titleRow->setContentsMargins(12, 6, 8, 7);
    _titleRow->setSpacing(4);
    _actionsRow = new QHBoxLayout();
    _actionsRow->setContentsMargins(0, 0, 0, 0);
    _actionsRow->setSpacing(2);
    _titleRow->addLayout(_actionsRow);
    column->addWidget(_titleBar);
    setTitle(title);
    if (_body) {
        _body->setParent(this);
        column->addWidget(_body, 1);
    }
}

TextStyle TerminalPane::titleStyle()
{
    TextStyle style = AppleTypography::role(AppleTypography::semibold(), AppFontSizes::caption());
    style.color = currentTokens().ink(90);
    return style;
}

TerminalElidedText* TerminalPane::titleText(const QString& text, QWidget* parent)
{
    return new TerminalElidedText(text, [] { return titleStyle().toFont(); }, [] { return titleStyle().color; }, parent);
}

void TerminalPane::setTitle(QWidget* title)
{
    if (_title)
        _title->deleteLater();
    _title = title;
    if (_title) {
        _title->setParent(_titleBar);
        _titleRow->insertWidget(0, _title, 1);
    }
}

void TerminalPane::setActions(const QList<QWidget*>& actions)
{
    for (QWidget* old : std::as_const(_actions)) {
        if (actions.contains(old))
            continue;
        // Off the row at once; deleted later, as a tap on it may be what replaced it.
        _actionsRow->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    _actions = actions;
    for (QWidget* action : actions) {
        action->setParent(_titleBar);
        _actionsRow->addWidget(action);
        action->show();
    }
}

void TerminalPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
