#include "screens/settings/document_text_setting.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

DocumentTextSetting::DocumentTextSetting(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const bool readable = !_options.document.documentId || _options.document.content.has_value();
    if (readable) {
        _input = new AppInput(AppInputVariant::standard, 6, this);
        _input->setObjectName(_options.keyPrefix + QLatin1Char('-') + _options.id);
        _input->setHintText(_options.placeholder);
        _input->editor()->setAccessibleName(_options.accessibleLabel);
        const bool fromDraft = _options.onDraft && _options.draft;
        _input->setText(fromDraft ? *_options.draft : documentText());
        connect(_input, &AppInput::textChanged, this, [this](const QString& now) {
            if (_options.onDraft)
                _options.onDraft(now == documentText() ? std::nullopt : std::optional<QString>(now));
            refresh();
        });
        column->addWidget(_input);

        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        _counter = new SettingsText(QString(), SettingsText::Role::caption, {}, this);
        _counter->setObjectName(_options.keyPrefix + QStringLiteral("-count-") + _options.id);
        line->addWidget(_counter, 1);
        if (_options.editable) {
            _save = new AppButton(QStringLiteral("Save"), this);
            _save->setSize(AppButtonSize::sm);
            _save->setObjectName(_options.keyPrefix + QStringLiteral("-save-") + _options.id);
            connect(_save, &AppInteraction::tapped, this, [this] { spawn(submit(), "document text setting: save"); });
            line->addWidget(_save);
        }
        column->addLayout(line);
    }
    _note = new SettingsFieldNote(QString(), true, this);
    _note->hide();
    column->addWidget(_note);
    if (_options.document.documentId) {
        const QString title = _options.document.title && !_options.document.title->trimmed().isEmpty()
                                  ? *_options.document.title
                                  : _options.fallbackTitle;
        _open = new AppButton(title, this);
        _open->setVariant(AppButtonVariant::link);
        _open->setSize(AppButtonSize::xs);
        _open->setObjectName(_options.keyPrefix + QStringLiteral("-open-") + *_options.document.documentId);
        const QString documentId = *_options.document.documentId;
        connect(_open, &AppInteraction::tapped, this, [this, documentId] { Q_EMIT openRequested(documentId); });
        column->addWidget(_open, 0, Qt::AlignLeft);
    }
    refresh();
}

QString DocumentTextSetting::documentText() const
{
    return _options.document.content.value_or(QString());
}

QString DocumentTextSetting::text() const
{
    return _input ? _input->text() : QString();
}

void DocumentTextSetting::setText(const QString& text)
{
    if (_input)
        _input->setText(text);
}

void DocumentTextSetting::setDocument(const DocumentText& document)
{
    const bool unsaved = _input && _input->text() != documentText();
    _options.document = document;
    if (_input && !unsaved && !_saving)
        _input->setText(documentText());
    refresh();
}

QString DocumentTextSetting::counterText() const
{
    return _counter ? _counter->text() : QString();
}

bool DocumentTextSetting::counterOver() const
{
    return text().size() > _options.limit;
}

QString DocumentTextSetting::noteText() const
{
    return _note->isHidden() ? QString() : _note->text();
}

void DocumentTextSetting::refresh()
{
    if (!_input)
        return;
    const bool hasDocument = _options.document.documentId.has_value();
    _input->setFieldEnabled(hasDocument && _options.editable && !_saving);
    _input->setReadOnly(!_options.editable);
    const bool over = counterOver();
    _counter->setText(QString::number(text().size()) + QLatin1Char('/') + QString::number(_options.limit));
    _counter->setColorFn([over](const AppTokens& tokens) {
        return over ? tokens.color(ColorRole::Error) : tokens.color(ColorRole::TextSecondary);
    });
    _input->setInvalid(over);
    if (_save) {
        _save->setLoading(_saving);
        _save->setInteractionEnabled(hasDocument && !_saving && !over && text() != documentText());
    }
}

QCoro::Task<void> DocumentTextSetting::submit()
{
    if (!_save || !_save->interactionEnabled() || !_options.save)
        co_return;
    _saving = true;
    _note->hide();
    refresh();
    QPointer<DocumentTextSetting> self(this);
    const QString sent = text();
    BriefSaveResult result;
    try {
        result = co_await _options.save(sent);
    } catch (...) {
        logCaughtFailure(logCategory("documents.text_setting"), "saving a document text");
        result.error = QStringLiteral("Something went wrong. Try again.");
    }
    if (!self)
        co_return;
    self->_saving = false;
    if (!result.saved) {
        const QString note = result.stale ? self->_options.conflictText : result.error.value_or(QString());
        self->_note->setText(note);
        self->_note->setVisible(!note.isEmpty());
    }
    self->refresh();
}

} // namespace tolvik
