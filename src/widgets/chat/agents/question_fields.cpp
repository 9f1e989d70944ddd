#include "widgets/chat/agents/question_fields.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/chat/transcript/chat_plain_label.h"
#include "utils/format/locale_format.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/pickers/date_time_picker.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace tolvik {

namespace {

constexpr char32_t kQuestionCheckGlyph = 0xE06C;
constexpr char32_t kQuestionCalendarGlyph = 0xE063;
constexpr char32_t kQuestionClockGlyph = 0xE087;
constexpr int kQuestionMarkSize = 20;
constexpr int kQuestionNarrowWindow = 768;
constexpr int kQuestionTouchHeight = 44;
constexpr qsizetype kQuestionCounterFrom = 1600;

TextTheme questionTextTheme()
{
    return AppleTypography::createTextTheme(currentTokens().brightness);
}

bool questionNarrowWindow(const QWidget* widget)
{
    return windowViewportWidth(widget) < kQuestionNarrowWindow;
}

// The frame every answer row shares: a rounded outline, primary when selected.
void paintQuestionFrame(QPainter& p, const QRectF& box, bool selected, double hot, double focus)
{
    const AppTokens& tokens = currentTokens();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = box.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = tokens.radii.medium;
    QColor fill = selected ? withOpacity(tokens.colors.mePrimary, 0.08) : QColor(Qt::transparent);
    if (!selected && hot > 0)
        fill = withOpacity(tokens.ink(5), tokens.ink(5).alphaF() * hot);
    p.setPen(QPen(selected ? tokens.colors.mePrimary : tokens.colors.separator, 1));
    p.setBrush(fill);
    p.drawRoundedRect(frame, radius, radius);
    if (focus > 0) {
        p.setPen(QPen(withOpacity(tokens.colors.mePrimary, 0.5 * focus), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
}

// A number step of a scale question.
class QuestionScaleStep final : public AppInteraction
{
public:
    QuestionScaleStep(int number, bool selected, std::function<void()> onTap)
        : _number(number), _selected(selected), _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("questionScaleStep"));
        setFillWidth(true);
        setShrinkable(true);
        setAccessibleName(QString::number(number));
        setTapAvailable(bool(_onTap));
        connect(this, &AppInteraction::tapped, this, [this] {
            if (_onTap)
                _onTap();
        });
    }
    int number() const { return _number; }
    bool selected() const { return _selected; }

protected:
    QSize contentSize() const override { return {32, kQuestionTouchHeight}; }
    void paintContent(QPainter& p, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens& tokens = currentTokens();
        p.setRenderHint(QPainter::Antialiasing);
        const double radius = tokens.radii.medium;
        if (_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(tokens.colors.mePrimary);
        } else {
            p.setPen(QPen(tokens.colors.separator, 1));
            p.setBrush(state.hot() ? tokens.ink(5) : QColor(Qt::transparent));
        }
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        p.setFont(questionTextTheme().bodyMedium.withWeight(600).toFont());
        p.setPen(_selected ? tokens.color(ColorRole::OnAccent) : tokens.colors.label);
        p.drawText(box, Qt::AlignCenter, QString::number(_number));
    }
    double paintOpacity() const override { return isInteractive() ? 1.0 : 0.6; }

private:
    int _number;
    bool _selected;
    std::function<void()> _onTap;
};

// The framed field that opens the date (and time) picker.
class QuestionPickerFrame final : public AppInteraction
{
public:
    QuestionPickerFrame(char32_t icon, std::function<QString()> text, std::function<bool()> invalid)
        : _icon(icon), _text(std::move(text)), _invalid(std::move(invalid))
    {
        setObjectName(QStringLiteral("questionPickerField"));
        setFillWidth(true);
        setShrinkable(true);
    }

protected:
    QSize contentSize() const override { return {240, 48}; }
    void paintContent(QPainter& p, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens& tokens = currentTokens();
        p.setRenderHint(QPainter::Antialiasing);
        const double radius = tokens.radii.medium;
        p.setPen(QPen(_invalid() ? tokens.colors.destructive : state.hot() ? tokens.colors.secondaryLabel
                                                                           : tokens.colors.separator,
                      1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        if (focusProgress() > 0) {
            p.setPen(QPen(withOpacity(tokens.colors.mePrimary, 0.5 * focusProgress()), 2));
            p.drawRoundedRect(box.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
        }
        paintAppGlyph(p, QRectF(box.right() - 36, box.center().y() - 10, 20, 20), _icon, 20,
                      tokens.colors.secondaryLabel);
        p.setFont(questionTextTheme().bodyMedium.toFont());
        const QString shown = _text();
        p.setPen(shown.startsWith(QLatin1String("Pick a date")) ? tokens.colors.placeholderText : tokens.colors.label);
        p.drawText(box.adjusted(12, 0, -44, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }

private:
    char32_t _icon;
    std::function<QString()> _text;
    std::function<bool()> _invalid;
};

// The "Other" row's frame around its text editor and mark.
class QuestionOtherFrame final : public QWidget
{
public:
    QuestionOtherFrame(std::function<bool()> selected, std::function<bool()> multi, std::function<bool()> focused)
        : _selected(std::move(selected)), _multi(std::move(multi)), _focused(std::move(focused))
    {
        setObjectName(QStringLiteral("questionOtherRow"));
        setAccessibleName(QStringLiteral("Other"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintQuestionFrame(p, QRectF(rect()).adjusted(1, 1, -1, -1), _selected(), 0, _focused() ? 1 : 0);
        paintChoiceMark(p, QRectF(width() - 12 - kQuestionMarkSize, 12, kQuestionMarkSize, kQuestionMarkSize),
                        _selected(), _multi());
    }

private:
    std::function<bool()> _selected;
    std::function<bool()> _multi;
    std::function<bool()> _focused;
};

QString questionPickerShown(const QuestionCardQuestion& question, const QString& value)
{
    if (question.kind == QuestionKind::date) {
        const std::optional<QDate> day = parseIsoDate(value);
        if (!day)
            return QStringLiteral("Pick a date");
        const auto at = instantFromDateTime(QDateTime(*day, QTime(12, 0)));
        return at ? formatDate(*at, QStringLiteral("yMMMd")) : value;
    }
    const std::optional<QDateTime> moment = questionPickerDateTime(value);
    if (!moment)
        return QStringLiteral("Pick a date and time");
    const auto at = instantFromDateTime(*moment);
    return at ? formatDate(*at, QStringLiteral("yMMMd")) + QStringLiteral(", ") + formatDate(*at, QStringLiteral("jm"))
              : value;
}

} // namespace

// --- choice mark ---

void paintChoiceMark(QPainter& p, const QRectF& box, bool selected, bool multiSelect)
{
    const AppTokens& tokens = currentTokens();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF mark = box.adjusted(1, 1, -1, -1);
    const double radius = multiSelect ? 4 : mark.width() / 2;
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(tokens.colors.mePrimary);
        p.drawRoundedRect(mark, radius, radius);
        paintAppGlyph(p, mark, kQuestionCheckGlyph, mark.width() * 0.7, tokens.color(ColorRole::OnAccent));
    } else {
        p.setPen(QPen(tokens.colors.tertiaryLabel, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(mark.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    }
    p.restore();
}

// --- choice row ---

ChoiceRow::ChoiceRow(Inputs inputs, QWidget* parent) : AppInteraction(parent), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("choiceRow"));
    setAccessibleName(_in.label);
    setTapAvailable(_in.tapOffered);
    setFillWidth(_in.showMark);
    setShrinkable(true);
    setTouchTarget(false);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ChoiceRow::setSelected(bool selected)
{
    if (_in.selected == selected)
        return;
    _in.selected = selected;
    update();
}

double ChoiceRow::lineHeight() const
{
    return AppleTypography::chatBodyStyle(windowViewportWidth(this)).lineHeightPx();
}

int ChoiceRow::minimumRowHeight() const
{
    return questionNarrowWindow(this) ? kQuestionTouchHeight : 0;
}

QRectF ChoiceRow::textBox(double width) const
{
    const TextTheme theme = questionTextTheme();
    const double left = 12 + (_in.busy ? 20 : 0);
    const double right = 12 + (_in.showMark ? kQuestionMarkSize + 10 : 0);
    const double room = std::max(10.0, width - left - right);
    const int flags = _in.showMark ? Qt::TextWordWrap : Qt::TextSingleLine;
    QFontMetricsF labelMetrics(theme.bodyMedium.toFont());
    const int labelLines = std::max(1, int(std::ceil(labelMetrics.boundingRect(QRectF(0, 0, room, 1e6), flags, _in.label)
                                                         .height() / labelMetrics.lineSpacing())));
    double height = (_in.showMark ? labelLines : std::min(labelLines, 2)) * lineHeight();
    if (_in.detail) {
        QFontMetricsF detailMetrics(theme.bodySmall.toFont());
        const int detailLines = std::max(
            1, int(std::ceil(detailMetrics.boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, *_in.detail).height()
                             / detailMetrics.lineSpacing())));
        height += detailLines * lineHeight() * 0.86;
    }
    return {left, 10, room, height};
}

int ChoiceRow::heightForWidth(int width) const
{
    return std::max(minimumRowHeight(), int(std::ceil(textBox(width).height())) + 20);
}

QSize ChoiceRow::contentSize() const
{
    const TextTheme theme = questionTextTheme();
    const double natural = QFontMetricsF(theme.bodyMedium.toFont()).horizontalAdvance(_in.label) + 24
        + (_in.busy ? 20 : 0) + (_in.showMark ? kQuestionMarkSize + 10 : 0);
    const int width = int(std::ceil(natural));
    return {width, heightForWidth(std::max(width, this->width()))};
}

double ChoiceRow::paintOpacity() const
{
    if (_in.muted)
        return 0.5;
    return isInteractive() ? 1.0 : 0.6;
}

void ChoiceRow::paintContent(QPainter& p, const QRectF& box, const AppInteractionState&)
{
    const AppTokens& tokens = currentTokens();
    const TextTheme theme = questionTextTheme();
    paintQuestionFrame(p, box, _in.selected, hotProgress(), focusProgress());
    const QRectF text = textBox(box.width()).translated(box.topLeft());
    const double line = lineHeight();
    if (_in.busy) {
        const QRectF spin(box.left() + 10, text.top() + (line - 14) / 2, 14, 14);
        paintAppGlyph(p, spin, glyphs::kLoader, 14, tokens.colors.secondaryLabel);
    }
    p.setFont(theme.bodyMedium.toFont());
    p.setPen(tokens.colors.label);
    const QFontMetricsF metrics(p.font());
    QRectF labelBox = text;
    if (_in.showMark) {
        const double labelHeight = std::ceil(metrics.boundingRect(QRectF(0, 0, text.width(), 1e6), Qt::TextWordWrap,
                                                                  _in.label).height() / metrics.lineSpacing()) * line;
        labelBox.setHeight(labelHeight);
        p.drawText(labelBox, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, _in.label);
    } else {
        labelBox = QRectF(text.left(), box.top(), text.width(), box.height());
        p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(_in.label, Qt::ElideRight, text.width()));
    }
    if (_in.detail && _in.showMark) {
        p.setFont(theme.bodySmall.toFont());
        p.setPen(tokens.colors.secondaryLabel);
        p.drawText(QRectF(text.left(), labelBox.bottom(), text.width(), text.bottom() - labelBox.bottom()),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, *_in.detail);
    }
    if (_in.showMark)
        paintChoiceMark(p, QRectF(box.right() - 12 - kQuestionMarkSize, text.top() + (line - kQuestionMarkSize) / 2,
                                  kQuestionMarkSize, kQuestionMarkSize),
                        _in.selected, _in.multiSelect);
}

// --- header tag and pager button ---

CardHeaderTag::CardHeaderTag(const QString& text, QWidget* parent) : QWidget(parent), _text(text)
{
    setObjectName(QStringLiteral("cardHeaderTag"));
    setAccessibleName(text);
}

QSize CardHeaderTag::sizeHint() const
{
    const QFontMetricsF metrics(questionTextTheme().labelSmall.toFont());
    const double line = AppleTypography::chatBodyStyle(windowViewportWidth(this)).lineHeightPx();
    return {int(std::ceil(metrics.horizontalAdvance(_text))) + 12, int(std::ceil(line))};
}

void CardHeaderTag::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tokens.ink(5));
    p.drawRoundedRect(QRectF(rect()), tokens.radii.small, tokens.radii.small);
    p.setFont(questionTextTheme().labelSmall.toFont());
    p.setPen(tokens.colors.secondaryLabel);
    p.drawText(QRectF(rect()), Qt::AlignCenter, _text);
}

CardPagerButton::CardPagerButton(char32_t icon, const QString& tooltip, std::function<void()> onPress, QWidget* parent)
    : AppIconButton(icon, tooltip, parent)
{
    setObjectName(QStringLiteral("cardPagerButton"));
    setBoxSize(kQuestionTouchHeight);
    setInteractionEnabled(bool(onPress));
    if (onPress)
        connect(this, &AppInteraction::tapped, this, [onPress] { onPress(); });
}

// --- the page ---

QuestionPageBody::QuestionPageBody(QuestionCardQuestion question, QuestionAnswerDraft draft, bool enabled,
                                   bool answersOffered, QWidget* parent)
    : QWidget(parent), _question(std::move(question)), _draft(std::move(draft)), _enabled(enabled),
      _answersOffered(answersOffered)
{
    setObjectName(QStringLiteral("questionPageBody"));
    build();
}

QuestionPageBody::~QuestionPageBody() = default;

void QuestionPageBody::setDraft(const QuestionAnswerDraft& draft)
{
    _draft = draft;
    refresh();
}

void QuestionPageBody::setAnswerEnabled(bool enabled)
{
    _enabled = enabled;
    refresh();
}

QWidget* QuestionPageBody::textEditor() const
{
    if (_otherEditor)
        return _otherEditor;
    return _valueInput ? _valueInput->editor() : nullptr;
}

QString QuestionPageBody::editorText() const
{
    if (auto* line = qobject_cast<QLineEdit*>(textEditor()))
        return line->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(textEditor()))
        return edit->toPlainText();
    return {};
}

void QuestionPageBody::setEditorText(const QString& text)
{
    // Only a draft that differs replaces the text, so typing keeps its caret.
    if (editorText() == text)
        return;
    _applying = true;
    if (auto* line = qobject_cast<QLineEdit*>(textEditor()))
        line->setText(text);
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(textEditor()))
        edit->setPlainText(text);
    _applying = false;
}

bool QuestionPageBody::otherSelected() const
{
    return _draft.includesOther();
}

QString QuestionPageBody::counterText() const
{
    if (_question.kind != QuestionKind::text)
        return {};
    const qsizetype count = codePointCount(_draft.value);
    if (count < kQuestionCounterFrom)
        return {};
    return QString::number(count) + QLatin1Char('/') + QString::number(kQuestionValueMaxCodePoints);
}

QString QuestionPageBody::pickerText() const
{
    if (_question.kind != QuestionKind::date && _question.kind != QuestionKind::datetime)
        return {};
    return questionPickerShown(_question, _draft.value);
}

QList<int> QuestionPageBody::scaleSteps() const
{
    QList<int> steps;
    if (_question.kind != QuestionKind::scale)
        return steps;
    const int low = int(_question.min.value_or(1));
    const int high = int(_question.max.value_or(5));
    for (int n = low; n <= high; ++n)
        steps.append(n);
    return steps;
}

std::optional<int> QuestionPageBody::selectedScaleStep() const
{
    for (int n : scaleSteps()) {
        if (_draft.value == QString::number(n))
            return n;
    }
    return std::nullopt;
}

void QuestionPageBody::tapScaleStep(int number)
{
    if (_enabled && _answersOffered && scaleSteps().contains(number))
        Q_EMIT valueChanged(QString::number(number));
}

QuestionPageBody::PickerRange QuestionPageBody::pickerRange() const
{
    PickerRange range;
    range.first = _question.minDay ? *parseIsoDate(*_question.minDay) : QDate(1900, 1, 1);
    range.last = _question.maxDay ? *parseIsoDate(*_question.maxDay) : QDate(2100, 12, 31);
    std::optional<QDateTime> current;
    if (_question.kind == QuestionKind::date) {
        if (const auto day = parseIsoDate(_draft.value))
            current = QDateTime(*day, QTime(0, 0));
    } else {
        current = questionPickerDateTime(_draft.value);
    }
    const QDateTime now = toLocalDateTime(Clock::instance().now());
    QDate day = current ? current->date() : now.date();
    day = std::clamp(day, range.first, range.last);
    range.initial = QDateTime(day, current ? current->time() : now.time());
    return range;
}

QCoro::Task<void> QuestionPageBody::pick()
{
    if (!_enabled || !_answersOffered)
        co_return;
    QPointer<QuestionPageBody> self(this);
    const PickerRange range = pickerRange();
    const bool withTime = _question.kind == QuestionKind::datetime;
    const std::optional<QDateTime> picked = co_await showDateTimePicker(this, range.initial, range.first, range.last);
    if (!picked || !self)
        co_return;
    QString value = picked->date().toString(QStringLiteral("yyyy-MM-dd"));
    if (withTime)
        value += QLatin1Char('T') + picked->time().toString(QStringLiteral("HH:mm"));
    Q_EMIT self->valueChanged(value);
}

void QuestionPageBody::build()
{
    const AppTokens& tokens = currentTokens();
    const TextTheme theme = questionTextTheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QLabel* title = chatPlainLabel(_question.question, theme.bodyMedium.withWeight(600).toFont(), tokens.colors.label);
    title->setObjectName(QStringLiteral("questionTitle"));
    column->addWidget(title);

    if (_question.kind == QuestionKind::choice) {
        // The rows themselves are made in refresh(), which knows the draft.
        auto* choices = new QVBoxLayout;
        choices->setSpacing(8);
        for (int i = 0; i < _question.options.size(); ++i) {
            auto* placeholder = new QWidget;
            placeholder->setObjectName(QStringLiteral("questionChoiceSlot"));
            auto* slot = new QVBoxLayout(placeholder);
            slot->setContentsMargins(0, 0, 0, 0);
            choices->addWidget(placeholder);
        }
        column->addLayout(choices);
        auto* frame = new QuestionOtherFrame([this] { return otherSelected(); },
                                             [this] { return _question.multiSelect; },
                                             [this] { return _otherEditor && _otherEditor->hasFocus(); });
        _otherRow = frame;
        auto* line = new QHBoxLayout(frame);
        line->setContentsMargins(12, 4, 12 + kQuestionMarkSize + 10, 4);
        auto* edit = new QPlainTextEdit;
        edit->setTabChangesFocus(true);
        edit->setObjectName(QStringLiteral("questionOtherField"));
        edit->setFrameShape(QFrame::NoFrame);
        edit->setPlaceholderText(QStringLiteral("Type your own answer"));
        edit->setFont(theme.bodyMedium.toFont());
        edit->viewport()->setAutoFillBackground(false);
        edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; padding: 6px 0px; }"));
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The text starts where the choices' labels start.
        edit->document()->setDocumentMargin(0);
        // One to four lines, growing with the text.
        const int lineHeight = QFontMetrics(edit->font()).lineSpacing();
        const auto fit = [edit, lineHeight] {
            const int wanted = int(std::ceil(edit->document()->size().height()));
            const int lines = std::clamp(wanted, 1, 4);
            edit->setFixedHeight(lines * lineHeight + 12);
            // Up to four lines the field grows, so a scroll bar would only stand in the text's way.
            edit->setVerticalScrollBarPolicy(wanted > 4 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        };
        connect(edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, edit, fit);
        fit();
        edit->setPlainText(_draft.other);
        _otherEditor = edit;
        connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] {
            if (_applying)
                return;
            const TextEditValue typed{edit->toPlainText(), edit->textCursor().position()};
            const TextEditValue shown = CodePointLimitFormatter(kQuestionOtherMaxCodePoints).formatEditUpdate({}, typed);
            if (shown != typed) {
                _applying = true;
                edit->setPlainText(shown.text);
                edit->moveCursor(QTextCursor::End);
                _applying = false;
            }
            Q_EMIT otherTextChanged(shown.text);
        });
        line->addWidget(edit);
        frame->setMinimumHeight(kQuestionTouchHeight);
        column->addWidget(frame);
    } else if (_question.kind == QuestionKind::text || _question.kind == QuestionKind::number) {
        const bool multiline = _question.kind == QuestionKind::text && _question.multiline;
        _valueInput = new AppInput(AppInputVariant::standard, multiline ? 8 : 1);
        _valueInput->setObjectName(QStringLiteral("questionValueField"));
        _valueInput->setHintText(_question.placeholder.value_or(QStringLiteral("Type your answer")));
        if (_question.kind == QuestionKind::number && _valueInput->editor())
            _valueInput->editor()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        setEditorText(_draft.value);
        connect(_valueInput, &AppInput::textChanged, this, [this](const QString& text) {
            if (_applying)
                return;
            const TextEditValue shown =
                CodePointLimitFormatter(kQuestionValueMaxCodePoints).formatEditUpdate({}, TextEditValue{text, 0});
            if (shown.text.size() != text.size()) {
                _applying = true;
                _valueInput->setText(shown.text);
                _applying = false;
            }
            Q_EMIT valueChanged(shown.text);
        });
        if (!multiline) {
            connect(_valueInput, &AppInput::submitted, this, [this] {
                if (_enabled && _answersOffered)
                    Q_EMIT submitRequested();
            });
        }
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(_valueInput, 1);
        if (_question.kind == QuestionKind::number && _question.unit) {
            QLabel* unit = chatPlainLabel(*_question.unit, theme.bodyMedium.toFont(), tokens.colors.secondaryLabel);
            unit->setObjectName(QStringLiteral("questionUnit"));
            unit->setWordWrap(false);
            row->addWidget(unit, 0, Qt::AlignTop);
        }
        column->addLayout(row);
        _counter = chatPlainLabel(QString(), theme.bodySmall.toFont(), tokens.colors.secondaryLabel);
        _counter->setObjectName(QStringLiteral("questionCounter"));
        _counter->setAlignment(Qt::AlignRight);
        column->addWidget(_counter);
    } else if (_question.kind == QuestionKind::date || _question.kind == QuestionKind::datetime) {
        const char32_t icon = _question.kind == QuestionKind::date ? kQuestionCalendarGlyph : kQuestionClockGlyph;
        auto* frame = new QuestionPickerFrame(icon, [this] { return pickerText(); },
                                              [this] { return _draft.problemFor(_question).has_value(); });
        connect(frame, &AppInteraction::tapped, this, [this] { spawn(pick(), "question picker"); });
        _picker = frame;
        column->addWidget(frame);
        _pickerError = chatPlainLabel(QString(), theme.bodySmall.toFont(), tokens.colors.destructive);
        _pickerError->setObjectName(QStringLiteral("questionPickerError"));
        column->addWidget(_pickerError);
    } else {
        auto* steps = new QWidget;
        steps->setObjectName(QStringLiteral("questionScale"));
        auto* row = new QHBoxLayout(steps);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        column->addWidget(steps);
        if (_question.minLabel || _question.maxLabel) {
            auto* labels = new QHBoxLayout;
            labels->addWidget(chatPlainLabel(_question.minLabel.value_or(QString()), theme.bodySmall.toFont(),
                                            tokens.colors.secondaryLabel), 1);
            QLabel* high = chatPlainLabel(_question.maxLabel.value_or(QString()), theme.bodySmall.toFont(),
                                         tokens.colors.secondaryLabel);
            high->setAlignment(Qt::AlignRight);
            labels->addWidget(high, 1);
            column->addLayout(labels);
        }
    }
    refresh();
}

void QuestionPageBody::refresh()
{
    switch (_question.kind) {
    case QuestionKind::choice: {
        const QList<QWidget*> slots = findChildren<QWidget*>(QStringLiteral("questionChoiceSlot"));
        for (ChoiceRow* row : std::as_const(_choices))
            row->deleteLater();
        _choices.clear();
        for (int i = 0; i < _question.options.size() && i < slots.size(); ++i) {
            const QuestionCardOption& option = _question.options[i];
            ChoiceRow::Inputs inputs;
            inputs.label = option.label;
            inputs.detail = option.description;
            inputs.selected = _draft.selected.contains(option.label);
            inputs.multiSelect = _question.multiSelect;
            inputs.tapOffered = _enabled && _answersOffered;
            auto* row = new ChoiceRow(std::move(inputs));
            connect(row, &AppInteraction::tapped, this, [this, label = option.label] { Q_EMIT choiceChosen(label); });
            slots[i]->layout()->addWidget(row);
            _choices.append(row);
        }
        setEditorText(_draft.other);
        if (_otherEditor)
            _otherEditor->setEnabled(_enabled);
        if (_otherRow)
            _otherRow->update();
        break;
    }
    case QuestionKind::text:
    case QuestionKind::number: {
        setEditorText(_draft.value);
        _valueInput->setFieldEnabled(_enabled);
        _valueInput->setErrorText(_draft.problemFor(_question).value_or(QString()));
        QString under = counterText();
        if (_question.kind == QuestionKind::number)
            under = questionRangeHint(_question).value_or(QString());
        _counter->setText(under);
        _counter->setVisible(!under.isEmpty());
        break;
    }
    case QuestionKind::date:
    case QuestionKind::datetime: {
        auto* frame = static_cast<AppInteraction*>(_picker);
        frame->setInteractionEnabled(_enabled);
        frame->setAccessibleName(pickerText());
        frame->update();
        const QString problem = _draft.problemFor(_question).value_or(QString());
        _pickerError->setText(problem);
        _pickerError->setVisible(!problem.isEmpty());
        break;
    }
    case QuestionKind::scale: {
        auto* steps = findChild<QWidget*>(QStringLiteral("questionScale"));
        for (AppInteraction* step : std::as_const(_steps))
            step->deleteLater();
        _steps.clear();
        const std::optional<int> selected = selectedScaleStep();
        for (int n : scaleSteps()) {
            std::function<void()> onTap;
            if (_enabled && _answersOffered)
                onTap = [this, n] { Q_EMIT valueChanged(QString::number(n)); };
            auto* step = new QuestionScaleStep(n, selected == n, std::move(onTap));
            steps->layout()->addWidget(step);
            _steps.append(step);
        }
        break;
    }
    }
}

} // namespace tolvik
