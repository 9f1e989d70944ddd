#include "screens/document_insert/add_to_document_sheet.h"

#include "core/links/internal_links.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/documents/document_insert_picker.h"
#include "providers/chat/holder/chat_window_hooks.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/features/workspace_source.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/common/keyed_list.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/routing/navigator.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_input.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kInsertDocumentGlyph = 0xE0CC; // file-text, as the other documents rows
constexpr char32_t kInsertSearchGlyph = 0xE151;   // search
constexpr int kInsertRowHeight = 36;
constexpr int kInsertListMaxHeight = 288;

// One offered document: its icon, its title (cut to one line) and "Current" on the primary's.
class InsertPickRow : public QWidget
{
public:
    QSize sizeHint() const override { return {240, kInsertRowHeight}; }
    explicit InsertPickRow(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(kInsertRowHeight);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    void bind(QString title, bool current, std::function<void()> onPick)
    {
        _title = std::move(title);
        _current = current;
        _onPick = std::move(onPick);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const AppTokens& tokens = currentTokens();
        if (underMouse())
            painter.fillRect(rect(), tokens.ink(5));
        paintAppGlyph(painter, QRectF(8, 0, 20, height()), kInsertDocumentGlyph, 16, tokens.ink(60));
        QFont font = AppleTypography::bodySmStyle().toFont();
        painter.setFont(font);
        const QFontMetrics metrics(font);
        int right = width() - 8;
        if (_current) {
            const QString caption = QStringLiteral("Current");
            QFont small = AppleTypography::captionStyle().toFont();
            const int w = QFontMetrics(small).horizontalAdvance(caption);
            painter.setFont(small);
            painter.setPen(tokens.ink(50));
            painter.drawText(QRect(right - w, 0, w, height()), Qt::AlignVCenter, caption);
            right -= w + 8;
            painter.setFont(font);
        }
        painter.setPen(tokens.ink(90));
        const QRect text(36, 0, std::max(0, right - 36), height());
        painter.drawText(text, Qt::AlignVCenter, metrics.elidedText(_title, Qt::ElideRight, text.width()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onPick)
            _onPick();
    }

private:
    QString _title;
    bool _current = false;
    std::function<void()> _onPick;
};

} // namespace

class AddToDocumentPanel::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(AddToDocumentPanel& panel) : _panel(panel) {}
    QWidget* createRow(const QString&, QWidget* parent) override { return new InsertPickRow(parent); }
    void bindRow(QWidget* row, const QString& key) override
    {
        const auto it = _panel._offered.constFind(key);
        if (it == _panel._offered.constEnd())
            return;
        const Document document = *it;
        QPointer<AddToDocumentPanel> panel(&_panel);
        static_cast<InsertPickRow*>(row)->bind(_panel.rowTitle(key), _panel.isCurrent(key), [panel, document] {
            if (panel)
                panel->select(document);
        });
    }
    int estimateHeight(const QString&, int) const override { return kInsertRowHeight; }
    int measureRow(QWidget*, const QString&, int) const override { return kInsertRowHeight; }

private:
    AddToDocumentPanel& _panel;
};

AddToDocumentPanel::AddToDocumentPanel(StateContainer& state, Json nodes, QString label,
                                       std::function<void(const Document&)> onPicked, QWidget* parent)
    : QWidget(parent), _state(&state), _nodes(std::move(nodes)), _label(std::move(label)), _onPicked(std::move(onPicked))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QString kind = _label.toLower();
    _title = new QLabel(QStringLiteral("Add ") + kind + QStringLiteral(" to document"));
    TextStyle heading = AppleTypography::subheadStyle();
    heading.weight = AppleTypography::semibold();
    _title->setFont(heading.toFont());
    column->addWidget(_title);
    _subtitle = new QLabel(QStringLiteral("Pick a document to insert this ") + kind + QStringLiteral(" into."));
    _subtitle->setFont(AppleTypography::captionStyle().toFont());
    _subtitle->setWordWrap(true);
    QPalette muted = _subtitle->palette();
    muted.setColor(QPalette::WindowText, currentTokens().ink(60));
    _subtitle->setPalette(muted);
    column->addWidget(_subtitle);

    _search = new AppInput(AppInputVariant::compact);
    _search->setHintText(QStringLiteral("Search documents…"));
    _search->setPrefixIcon(kInsertSearchGlyph);
    connect(_search, &AppInput::textChanged, this, [this](const QString&) { render(); });
    column->addWidget(_search);

    _notice = new QLabel;
    _notice->setAlignment(Qt::AlignCenter);
    _notice->setWordWrap(true);
    _notice->setFont(AppleTypography::captionStyle().toFont());
    _notice->setPalette(muted);
    column->addWidget(_notice);
    _retry = new AppButton(QStringLiteral("Retry"));
    _retry->setVariant(AppButtonVariant::outline);
    _retry->setSize(AppButtonSize::sm);
    connect(_retry, &AppInteraction::tapped, this, [this] {
        if (_state)
            spawn(_state->read(allDocumentsProvider).refreshDocuments(), "refresh the documents for a pick");
    });
    column->addWidget(_retry, 0, Qt::AlignHCenter);

    _list = new KeyedList;
    _list->setDelegate(std::make_unique<Rows>(*this));
    _list->setFrameShape(QFrame::NoFrame);
    column->addWidget(_list, 1);

    auto& documents = state.read(allDocumentsProvider);
    listen(documents, this, [this](const DocumentsListState&) { render(); });
    listen(state.read(openDocumentsProvider), this, [this](const OpenDocuments&) { render(); });
    // An empty list is asked for once the panel opens; it fills in as it comes.
    const std::optional<QString> user = state.read(signedInUserIdProvider).state();
    if (user && documents.state().allDocuments.isEmpty())
        spawn(documents.refreshDocuments(), "load the documents for a pick");
    render();
    QMetaObject::invokeMethod(_search->editor(), qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

AddToDocumentPanel::~AddToDocumentPanel() = default;

QString AddToDocumentPanel::titleText() const
{
    return _title->text();
}

QString AddToDocumentPanel::subtitleText() const
{
    return _subtitle->text();
}

QString AddToDocumentPanel::rowTitle(const QString& id) const
{
    const auto it = _offered.constFind(id);
    if (it == _offered.constEnd())
        return {};
    return it->title.isEmpty() ? QStringLiteral("Untitled") : it->title;
}

QString AddToDocumentPanel::noticeText() const
{
    return _notice->isHidden() ? QString() : _notice->text();
}

void AddToDocumentPanel::render()
{
    if (!_state)
        return;
    const DocumentsListState& list = _state->read(allDocumentsProvider).state();
    const std::optional<OpenDocument>& primary = _state->read(openDocumentsProvider).state().primary;
    _currentId = primary ? std::optional<QString>(primary->document.id) : std::nullopt;
    const QList<Document> offered = documentsForInsertPicker(list.allDocuments, _search->text(), _currentId);
    _offered.clear();
    _ids.clear();
    for (const Document& document : offered) {
        _offered.insert(document.id, document);
        _ids << document.id;
    }
    _list->setKeys(_ids);
    _list->keysChanged(_ids);
    const int rowsHeight = std::min(kInsertListMaxHeight, int(_ids.size()) * kInsertRowHeight);
    _list->setFixedHeight(rowsHeight);
    _list->setVisible(!_ids.isEmpty());
    // A failed load is told as such, not as an empty list; what was held stays offered.
    if (list.error) {
        _notice->setText(*list.error);
        _notice->show();
        _retry->show();
    } else if (_ids.isEmpty()) {
        _notice->setText(QStringLiteral("No documents found."));
        _notice->show();
        _retry->hide();
    } else {
        _notice->hide();
        _retry->hide();
    }
}

void AddToDocumentPanel::select(const Document& document)
{
    if (_state)
        _state->read(pendingDocumentInsertProvider).setState(PendingDocumentInsert{document.id, _nodes, _label});
    if (_onPicked)
        _onPicked(document);
}

QCoro::Task<void> showAddToDocumentSheet(QPointer<QWidget> context, StateContainer& state, Json nodes, QString label)
{
    if (!context)
        co_return;
    QPointer<RouterView> router(routerViewAbove(context));
    QPointer<StateContainer> window(&state);
    PanelBuilder builder = [window, nodes, label](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> closing(&route);
        auto* body = new AddToDocumentPanel(*window, nodes, label, [closing](const Document& document) {
            if (closing)
                closing->close(document);
        });
        return new AdaptivePanel(nullptr, body, {}, 360, 0, false, true);
    };
    AdaptivePanelOptions options;
    options.followContentSize = true;
    QCoro::Task<std::optional<Document>> showing = showAdaptivePanel<Document>(context, std::move(builder), options);
    const std::optional<Document> picked = co_await std::move(showing);
    if (!picked || !router)
        co_return;
    if (Navigator* navigator = router->rootNavigator(); navigator && navigator->canPop())
        navigator->popToRoot();
    router->go(documentRoute(picked->id));
}

void installAddToDocument(StateContainer& state)
{
    ChatWindowHooksHolder& holder = state.read(chatWindowHooksProvider);
    ChatWindowHooks hooks = holder.hooks();
    hooks.addToDocument = [](QWidget* context, StateContainer& at, const Json& nodes, const QString& label) {
        spawn(showAddToDocumentSheet(QPointer<QWidget>(context), at, nodes, label), "add chat content to a document");
    };
    holder.install(std::move(hooks));
}

} // namespace tolvik
