#include "widgets/computers/terminal_find_bar.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/buffer/cell_anchor.h"
#include "terminal_emulator/core/terminal.h"
#include "terminal_emulator/ui/controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace tolvik {

namespace {

constexpr char32_t kFindUpGlyph = 0xE070;    // chevron-up
constexpr char32_t kFindDownGlyph = 0xE06D;  // chevron-down
constexpr char32_t kFindCloseGlyph = 0xE1B2; // x

AppIconButton* findBarButton(char32_t glyph, const QString& label, QWidget* parent)
{
    auto* button = new AppIconButton(glyph, label, parent);
    button->setBoxSize(24);
    button->setIconSize(14);
    button->setAccessibleName(label);
    return button;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

TerminalFindBar::TerminalFindBar(Config config, QWidget* parent)
    : QWidget(parent), _config(std::move(config))
{
    setObjectName(QStringLiteral("terminalFindBar"));
    setFixedWidth(kWidth);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 4, 4);
    row->setSpacing(2);
    _field = new AppInput(AppInputVariant::compact, 1, this);
    _field->setObjectName(QStringLiteral("terminalFindBar.field"));
    _field->setHintText(QStringLiteral("Find in terminal"));
    _field->editor()->installEventFilter(this);
    _field->editor()->setAccessibleName(QStringLiteral("terminal find"));
    row->addWidget(_field, 1);
    _count = new ThemedLabel(
        QString(), [] { return AppleTypography::captionStyle().toFont(); }, [] { return currentTokens().ink(40); }, this);
    _count->setObjectName(QStringLiteral("terminalFindBar.count"));
    row->addWidget(_count);
    _previous = findBarButton(kFindUpGlyph, QStringLiteral("Previous match (Shift+Enter)"), this);
    _next = findBarButton(kFindDownGlyph, QStringLiteral("Next match (Enter)"), this);
    _close = findBarButton(kFindCloseGlyph, QStringLiteral("Close (Esc)"), this);
    row->addWidget(_previous);
    row->addWidget(_next);
    row->addWidget(_close);
    connect(_previous, &AppInteraction::tapped, this, [this] { search(-1); });
    connect(_next, &AppInteraction::tapped, this, [this] { search(1); });
    connect(_close, &AppInteraction::tapped, this, &TerminalFindBar::closeRequested);
    connect(_field, &AppInput::textChanged, this, [this](const QString& text) {
        Q_EMIT queryChanged(text);
        search(0);
    });

    if (!_config.initialQuery.isEmpty()) {
        // The remembered query is put back without telling it as an edit.
        const QSignalBlocker quiet(_field);
        _field->setText(_config.initialQuery);
        if (auto* line = qobject_cast<QLineEdit*>(_field->editor()))
            line->selectAll();
        _matches = findInBuffer(_config.terminal->buffer(), _config.initialQuery);
        _current = int(_matches.size()) - 1;
        _startPending = true;
    }
    refresh();
}

TerminalFindBar::~TerminalFindBar()
{
    clearMarks();
}

QString TerminalFindBar::query() const
{
    if (auto* line = qobject_cast<QLineEdit*>(_field->editor()))
        return line->text();
    return {};
}

void TerminalFindBar::setQuery(const QString& text)
{
    _field->setText(text);
}

void TerminalFindBar::focusQuery()
{
    _field->editor()->setFocus(Qt::ShortcutFocusReason);
    if (auto* line = qobject_cast<QLineEdit*>(_field->editor()))
        line->selectAll();
}

void TerminalFindBar::step(int delta)
{
    if (!query().isEmpty())
        search(delta);
}

QString TerminalFindBar::countText() const
{
    if (query().isEmpty())
        return {};
    if (_matches.empty())
        return QStringLiteral("No matches");
    return QString::number(_current + 1) + QStringLiteral(" of ") + QString::number(_matches.size());
}

QColor TerminalFindBar::currentMatchColor()
{
    return withAlpha(currentTokens().colors.mePrimary, 0.45);
}

QColor TerminalFindBar::otherMatchColor()
{
    return withAlpha(currentTokens().colors.warning, 0.35);
}

void TerminalFindBar::search(int step)
{
    const int old = _current;
    _matches = findInBuffer(_config.terminal->buffer(), query());
    _current = nextFindIndex(int(_matches.size()), old, step);
    refresh();
    paintMarks();
    if (_current >= 0 && _config.reveal)
        _config.reveal(_matches[std::size_t(_current)].start.y);
}

void TerminalFindBar::paintMarks()
{
    clearMarks();
    term::Buffer& buffer = _config.terminal->buffer();
    const bool onlyCurrent = _matches.size() > kMarkLimit;
    for (std::size_t i = 0; i < _matches.size(); ++i) {
        const bool isCurrent = int(i) == _current;
        if (onlyCurrent && !isCurrent)
            continue;
        std::unique_ptr<term::CellAnchor> start = buffer.createAnchorFromOffset(_matches[i].start);
        std::unique_ptr<term::CellAnchor> end = buffer.createAnchorFromOffset(_matches[i].end);
        if (!start || !end)
            continue;
        _marks.push_back(_config.controller->highlight(std::move(start), std::move(end),
                                                        isCurrent ? currentMatchColor() : otherMatchColor()));
    }
}

void TerminalFindBar::clearMarks()
{
    for (const std::unique_ptr<term::TerminalHighlight>& mark : _marks)
        mark->dispose();
    _marks.clear();
}

void TerminalFindBar::refresh()
{
    const QString count = countText();
    auto* label = static_cast<QLabel*>(_count);
    if (label->text() != count) {
        label->setText(count);
        QAccessibleEvent event(label, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    label->setVisible(!count.isEmpty());
    const bool any = !query().isEmpty();
    _previous->setInteractionEnabled(any);
    _next->setInteractionEnabled(any);
}

void TerminalFindBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!_startPending)
        return;
    _startPending = false;
    // After the first frame, so the view has laid out the rows it centres.
    QTimer::singleShot(0, this, [this] {
        paintMarks();
        if (_current >= 0 && _config.reveal)
            _config.reveal(_matches[std::size_t(_current)].start.y);
    });
}

bool TerminalFindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _field->editor() || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        search(key->modifiers().testFlag(Qt::ShiftModifier) ? -1 : 1);
        return true;
    }
    if (_config.findStepOf) {
        if (const int delta = _config.findStepOf(*key)) {
            step(delta);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TerminalFindBar::paintEvent(QPaintEvent*)
{
    const AppTokens tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.medium, tokens.radii.medium);
    painter.fillPath(path, tokens.colors.surfaceRaised);
    painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
    painter.drawPath(path);
}

} // namespace tolvik
