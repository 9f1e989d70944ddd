#include "widgets/chat/composer/message_edit_field.h"

#include "core/chat/chat_wire_readers.h"
#include "core/chat/mention_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/text/atom_text_edit.h"
#include "widgets/ui/text/link_special_text_span_builder.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

constexpr int kMessageEditMaxLines = 12;

class MessageEditDivider : public QWidget
{
public:
    explicit MessageEditDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(17); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 8, width(), 1), withOpacity(currentTokens().color(ColorRole::TextPrimary), 0.12));
    }
};

} // namespace

MessageEditField::MessageEditField(Inputs inputs, QWidget* parent) : QWidget(parent), _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("messageEditField"));
    const AppTokens& tokens = currentTokens();

    _box = new QWidget(this);
    _box->setObjectName(QStringLiteral("messageEditBox"));
    _field = new AtomTextEdit(_box);
    _field->setObjectName(QStringLiteral("messageEditText"));
    _field->setBuilder(LinkSpecialTextSpanBuilder::primary());
    _field->setAcceptRichText(false);
    _field->setFrameShape(QFrame::NoFrame);
    _field->setStyleSheet(QStringLiteral("QTextEdit { border: none; background: transparent; }"));
    _field->document()->setDocumentMargin(0);
    _field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = _field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, tokens.color(ColorRole::TextPrimary));
    _field->setPalette(palette);
    _field->installEventFilter(this);

    _cancel = new AppButton(QStringLiteral("Cancel"), _box);
    _cancel->setObjectName(QStringLiteral("messageEditCancel"));
    _cancel->setVariant(AppButtonVariant::ghost);
    connect(_cancel, &AppInteraction::tapped, this, &MessageEditField::cancel);
    _save = new AppButton(QStringLiteral("Save"), _box);
    _save->setObjectName(QStringLiteral("messageEditSave"));
    connect(_save, &AppInteraction::tapped, this, &MessageEditField::save);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(_cancel);
    buttons->addWidget(_save);

    auto* boxColumn = new QVBoxLayout(_box);
    boxColumn->setContentsMargins(12, 8, 12, 8);
    boxColumn->setSpacing(0);
    boxColumn->addWidget(_field);
    boxColumn->addWidget(new MessageEditDivider(_box));
    boxColumn->addLayout(buttons);

    _hint = new QLabel(QStringLiteral("Escape to cancel · Enter to save"), this);
    _hint->setObjectName(QStringLiteral("messageEditHint"));
    _hint->setTextFormat(Qt::PlainText);
    // The hint follows the user's text size while the editor is open.
    const auto hintFont = [] { return AppleTypography::role(AppleTypography::regular(), 10).toFont(); };
    _hint->setFont(hintFont());
    onThemeChange(_hint, [hint = _hint, hintFont] { hint->setFont(hintFont()); });
    QPalette hintPalette = _hint->palette();
    QColor hintColor = tokens.color(ColorRole::TextSecondary);
    hintColor.setAlphaF(hintColor.alphaF() * 0.7);
    hintPalette.setColor(QPalette::WindowText, hintColor);
    _hint->setPalette(hintPalette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(_box);
    column->addWidget(_hint);

    // One to twelve lines, then it scrolls.
    connect(_field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this](const QSizeF& size) {
                // Atoms stand a little taller than a line of text.
                const int line = QFontMetrics(_field->font()).lineSpacing() + 6;
                const int frame = 2 * _field->frameWidth() + 2;
                _field->setFixedHeight(
                    std::clamp(int(std::ceil(size.height())) + frame, line, line * kMessageEditMaxLines));
            });
    _field->setRawText(_inputs.initialText);
    _field->moveCursor(QTextCursor::End);
    connect(_field, &AtomTextEdit::rawTextChanged, this, &MessageEditField::onChanged);
    _save->setInteractionEnabled(canSave());
    // The field takes the focus once it is on screen.
    QTimer::singleShot(0, this, [this] {
        if (_field->isVisible())
            _field->setFocus(Qt::OtherFocusReason);
    });
}

MessageEditField::~MessageEditField()
{
    if (_picker)
        _picker->hide();
}

QString MessageEditField::text() const
{
    return _field->rawText();
}

bool MessageEditField::canSave() const
{
    const QString trimmed = text().trimmed();
    return !trimmed.isEmpty() && trimmed != _inputs.initialText.trimmed();
}

void MessageEditField::save()
{
    if (canSave())
        Q_EMIT saveRequested(text().trimmed());
}

void MessageEditField::cancel()
{
    hidePicker();
    Q_EMIT cancelled();
}

void MessageEditField::setMentionPicker(std::unique_ptr<FieldMentionPicker> picker)
{
    if (_picker)
        _picker->hide();
    _picker = std::move(picker);
}

qsizetype MessageEditField::caret() const
{
    return _field->rawOffsetOf(_field->textCursor().position());
}

void MessageEditField::onChanged()
{
    _save->setInteractionEnabled(canSave());
    const QTextCursor cursor = _field->textCursor();
    _query = cursor.hasSelection() ? std::nullopt
                                   : mentionPickerQueryAt(text(), caret(),
                                                          _picker && _picker->isShown() ? _picker->shownRows() : nullptr);
    if (_picker)
        _picker->setQuery(_query);
}

void MessageEditField::hidePicker()
{
    _query.reset();
    if (_picker)
        _picker->hide();
}

void MessageEditField::insertToken(const QString& token)
{
    const std::optional<MentionReplacement> replaced = replaceMentionQuery(text(), caret(), token);
    hidePicker();
    if (!replaced)
        return;
    _field->setRawText(replaced->text);
    QTextCursor cursor = _field->textCursor();
    cursor.setPosition(_field->documentPositionOf(replaced->cursor));
    _field->setTextCursor(cursor);
    // Setting the text asked the picker again; the inserted token closes it.
    hidePicker();
    _field->setFocus(Qt::OtherFocusReason);
}

QString MessageEditField::actorToken(const ChatParticipant& participant) const
{
    const bool ownAssistant = _inputs.ownAssistantId && participant.id == *_inputs.ownAssistantId &&
                              !_inputs.assistantName.isEmpty();
    const QString label = ownAssistant ? _inputs.assistantName : participant.name;
    return buildMentionToken(isAgentActor(participant.actorKind) ? QStringLiteral("agent") : QStringLiteral("user"),
                             participant.id, label);
}

void MessageEditField::insertActor(const ChatParticipant& participant)
{
    insertToken(actorToken(participant));
}

bool MessageEditField::handleKey(QKeyEvent& key)
{
    if (_picker && _picker->isShown() && _picker->handleKey(key))
        return true;
    if (key.key() == Qt::Key_Escape) {
        cancel();
        return true;
    }
    if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && !(key.modifiers() & Qt::ShiftModifier)) {
        save();
        return true;
    }
    return false;
}

bool MessageEditField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _field) {
        if (event->type() == QEvent::KeyPress && handleKey(*static_cast<QKeyEvent*>(event)))
            return true;
        if (event->type() == QEvent::ShortcutOverride) {
            // Escape belongs to the field (and its picker) before any window shortcut.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                event->accept();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MessageEditField::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(_box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 10, 10);
    const ColorScheme scheme = AppleColors::createColorScheme(QStringLiteral("me"), tokens.brightness);
    painter.fillPath(shape, scheme.surfaceContainerHighest);
    painter.setPen(QPen(tokens.color(ColorRole::Accent), 1));
    painter.drawPath(shape);
}

} // namespace tolvik
