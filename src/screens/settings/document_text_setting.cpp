#include "screens/settings/document_text_setting.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/settings/settings_text.h"
#include "widgets/display/retry_line.h"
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
    column->setSpacing(8);
    _baseline = documentText();
    const DocumentText& document = _options.document;
    const bool copied = document.documentId || (_options.createsPage && document.content);
    if (!copied && _options.loadError) {
        // Nothing to edit yet and the copy failed: only a way to load it again.
        column->addWidget(new RetryLine(*_options.loadError, _options.retry ? _options.retry : std::function<void()>([] {}), this));
        _note = new SettingsFieldNote(QString(), true, this);
        _note->hide();
        return;
    }
    if (!unreadable()) {
        _input = new AppInput(AppInputVariant::standard, 6, this);
        _input->setObjectName(_options.keyPrefix + QLatin1Char('-') + _options.id);
        _input->setHintText(_options.placeholder);
        _input->editor()->setAccessibleName(_options.accessibleLabel);
        const bool fromDraft = tracksDraft() && _options.draft;
        _input->setText(fromDraft ? *_options.draft : _baseline);
        connect(_input, &AppInput::textChanged, this, [this](const QString& now) {
            if (_options.onDraft)
                _options.onDraft(now == _baseline ? std::nullopt : std::optional<QString>(now));
            refresh();
        });
        column->addWidget(_input);

        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        _counter = new SettingsText(QString(), SettingsText::Role::caption, {}, this);
        _counter->setObjectName(_options.keyPrefix + QStringLiteral("-count-") + _options.id);
        _counter->setWeight(400);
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
    if (document.documentId) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        const QString title = document.title && !document.title->trimmed().isEmpty() ? *document.title
                                                                                       : _options.fallbackTitle;
        const QString lineText = document.trashed ? title + QStringLiteral(" is in the trash. Saving starts a new page.")
                                 : unreadable()   ? title + QStringLiteral(" can't be opened with your access.")
                                                  : title;
        _line = new SettingsText(lineText, SettingsText::Role::caption,
                                 [](const AppTokens& tokens) { return tokens.ink(40); }, this);
        _line->setObjectName(_options.keyPrefix + QStringLiteral("-open-") + *document.documentId);
        _line->setTextFormat(Qt::PlainText);
        _line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(_line, 1);
        if (!document.trashed) {
            _open = new AppButton(QStringLiteral("Open in Library"), this);
            _open->setVariant(AppButtonVariant::link);
            _open->setSize(AppButtonSize::xs);
            const QString documentId = *document.documentId;
            connect(_open, &AppInteraction::tapped, this, [this, documentId] { Q_EMIT openRequested(documentId); });
            row->addWidget(_open);
        }
        column->addLayout(row);
    }
    _note = new SettingsFieldNote(QString(), true, this);
    _note->hide();
    column->addWidget(_note);
    refresh();
}

QString DocumentTextSetting::documentText() const
{
    return _options.document.content.value_or(QString());
}

bool DocumentTextSetting::unreadable() const
{
    const DocumentText& document = _options.document;
    return document.documentId && !document.trashed && !document.content;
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

void DocumentTextSetting::setDocument(const DocumentText& document, const std::optional<QString>& draft)
{
    if (document == _options.document && draft == _options.draft)
        return;
    const QString next = document.content.value_or(QString());
    _options.document = document;
    _options.draft = draft;
    if (_input) {
        if (tracksDraft()) {
            const QString wanted = draft.value_or(next);
            if (_input->text() != wanted) {
                // The baseline first, so the draft this reports is measured against the new copy.
                _baseline = next;
                _input->setText(wanted);
            }
        } else if (_input->text() == _baseline) {
            _baseline = next;
            _input->setText(next);
        }
    }
    _baseline = next;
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

void DocumentTextSetting::showNote(const QString& text)
{
    _note->setText(text);
    _note->setVisible(!text.isEmpty());
}

QString DocumentTextSetting::documentLineText() const
{
    return _line ? _line->text() : QString();
}

void DocumentTextSetting::refresh()
{
    if (!_input)
        return;
    const DocumentText& document = _options.document;
    const bool loaded = document.documentId.has_value() || (_options.createsPage && document.content.has_value());
    const bool enabled = loaded && !unreadable() && _options.editable;
    _input->setFieldEnabled(enabled);
    _input->setReadOnly(!_options.editable);
    const bool over = counterOver();
    _counter->setText(QString::number(text().size()) + QLatin1Char('/') + QString::number(_options.limit));
    _counter->setColorFn([over](const AppTokens& tokens) { return over ? tokens.color(ColorRole::Error) : tokens.ink(40); });
    _input->setInvalid(over);
    if (_save) {
        _save->setLoading(_saving);
        _save->setInteractionEnabled(enabled && !_saving && !over && text() != _baseline);
    }
    if (!_saving && _note->isHidden() && _options.loadError) {
        _note->setText(*_options.loadError);
        _note->show();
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
    } else if (!self->tracksDraft()) {
        // Back to the baseline: the owner's next copy brings the saved text in.
        self->_input->setText(self->_baseline);
    }
    self->refresh();
}

} // namespace tolvik
