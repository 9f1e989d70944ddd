#include "widgets/ui/text/app_input.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_theme.h"
#include "core/theme/glass_theme.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QEvent>
#include <QFocusEvent>
#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextOption>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <cmath>

namespace tolvik {
namespace input_detail {

constexpr int kRing = 3;

QMargins inputPadding(AppInputVariant variant)
{
    switch (variant) {
    case AppInputVariant::standard: return {12, 4, 12, 4};
    case AppInputVariant::compact: return {10, 6, 10, 6};
    case AppInputVariant::inline_: return {4, 2, 4, 2};
    }
    return {};
}

QLabel* inputLine(const QString& name)
{
    auto* l = new QLabel;
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->hide();
    return l;
}

void inputLabelColour(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

// The outer ring, drawn outside the box's border as the design has it: a
// click-through sibling above the field in the nearest ancestor with room
// for it, so the box itself lines up with its label and its neighbours.
class OutsideRing final : public QWidget
{
public:
    explicit OutsideRing(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("app-input-ring"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    void setLook(const QColor& color, double opacity)
    {
        if (color == _color && opacity == _opacity)
            return;
        _color = color;
        _opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(_opacity);
        const QRectF field = QRectF(rect()).adjusted(kRing, kRing, -kRing, -kRing);
        paintRing(painter, field, currentTokens().spacing.inputBorderRadius, appFocusRing(_color, kRing));
    }

private:
    QColor _color;
    double _opacity = 1;
};

} // namespace input_detail

// --- AppLabeledField ---

AppLabeledField::AppLabeledField(const QString& label, QWidget* child, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("app-labeled-field"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* text = new QLabel(label);
    text->setObjectName(QStringLiteral("app-labeled-field-label"));
    text->setTextFormat(Qt::PlainText);
    text->setFont(AppInput::labelStyle(currentTokens()).toFont());
    input_detail::inputLabelColour(text, currentTokens().ink(50));
    // Screen readers hear the label on the control, not twice.
    text->setAccessibleName(QString());
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    _label = text;
    column->addWidget(text);
    if (child) {
        column->addWidget(child);
        if (child->accessibleName().isEmpty())
            child->setAccessibleName(label);
        for (QWidget* inner : child->findChildren<QWidget*>())
            if (inner->focusPolicy() != Qt::NoFocus && inner->accessibleName().isEmpty())
                inner->setAccessibleName(label);
    }
}

// --- the box ---

class AppInput::Box : public QWidget
{
public:
    explicit Box(AppInput* owner) : _owner(owner) { setObjectName(QStringLiteral("app-input-box")); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        const double r = tokens.spacing.inputBorderRadius;
        const double bw = tokens.spacing.borderWidthThin;
        // The room above and below is the ring's and the shadow's; the sides
        // line up with the label (the ring is drawn outside, `OutsideRing`).
        const QRectF field = QRectF(rect()).adjusted(0, input_detail::kRing, 0, -input_detail::kRing);
        if (_owner->_variant == AppInputVariant::standard) {
            // The xs shadow: one soft line under the box.
            for (const BoxShadow& s : AppShadows::xs()) {
                QPainterPath shadow;
                shadow.addRoundedRect(field.translated(s.offset), r, r);
                painter.fillPath(shadow, s.color);
            }
        }
        QPainterPath path;
        path.addRoundedRect(field.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), r, r);
        const QColor fill = _owner->fillColor();
        // Opaque ground under a transparent fill keeps the shadow inside hidden.
        if (_owner->_variant == AppInputVariant::standard)
            painter.fillPath(path, tokens.colors.systemBackground);
        if (fill.alpha() > 0)
            painter.fillPath(path, fill);
        const QColor border = _owner->borderColor();
        if (border.alpha() > 0) {
            painter.setPen(QPen(border, bw));
            painter.drawPath(path);
        }
    }
    void enterEvent(QEnterEvent*) override { _owner->_hovered = true; update(); }
    void leaveEvent(QEvent*) override { _owner->_hovered = false; update(); }


private:
    AppInput* _owner;
};

// --- AppInput ---

double AppInput::fontSize(AppInputVariant variant)
{
    return variant == AppInputVariant::compact ? 12 : 14;
}

TextStyle AppInput::standardTextStyle()
{
    TextStyle s = AppleTypography::bodyStyle();
    s.size = 14;
    return s.withColor(currentTokens().colors.label);
}

TextStyle AppInput::labelStyle(const AppTokens& tokens)
{
    return AppleTypography::captionStyle().withWeight(500).withColor(tokens.ink(50));
}

QColor AppInput::standardFill(const AppTokens& tokens)
{
    if (!tokens.isDark())
        return Qt::transparent;
    return AppTokens::compositeOver(tokens.colors.systemBackground, tokens.colors.systemFill, 0.3);
}

// The multi-line editor; grown, it is as tall as its text wrapped at the width it is given, in
// the layout's own pass.
class AppInputPlainEdit final : public QPlainTextEdit
{
public:
    explicit AppInputPlainEdit(std::function<int(int)> grownHeight) : _grownHeight(std::move(grownHeight)) {}
    void setGrows(bool grows)
    {
        _grows = grows;
        QSizePolicy policy(QSizePolicy::Expanding, grows ? QSizePolicy::Preferred : QSizePolicy::Expanding);
        policy.setHeightForWidth(grows);
        setSizePolicy(policy);
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return _grows; }
    int heightForWidth(int width) const override { return _grows ? _grownHeight(width) : QPlainTextEdit::heightForWidth(width); }
    QSize sizeHint() const override
    {
        const QSize hint = QPlainTextEdit::sizeHint();
        return _grows ? QSize(hint.width(), _grownHeight(width())) : hint;
    }
    QSize minimumSizeHint() const override
    {
        const QSize hint = QPlainTextEdit::minimumSizeHint();
        return _grows ? QSize(hint.width(), _grownHeight(width())) : hint;
    }

private:
    std::function<int(int)> _grownHeight;
    bool _grows = false;
};

AppInput::AppInput(AppInputVariant variant, int maxLines, QWidget* parent)
    : QWidget(parent), _variant(variant), _maxLines(std::max(1, maxLines)), _box(new Box(this)),
      _errorLine(input_detail::inputLine(QStringLiteral("app-input-error"))),
      _supportLine(input_detail::inputLine(QStringLiteral("app-input-support"))),
      _focusTransition([this] {
          _box->update();
          placeRing();
      })
{
    setObjectName(QStringLiteral("app-input"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Children from the start: a line shown before the layout takes it would
    // open as a window of its own and take the focus.
    _errorLine->setParent(this);
    _supportLine->setParent(this);
    if (_maxLines == 1) {
        auto* line = new QLineEdit;
        connect(line, &QLineEdit::textChanged, this, &AppInput::textChanged);
        connect(line, &QLineEdit::returnPressed, this, [this, line] { Q_EMIT submitted(line->text()); });
        connect(line, &QLineEdit::editingFinished, this, &AppInput::editingComplete);
        _editor = line;
    } else {
        auto* edit = new AppInputPlainEdit([this](int width) { return grownHeight(width); });
        edit->setFrameShape(QFrame::NoFrame);
        edit->setTabChangesFocus(true);
        connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] { Q_EMIT textChanged(edit->toPlainText()); });
        _editor = edit;
    }
    _editor->setObjectName(QStringLiteral("app-input-editor"));
    _editor->installEventFilter(this);
    _box->setAttribute(Qt::WA_Hover);
    if (_variant == AppInputVariant::inline_)
        _box->setCursor(Qt::IBeamCursor);

    auto* row = new QHBoxLayout(_box);
    row->setSpacing(0);
    row->addWidget(_editor, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { restyle(); });
    rebuildColumn();
    restyle();
}

AppInput::~AppInput()
{
    _editor->removeEventFilter(this);
    watchRingChain({});
    delete _ring;
}

QWidget* AppInput::ringWidget() const
{
    return _ring && _ring->isVisible() ? _ring.data() : nullptr;
}

void AppInput::watchRingChain(const QList<QWidget*>& chain)
{
    for (const QPointer<QWidget>& watched : std::as_const(_ringChain))
        if (watched && !chain.contains(watched.data()))
            watched->removeEventFilter(this);
    QList<QPointer<QWidget>> next;
    for (QWidget* widget : chain) {
        bool known = false;
        for (const QPointer<QWidget>& watched : std::as_const(_ringChain))
            known = known || watched == widget;
        if (!known)
            widget->installEventFilter(this);
        next.append(widget);
    }
    _ringChain = std::move(next);
}

void AppInput::placeRing()
{
    const QColor color = ringColor();
    if (color.alpha() == 0 || !_box->parentWidget()) {
        watchRingChain({});
        if (_ring)
            _ring->hide();
        return;
    }
    // The nearest ancestor the ring fits in; a window or a scroll area's page
    // clips it as it clips everything else.
    constexpr int ring = input_detail::kRing;
    QList<QWidget*> chain{_box};
    QWidget* host = _box->parentWidget();
    QRect place = _box->geometry().adjusted(-ring, 0, ring, 0);
    while (!host->isWindow() && !host->rect().contains(place)
           && !qobject_cast<QAbstractScrollArea*>(host->parentWidget())) {
        place.translate(host->pos());
        chain.append(host);
        host = host->parentWidget();
    }
    watchRingChain(chain);
    if (!_ring)
        _ring = new input_detail::OutsideRing(host);
    else if (_ring->parentWidget() != host)
        _ring->setParent(host);
    static_cast<input_detail::OutsideRing*>(_ring.data())->setLook(color, _enabled ? 1.0 : 0.5);
    _ring->setGeometry(place);
    if (_box->isVisible()) {
        _ring->raise();
        _ring->show();
    } else {
        _ring->hide();
    }
}

QString AppInput::text() const
{
    if (auto* line = qobject_cast<QLineEdit*>(_editor))
        return line->text();
    return static_cast<QPlainTextEdit*>(_editor)->toPlainText();
}

void AppInput::setText(const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(_editor)) {
        line->setText(text);
        return;
    }
    // As a one-line field does: the caret after the text.
    auto* edit = static_cast<QPlainTextEdit*>(_editor);
    edit->setPlainText(text);
    edit->moveCursor(QTextCursor::End);
}

void AppInput::setHintText(const QString& hint)
{
    if (auto* line = qobject_cast<QLineEdit*>(_editor))
        line->setPlaceholderText(hint);
    else
        static_cast<QPlainTextEdit*>(_editor)->setPlaceholderText(hint);
}

void AppInput::setLabel(const QString& label)
{
    _labelText = label;
    rebuildColumn();
}

void AppInput::setErrorText(const QString& error)
{
    const bool changed = error != _error;
    _error = error;
    rebuildColumn();
    restyle();
    if (changed && !error.isEmpty()) {
        // Announce the new error.
        QAccessibleEvent event(_errorLine, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void AppInput::setSupportText(const QString& support)
{
    _support = support;
    rebuildColumn();
}

void AppInput::setInvalid(bool invalid)
{
    _invalid = invalid;
    restyle();
}

void AppInput::setFieldEnabled(bool enabled)
{
    _enabled = enabled;
    _editor->setEnabled(enabled);
    if (!enabled)
        setFocusedFlag(false);
    restyle();
}

void AppInput::setReadOnly(bool readOnly)
{
    _readOnly = readOnly;
    restyle();
}

void AppInput::setObscureText(bool obscure)
{
    _obscure = obscure;
    if (auto* line = qobject_cast<QLineEdit*>(_editor))
        line->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    restyle();
}

void AppInput::setPrefixText(const QString& prefix)
{
    _prefixText = prefix;
    if (!_prefix) {
        auto* label = new QLabel;
        label->setObjectName(QStringLiteral("app-input-prefix"));
        label->setTextFormat(Qt::PlainText);
        static_cast<QHBoxLayout*>(_box->layout())->insertWidget(_prefixIcon ? 2 : 0, label);
        _prefix = label;
    }
    static_cast<QLabel*>(_prefix)->setText(prefix.isEmpty() ? QString() : prefix + QLatin1Char(' '));
    _prefix->setVisible(!prefix.isEmpty());
    restyle();
}

void AppInput::setPrefixIcon(char32_t glyph)
{
    if (_prefixIcon)
        return;
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("app-input-prefix-icon"));
    icon->setFixedSize(16, 16);
    QPixmap pm(16 * devicePixelRatioF(), 16 * devicePixelRatioF());
    pm.setDevicePixelRatio(devicePixelRatioF());
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        paintAppGlyph(p, QRectF(0, 0, 16, 16), glyph, 16, currentTokens().ink(40));
    }
    icon->setPixmap(pm);
    auto* row = static_cast<QHBoxLayout*>(_box->layout());
    row->insertWidget(0, icon);
    row->insertSpacing(1, 8);
    _prefixIcon = icon;
}

void AppInput::setTrailing(AppIconButton* trailing)
{
    if (_trailing)
        return;
    _trailing = trailing;
    auto* row = static_cast<QHBoxLayout*>(_box->layout());
    row->addSpacing(8);
    row->addWidget(trailing);
    restyle();
}

void AppInput::setFieldHeight(int height)
{
    _fieldHeight = height;
    restyle();
}

QColor AppInput::fillColor() const
{
    const AppTokens& tokens = currentTokens();
    switch (_variant) {
    case AppInputVariant::standard: return standardFill(tokens);
    case AppInputVariant::compact: return Qt::transparent;
    case AppInputVariant::inline_:
        if (!isEditable())
            return Qt::transparent;
        if (_focused)
            return tokens.ink(8);
        return _hovered ? tokens.ink(5) : QColor(Qt::transparent);
    }
    return Qt::transparent;
}

QColor AppInput::borderColor() const
{
    const AppTokens& tokens = currentTokens();
    if (isInvalid())
        return tokens.colors.destructive;
    QColor rest;
    switch (_variant) {
    case AppInputVariant::standard: rest = tokens.colors.systemFill; break;
    case AppInputVariant::compact: rest = tokens.ink(10); break;
    case AppInputVariant::inline_: return Qt::transparent;
    }
    return mixColors(rest, tokens.colors.mePrimary, _focusTransition.value());
}

QColor AppInput::ringColor() const
{
    if (_variant != AppInputVariant::standard)
        return Qt::transparent;
    const AppTokens& tokens = currentTokens();
    if (isInvalid())
        return withOpacity(tokens.colors.destructive, tokens.isDark() ? 0.4 : 0.2);
    return withOpacity(tokens.colors.mePrimary, 0.5 * _focusTransition.value());
}

void AppInput::setFocusedFlag(bool focused)
{
    if (focused == _focused)
        return;
    _focused = focused;
    _focusTransition.animateTo(focused ? 1.0 : 0.0, currentTokens().motion.fastMs);
    _box->update();
    Q_EMIT focusChanged(focused);
}

bool AppInput::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _editor && watched != _ring) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            placeRing();
            break;
        default:
            break;
        }
    }
    if (watched == _editor) {
        if (event->type() == QEvent::FocusIn)
            setFocusedFlag(true);
        else if (event->type() == QEvent::FocusOut)
            setFocusedFlag(false);
    }
    return QWidget::eventFilter(watched, event);
}

void AppInput::rebuildColumn()
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    while (column->count() > 0)
        delete column->takeAt(0);
    // The wrapper is made again only for a new label: taking the box out of it
    // would take the focus from a field the user is typing in.
    if (_labeled && _labeledFor != _labelText) {
        _box->setParent(this);
        delete _labeled;
        _labeled = nullptr;
    }
    if (!_labelText.isEmpty()) {
        if (!_labeled) {
            _labeled = new AppLabeledField(_labelText, _box);
            _labeledFor = _labelText;
        }
        column->addWidget(_labeled);
    } else {
        column->addWidget(_box);
    }
    const bool showError = !_error.isEmpty();
    const bool showSupport = !showError && !_support.isEmpty();
    static_cast<QLabel*>(_errorLine)->setText(_error);
    static_cast<QLabel*>(_supportLine)->setText(_support);
    _errorLine->setVisible(showError);
    _supportLine->setVisible(showSupport);
    if (showError || showSupport) {
        column->addSpacing(4);
        column->addWidget(showError ? _errorLine : _supportLine);
    }
    _box->show();
    updateGeometry();
}

void AppInput::setGrowsWithText(bool grows)
{
    if (_grows == grows || _maxLines == 1)
        return;
    _grows = grows;
    auto* edit = static_cast<QPlainTextEdit*>(_editor);
    if (grows) {
        // The height follows the width through the box; nothing fixes it.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        static_cast<AppInputPlainEdit*>(edit)->setGrows(true);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // The document's size is in wrapped lines.
        connect(edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { fitHeight(); });
        connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] {
            const QString text = edit->toPlainText();
            if (!text.contains(QLatin1Char('\n')) && !text.contains(QChar::ParagraphSeparator))
                return;
            QTextCursor cursor = edit->textCursor();
            const int at = cursor.position();
            QString flat = text;
            flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QChar::ParagraphSeparator, QLatin1Char(' '));
            const QSignalBlocker quiet(edit);
            edit->setPlainText(flat);
            cursor = edit->textCursor();
            cursor.setPosition(std::min(at, int(flat.size())));
            edit->setTextCursor(cursor);
            Q_EMIT textChanged(flat);
        });
    }
    fitHeight();
}

void AppInput::fitHeight()
{
    if (_maxLines == 1)
        return;
    auto* edit = static_cast<QPlainTextEdit*>(_editor);
    TextStyle style = AppleTypography::bodyStyle();
    style.size = fontSize(_variant);
    if (_textStyle)
        style = *_textStyle;
    const QMargins pad = _box->layout()->contentsMargins();
    if (!_grows) {
        _shownLines = _maxLines;
        const double height = QFontMetricsF(style.toFont()).lineSpacing() * _maxLines;
        _box->setFixedHeight(int(std::ceil(height)) + pad.top() + pad.bottom() + 8);
        return;
    }
    // Grown: as tall as the wrapped text, told through the box's height for its width.
    const int wrapped = int(std::ceil(edit->document()->documentLayout()->documentSize().height()));
    _shownLines = std::clamp(wrapped, 1, _maxLines);
    _box->setMinimumHeight(0);
    _box->setMaximumHeight(QWIDGETSIZE_MAX);
    edit->updateGeometry();
}

int AppInput::grownHeight(int editorWidth) const
{
    auto* edit = static_cast<QPlainTextEdit*>(_editor);
    QTextDocument* document = edit->document();
    const double margin = document->documentMargin();
    const double available = std::max(1.0, editorWidth - 2 * margin);
    const QFont font = edit->font();
    const double oneLine = QFontMetricsF(font).lineSpacing();
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Line by line as the editor lays its text out, so no line hides behind a scroll.
    double height = 0;
    int lines = 0;
    for (QTextBlock block = document->firstBlock(); block.isValid() && lines < _maxLines; block = block.next()) {
        QTextLayout layout(block.text(), font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid() && lines < _maxLines; line = layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(available);
            height += line.height();
            if (line.leading() < 0)
                height += std::ceil(line.leading());
            ++lines;
        }
        layout.endLayout();
    }
    height = std::max(height, oneLine);
    // The editor's last block keeps one margin more below it than its lines.
    return int(std::ceil(height + 3 * margin));
}

void AppInput::setTextStyle(const TextStyle& style)
{
    _textStyle = style;
    restyle();
}

void AppInput::restyle()
{
    const AppTokens& tokens = currentTokens();
    const bool compact = _variant == AppInputVariant::compact;
    TextStyle style = AppleTypography::bodyStyle();
    style.size = fontSize(_variant);
    if (_textStyle)
        style = *_textStyle;
    const QColor textColour = compact ? tokens.ink(70) : tokens.colors.label;
    const QColor hintColour = _variant == AppInputVariant::standard ? tokens.colors.secondaryLabel : tokens.ink(25);
    _editor->setFont(style.toFont());
    // The size and weight go in the sheet too: the theme's sheet gives every text field 14 px,
    // which would win over the font set above.
    const QFont font = style.toFont();
    const QString sheet = QStringLiteral("%1 { border: none; background: transparent; padding: 0; margin: 0; color: %2;"
                                         " selection-background-color: %3; lineedit-password-character: 8226;"
                                         " font-size: %4px; font-weight: %5; }")
                              .arg(QLatin1String(_maxLines == 1 ? "QLineEdit" : "QPlainTextEdit"), cssColor(textColour),
                                   cssColor(withOpacity(tokens.colors.mePrimary, 0.3)))
                              .arg(font.pixelSize())
                              .arg(int(font.weight()));
    _editor->setStyleSheet(sheet);
    // After the sheet, which would otherwise reset the hint colour.
    QPalette p = _editor->palette();
    p.setColor(QPalette::Text, textColour);
    p.setColor(QPalette::PlaceholderText, hintColour);
    p.setColor(QPalette::Base, Qt::transparent);
    _editor->setPalette(p);

    if (auto* line = qobject_cast<QLineEdit*>(_editor))
        line->setReadOnly(_readOnly);
    else
        static_cast<QPlainTextEdit*>(_editor)->setReadOnly(_readOnly);
    // A read-only obscured field allows no selection at all.
    const bool noSelection = _readOnly && _obscure;
    _editor->setAttribute(Qt::WA_TransparentForMouseEvents, noSelection);
    _editor->setFocusPolicy(!_enabled || noSelection ? Qt::NoFocus : Qt::StrongFocus);

    if (_prefix) {
        QFont f = style.toFont();
        f.setWeight(QFont::Medium);
        _prefix->setFont(f);
        input_detail::inputLabelColour(_prefix, textColour);
    }

    QMargins pad = input_detail::inputPadding(_variant);
    const bool singleLine = _maxLines == 1;
    if (singleLine && _fieldHeight > 0)
        pad.setTop(0), pad.setBottom(0);
    _box->layout()->setContentsMargins(pad + QMargins(0, input_detail::kRing, 0, input_detail::kRing));
    const int ring2 = 2 * input_detail::kRing;
    _box->setMinimumHeight(0);
    _box->setMaximumHeight(QWIDGETSIZE_MAX);
    if (singleLine && _fieldHeight > 0) {
        _box->setMinimumHeight(_fieldHeight + ring2);
    } else if (singleLine && _variant == AppInputVariant::standard) {
        _box->setFixedHeight(36 + ring2);
    } else if (singleLine && compact) {
        _box->setMinimumHeight(32 + ring2);
    } else if (!singleLine) {
        fitHeight();
    }

    _errorLine->setFont(AppleTypography::captionStyle().toFont());
    input_detail::inputLabelColour(_errorLine, tokens.colors.destructive);
    _supportLine->setFont(AppleTypography::role(AppleTypography::regular(), 10).toFont());
    input_detail::inputLabelColour(_supportLine, tokens.ink(30));

    // Disabled: the whole box at half opacity.
    if (!_enabled) {
        auto* effect = new QGraphicsOpacityEffect(_box);
        effect->setOpacity(0.5);
        _box->setGraphicsEffect(effect);
    } else {
        _box->setGraphicsEffect(nullptr);
    }
    _box->update();
    placeRing();
}

} // namespace tolvik
