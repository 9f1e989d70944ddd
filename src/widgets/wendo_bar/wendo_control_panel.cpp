#include "widgets/wendo_bar/wendo_control_panel.h"

#include "core/chat/composer_routing.h"
#include "core/chat/mention_tokens.h"
#include "core/startup/copilot_activation.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/glass_theme.h"
#include "core/theme/theme_controller.h"
#include "models/mentions/mention_picker_rows.h"
#include "providers/chat/composer/live_dictation.h"
#include "providers/state/state_container.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "widgets/chat/composer/mentions_overlay.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/common/stays_above.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/motion/app_transition.h"
#include "widgets/ui/text/atom_text_edit.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEnterEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {
namespace {

constexpr char32_t kWendoBarAssistantGlyph = 0xE412; // sparkles
constexpr char32_t kWendoBarMicGlyph = 0xE118;       // mic
constexpr char32_t kWendoBarSendGlyph = 0xE152;      // send
constexpr char32_t kWendoBarRecordGlyph = 0xE345;    // circle-dot
constexpr char32_t kWendoBarStopGlyph = 0xE167;      // square
constexpr char32_t kWendoBarUploadGlyph = 0xE19E;    // upload
constexpr char32_t kWendoBarScreenGlyph = 0xE11D;    // monitor

constexpr double kWendoBarLineHeight = 1.35;

const QString& wendoBarLegendText()
{
    static const QString text = QStringLiteral("Enter send  \u00B7  Shift+Enter new line  \u00B7  Esc close");
    return text;
}

double wendoBarEaseInOutCubic(double t)
{
    return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
}

double wendoBarEaseOut(double t)
{
    return 1 - (1 - t) * (1 - t);
}

// The 32-point circle that opens the assistant.
class WendoBarOpenButton final : public QAbstractButton
{
public:
    explicit WendoBarOpenButton(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("wendo-open-button"));
        setAccessibleName(QStringLiteral("Open Wendo assistant"));
        setToolTip(QStringLiteral("Open Wendo assistant"));
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        // Reached by Tab, never taken by a click (the field keeps the focus a click leaves it).
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = tokens.color(ColorRole::Accent);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accent, underMouse() ? 0.22 : 0.14));
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        paintAppGlyph(painter, rect(), kWendoBarAssistantGlyph, 16, accent);
        if (hasFocus())
            paintFocusRing(painter, QRectF(rect()), height() / 2.0, tokens);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusOutEvent(event);
        update();
    }
};

// A 32-point ring of activity (the send area's and the microphone's).
class WendoBarProgress final : public QWidget
{
public:
    WendoBarProgress(const QString& name, QWidget* parent) : QWidget(parent)
    {
        setObjectName(name);
        setFixedSize(32, 32);
        auto* spinner = new AppSpinner(AppSpinnerSize::md, this);
        spinner->setColor(currentTokens().color(ColorRole::Accent));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(spinner, 0, Qt::AlignCenter);
    }
};

// "Sending…" beside a small spinner, announced as "Sending".
class WendoBarSending final : public QWidget
{
public:
    explicit WendoBarSending(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("wendo-send-progress"));
        setAccessibleName(QStringLiteral("Sending"));
        setFixedHeight(32);
        const AppTokens& tokens = currentTokens();
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 0, 4, 0);
        layout->setSpacing(6);
        auto* spinner = new AppSpinner(AppSpinnerSize::xs, this);
        spinner->setColor(tokens.color(ColorRole::TextSecondary));
        layout->addWidget(spinner, 0, Qt::AlignVCenter);
        auto* caption = new QLabel(QStringLiteral("Sending\u2026"), this);
        caption->setObjectName(QStringLiteral("wendo-send-caption"));
        caption->setTextFormat(Qt::PlainText);
        caption->setFont(AppleTypography::role(AppleTypography::regular(), AppFontSizes::caption()).toFont());
        QPalette palette = caption->palette();
        palette.setColor(QPalette::WindowText, tokens.color(ColorRole::TextSecondary));
        caption->setPalette(palette);
        layout->addWidget(caption, 0, Qt::AlignVCenter);
    }
};

QString wendoBarPlaceholder(bool smartComposer)
{
    return smartComposer ? QStringLiteral("Ask Wendo, @ someone, or / for commands") : QStringLiteral("Ask Wendo...");
}

// The pill width the row needs to show the placeholder on one line beside the open button and
// the actions (`column` the bar's layout, its margins around the pill's shadow).
int wendoBarContentWidth(const QLayout* column, QHBoxLayout* row, QWidget* open, QHBoxLayout* actions,
                         const QWidget* field, bool smartComposer, int shadowMargin)
{
    if (!column || !row || !open || !actions || !field)
        return 0;
    const QFont font = field->font();
    // The field's own padding and frame (a style sheet's) around its text.
    const int fieldChrome = field->width() - field->contentsRect().width();
    const QMargins margins = column->contentsMargins();
    const int padding = margins.left() + margins.right() - 2 * shadowMargin;
    // The caret and the text edit's own rounding take a few pixels past the text's advance.
    constexpr int kCaretRoom = 4;
    const int text = int(std::ceil(QFontMetricsF(font).horizontalAdvance(wendoBarPlaceholder(smartComposer)))) + kCaretRoom;
    // The open button has a fixed size and no hint of its own: its layout item knows its width.
    const QLayoutItem* openItem = row->itemAt(row->indexOf(open));
    const int openWidth = openItem ? openItem->sizeHint().width() : open->width();
    return padding + openWidth + row->spacing() + fieldChrome + text + row->spacing() + actions->sizeHint().width();
}

// A one-line field wraps a long placeholder out of sight: where it is too narrow for the whole
// placeholder, it is cut short with an ellipsis.
void wendoBarShowPlaceholder(QTextEdit* field, bool smartComposer)
{
    const QString full = wendoBarPlaceholder(smartComposer);
    // The field's own box: on its resize the viewport still has the old width.
    const int room = field->contentsRect().width();
    const QFontMetrics metrics(field->font());
    field->setPlaceholderText(room > 0 && metrics.horizontalAdvance(full) >= room
                                  ? metrics.elidedText(full, Qt::ElideRight, room - 1)
                                  : full);
}

// The key-cap hint shown while there is nothing to send.
class WendoBarKeyCap final : public QWidget
{
public:
    explicit WendoBarKeyCap(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("wendo-shortcut-chip"));
        setAccessibleName(text());
        setFont(AppleTypography::role(AppleTypography::regular(), AppFontSizes::micro()).toFont());
        setFixedSize(fontMetrics().horizontalAdvance(text()) + 12, 20);
    }
    // The key that focuses the bar (Ctrl+K opens the search here).
    static QString text() { return CopilotActivation::hotKey().toString(QKeySequence::NativeText); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(tokens.ink(15), 1));
        painter.setBrush(tokens.ink(5));
        painter.drawRoundedRect(box, 5, 5);
        painter.setPen(tokens.color(ColorRole::TextSecondary));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The pill's shadow, under the bar in its parent; the pointer goes through it.
class WendoBarHalo final : public QWidget
{
public:
    WendoBarHalo(WendoControlPanel* bar, QWidget* parent) : QWidget(parent), _bar(bar)
    {
        setObjectName(QStringLiteral("wendo-control-panel-shadow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        markStacksAbove(*this);
    }
    void follow()
    {
        if (!_bar)
            return;
        const int m = WendoControlPanel::kHaloMargin;
        setGeometry(_bar->geometry().adjusted(-m, -m, m, m));
        setVisible(_bar->isVisible());
        stackUnder(_bar);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!_bar)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF pill = _bar->pillRect().translated(WendoControlPanel::kHaloMargin, WendoControlPanel::kHaloMargin);
        const double radius = std::min(pill.height() / 2, 24.0);
        // Only outside the pill: the glass over it is translucent.
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath inside;
        inside.addRoundedRect(pill, radius, radius);
        painter.setClipPath(outside.subtracted(inside));
        paintBoxShadows(painter, pill, radius, _bar->currentShadow(), 6);
    }

private:
    QPointer<WendoControlPanel> _bar;
};

} // namespace

namespace {

// Scrolls the page holding `focused` so that it clears the bar, when the bar lies over it.
void wendoBarRevealAbove(QWidget* bar, QWidget* focused)
{
    constexpr int kClearance = 8;
    if (!focused || !bar->isVisible() || focused == bar || bar->isAncestorOf(focused) || focused->window() != bar->window())
        return;
    QWidget* window = bar->window();
    const QRect over(bar->mapTo(window, QPoint(0, 0)), bar->size());
    const QRect box(focused->mapTo(window, QPoint(0, 0)), focused->size());
    if (!over.intersects(box))
        return;
    for (QWidget* up = focused->parentWidget(); up; up = up->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(up);
        if (!area)
            continue;
        QScrollBar* scroll = area->verticalScrollBar();
        const int by = std::min(box.bottom() - over.top() + kClearance, box.top() - area->viewport()->mapTo(window, QPoint(0, 0)).y());
        if (by > 0 && scroll->value() < scroll->maximum()) {
            scroll->setValue(scroll->value() + by);
            return;
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------

WendoBarButton::WendoBarButton(char32_t icon, const QString& label, QWidget* parent)
    : QAbstractButton(parent), _icon(icon)
{
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab, never taken by a click (the field keeps the focus a click leaves it).
    setFocusPolicy(Qt::TabFocus);
    setLabel(label);
}

void WendoBarButton::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    update();
}

void WendoBarButton::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    update();
}

void WendoBarButton::setLabel(const QString& label)
{
    setToolTip(label);
    setAccessibleName(label);
    update();
}

void WendoBarButton::setActive(bool active, std::optional<QColor> color)
{
    _active = active;
    _color = color;
    update();
}

QColor WendoBarButton::iconColor() const
{
    const AppTokens& tokens = currentTokens();
    if (_active)
        return _color.value_or(tokens.color(ColorRole::Accent));
    return tokens.color(ColorRole::TextSecondary);
}

void WendoBarButton::setAlphaTag(bool shown)
{
    _alpha = shown;
    update();
}

void WendoBarButton::setIcon(char32_t icon)
{
    _icon = icon;
    update();
}

void WendoBarButton::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor color = iconColor();
    if (_active) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(color, 0.14));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    } else if (underMouse() && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(5));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
    paintAppGlyph(painter, rect(), _icon, 14, color);
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()), height() / 2.0, tokens);
    if (_alpha) {
        // The compact alpha tag; drawn, so it takes no pointer.
        const QRectF tag(width() - 11, 0, 11, 11);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.color(ColorRole::Accent));
        painter.drawEllipse(tag);
        QFont font = tokens.bodyFont;
        font.setPointSizeF(6.5);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(tokens.color(ColorRole::OnAccent));
        painter.drawText(tag, Qt::AlignCenter, QStringLiteral("A"));
    }
}

// ---------------------------------------------------------------------------

WendoControlPanel::WendoControlPanel(WendoControlPanelInputs inputs, WendoControlPanelDeps deps, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs)), _deps(std::move(deps))
{
    setObjectName(QStringLiteral("wendo-control-panel"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    _widthMotion = std::make_unique<AppTransition>([this] { place(); });
    _hoverMotion = std::make_unique<AppTransition>([this] {
        update();
        if (_halo)
            _halo->update();
    });
    _widthMotion->jumpTo(1);
    buildUi();
    setUpDictation();
    watchDraft();
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] {
        rebuild();
        update();
    });
    const int width = targetWidth(false);
    _widthFrom = _widthTo = width;
    if (parentWidget())
        _halo = new WendoBarHalo(this, parentWidget());
    // The pages under the bar are built, shown and raised after it: none may cover it.
    keepAboveSiblings(*this);
    // The activation hot key focuses the bar on show, and a second press leaves it.
    connect(&CopilotActivation::instance(), &CopilotActivation::changed, this, [this] {
        if (!isVisible() || !_field)
            return;
        if (_focused) {
            _field->clearFocus();
            return;
        }
        window()->activateWindow();
        _field->setFocus(Qt::ShortcutFocusReason);
    });
    // A control that takes the focus under the bar is brought up above it, once its page has
    // scrolled it into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        QPointer<QWidget> focused(now);
        QTimer::singleShot(0, this, [this, focused] { wendoBarRevealAbove(this, focused); });
    });
    rebuild();
}

WendoControlPanel::~WendoControlPanel()
{
    _alive.invalidate();
    // Forgotten, not closed: its "Undo" checks that the bar is still there.
    _correctedNotice.reset();
    if (_dictation)
        _dictation->dispose();
    // The children go after this part of the bar: nothing of theirs reaches it then.
    _field->removeEventFilter(this);
    disconnect(_field, nullptr, this, nullptr);
    if (_dictation)
        disconnect(_dictation, nullptr, this, nullptr);
    delete _picker.data();
    delete _halo.data();
}

void WendoControlPanel::settleAnimations()
{
    _widthMotion->jumpTo(1);
    _hoverMotion->jumpTo(_hoverMotion->target());
    place();
}

ShadowList WendoControlPanel::currentShadow() const
{
    return (_focused || _hovered) ? GlassTheme::heavyShadow() : GlassTheme::floatingShadow();
}

bool WendoControlPanel::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ZOrderChange:
        if (auto* halo = static_cast<WendoBarHalo*>(_halo.data()))
            halo->follow();
        break;
    case QEvent::ParentChange:
        delete _halo.data();
        if (parentWidget())
            _halo = new WendoBarHalo(this, parentWidget());
        break;
    default:
        break;
    }
    return handled;
}

int WendoControlPanel::targetWidth(bool focused) const
{
    const int windowWidth = this->windowWidth();
    const int contentWidth = wendoBarContentWidth(layout(), _row, _openButton, _actions, _field, _inputs.smartComposer, kShadowMargin);
    double wanted = std::max(focused ? kFocusedWidth : kIdleWidth, contentWidth);
    if (_inputs.keepsInArea && _area.isValid())
        wanted = std::min(wanted, double(_area.width() - 2 * kShadowMargin));
    if (windowWidth <= 0)
        return int(wanted);
    return int(std::floor(std::min(wanted, kMaxWindowShare * windowWidth)));
}

void WendoControlPanel::buildUi()
{
    const AppTokens& tokens = currentTokens();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kShadowMargin + 8, kShadowMargin + 6, kShadowMargin + 10, kShadowMargin + 6);
    column->setSpacing(6);

    _row = new QHBoxLayout;
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(8);
    auto* open = new WendoBarOpenButton(this);
    connect(open, &QAbstractButton::clicked, this, [this] { this->open(); });
    _openButton = open;
    _row->addWidget(open);

    _field = new AtomTextEdit(this);
    _field->setObjectName(QStringLiteral("wendo-composer-field"));
    _field->setAccessibleName(QStringLiteral("Wendo bar composer"));
    _field->setFrameShape(QFrame::NoFrame);
    _field->setAcceptRichText(false);
    _field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _field->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _field->document()->setDocumentMargin(0);
    _field->viewport()->setAutoFillBackground(false);
    _field->setAutoFillBackground(false);
    _field->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
    _field->setFont(tokens.bodyFont);
    _field->installEventFilter(this);
    _row->addWidget(_field, 1);

    _actions = new QHBoxLayout;
    _actions->setContentsMargins(0, 0, 0, 0);
    _actions->setSpacing(4);
    _row->addLayout(_actions);
    column->addLayout(_row);

    _legendRule = new QWidget(this);
    _legendRule->setObjectName(QStringLiteral("wendo-keyboard-rule"));
    _legendRule->setFixedHeight(1);
    _legendRule->setAutoFillBackground(true);
    column->addWidget(_legendRule);
    _legend = new QLabel(wendoBarLegendText(), this);
    _legend->setObjectName(QStringLiteral("wendo-keyboard-hints"));
    _legend->setTextFormat(Qt::PlainText);
    column->addWidget(_legend);

    connect(_field, &AtomTextEdit::rawTextChanged, this, [this] { handleTextChange(); });
    connect(_field, &QTextEdit::cursorPositionChanged, this, [this] {
        // Selection moves only: text changes arrive as rawTextChanged once the atoms are drawn.
        if (_field->rawText() == _seenText && caret() != _seenCaret)
            handleTextChange();
    });
}

qsizetype WendoControlPanel::caret() const
{
    return _field->rawOffsetOf(_field->textCursor().position());
}

QString WendoControlPanel::typedText() const
{
    return _prefill ? QString() : _field->rawText();
}

// ---------------------------------------------------------------------------
// Inputs and the draft.

void WendoControlPanel::setInputs(WendoControlPanelInputs inputs)
{
    const bool keyChanged = inputs.draftKey != _inputs.draftKey;
    const bool pageChanged = inputs.pageMention != _inputs.pageMention;
    const bool lookChanged = keyChanged || pageChanged || inputs.smartComposer != _inputs.smartComposer
        || inputs.sending != _inputs.sending || bool(inputs.onRecordMeeting) != bool(_inputs.onRecordMeeting)
        || bool(inputs.onUploadRecording) != bool(_inputs.onUploadRecording)
        || bool(inputs.onRecordScreen) != bool(_inputs.onRecordScreen);
    _inputs = std::move(inputs);
    if (!lookChanged)
        return;
    if (keyChanged) {
        _dictation->cancel();
        if (_field->hasFocus())
            _field->clearFocus();
        if (_focused)
            focusLost();
        _prefill.reset();
        writeField(QString(), true);
        watchDraft();
    } else if (pageChanged && _prefill) {
        QPointer<WendoControlPanel> self(this);
        QMetaObject::invokeMethod(this, [self] {
            if (self)
                self->followPage();
        }, Qt::QueuedConnection);
    }
    wendoBarShowPlaceholder(_field, _inputs.smartComposer);
    if (!_inputs.smartComposer)
        setMentionQuery(std::nullopt);
    rebuild();
}

WendoBarDraftNotifier* WendoControlPanel::draft() const
{
    return _draft.data();
}

void WendoControlPanel::watchDraft()
{
    if (_draft)
        disconnect(_draft, nullptr, this, nullptr);
    _draft = nullptr;
    _lastDraft.clear();
    if (_inputs.draftKey && _deps.state) {
        _draft = &_deps.state->read(wendoBarDraftProvider(*_inputs.draftKey));
        _lastDraft = _draft->state();
        connect(_draft, &StateNotifierBase::changed, this, [this] {
            const QString next = _draft ? _draft->state() : QString();
            _lastDraft = next;
            takeRestoredDraft(next);
            scheduleDraftSync();
        });
    }
    wendoBarShowPlaceholder(_field, _inputs.smartComposer);
    scheduleDraftSync();
}

void WendoControlPanel::scheduleDraftSync()
{
    if (!_draft || _focused || _field->rawText() == _draft->state())
        return;
    QPointer<WendoControlPanel> self(this);
    const std::optional<WendoBarDraftKey> key = _inputs.draftKey;
    QMetaObject::invokeMethod(this, [self, key] {
        if (self && self->_inputs.draftKey == key)
            self->syncUnfocusedDraft();
    }, Qt::QueuedConnection);
}

void WendoControlPanel::syncUnfocusedDraft()
{
    if (!_draft || _focused)
        return;
    const QString text = _draft->state();
    if (_field->rawText() == text)
        return;
    _applyingDraft = true;
    writeField(text);
    _applyingDraft = false;
}

void WendoControlPanel::takeRestoredDraft(const QString& next)
{
    if (!_focused || next == _field->rawText() || (_prefill && next.isEmpty()))
        return;
    _applyingDraft = true;
    writeField(next);
    _applyingDraft = false;
}

void WendoControlPanel::writeField(const QString& text, bool silent)
{
    const bool wasSilent = _silent;
    _silent = silent;
    _field->setRawText(text);
    _silent = wasSilent;
    if (silent) {
        _seenText = _field->rawText();
        _seenCaret = caret();
    }
}

// ---------------------------------------------------------------------------
// Focus, prefill and typing.

void WendoControlPanel::focusGained()
{
    if (_focused)
        return;
    applyPrefill();
    _focused = true;
    animateWidth();
    _hoverMotion->animateTo(0, kHoverMs);
    rebuild();
}

void WendoControlPanel::focusLost()
{
    if (!_focused)
        return;
    _prefillDismissed = false;
    setMentionQuery(std::nullopt);
    if (_prefill) {
        _prefill.reset();
        writeField(QString(), true);
    }
    _focused = false;
    animateWidth();
    _hoverMotion->animateTo(_hovered ? 1 : 0, kHoverMs);
    rebuild();
    scheduleDraftSync();
}

void WendoControlPanel::applyPrefill()
{
    if (!_inputs.smartComposer || !_inputs.pageMention || _prefillDismissed || !_field->rawText().isEmpty())
        return;
    _prefill = *_inputs.pageMention + QLatin1Char(' ');
    writeField(*_prefill);
}

void WendoControlPanel::followPage()
{
    if (!_prefill)
        return;
    _prefill.reset();
    writeField(QString(), true);
    if (_focused)
        applyPrefill();
    rebuild();
}

bool WendoControlPanel::typedSlashOver(const QString& text, qsizetype at, const QString& prefill) const
{
    if (_field->textCursor().hasSelection() || at <= 0 || at > text.size() || text.size() != prefill.size() + 1)
        return false;
    if (text.at(at - 1) != QLatin1Char('/'))
        return false;
    QString without = text;
    without.remove(at - 1, 1);
    return without == prefill;
}

void WendoControlPanel::handleTextChange()
{
    if (_silent)
        return;
    const QString text = _field->rawText();
    const qsizetype at = caret();
    _seenText = text;
    _seenCaret = at;
    if (_dictation)
        _dictation->observe();
    if (_applyingDraft) {
        _prefill.reset();
        rebuild();
        return;
    }
    if (_prefill && text != *_prefill) {
        const QString prefill = *_prefill;
        _prefill.reset();
        // Deleting backwards into the token removes the prefill for this focus.
        if (text == prefill.chopped(1)) {
            _prefillDismissed = true;
            writeField(QString());
            return;
        }
        // A "/" typed right after the prefill starts a command instead.
        if (typedSlashOver(text, at, prefill)) {
            writeField(QStringLiteral("/"));
            return;
        }
    }
    updateMentionQuery(text, at);
    if (_draft && !_prefill)
        _draft->setText(text);
    rebuild();
}

// ---------------------------------------------------------------------------
// Mentions.

void WendoControlPanel::updateMentionQuery(const QString& text, qsizetype at)
{
    if (!_inputs.smartComposer) {
        setMentionQuery(std::nullopt);
        return;
    }
    const std::optional<QString> query = mentionPickerQueryAt(text, at, _picker ? &_picker->rows() : nullptr);
    if (query == _mentionQuery)
        return;
    setMentionQuery(query);
    if (!query)
        return;
    if (!_peopleRequested) {
        _peopleRequested = true;
        spawn(loadPeople(), "wendo bar people");
    }
    spawn(searchEntities(*query), "wendo bar mention search");
}

void WendoControlPanel::setMentionQuery(const std::optional<QString>& query)
{
    _mentionQuery = query;
    if (!query) {
        closePicker();
        return;
    }
    refreshPicker();
}

QCoro::Task<void> WendoControlPanel::loadPeople()
{
    QPointer<WendoControlPanel> self(this);
    if (!_deps.listPeople)
        co_return;
    try {
        auto listing = _deps.listPeople();
        QList<EditorPerson> people = co_await std::move(listing);
        if (!self)
            co_return;
        self->_people = std::move(people);
        self->refreshPicker();
    } catch (...) {
        logInfo("assistant.bar", QStringLiteral("[wendo-bar] people failed: ") + exceptionText(std::current_exception()));
        if (self)
            self->_peopleRequested = false;
    }
}

QCoro::Task<void> WendoControlPanel::searchEntities(QString query)
{
    QPointer<WendoControlPanel> self(this);
    const int number = ++_searchSeq;
    if (!_deps.searchEntities)
        co_return;
    try {
        auto search = _deps.searchEntities(query, {QStringLiteral("document"), QStringLiteral("task")});
        QList<LinkableEntity> found = co_await std::move(search);
        if (!self || self->_searchSeq != number)
            co_return;
        self->_entities = std::move(found);
        self->refreshPicker();
    } catch (...) {
        logWarning("assistant.bar",
                   QStringLiteral("[wendo-bar] mention search failed: ") + exceptionText(std::current_exception()));
    }
}

MentionsOverlay* WendoControlPanel::mentionPicker() const
{
    return _picker.data();
}

void WendoControlPanel::closePicker()
{
    if (!_picker)
        return;
    // Later: a choice made in the picker is what closes it.
    _picker->hide();
    _picker->deleteLater();
    _picker = nullptr;
}

void WendoControlPanel::refreshPicker()
{
    if (!_mentionQuery || !_focused) {
        closePicker();
        return;
    }
    if (!_picker) {
        _picker = new MentionsOverlay;
        connect(_picker, &MentionsOverlay::participantChosen, this, [this](const ChatParticipant& person) {
            insertMention(buildMentionToken(QStringLiteral("user"), person.id, person.name));
        });
        connect(_picker, &MentionsOverlay::entityChosen, this, [this](const Entity& entity) {
            const QString kind = entity.type == EntityType::task ? QStringLiteral("task") : QStringLiteral("doc");
            insertMention(buildMentionToken(kind, entity.id, entity.title));
        });
        _picker->setObjectName(QStringLiteral("wendo-mention-picker"));
    }
    MentionPickerInputs inputs;
    for (const EditorPerson& person : std::as_const(_people)) {
        ChatParticipant participant;
        participant.id = person.id;
        participant.name = person.name;
        participant.avatar = person.avatarUrl;
        participant.membershipClass = QStringLiteral("internal");
        participant.accessLevel = QStringLiteral("participate");
        inputs.participants.append(participant);
    }
    const Instant now = Clock::instance().now();
    for (const LinkableEntity& found : std::as_const(_entities)) {
        Entity entity;
        entity.id = found.id;
        entity.type = found.kind == QLatin1String("task") ? EntityType::task : EntityType::document;
        entity.title = found.title;
        entity.createdAt = now;
        entity.updatedAt = now;
        inputs.entities.append(entity);
    }
    inputs.query = *_mentionQuery;
    inputs.cardMaxHeight = kPickerMaxHeight;
    _picker->setInputs(std::move(inputs));
    _picker->followField(this);
}

void WendoControlPanel::insertMention(const QString& token)
{
    const QString text = _field->rawText();
    const std::optional<MentionReplacement> replaced = replaceMentionQuery(text, caret(), token);
    if (!replaced)
        return;
    _field->setRawText(replaced->text);
    QTextCursor cursor = _field->textCursor();
    cursor.setPosition(_field->documentPositionOf(replaced->cursor));
    _field->setTextCursor(cursor);
    _field->setFocus(Qt::OtherFocusReason);
    handleTextChange();
}

// ---------------------------------------------------------------------------
// Keys, commands and the submit.

QCoro::Task<void> WendoControlPanel::pickCommand(QString text)
{
    QPointer<WendoControlPanel> self(this);
    QString query = text;
    while (!query.isEmpty() && query.front().isSpace())
        query.remove(0, 1);
    if (query.startsWith(QLatin1Char('/')))
        query.remove(0, 1);
    if (const qsizetype space = query.indexOf(QLatin1Char(' ')); space >= 0)
        query.truncate(space);
    if (!_deps.pickCommand)
        co_return;
    auto picking = _deps.pickCommand(this, query);
    const std::optional<QString> name = co_await std::move(picking);
    if (!self || !name)
        co_return;
    self->_field->setRawText(QLatin1Char('/') + *name + QLatin1Char(' '));
    self->_field->setFocus(Qt::OtherFocusReason);
}

bool WendoControlPanel::handleKey(QKeyEvent& key)
{
    if (_mentionQuery) {
        QPointer<WendoControlPanel> self(this);
        if (handleMentionPickerKey(key, _picker, [self] {
                if (self)
                    self->setMentionQuery(std::nullopt);
            }))
            return true;
    }
    if (key.type() != QEvent::KeyPress)
        return false;
    if (key.key() == Qt::Key_Escape) {
        _field->clearFocus();
        focusLost();
        return true;
    }
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        if (key.modifiers() & Qt::ShiftModifier) {
            _field->textCursor().insertText(QStringLiteral("\n"));
            return true;
        }
        spawn(send(), "wendo bar send");
        return true;
    }
    return false;
}

QCoro::Task<void> WendoControlPanel::send()
{
    if (!_dictation->isOpen()) {
        submit();
        co_return;
    }
    if (_finishing)
        co_return;
    QPointer<WendoControlPanel> self(this);
    _finishing = true;
    rebuildActions();
    auto finishing = _dictation->finish();
    const bool finished = co_await std::move(finishing);
    if (!self)
        co_return;
    self->_finishing = false;
    self->rebuildActions();
    if (finished)
        self->submit();
}

void WendoControlPanel::submit()
{
    const QString text = typedText().trimmed();
    if (text.isEmpty()) {
        open();
        return;
    }
    if (_inputs.smartComposer && isSlashCommand(text) && !text.contains(QLatin1Char(' '))) {
        spawn(pickCommand(text), "wendo bar commands");
        return;
    }
    if (!_inputs.onSubmit || !_inputs.onSubmit(text))
        return;
    if (_inputs.smartComposer)
        _field->setRawText(QString());
    _field->clearFocus();
    focusLost();
}

void WendoControlPanel::open()
{
    if (_inputs.onOpen)
        _inputs.onOpen();
}

// ---------------------------------------------------------------------------
// Events.

bool WendoControlPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _field) {
        switch (event->type()) {
        case QEvent::FocusIn:
            focusGained();
            break;
        case QEvent::FocusOut: {
            // The window losing the focus keeps the bar open, as a popup over it does.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                focusLost();
            break;
        }
        case QEvent::KeyPress:
            if (handleKey(*static_cast<QKeyEvent*>(event)))
                return true;
            break;
        case QEvent::Resize:
            wendoBarShowPlaceholder(_field, _inputs.smartComposer);
            break;
        case QEvent::Polish:
        case QEvent::StyleChange:
            // A style sheet's padding around the text settles after the polish: once it has,
            // the idle pill makes room for it.
            QMetaObject::invokeMethod(this, [this] {
                const int target = targetWidth(_focused);
                if (target != int(_widthTo) && !_widthMotion->isRunning()) {
                    _widthFrom = _widthTo = target;
                    _widthMotion->jumpTo(1);
                    place();
                }
            }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WendoControlPanel::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    _hovered = true;
    _hoverMotion->animateTo(_focused ? 0 : 1, kHoverMs);
}

void WendoControlPanel::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    _hovered = false;
    _hoverMotion->animateTo(0, kHoverMs);
}

// ---------------------------------------------------------------------------
// Look and placement.

double WendoControlPanel::scale() const
{
    return 1.0 + (kHoverScale - 1.0) * wendoBarEaseOut(_hoverMotion->value());
}

double WendoControlPanel::currentPillWidth() const
{
    const double t = wendoBarEaseInOutCubic(std::clamp(_widthMotion->value(), 0.0, 1.0));
    return _widthFrom + (_widthTo - _widthFrom) * t;
}

QRectF WendoControlPanel::pillRect() const
{
    const QRectF base = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
    const double s = scale();
    const QPointF centre = base.center();
    return QRectF(centre.x() - base.width() * s / 2, centre.y() - base.height() * s / 2, base.width() * s,
                  base.height() * s);
}

int WendoControlPanel::windowWidth() const
{
    if (_area.isValid() && parentWidget())
        return parentWidget()->window()->width();
    return window() != this ? window()->width() : 0;
}

void WendoControlPanel::animateWidth()
{
    const int target = targetWidth(_focused);
    if (target == int(_widthTo))
        return;
    _widthFrom = currentPillWidth();
    _widthTo = target;
    _widthMotion->jumpTo(0);
    _widthMotion->animateTo(1, kWidthMs);
}

void WendoControlPanel::placeIn(const QRect& area)
{
    _area = area;
    _placed = true;
    // A resized window moves the bar's width at once.
    const int target = targetWidth(_focused);
    if (!_widthMotion->isRunning() && target != int(_widthTo)) {
        _widthFrom = _widthTo = target;
        _widthMotion->jumpTo(1);
    } else if (_widthMotion->isRunning() && target != int(_widthTo)) {
        _widthTo = target;
    }
    place();
}

std::optional<QRect> wendoBarRestingRect(const WendoControlPanel& bar, const QRect& area)
{
    if (bar.isFocused())
        return std::nullopt;
    const int width = bar.targetWidth(false);
    const int height = bar.sizeHint().height() - 2 * WendoControlPanel::kShadowMargin;
    return QRect(area.x() + (area.width() - width) / 2,
                 area.y() + area.height() - WendoControlPanel::kBottomGap - height, width, height);
}

QSize WendoControlPanel::sizeHint() const
{
    const int height = layout() ? layout()->sizeHint().height() : 48 + 2 * kShadowMargin;
    return {int(std::round(currentPillWidth())) + 2 * kShadowMargin, height};
}

void WendoControlPanel::place()
{
    const QSize size = sizeHint();
    if (!_placed) {
        resize(size);
        update();
        return;
    }
    const int x = _area.x() + (_area.width() - size.width()) / 2;
    const int gap = _inputs.keepsInArea ? 0 : kBottomGap - kShadowMargin;
    const int y = _area.y() + _area.height() - gap - size.height();
    setGeometry(x, y, size.width(), size.height());
    update();
    if (auto* halo = static_cast<WendoBarHalo*>(_halo.data()))
        halo->follow();
}

void WendoControlPanel::rebuild()
{
    const AppTokens& tokens = currentTokens();
    // Follows the text size: the field keeps the font it was made with otherwise.
    _field->setFont(tokens.bodyFont);
    const QFontMetricsF metrics(_field->font());
    const double line = metrics.height() * kWendoBarLineHeight;
    if (_focused) {
        const double content = _field->document()->size().height();
        const double lines = std::clamp(content / std::max(1.0, metrics.height()), 3.0, 4.0);
        _field->setFixedHeight(int(std::ceil(line * lines)));
        _field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        _field->setFixedHeight(int(std::ceil(line)));
        _field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _field->verticalScrollBar()->setValue(0);
    }
    QPalette fieldPalette = _field->palette();
    fieldPalette.setColor(QPalette::Text, tokens.color(ColorRole::TextPrimary));
    fieldPalette.setColor(QPalette::PlaceholderText, tokens.color(ColorRole::TextSecondary));
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    _field->setPalette(fieldPalette);

    const Qt::Alignment align = _focused ? Qt::AlignTop : Qt::AlignVCenter;
    _row->setAlignment(_openButton, align);
    _row->setAlignment(_field, align);
    _row->setAlignment(_actions, align);

    QPalette rulePalette = _legendRule->palette();
    rulePalette.setColor(QPalette::Window, tokens.glassSeparator());
    _legendRule->setPalette(rulePalette);
    QPalette legendPalette = _legend->palette();
    legendPalette.setColor(QPalette::WindowText, tokens.ink(40));
    _legend->setPalette(legendPalette);
    _legend->setFont(AppleTypography::role(AppleTypography::regular(), AppFontSizes::micro()).toFont());
    _legendRule->setVisible(_focused);
    _legend->setVisible(_focused);
    wendoBarShowPlaceholder(_field, _inputs.smartComposer);
    rebuildActions();
    if (!_focused)
        closePicker();
    if (layout())
        layout()->activate();
    place();
}

void WendoControlPanel::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = pillRect();
    const double radius = std::min(pill.height() / 2, 24.0);
    QPainterPath path;
    path.addRoundedRect(pill, radius, radius);
    // No blur behind a widget here: glass is the raised tint with a top-lit gradient.
    painter.fillPath(path, tokens.glassFillRaised());
    QLinearGradient gradient(pill.topLeft(), pill.bottomLeft());
    gradient.setColorAt(0, QColor(255, 255, 255, tokens.isDark() ? 22 : 90));
    gradient.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillPath(path, gradient);
    painter.setPen(QPen(tokens.glassBorder(), tokens.spacing.borderWidthThin));
    painter.drawPath(path);
}

void WendoControlPanel::setCaptureLive(bool live)
{
    if (_captureLive == live)
        return;
    _captureLive = live;
    rebuildActions();
}

// The action row: capture buttons, the microphone, then the send area. Built
// again on every change; the widgets of a look that no longer applies go.
void WendoControlPanel::rebuildActions()
{
    const AppTokens& tokens = currentTokens();
    const QColor error = tokens.color(ColorRole::Error);
    const bool live = _captureLive;
    const DictationState dictation = _dictation ? _dictation->state() : DictationState::idle;
    const bool blank = typedText().trimmed().isEmpty();
    const QString look = QStringList{QString::number(bool(_inputs.onRecordMeeting)),
                                     QString::number(bool(_inputs.onUploadRecording)),
                                     QString::number(bool(_inputs.onRecordScreen)), QString::number(live),
                                     QString::number(int(dictation)), QString::number(_recording),
                                     QString::number(_transcribing), QString::number(_finishing),
                                     QString::number(_inputs.sending), QString::number(blank),
                                     QString::number(int(tokens.brightness))}
                             .join(QLatin1Char(','));
    if (look == _actionLook)
        return;
    _actionLook = look;
    // Out of the bar at once; deleted later, since one may be the button whose click got here.
    for (QWidget* widget : std::as_const(_actionWidgets)) {
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    }
    _actionWidgets.clear();
    while (QLayoutItem* item = _actions->takeAt(0))
        delete item;
    auto add = [this](QWidget* widget) {
        _actions->addWidget(widget, 0, Qt::AlignVCenter);
        _actionWidgets.append(widget);
        widget->show();
    };

    if (_inputs.onRecordMeeting) {
        auto* record = new WendoBarButton(live ? kWendoBarStopGlyph : kWendoBarRecordGlyph,
                                          live ? QStringLiteral("Stop recording") : QStringLiteral("Record a meeting"),
                                          this);
        record->setObjectName(QStringLiteral("wendo-record-button"));
        if (live)
            record->setActive(true, error);
        connect(record, &QAbstractButton::clicked, this, [this] {
            if (_inputs.onRecordMeeting)
                _inputs.onRecordMeeting();
        });
        add(record);
    }
    if (_inputs.onUploadRecording && !live) {
        auto* upload = new WendoBarButton(kWendoBarUploadGlyph, QStringLiteral("Upload a recording"), this);
        upload->setObjectName(QStringLiteral("wendo-upload-button"));
        connect(upload, &QAbstractButton::clicked, this, [this] {
            if (_inputs.onUploadRecording)
                _inputs.onUploadRecording();
        });
        add(upload);
    }
    if (_inputs.onRecordScreen) {
        auto* screen = new WendoBarButton(kWendoBarScreenGlyph, QStringLiteral("Record screen"), this);
        screen->setObjectName(QStringLiteral("wendo-record-screen-button"));
        screen->setAlphaTag(true);
        connect(screen, &QAbstractButton::clicked, this, [this] {
            if (_inputs.onRecordScreen)
                _inputs.onRecordScreen();
        });
        add(screen);
    }

    // The microphone.
    if (!_finishing) {
        if (dictation == DictationState::correcting || _transcribing) {
            add(new WendoBarProgress(QStringLiteral("wendo-dictate-progress"), this));
        } else {
            const bool active = dictation == DictationState::listening || _recording;
            auto* mic = new WendoBarButton(kWendoBarMicGlyph,
                                           active ? QStringLiteral("Stop dictating") : QStringLiteral("Dictate a message"),
                                           this);
            mic->setObjectName(QStringLiteral("wendo-dictate-button"));
            if (active)
                mic->setActive(true, error);
            connect(mic, &QAbstractButton::clicked, this, [this] { spawn(toggleDictation(), "wendo bar dictation"); });
            add(mic);
        }
    }

    // The send area: the first look that applies.
    if (_finishing) {
        add(new WendoBarProgress(QStringLiteral("wendo-send-progress"), this));
    } else if (_inputs.sending && blank) {
        add(new WendoBarSending(this));
    } else if (!blank) {
        auto* sendButton = new WendoBarButton(kWendoBarSendGlyph, QStringLiteral("Send"), this);
        sendButton->setObjectName(QStringLiteral("wendo-send-button"));
        sendButton->setActive(true);
        connect(sendButton, &QAbstractButton::clicked, this, [this] { spawn(send(), "wendo bar send"); });
        add(sendButton);
    } else {
        add(new WendoBarKeyCap(this));
    }
    // The row's width changed with its actions; the pill keeps room for the placeholder.
    if (_placed && isVisible()) {
        animateWidth();
    } else if (const int target = targetWidth(_focused); target != int(_widthTo)) {
        _widthFrom = _widthTo = target;
        _widthMotion->jumpTo(1);
        place();
    }
}

} // namespace tolvik
