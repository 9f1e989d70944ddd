#include "screens/settings/transcript_words_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/teams/team.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/transcript_words_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/display/collapsible_section.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/app_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kTranscriptWordRemoveGlyph = 0xE1B2; // x
constexpr int kTranscriptWordsMaxWidth = 640;

SettingsText* transcriptWordsNote(const QString& text, QWidget* parent)
{
    auto* note = new SettingsText(text, SettingsText::Role::caption, {}, parent);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    return note;
}

} // namespace

TranscriptWordRow::TranscriptWordRow(const QString& word, bool busy, const std::optional<QString>& removeError,
                                     QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("transcript-word-row"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 8, 8);
    column->setSpacing(4);
    auto* line = new QHBoxLayout();
    line->setSpacing(8);
    auto* text = new SettingsText(word, SettingsText::Role::body, {}, this);
    text->setTextFormat(Qt::PlainText);
    text->setObjectName(QStringLiteral("transcript-word"));
    line->addWidget(text, 1, Qt::AlignVCenter);
    _remove = new AppIconButton(kTranscriptWordRemoveGlyph, QStringLiteral("Remove ") + word, this);
    _remove->setObjectName(QStringLiteral("transcript-word-remove"));
    _remove->setEnabled(!busy);
    _remove->setLoading(busy);
    line->addWidget(_remove, 0, Qt::AlignVCenter);
    column->addLayout(line);
    connect(_remove, &AppInteraction::tapped, this, [this, word] { Q_EMIT removeRequested(word); });
    if (removeError) {
        auto* note = new SettingsFailureNote(*removeError, this);
        note->setObjectName(QStringLiteral("transcript-word-remove-error"));
        connect(note, &SettingsFailureNote::dismissed, this, [this, word] { Q_EMIT removeErrorDismissed(word); });
        column->addWidget(note);
    }
}

namespace {

// Empties a holder's layout, deleting its widgets.
void transcriptWordsClear(QWidget* holder)
{
    QLayout* layout = holder->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

QVBoxLayout* transcriptWordsColumn(QWidget* holder)
{
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

} // namespace

TranscriptWordsEditor::TranscriptWordsEditor(StateContainer& state, QString workspaceId, QWidget* parent)
    : QWidget(parent), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("transcript-words-editor"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(12);

    _loadPart = new QWidget(this);
    transcriptWordsColumn(_loadPart)->setAlignment(Qt::AlignHCenter);
    _column->addWidget(_loadPart);

    auto* inner = new QWidget();
    auto* innerColumn = transcriptWordsColumn(inner);
    auto* entry = new QWidget(inner);
    auto* entryLine = new QHBoxLayout(entry);
    entryLine->setContentsMargins(16, 12, 16, 12);
    entryLine->setSpacing(8);
    _input = new AppInput(AppInputVariant::standard, 1, entry);
    _input->setObjectName(QStringLiteral("transcript-words-input"));
    _input->setHintText(QStringLiteral("Add a word or name"));
    if (auto* line = qobject_cast<QLineEdit*>(_input->editor()))
        line->setMaxLength(kMaxInput);
    entryLine->addWidget(_input, 1);
    _add = new AppButton(QStringLiteral("Add"), entry);
    _add->setObjectName(QStringLiteral("transcript-words-add"));
    _add->setVariant(AppButtonVariant::primary);
    _add->setEnabled(false);
    entryLine->addWidget(_add, 0, Qt::AlignVCenter);
    innerColumn->addWidget(entry);
    _listPart = new QWidget(inner);
    transcriptWordsColumn(_listPart);
    innerColumn->addWidget(_listPart);
    _card = new SettingsCard(inner, this);
    _card->setObjectName(QStringLiteral("transcript-words-card"));
    _column->addWidget(_card);
    connect(_input, &AppInput::textChanged, this,
            [this](const QString& text) { _add->setEnabled(!text.trimmed().isEmpty()); });
    connect(_input, &AppInput::submitted, this, [this](const QString&) { submit(); });
    connect(_add, &AppInteraction::tapped, this, [this] { submit(); });

    _automaticPart = new QWidget(this);
    transcriptWordsColumn(_automaticPart);
    _column->addWidget(_automaticPart);

    TranscriptWordsNotifier& words = state.read(transcriptWordsProvider(workspaceId));
    _words = &words;
    listen(words, this, [this](const TranscriptWordsState&) { rebuild(); });
    rebuild();
    spawn(words.fetch(), "transcript words read");
}

void TranscriptWordsEditor::submit()
{
    if (!_input || !_words)
        return;
    const QString word = TranscriptWords::normalize(_input->text());
    if (word.isEmpty())
        return;
    _input->setText(QString());
    if (QWidget* editor = _input->editor())
        editor->setFocus();
    QPointer<TranscriptWordsEditor> self(this);
    QPointer<TranscriptWordsNotifier> words = _words;
    spawn([](QPointer<TranscriptWordsEditor> self, QPointer<TranscriptWordsNotifier> words,
             QString word) -> QCoro::Task<void> {
        const bool added = co_await words->add(word);
        // A refused word comes back to the input, unless something else was typed meanwhile.
        if (!added && self && self->_input && self->_input->text().isEmpty())
            self->_input->setText(word);
    }(self, words, word),
          "transcript word add");
}

void TranscriptWordsEditor::rebuild()
{
    if (!_words || _words->isDisposed())
        return;
    const TranscriptWordsState& state = _words->state();
    transcriptWordsClear(_loadPart);
    if (!state.confirmed) {
        _card->hide();
        _automaticPart->hide();
        _loadPart->show();
        if (state.readError) {
            auto* failure = new SettingsLoadFailure(*state.readError, state.loading, true, _loadPart);
            failure->setObjectName(QStringLiteral("transcript-words-load-failure"));
            QPointer<TranscriptWordsNotifier> words = _words;
            connect(failure, &SettingsLoadFailure::retryRequested, this, [words] {
                if (words)
                    spawn(words->fetch(), "transcript words retry");
            });
            _loadPart->layout()->addWidget(failure);
        } else {
            auto* spinner = new AppSpinner(AppSpinnerSize::md, _loadPart);
            spinner->setObjectName(QStringLiteral("transcript-words-spinner"));
            static_cast<QVBoxLayout*>(_loadPart->layout())->addWidget(spinner, 0, Qt::AlignHCenter);
        }
        return;
    }
    _loadPart->hide();
    _card->show();
    _automaticPart->show();

    // The list part: the add failure, a divider, then the words or the empty note.
    transcriptWordsClear(_listPart);
    auto* list = static_cast<QVBoxLayout*>(_listPart->layout());
    QPointer<TranscriptWordsNotifier> words = _words;
    if (state.addError) {
        auto* note = new SettingsFailureNote(*state.addError, _listPart);
        note->setObjectName(QStringLiteral("transcript-words-add-error"));
        note->setContentsMargins(16, 0, 16, 8);
        connect(note, &SettingsFailureNote::dismissed, this, [words] {
            if (words)
                words->dismissAddError();
        });
        list->addWidget(note);
    }
    list->addWidget(new SettingsDivider(SettingsDividerInset::none, _listPart));
    const QStringList shown = state.words();
    if (shown.isEmpty()) {
        auto* empty = transcriptWordsNote(QStringLiteral("No words yet. Add the names and terms your team says most."),
                                          _listPart);
        empty->setObjectName(QStringLiteral("transcript-words-empty"));
        empty->setContentsMargins(16, 12, 16, 12);
        list->addWidget(empty);
    }
    for (int i = 0; i < shown.size(); ++i) {
        if (i > 0)
            list->addWidget(new SettingsDivider(SettingsDividerInset::content, _listPart));
        const QString& word = shown[i];
        const QString key = TranscriptWords::keyOf(word);
        const bool busy = state.isPendingRemove(word) || state.isPendingAdd(word);
        const std::optional<QString> error =
            state.removeErrors.contains(key) ? std::optional<QString>(state.removeErrors.value(key)) : std::nullopt;
        auto* row = new TranscriptWordRow(word, busy, error, _listPart);
        connect(row, &TranscriptWordRow::removeRequested, this, [words](const QString& gone) {
            if (words)
                spawn(words->remove(gone), "transcript word remove");
        });
        connect(row, &TranscriptWordRow::removeErrorDismissed, this, [words](const QString& word) {
            if (words)
                words->dismissRemoveError(word);
        });
        list->addWidget(row);
    }

    // The automatic words, folded; the fold keeps whether it was open.
    if (auto* open = _automaticPart->findChild<CollapsibleSection*>())
        _automaticOpen = open->isOpen();
    transcriptWordsClear(_automaticPart);
    const QStringList automatic = state.automatic();
    auto* body = new QWidget();
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 4, 0, 0);
    bodyColumn->setSpacing(8);
    bodyColumn->addWidget(transcriptWordsNote(
        QStringLiteral("Built-in words like Wendo, and this workspace's people, projects and groups, are included "
                       "without typing."),
        body));
    auto* tags = new WrapRow(6, body);
    tags->setObjectName(QStringLiteral("transcript-words-automatic"));
    const AppTokens& tokens = currentTokens();
    for (const QString& word : automatic)
        tags->add(TagPill::tinted(tokens.ink(60), word, TagPillOptions{}));
    tags->fillWidth(kTranscriptWordsMaxWidth);
    bodyColumn->addWidget(tags);
    auto* fold = new CollapsibleSection(QStringLiteral("Added automatically"), int(automatic.size()), _automaticOpen,
                                        body, nullptr, _automaticPart);
    fold->setObjectName(QStringLiteral("transcript-words-automatic-section"));
    _automaticPart->layout()->addWidget(fold);
}

TranscriptWordsSection::TranscriptWordsSection(StateContainer& state, QWidget* parent)
    : QWidget(parent), _state(&state), _body(new QVBoxLayout())
{
    setObjectName(QStringLiteral("transcript-words-section"));
    auto* centre = new QHBoxLayout(this);
    centre->setContentsMargins(16, 16, 16, floatingComposerClearance(1024));
    auto* holder = new QWidget(this);
    holder->setMaximumWidth(kTranscriptWordsMaxWidth);
    centre->addStretch(0);
    centre->addWidget(holder, 1, Qt::AlignTop);
    centre->addStretch(0);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    _header = new QWidget(holder);
    column->addWidget(_header);
    column->addWidget(transcriptWordsNote(QStringLiteral("Names and terms your workspace uses, so meeting "
                                                         "transcripts and dictation spell them right. Wendo can add "
                                                         "them too."),
                                          holder));
    column->addLayout(_body);
    column->addStretch(1);
    listen(state.read(activeWorkspaceTeamIdProvider), this, [this](const std::optional<QString>&) { build(); });
    listen(state.read(myTeamsProvider), this, [this](const auto&) { build(); });
    build();
}

void TranscriptWordsSection::build()
{
    const std::optional<QString> activeId = _state->read(activeWorkspaceTeamIdProvider).state();
    QString name = QStringLiteral("Workspace");
    if (activeId) {
        for (const Team& team : _state->read(myTeamsProvider).state().teams) {
            if (team.id == *activeId && !team.name.isEmpty())
                name = team.name;
        }
    }
    // The header: the label, the alpha tag and the workspace's scope.
    delete _header->layout();
    qDeleteAll(_header->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    auto* line = new QHBoxLayout(_header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new SectionLabel(QStringLiteral("Transcript words"), SectionLabelDensity::panel, std::nullopt, _header),
                    0, Qt::AlignVCenter);
    line->addWidget(new AlphaTag(false, _header), 0, Qt::AlignVCenter);
    line->addStretch(1);
    auto* scope = new ScopeTag(SettingScope::workspace, name, false, _header);
    scope->setObjectName(QStringLiteral("transcript-words-scope"));
    line->addWidget(scope, 0, Qt::AlignVCenter);

    if (_built && _shownWorkspace == activeId)
        return;
    _built = true;
    _shownWorkspace = activeId;
    delete _editor.data();
    delete _noWorkspace;
    _noWorkspace = nullptr;
    if (!activeId) {
        _noWorkspace = transcriptWordsNote(QStringLiteral("Workspace settings will appear when the active workspace loads."),
                                           this);
        _noWorkspace->setObjectName(QStringLiteral("transcript-words-no-workspace"));
        _body->addWidget(_noWorkspace);
        return;
    }
    _editor = new TranscriptWordsEditor(*_state, *activeId, this);
    _body->addWidget(_editor);
}

} // namespace tolvik
