#include "widgets/computers/terminal_overlays.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/computers/terminal_pane.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kOverlayCopyGlyph = 0xE09E;     // copy
constexpr char32_t kOverlayWendoGlyph = 0xE412;    // sparkles
constexpr char32_t kOverlayCloseGlyph = 0xE1B2;    // x

QFont overlayMonoCaption()
{
    QFont font = AppleTypography::captionStyle().toFont();
    font.setFamily(AppleTypography::monoFontFamily());
    return font;
}

void overlayRaisedStrip(QWidget* widget, bool lineUnder, bool lineOver)
{
    const AppTokens tokens = currentTokens();
    QPainter painter(widget);
    painter.fillRect(widget->rect(), tokens.colors.surfaceRaised);
    if (lineUnder)
        painter.fillRect(QRect(0, widget->height() - 1, widget->width(), 1), tokens.color(ColorRole::Border));
    if (lineOver)
        painter.fillRect(QRect(0, 0, widget->width(), 1), tokens.color(ColorRole::Border));
}

void announceChange(QObject* object)
{
    QAccessibleEvent event(object, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

// The assistant's icon in a quiet ink.
class OverlayGlyph final : public QWidget
{
public:
    OverlayGlyph(char32_t glyph, QWidget* parent) : QWidget(parent), _glyph(glyph) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintAppGlyph(painter, QRectF(rect()), _glyph, 14, currentTokens().ink(40));
    }

private:
    char32_t _glyph;
};

bool overlayIsAskShortcut(const QKeyEvent& key)
{
    // Ctrl+Shift+I on Linux (Ctrl with a letter belongs to the program).
    const Qt::KeyboardModifiers held = key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    return key.key() == Qt::Key_I && held == (Qt::ControlModifier | Qt::ShiftModifier);
}

} // namespace

TerminalPinnedCommand::TerminalPinnedCommand(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("terminalPinnedCommand"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 3, 6, 4);
    row->setSpacing(8);
    _line = new TerminalElidedText(QStringLiteral("Command"), overlayMonoCaption, [this] {
        return _failed ? currentTokens().colors.destructive : currentTokens().ink(70);
    }, this);
    _exit = new TerminalElidedText(QString(), overlayMonoCaption, [] { return currentTokens().colors.destructive; }, this);
    _copy = new AppIconButton(kOverlayCopyGlyph, QStringLiteral("Copy this command's output"), this);
    _ask = new AppIconButton(kOverlayWendoGlyph, QStringLiteral("Ask Wendo about this command"), this);
    for (AppIconButton* button : {_copy, _ask}) {
        button->setBoxSize(24);
        button->setIconSize(14);
    }
    row->addWidget(_line, 1);
    row->addWidget(_exit);
    row->addWidget(_copy);
    row->addWidget(_ask);
    connect(_copy, &AppInteraction::tapped, this, &TerminalPinnedCommand::copyRequested);
    connect(_ask, &AppInteraction::tapped, this, &TerminalPinnedCommand::askRequested);
    setCommand(std::nullopt, std::nullopt, false);
}

void TerminalPinnedCommand::setCommand(const std::optional<QString>& commandLine, std::optional<int> exitCode, bool canAsk)
{
    _failed = exitCode && *exitCode != 0;
    _line->setText(commandLine ? *commandLine : QStringLiteral("Command"));
    _exit->setText(_failed ? QStringLiteral("exit ") + QString::number(*exitCode) : QString());
    _exit->setVisible(_failed);
    _ask->setVisible(canAsk);
    _line->update();
}

QString TerminalPinnedCommand::commandText() const
{
    return _line->text();
}

QString TerminalPinnedCommand::exitText() const
{
    return _exit->text();
}

bool TerminalPinnedCommand::failed() const
{
    return _failed;
}

void TerminalPinnedCommand::paintEvent(QPaintEvent*)
{
    overlayRaisedStrip(this, true, false);
}

TerminalAskBox::TerminalAskBox(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("terminalAskBox"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 4, 4);
    row->setSpacing(8);
    row->addWidget(new OverlayGlyph(kOverlayWendoGlyph, this));
    _field = new AppInput(AppInputVariant::compact, 1, this);
    _field->setObjectName(QStringLiteral("terminalAskBox.field"));
    _field->setHintText(QStringLiteral("Ask Wendo about this session"));
    _field->editor()->installEventFilter(this);
    row->addWidget(_field, 1);
    _close = new AppIconButton(kOverlayCloseGlyph, QStringLiteral("Close (Esc)"), this);
    _close->setBoxSize(24);
    _close->setIconSize(14);
    row->addWidget(_close);
    connect(_close, &AppInteraction::tapped, this, &TerminalAskBox::closeRequested);
    connect(_field, &AppInput::submitted, this, [this](const QString& text) {
        const QString question = text.trimmed();
        if (!question.isEmpty())
            Q_EMIT asked(question);
    });
}

void TerminalAskBox::focusField()
{
    _field->editor()->setFocus(Qt::OtherFocusReason);
}

bool TerminalAskBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _field->editor() && event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (key.key() == Qt::Key_Escape || overlayIsAskShortcut(key)) {
            Q_EMIT closeRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TerminalAskBox::paintEvent(QPaintEvent*)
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

TerminalDropHint::TerminalDropHint(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("terminalDropHint"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TerminalDropHint::setControlling(bool controlling)
{
    if (controlling == _controlling)
        return;
    _controlling = controlling;
    update();
}

QString TerminalDropHint::text() const
{
    return _controlling ? QStringLiteral("Drop to attach to this session") : QStringLiteral("Take the keyboard to attach files.");
}

void TerminalDropHint::paintEvent(QPaintEvent*)
{
    const AppTokens tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = tokens.color(ColorRole::Surface);
    fill.setAlphaF(0.85f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5), tokens.radii.large, tokens.radii.large);
    painter.fillPath(path, fill);
    painter.setPen(QPen(tokens.colors.mePrimary, 1.5));
    painter.drawPath(path);
    painter.setFont(AppleTypography::captionStyle().toFont());
    painter.setPen(tokens.ink(70));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

TerminalActionButton::TerminalActionButton(char32_t glyph, const QString& label, QWidget* parent)
    : QWidget(parent), _label(label)
{
    setFixedSize(32, 32);
    auto* stack = new QHBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    _button = new AppIconButton(glyph, label, this);
    _button->setBoxSize(32);
    _button->setIconSize(14);
    _button->setAccessibleName(label);
    _spinner = new AppSpinner(AppSpinnerSize::sm, this);
    _spinner->hide();
    stack->addWidget(_button, 0, Qt::AlignCenter);
    stack->addWidget(_spinner, 0, Qt::AlignCenter);
    connect(_button, &AppInteraction::tapped, this, &TerminalActionButton::press);
}

void TerminalActionButton::setLabel(const QString& label)
{
    if (label == _label)
        return;
    _label = label;
    _button->setTooltip(label);
    _button->setAccessibleName(label);
}

void TerminalActionButton::setBusy(bool busy)
{
    _busy = busy;
    _button->setVisible(!busy);
    _spinner->setVisible(busy);
}

void TerminalActionButton::setEnabledAction(bool enabled)
{
    _enabled = enabled;
    _button->setInteractionEnabled(enabled);
}

void TerminalActionButton::press()
{
    if (_enabled && !_busy)
        Q_EMIT pressed();
}

TerminalConnectionBanner::TerminalConnectionBanner(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("terminal-connection-note"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    _spinner = new AppSpinner(AppSpinnerSize::xs, this);
    _text = new ThemedLabel(
        QString(), [] { return AppleTypography::captionStyle().toFont(); }, [] { return currentTokens().ink(70); }, this);
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    row->addWidget(_spinner);
    row->addWidget(_text, 1);
}

void TerminalConnectionBanner::setNote(const QString& text, bool busy)
{
    const bool changed = text != _text->text();
    _text->setText(text);
    _spinner->setVisible(busy);
    if (changed)
        announceChange(_text);
}

QString TerminalConnectionBanner::text() const
{
    return _text->text();
}

bool TerminalConnectionBanner::busy() const
{
    return !_spinner->isHidden();
}

void TerminalConnectionBanner::paintEvent(QPaintEvent*)
{
    overlayRaisedStrip(this, false, true);
}

TerminalKeyboardElsewhereBanner::TerminalKeyboardElsewhereBanner(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("terminalKeyboardElsewhere"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    _text = new ThemedLabel(
        QString(), [] { return AppleTypography::captionStyle().toFont(); }, [] { return currentTokens().ink(70); }, this);
    _error = new ThemedLabel(
        QString(), [] { return AppleTypography::captionStyle().toFont(); }, [] { return currentTokens().colors.destructive; },
        this);
    for (QLabel* label : {static_cast<QLabel*>(_text), static_cast<QLabel*>(_error)}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    _takeOver = new AppButton(QStringLiteral("Take over"), this);
    _takeOver->setVariant(AppButtonVariant::outline);
    _takeOver->setSize(AppButtonSize::xs);
    row->addWidget(_takeOver, 0, Qt::AlignVCenter);
    connect(_takeOver, &AppInteraction::tapped, this, &TerminalKeyboardElsewhereBanner::takeOverRequested);
}

void TerminalKeyboardElsewhereBanner::setState(const QString& text, const std::optional<QString>& error, bool busy)
{
    const QString errorLine = error ? QStringLiteral("Couldn't take over: ") + *error : QString();
    const bool changed = text != _text->text() || errorLine != _error->text();
    _text->setText(text);
    _error->setText(errorLine);
    _error->setVisible(error.has_value());
    _takeOver->setLoading(busy);
    if (changed)
        announceChange(_text);
}

QString TerminalKeyboardElsewhereBanner::text() const
{
    return _text->text();
}

QString TerminalKeyboardElsewhereBanner::errorText() const
{
    return _error->text();
}

void TerminalKeyboardElsewhereBanner::paintEvent(QPaintEvent*)
{
    overlayRaisedStrip(this, false, true);
}

} // namespace tolvik
