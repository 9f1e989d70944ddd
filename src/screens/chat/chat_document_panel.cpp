#include "screens/chat/chat_document_panel.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/documents/open_documents.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_link_routing.h"
#include "utils/async/spawn.h"
#include "widgets/feature_layout/entity_editor_bar.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/work/linked_column_item_actions.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kChatDocumentPanelGlyph = 0xE0CC; // file-text

// The reading view used until the documents feature installs its pane: the
// title and the text, shown as plain text.
QWidget* chatDocumentPlainView(const Document& document, QWidget* header)
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("chat-document-view"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    auto* scroll = new QScrollArea(view);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* text = new QVBoxLayout(page);
    text->setContentsMargins(20, 16, 20, 20);
    text->setSpacing(12);
    const AppTokens& tokens = currentTokens();
    auto* title = new QLabel(document.title.trimmed().isEmpty() ? QStringLiteral("Untitled") : document.title, page);
    title->setObjectName(QStringLiteral("chat-document-title"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    auto* body = new QLabel(document.content.value_or(QString()), page);
    body->setObjectName(QStringLiteral("chat-document-body"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (QLabel* label : {title, body}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, tokens.color(ColorRole::TextPrimary));
        label->setPalette(palette);
    }
    text->addWidget(title);
    text->addWidget(body);
    text->addStretch(1);
    scroll->setWidget(page);
    column->addWidget(scroll, 1);
    return view;
}

} // namespace

ChatDocumentPanel::ChatDocumentPanel(StateContainer& state, QString documentId, std::function<void()> onClose,
                                     std::function<void()> onBack, bool hosted, QWidget* parent)
    : QWidget(parent), _state(state), _documentId(std::move(documentId)), _onClose(std::move(onClose)),
      _onBack(std::move(onBack)), _hosted(hosted)
{
    setObjectName(QStringLiteral("chat-document-panel"));
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    reload();
}

ChatDocumentPanel::~ChatDocumentPanel()
{
    ++*_generation;
}

bool ChatDocumentPanel::inItem() const
{
    return LinkedColumnItemControls::maybeOf(this).has_value();
}

void ChatDocumentPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Another item may hold other controls, so any move within items builds again.
    if (event->type() == QEvent::ParentChange && (_builtInItem || inItem()))
        reload();
}

void ChatDocumentPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followItem();
}

void ChatDocumentPanel::followItem()
{
    if (inItem() != _builtInItem)
        reload();
}

QWidget* ChatDocumentPanel::framed(QWidget* body)
{
    PanelHeaderConfig config;
    config.title = QStringLiteral("Document");
    if (const std::optional<LinkedColumnItemControls> item = LinkedColumnItemControls::maybeOf(this)) {
        config.leading = linkedColumnItemBack(*item);
        if (QWidget* openFull = linkedColumnItemOpenFull(*item))
            config.actions.append(openFull);
    } else {
        if (_onBack) {
            auto* back = new PanelBackButton(QStringLiteral("Back"));
            back->setObjectName(QStringLiteral("chat-document-back"));
            connect(back, &AppInteraction::tapped, this, [this] {
                if (_onBack)
                    _onBack();
            });
            config.leading = back;
        }
        if (_onClose) {
            auto* close = new PanelCloseButton(QStringLiteral("Close document"));
            close->setObjectName(QStringLiteral("chat-document-close"));
            connect(close, &AppInteraction::tapped, this, [this] {
                if (_onClose)
                    _onClose();
            });
            config.actions.append(close);
        }
    }
    auto* frame = new QWidget;
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PanelHeader(config, frame));
    if (body) {
        column->addStretch(1);
        column->addWidget(body, 0, Qt::AlignCenter);
        column->addStretch(1);
    }
    return frame;
}

void ChatDocumentPanel::showState(const QString& what, QWidget* view)
{
    _showing = what;
    if (_current) {
        // Out of the tree at once (the old state may still be handling its own tap).
        _stack->removeWidget(_current);
        _current->hide();
        _current->setParent(nullptr);
        _current->deleteLater();
    }
    _current = view;
    _stack->addWidget(view);
    _stack->setCurrentWidget(view);
}

void ChatDocumentPanel::reload()
{
    const int generation = ++*_generation;
    _builtInItem = inItem();
    showState(QStringLiteral("loading"), framed(new AppSpinner(AppSpinnerSize::md)));
    QPointer<ChatDocumentPanel> self(this);
    std::shared_ptr<int> current = _generation;
    auto reader = &_state.read(documentProvider);
    spawn(
        [](QPointer<ChatDocumentPanel> panel, std::shared_ptr<int> live, int mine, DocumentReader* read,
           QString id) -> QCoro::Task<void> {
            std::optional<Document> document;
            bool failed = false;
            try {
                document = co_await read->read(id);
            } catch (const std::exception&) {
                failed = true;
            }
            if (!panel || *live != mine)
                co_return;
            if (failed) {
                auto* empty = new AppEmptyState(QStringLiteral("Can't load this document"), AppEmptyStateVariant::panel);
                empty->setObjectName(QStringLiteral("chat-document-failed"));
                empty->setIcon(kChatDocumentPanelGlyph);
                auto* retry = new AppButton(QStringLiteral("Try again"));
                retry->setObjectName(QStringLiteral("chat-document-retry"));
                retry->setVariant(AppButtonVariant::secondary);
                retry->setSize(AppButtonSize::sm);
                QPointer<ChatDocumentPanel> again(panel);
                QObject::connect(retry, &AppInteraction::tapped, panel, [again] {
                    if (again)
                        again->reload();
                });
                empty->setAction(retry);
                panel->showState(QStringLiteral("failed"), panel->framed(empty));
                co_return;
            }
            if (!document) {
                auto* empty = new AppEmptyState(QStringLiteral("Can't open this document"), AppEmptyStateVariant::panel);
                empty->setObjectName(QStringLiteral("chat-document-missing"));
                empty->setMessage(QStringLiteral("You may not have access to it."));
                panel->showState(QStringLiteral("missing"), panel->framed(empty));
                co_return;
            }
            const ChatLinkViews& views = panel->_state.read(chatLinkViewsProvider).hooks();
            // In an item the column's controls stand in for back and close.
            const bool item = panel->_builtInItem;
            QWidget* view = views.documentPane
                ? views.documentPane(panel->_state, *document, item ? std::function<void()>() : panel->_onBack,
                                     item ? std::function<void()>() : panel->_onClose, panel->_hosted)
                : chatDocumentPlainView(*document, panel->framed(nullptr));
            panel->showState(QStringLiteral("loaded"), view);
        }(self, current, generation, reader, _documentId),
        "load a document for the chat");
}

} // namespace tolvik
