#include "screens/chat/views/room/create_poll_screen.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/messages/poll_rules.h"
#include "providers/chat/sends/room_sends.h"
#include "utils/async/spawn.h"
#include "widgets/chat/room_chrome/chat_page_route.h"
#include "widgets/chat/transcript/chat_plain_label.h"
#include "widgets/chat/actions/native_emoji_sheet.h"
#include "widgets/layout/window_buttons_inset.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_input.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kCreatePollEmojiGlyph = 0xE164; // face-slightly-smiling
constexpr char32_t kCreatePollGripGlyph = 0xE0EB;  // grip-vertical
constexpr char32_t kCreatePollSendGlyph = 0xE152;

} // namespace

// The drag handle beside an option field: dragging it moves the field.
class CreatePollOptionHandle final : public QWidget
{
public:
    CreatePollOptionHandle(CreatePollScreen* screen, AppInput* field)
        : _screen(screen), _field(field)
    {
        setObjectName(QStringLiteral("createPollDragHandle"));
        setFixedSize(24, 24);
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintAppGlyph(p, QRectF(rect()), kCreatePollGripGlyph, 20, currentTokens().colors.secondaryLabel);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            _dragging = true;
            setCursor(Qt::ClosedHandCursor);
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!_dragging)
            return;
        _dragging = false;
        setCursor(Qt::OpenHandCursor);
        if (!_screen)
            return;
        const int from = int(_screen->_options.indexOf(_field));
        const int to = _screen->optionIndexAt(int(event->globalPosition().y()));
        if (from >= 0 && to >= 0 && to != from)
            _screen->moveOption(from, to > from ? to + 1 : to);
    }

private:
    QPointer<CreatePollScreen> _screen;
    AppInput* _field;
    bool _dragging = false;
};

CreatePollScreen::CreatePollScreen(QString roomId, std::optional<QStringList> privateRecipients, Create create,
                                   QWidget* parent)
    : QWidget(parent), _roomId(std::move(roomId)), _privateTo(std::move(privateRecipients)), _create(std::move(create))
{
    setObjectName(QStringLiteral("createPollScreen"));
    const AppTokens& tokens = currentTokens();
    const TextTheme theme = AppleTypography::createTextTheme(tokens.brightness);
    QVBoxLayout* list = buildChatPageFrame(this, glyphs::kX, QStringLiteral("Close"), QStringLiteral("createPollClose"),
                                           QStringLiteral("Create poll"), [this] { closePage(); });
    _body = list->parentWidget();
    list->setContentsMargins(16, 16, 16, 96);
    list->setSpacing(0);
    list->addWidget(chatPlainLabel(QStringLiteral("Question"), theme.titleSmall, tokens.colors.label));
    list->addSpacing(8);
    _question = new AppInput(AppInputVariant::standard, 3);
    _question->setObjectName(QStringLiteral("createPollQuestion"));
    _question->setHintText(QStringLiteral("Ask question"));
    _question->setTrailing(emojiButtonFor(_question));
    connect(_question, &AppInput::textChanged, this, [this] {
        if (_questionError)
            setErrors(false, _optionsError);
    });
    list->addWidget(_question);
    list->addSpacing(24);
    list->addWidget(chatPlainLabel(QStringLiteral("Options"), theme.titleSmall, tokens.colors.label));
    auto* optionsError = chatPlainLabel(QStringLiteral("Add at least 2 options"), theme.bodySmall,
                                         tokens.colors.destructive);
    optionsError->setObjectName(QStringLiteral("createPollOptionsError"));
    optionsError->setContentsMargins(0, 4, 0, 0);
    optionsError->hide();
    _optionsErrorLine = optionsError;
    list->addWidget(optionsError);
    list->addSpacing(8);
    _optionColumn = new QVBoxLayout;
    _optionColumn->setSpacing(0);
    list->addLayout(_optionColumn);
    addOptionField();
    addOptionField();
    list->addSpacing(16);
    SettingsSwitchRow::Options switchOptions;
    switchOptions.title = QStringLiteral("Allow multiple answers");
    switchOptions.value = false;
    switchOptions.padding = QMargins(0, 8, 0, 8);
    switchOptions.onChanged = [this](bool value) {
        _allowMultiple = value;
        if (_multiple)
            _multiple->setValue(value);
    };
    _multiple = new SettingsSwitchRow(switchOptions);
    _multiple->setObjectName(QStringLiteral("createPollMultiple"));
    list->addWidget(_multiple);
    list->addStretch(1);

    _submitButton = new AppButton(QString(), this);
    _submitButton->setObjectName(QStringLiteral("createPollSubmit"));
    _submitButton->setIcon(kCreatePollSendGlyph);
    _submitButton->setSize(AppButtonSize::iconLg);
    _submitButton->setVariant(AppButtonVariant::primary);
    _submitButton->setTooltip(QStringLiteral("Send poll"));
    connect(_submitButton, &AppInteraction::tapped, this, &CreatePollScreen::submit);
    _submitButton->raise();

    QPointer<AppInput> question(_question);
    QTimer::singleShot(0, _question, [question] {
        if (question && question->editor())
            question->editor()->setFocus();
    });
}

CreatePollScreen::~CreatePollScreen() = default;

void CreatePollScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize hint = _submitButton->sizeHint();
    _submitButton->setGeometry(width() - hint.width() - 16, height() - hint.height() - 16, hint.width(),
                               hint.height());
    _submitButton->raise();
}

AppIconButton* CreatePollScreen::emojiButtonFor(AppInput* field)
{
    auto* button = new AppIconButton(kCreatePollEmojiGlyph, QStringLiteral("Add emoji"));
    button->setObjectName(QStringLiteral("createPollEmoji"));
    QPointer<AppInput> target(field);
    connect(button, &AppInteraction::tapped, this, [this, target] {
        if (target)
            spawn(pickEmojiFor(target), "poll emoji");
    });
    return button;
}

AppInput* CreatePollScreen::addOptionField()
{
    auto* field = new AppInput(AppInputVariant::standard, 1);
    field->setObjectName(QStringLiteral("createPollOption"));
    field->setHintText(QStringLiteral("Add text"));
    field->setTrailing(emojiButtonFor(field));
    connect(field, &AppInput::textChanged, this, [this] {
        if (_optionsError)
            setErrors(_questionError, false);
        onOptionChanged();
    });
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("createPollOptionRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 12);
    line->setSpacing(0);
    line->addWidget(field, 1);
    line->addSpacing(6);
    line->addWidget(new CreatePollOptionHandle(this, field));
    line->addSpacing(2);
    _options.append(field);
    _optionRows.append(row);
    _optionColumn->addWidget(row);
    return field;
}

void CreatePollScreen::onOptionChanged()
{
    if (_options.isEmpty())
        return;
    if (pollOptionFieldsShouldGrow(int(_options.size()), _options.last()->text()))
        addOptionField();
}

QStringList CreatePollScreen::filledOptions() const
{
    QStringList texts;
    for (const AppInput* field : _options)
        texts.append(field->text());
    return filledPollOptions(texts);
}

void CreatePollScreen::moveOption(int oldIndex, int newIndex)
{
    if (oldIndex < 0 || oldIndex >= _options.size())
        return;
    const int target = std::clamp(pollReorderTarget(oldIndex, newIndex), 0, int(_options.size()) - 1);
    _options.move(oldIndex, target);
    _optionRows.move(oldIndex, target);
    relayOptions();
}

void CreatePollScreen::relayOptions()
{
    for (QWidget* row : std::as_const(_optionRows))
        _optionColumn->removeWidget(row);
    for (QWidget* row : std::as_const(_optionRows))
        _optionColumn->addWidget(row);
}

int CreatePollScreen::optionIndexAt(int globalY) const
{
    for (int i = 0; i < _optionRows.size(); ++i) {
        const QWidget* row = _optionRows[i];
        const int top = row->mapToGlobal(QPoint(0, 0)).y();
        if (globalY < top + row->height())
            return i;
    }
    return int(_optionRows.size()) - 1;
}

void CreatePollScreen::insertEmoji(AppInput* field, const QString& emoji)
{
    if (!field || emoji.isEmpty())
        return;
    if (auto* line = qobject_cast<QLineEdit*>(field->editor())) {
        const QString text = line->text();
        int start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        int end = line->hasSelectedText() ? start + int(line->selectedText().size()) : start;
        if (start < 0 || start > text.size()) {
            start = int(text.size());
            end = start;
        }
        line->setText(text.left(start) + emoji + text.mid(end));
        line->setCursorPosition(start + int(emoji.size()));
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(field->editor())) {
        QTextCursor cursor = edit->textCursor();
        cursor.insertText(emoji);
        edit->setTextCursor(cursor);
    } else {
        field->setText(field->text() + emoji);
    }
    if (_questionError || _optionsError)
        setErrors(false, false);
}

QCoro::Task<void> CreatePollScreen::pickEmojiFor(AppInput* field)
{
    QPointer<CreatePollScreen> self(this);
    QPointer<AppInput> target(field);
    const std::optional<QString> emoji = co_await NativeEmojiSheet::show(this);
    if (!emoji || !self || !target)
        co_return;
    self->insertEmoji(target, *emoji);
}

void CreatePollScreen::setErrors(bool question, bool options)
{
    _questionError = question;
    _optionsError = options;
    _question->setErrorText(question ? QStringLiteral("Enter a question") : QString());
    _optionsErrorLine->setVisible(options);
}

void CreatePollScreen::closePage()
{
    // The page may sit inside its window-button inset; that is what was pushed.
    QWidget* pushed = dynamic_cast<MacOsWindowButtonsInset*>(parentWidget()) ? parentWidget() : this;
    Q_EMIT closed();
    closeChatPage(pushed);
}

void CreatePollScreen::submit()
{
    if (_submitting)
        return;
    const QString question = _question->text().trimmed();
    const QStringList options = filledOptions();
    const bool questionMissing = question.isEmpty();
    const bool optionsMissing = options.size() < 2;
    if (questionMissing || optionsMissing) {
        setErrors(questionMissing, optionsMissing);
        return;
    }
    _submitting = true;
    if (_create)
        _create(CreatePollRequest{_allowMultiple, options, _privateTo, question, _roomId});
    closePage();
}

void openCreatePollScreen(QWidget* context, const QString& roomId, const std::optional<QStringList>& privateRecipients,
                          RoomSends& sends)
{
    RoomSends* target = &sends;
    auto* screen = new CreatePollScreen(roomId, privateRecipients, [target](const CreatePollRequest& poll) {
        spawn(target->createPollOptimistic(poll.allowMultiple, poll.options, poll.privateTo, poll.question,
                                               poll.roomId),
                  "create poll");
    });
    pushChatPage(context, new MacOsWindowButtonsInset(screen), QStringLiteral("Create poll"));
}

} // namespace tolvik
