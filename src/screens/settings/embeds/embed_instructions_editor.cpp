#include "screens/settings/embeds/embed_instructions_editor.h"

#include "core/links/internal_links.h"
#include "models/documents/document_text.h"
#include "providers/embeds/embeds_notifier.h"
#include "providers/state/keyed_notifier.h"
#include "screens/settings/document_text_setting.h"
#include "utils/async/spawn.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/text/app_input.h"

#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

DocumentText documentOf(const EmbedInstructions& page)
{
    DocumentText document;
    document.documentId = page.documentId;
    document.title = page.title;
    document.content = page.content;
    document.contentSha256 = page.contentSha256;
    document.trashed = page.trashed;
    return document;
}

// What the setting is laid out for: no copy, a copy (its page, trash and
// access) or a failure.
QString shapeOf(const EmbedsState& state, const QString& embedId)
{
    const auto page = state.instructions.constFind(embedId);
    const bool failed = state.instructionsErrors.contains(embedId);
    const QString error = failed ? QStringLiteral("/error:") + state.instructionsErrors.value(embedId) : QString();
    if (page == state.instructions.cend())
        return failed ? error : QStringLiteral("none");
    return QStringLiteral("page:") + page->documentId.value_or(QString()) + (page->trashed ? QStringLiteral("/trash") : QString())
        + (page->content ? QString() : QStringLiteral("/closed")) + error;
}

} // namespace

QString embedInstructionsHint(const std::optional<QString>& assistantName)
{
    const QString name = assistantName && !assistantName->isEmpty() ? *assistantName : QStringLiteral("Wendo");
    return QStringLiteral("Rules ") + name + QStringLiteral(" follows in every answer, like \"Show lists as tables\"");
}

EmbedInstructionsEditor::EmbedInstructionsEditor(EmbedsNotifier& notifier, const Embed& embed, QWidget* parent)
    : QWidget(parent), _store(&notifier), _embedId(embed.id), _hint(embedInstructionsHint(embed.assistantName))
{
    setObjectName(QStringLiteral("embed-instructions"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    listenKey(notifier, this, _embedId, EmbedChange::instructions, [this] { follow(); });
    build();
    spawn(notifier.loadInstructions(_embedId), "embeds.instructions-load");
}

EmbedInstructionsEditor::~EmbedInstructionsEditor() = default;

void EmbedInstructionsEditor::follow()
{
    if (!_store)
        return;
    const EmbedsState& state = _store->state();
    const auto page = state.instructions.constFind(_embedId);
    // The setting lays itself out once for what it has: a new shape makes it again.
    if (shapeOf(state, _embedId) != _shape) {
        // Not under a running save: its outcome note lands on the setting that sent it.
        if (_setting && _setting->isSaving())
            _rebuildPending = true;
        else
            build();
        return;
    }
    if (page != state.instructions.cend()) {
        _setting->setDocument(documentOf(*page));
        _content = page->content.value_or(QString());
    }
}

void EmbedInstructionsEditor::settle()
{
    if (_rebuildPending)
        build();
}

QCoro::Task<BriefSaveResult> EmbedInstructionsEditor::saveEmbedInstructions(QPointer<EmbedsNotifier> store, QString id,
                                                                        QPointer<EmbedInstructionsEditor> self,
                                                                        QString text)
{
    if (!store)
        co_return BriefSaveResult{};
    QCoro::Task<EmbedInstructionsSave> saving = store->saveInstructions(id, std::move(text));
    const EmbedInstructionsSave saved = co_await std::move(saving);
    if (self)
        QTimer::singleShot(0, self.data(), [self] {
            if (self)
                self->settle();
        });
    co_return BriefSaveResult{saved.error, saved.saved, saved.stale};
}

void EmbedInstructionsEditor::build()
{
    if (!_store)
        return;
    const EmbedsState& state = _store->state();
    const auto page = state.instructions.constFind(_embedId);
    const std::optional<QString> error = state.instructionsErrors.contains(_embedId)
        ? std::optional<QString>(state.instructionsErrors.value(_embedId))
        : std::nullopt;

    // What the user typed and has not saved carries over, and so does a note.
    std::optional<QString> typed;
    QString note;
    if (_setting) {
        if (_setting->input() && _setting->text() != _content)
            typed = _setting->text();
        note = _setting->noteText();
        _setting->hide();
        _setting->deleteLater();
    }

    DocumentTextSetting::Options options;
    options.keyPrefix = QStringLiteral("embed-instructions");
    options.id = _embedId;
    if (page != state.instructions.cend())
        options.document = documentOf(*page);
    QPointer<EmbedsNotifier> store = _store;
    const QString id = _embedId;
    QPointer<EmbedInstructionsEditor> self(this);
    // The setting holding this action may be rebuilt while a save waits: the coroutine keeps its
    // own copies of what it needs, never the closure's.
    options.save = [store, id, self](QString text) { return saveEmbedInstructions(store, id, self, std::move(text)); };
    options.limit = kMaxLength;
    options.accessibleLabel = QStringLiteral("Instructions");
    options.placeholder = _hint;
    options.conflictText =
        QStringLiteral("Someone changed these instructions meanwhile. Save again to replace them with your text.");
    options.fallbackTitle = QStringLiteral("The instructions page");
    options.editable = true;
    options.createsPage = true;
    options.loadError = error;
    options.retry = [store, id] {
        if (store)
            spawn(store->loadInstructions(id), "embeds.instructions-retry");
    };
    _setting = new DocumentTextSetting(std::move(options), this);
    if (typed)
        _setting->setText(*typed);
    if (!note.isEmpty() && _setting->noteText().isEmpty())
        _setting->showNote(note);
    _rebuildPending = false;
    connect(_setting, &DocumentTextSetting::openRequested, this, [this](const QString& documentId) {
        if (RouterView* router = routerViewAbove(this))
            router->go(documentRoute(documentId));
    });
    layout()->addWidget(_setting);
    _shape = shapeOf(state, _embedId);
    _content = page != state.instructions.cend() ? page->content.value_or(QString()) : QString();
}

} // namespace tolvik
