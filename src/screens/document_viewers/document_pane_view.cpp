#include "screens/document_viewers/document_pane_view.h"

#include "core/documents/document_kinds.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/documents/document_viewer_kinds.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/state/state_container.h"
#include "screens/documents/document_actions_menu.h"
#include "screens/document_viewers/document_history_frame.h"
#include "providers/documents/document_reads.h"
#include "providers/documents/document_actions.h"
#include "utils/async/spawn.h"
#include "widgets/display/clamped_text.h"
#include "widgets/feature_layout/entity_editor_bar.h"
#include "widgets/ui/controls/app_button.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kPaneViewBackGlyph = 0xE048;    // arrow-left

} // namespace

DocumentPaneView::DocumentPaneView(StateContainer& state, DocumentPaneInputs inputs, QWidget* parent)
    : QWidget(parent), _state(state), _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("documentPaneView"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    DocumentPaneInputs contentInputs = _inputs;
    // The header takes the extra controls; the document page gets them only when it is the view.
    if (!opensInDocumentEditor(_inputs.document))
        contentInputs.headerActions.clear();
    _content = new DocumentPaneContent(state, std::move(contentInputs), this);
    if (opensInDocumentEditor(_inputs.document)) {
        // The document page draws its own header with the way back and the host's controls.
        _column->addWidget(_content, 1);
        return;
    }
    const QString id = _inputs.document.id;
    _frame = new DocumentHistoryFrame(
        state, id, _content, [this] { setHistoryOpen(false); },
        [this] { spawn(reloadAfterRestore(), "document pane reload after restore"); }, this);
    rebuildHeader();
    _column->addWidget(_frame, 1);
}

DocumentPaneView::~DocumentPaneView()
{
    _alive.invalidate();
}

bool DocumentPaneView::wide() const
{
    return window()->width() >= kWideFrom;
}

void DocumentPaneView::setInputs(DocumentPaneInputs inputs)
{
    const bool sameDocument = inputs.document.id == _inputs.document.id;
    _inputs = std::move(inputs);
    if (!sameDocument)
        return; // the host makes a new view for another document
    DocumentPaneInputs contentInputs = _inputs;
    if (!opensInDocumentEditor(_inputs.document))
        contentInputs.headerActions.clear();
    _content->setInputs(std::move(contentInputs));
    if (_header) {
        _headerBuilt = false;
        rebuildHeader();
    }
}

void DocumentPaneView::setHistoryOpen(bool open)
{
    // Only an imported file has versions to show.
    _historyOpen = open && _inputs.document.type == DocumentType::imported;
    if (_frame)
        _frame->setOpen(_historyOpen);
}

void DocumentPaneView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_header && wide() != _headerWide)
        rebuildHeader();
}

void DocumentPaneView::rebuildHeader()
{
    const bool isWide = wide();
    if (_headerBuilt && isWide == _headerWide)
        return;
    _headerBuilt = true;
    _headerWide = isWide;
    if (_header) {
        // The host's controls outlive the header they sat in.
        for (QWidget* action : std::as_const(_inputs.headerActions))
            if (action)
                action->setParent(this);
        _column->removeWidget(_header);
        _header->deleteLater();
    }
    // The host's extra controls belong to the page for a document it edits.
    QList<QWidget*> trailing = opensInDocumentEditor(_inputs.document) ? QList<QWidget*>() : _inputs.headerActions;
    // The document's own actions; "Version history" among them only for a file, which has versions.
    std::function<void()> showHistory;
    if (_inputs.document.type == DocumentType::imported)
        showHistory = [self = QPointer<DocumentPaneView>(this)] {
            if (self)
                self->setHistoryOpen(!self->_historyOpen);
        };
    auto* actions = new DocumentActionsMenu(_state, _inputs.document, std::move(showHistory));
    actions->setObjectName(QStringLiteral("documentPaneActions"));
    trailing << actions;
    QWidget* header = nullptr;
    if (isWide) {
        header = new QWidget(this);
        header->setObjectName(QStringLiteral("documentPaneHeader"));
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(8, 4, 4, 4);
        row->setSpacing(4);
        if (_inputs.onClose) {
            auto* back = new AppIconButton(kPaneViewBackGlyph, QStringLiteral("Back"), header);
            back->setObjectName(QStringLiteral("documentPaneBack"));
            back->setIconSize(16);
            connect(back, &AppInteraction::tapped, this, [this] {
                if (_inputs.onClose)
                    _inputs.onClose();
            });
            row->addWidget(back);
        }
        // The file's name stands beside the way back, as the narrow bar shows it.
        auto* title = new ClampedText(
            documentHeaderTitle(_inputs.document.title),
            [] {
                TextStyle style = AppleTypography::subheadStyle().withWeight(600);
                style.size = 15;
                return style.toFont();
            },
            [] { return currentTokens().ink(90); }, 1, header);
        title->setObjectName(QStringLiteral("documentPaneTitle"));
        row->addSpacing(4);
        row->addWidget(title, 1);
        for (QWidget* action : trailing) {
            action->setParent(header);
            row->addWidget(action);
            action->show();
        }
        row->addSpacing(4);
    } else {
        EntityEditorBarConfig config;
        config.title = documentHeaderTitle(_inputs.document.title);
        config.titleKey = QStringLiteral("documentPaneTitle");
        config.onBack = _inputs.onClose;
        config.backIcon = kPaneViewBackGlyph;
        config.backLabel = QStringLiteral("Back to documents");
        config.actions = trailing;
        header = new EntityEditorBar(std::move(config), this);
        header->setObjectName(QStringLiteral("documentPaneBar"));
    }
    _header = header;
    _column->insertWidget(0, header);
}

QCoro::Task<void> DocumentPaneView::reloadAfterRestore()
{
    const AliveGuard alive = _alive.guard();
    std::optional<Document> fetched;
    try {
        fetched = co_await _state.read(documentReadsProvider).document(_inputs.document.id);
    } catch (const std::exception&) {
        co_return; // a failed reload changes nothing
    }
    if (!alive || !fetched)
        co_return;
    _state.read(openDocumentsProvider).updateDocument(*fetched);
    DocumentPaneInputs next = _inputs;
    next.document = *fetched;
    setInputs(std::move(next));
}

} // namespace tolvik
