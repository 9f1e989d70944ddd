#include "widgets/embeds/embed_text_field.h"

#include "core/theme/app_tokens.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/text/app_input.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

EmbedTextField::EmbedTextField(Options options, QWidget* parent)
    : QWidget(parent)
    , _options(std::move(options))
    , _input(new AppInput(AppInputVariant::standard, _options.multiline ? 3 : 1, this))
    , _counter(new SettingsText(QString(), SettingsText::Role::caption, {}, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->addWidget(new SettingsFieldLabel(_options.label, this), 1);
    _counter->setObjectName(QStringLiteral("embed-field-counter"));
    head->addWidget(_counter);
    column->addLayout(head);
    column->addWidget(_input);

    _input->setHintText(_options.hint);
    _input->setText(_options.value.value_or(QString()));
    if (auto* line = qobject_cast<QLineEdit*>(_input->editor()))
        line->setMaxLength(_options.maxLength);
    _input->editor()->installEventFilter(this);
    connect(_input, &AppInput::textChanged, this, &EmbedTextField::onTyped);
    if (!_options.multiline) {
        // Enter only leaves the field; leaving commits.
        connect(_input, &AppInput::submitted, this, [this] { _input->editor()->clearFocus(); });
    }
    onTyped(_input->text());
}

EmbedTextField::~EmbedTextField() = default;

QString EmbedTextField::text() const
{
    return _input->text();
}

bool EmbedTextField::counterAtLimit() const
{
    return _input->text().size() >= _options.maxLength;
}

void EmbedTextField::onTyped(const QString& text)
{
    if (_clipping)
        return;
    if (text.size() > _options.maxLength) {
        // The multi-line editor has no length rule of its own.
        _clipping = true;
        _input->setText(text.left(_options.maxLength));
        _clipping = false;
    }
    const int length = int(_input->text().size());
    const bool shown = length >= counterFrom(_options.maxLength);
    _counter->setVisible(shown);
    _counter->setText(QString::number(length) + QLatin1Char('/') + QString::number(_options.maxLength));
    const bool atLimit = length >= _options.maxLength;
    _counter->setColorFn([atLimit](const AppTokens& tokens) { return atLimit ? tokens.color(ColorRole::Error) : tokens.ink(InkStep::ink40); });
}

void EmbedTextField::commit()
{
    const QString typed = _input->text().trimmed();
    if (typed == _options.value.value_or(QString()))
        return;
    if (typed.isEmpty() && _options.required) {
        _input->setText(_options.value.value_or(QString()));
        return;
    }
    Q_EMIT committed(typed.isEmpty() ? std::nullopt : std::optional<QString>(typed));
}

void EmbedTextField::setValue(std::optional<QString> value)
{
    if (value == _options.value)
        return;
    const bool unedited = _input->text() == _options.value.value_or(QString());
    _options.value = std::move(value);
    if (unedited)
        _input->setText(_options.value.value_or(QString()));
}

bool EmbedTextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _input->editor() && event->type() == QEvent::FocusOut)
        commit();
    return QWidget::eventFilter(watched, event);
}

void EmbedTextField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_options.autofocus && !_focusedOnce) {
        _focusedOnce = true;
        QTimer::singleShot(0, _input->editor(), [editor = _input->editor()] { editor->setFocus(Qt::OtherFocusReason); });
    }
}

} // namespace tolvik
