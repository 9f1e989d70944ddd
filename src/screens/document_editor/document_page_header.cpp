#include "screens/document_editor/document_page_header.h"

#include "core/documents/document_kinds.h"
#include "core/features/app_feature.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/threads/thread_derivations.h"
#include "models/documents/doc_comment_thread.h"
#include "models/linked_work_views/linked_work_view.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/documents/doc_comment_watch.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/document_editor/document_follow_button.h"
#include "screens/document_editor/document_viewers_join.h"
#include "screens/sharing/share_chip.h"
#include "utils/async/spawn.h"
#include "widgets/chat/threads/thread_row_parts.h"
#include "widgets/document_editor/document_reading_column.h"
#include "widgets/document_editor/document_viewer_avatars.h"
#include "widgets/feature_layout/entity_editor_bar.h"
#include "widgets/feature_layout/save_status_indicator.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QHBoxLayout>
#include <QResizeEvent>

namespace tolvik {

namespace {

constexpr char32_t kHeaderChevronGlyph = 0xE06E;   // chevron-left
constexpr char32_t kHeaderHistoryGlyph = 0xE1F5;   // history
constexpr char32_t kHeaderDiscussionGlyph = 0xE116; // message-circle
constexpr char32_t kHeaderMoreGlyph = 0xE0B6;      // ellipsis
constexpr int kMarkerOutside = 2;

// The discussion button with its unread marker over the top right corner, a little outside it.
class DiscussionSlot : public QWidget
{
public:
    DiscussionSlot(AppIconButton* button, QWidget* marker) : _button(button), _marker(marker)
    {
        button->setParent(this);
        if (marker) {
            marker->setParent(this);
            marker->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    QSize sizeHint() const override
    {
        const QSize button = _button->sizeHint();
        return {button.width() + 2 * kMarkerOutside + (_marker ? _marker->sizeHint().width() / 2 : 0),
                button.height() + 2 * kMarkerOutside};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const QSize button = _button->sizeHint();
        const int top = (height() - button.height()) / 2;
        _button->setGeometry(kMarkerOutside, top, button.width(), button.height());
        if (_marker) {
            const QSize mark = _marker->sizeHint();
            const int right = kMarkerOutside + button.width() + kMarkerOutside;
            _marker->setGeometry(std::min(width(), right) - mark.width(), std::max(0, top - kMarkerOutside),
                                 mark.width(), mark.height());
            _marker->raise();
        }
    }

private:
    AppIconButton* _button;
    QWidget* _marker;
};

} // namespace

qint64 documentDiscussionUnread(const QList<ChatRoom>& rooms, const QString& documentId)
{
    const std::optional<ChatRoom> room = documentRoomOf(rooms, documentId);
    return room ? descendantActivity(rooms, room->id).unreadCount : 0;
}

QString documentDiscussionTooltip(int openComments)
{
    if (openComments <= 0)
        return QStringLiteral("Discussion");
    return QStringLiteral("Discussion (") + QString::number(openComments) + QStringLiteral(" open comments)");
}

DocumentPageHeader::DocumentPageHeader(StateContainer& state, DocumentPageHeaderInputs inputs,
                                       DocumentPageHeaderActions actions, QWidget* parent)
    : QWidget(parent), _state(state), _inputs(std::move(inputs)), _actions(std::move(actions))
{
    setObjectName(QStringLiteral("document-page-header"));
    setFixedHeight(EntityEditorBar::kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _exporter = new ExportMenu(QString(), QString(), _actions.exportDeps, this);
    _exporter->hide();
    const QString documentId = _inputs.document.id;
    listen(state.read(roomsNotifierProvider), this, [this](const RoomsState&) { recount(); });
    if (_inputs.persisted)
        listen(state.read(docCommentsProvider(documentId)), this, [this](const DocCommentsState&) { recount(); });
    recount();
    rebuild();
}

DocumentPageHeader::~DocumentPageHeader() = default;

EntityEditorBar* DocumentPageHeader::bar() const
{
    return _bar.data();
}

AppIconButton* DocumentPageHeader::historyButton() const
{
    return _historyButton.data();
}

AppIconButton* DocumentPageHeader::discussionButton() const
{
    return _discussionButton.data();
}

AnchoredMenu* DocumentPageHeader::menu() const
{
    return _menu.data();
}

bool DocumentPageHeader::desktop() const
{
    return isDesktopWidth(this);
}

bool DocumentPageHeader::compactMenu() const
{
    return _inputs.persisted && !desktop();
}

ShareChip* DocumentPageHeader::shareChip() const
{
    return _share && !snapshot() ? _share.data() : nullptr;
}

DocumentViewerAvatars* DocumentPageHeader::viewers() const
{
    return _viewers && !snapshot() ? _viewers.data() : nullptr;
}

SaveStatusIndicator* DocumentPageHeader::saveIndicator() const
{
    return _save && !snapshot() && _inputs.hasSession ? _save.data() : nullptr;
}

DocumentFollowButton* DocumentPageHeader::followButton() const
{
    return _follow && !_follow->isHidden() ? _follow.data() : nullptr;
}

QWidget* DocumentPageHeader::planBadge() const
{
    return _badge && !snapshot() ? _badge.data() : nullptr;
}

QString DocumentPageHeader::shownTitle() const
{
    if (_inputs.snapshotTitle)
        return *_inputs.snapshotTitle;
    return documentHeaderTitle(_inputs.title);
}

void DocumentPageHeader::setInputs(DocumentPageHeaderInputs inputs)
{
    DocumentPageHeaderInputs before = std::move(_inputs);
    _inputs = std::move(inputs);
    const bool onlyText = _built && before.snapshotTitle.has_value() == _inputs.snapshotTitle.has_value()
                          && before.persisted == _inputs.persisted && before.hasSession == _inputs.hasSession
                          && before.historyOpen == _inputs.historyOpen
                          && before.openingDiscussion == _inputs.openingDiscussion
                          && before.commentsOn == _inputs.commentsOn
                          && before.linked.available == _inputs.linked.available
                          && before.linked.open == _inputs.linked.open && before.hostActions == _inputs.hostActions
                          && before.document.metadata == _inputs.document.metadata
                          && static_cast<bool>(before.onClose) == static_cast<bool>(_inputs.onClose);
    if (onlyText && _bar) {
        if (before.saveState != _inputs.saveState)
            setSaveState(_inputs.saveState);
        if (shownTitle() != _bar->config().title)
            rebuild();
        return;
    }
    recount();
    rebuild();
}

void DocumentPageHeader::setSaveState(const SaveState& state)
{
    _inputs.saveState = state;
    if (_save) {
        _save->setState(state);
        _save->setRetryable(state.status == SaveStatus::error);
    }
}

void DocumentPageHeader::recount()
{
    qint64 unread = 0;
    if (_inputs.persisted)
        unread = documentDiscussionUnread(_state.read(roomsNotifierProvider).state().chatRooms, _inputs.document.id);
    int open = 0;
    if (_inputs.persisted && _inputs.commentsOn)
        for (const DocCommentThread& thread : _state.read(docCommentsProvider(_inputs.document.id)).state().threads)
            if (!thread.isResolved())
                ++open;
    if (unread == _unread && open == _openComments)
        return;
    _unread = unread;
    _openComments = open;
    if (_built)
        rebuild();
}

void DocumentPageHeader::keepParts()
{
    // The lasting parts wait on the header while the bar that held them goes.
    for (QWidget* part : {static_cast<QWidget*>(_share.data()), static_cast<QWidget*>(_viewers.data()),
                          static_cast<QWidget*>(_follow.data()), static_cast<QWidget*>(_save.data()),
                          static_cast<QWidget*>(_badge.data())})
        if (part) {
            part->hide();
            part->setParent(this);
        }
    for (const QPointer<QWidget>& action : std::as_const(_inputs.hostActions))
        if (action) {
            action->hide();
            action->setParent(this);
        }
}

void DocumentPageHeader::rebuild()
{
    _built = true;
    _builtDesktop = desktop();
    _builtWide = wide();
    keepParts();
    if (_bar) {
        _bar->hide();
        _bar->deleteLater();
        _bar = nullptr;
    }
    _historyButton = nullptr;
    _discussionButton = nullptr;
    _marker = nullptr;
    _linkedToggle = nullptr;
    _menu = nullptr;

    const Document& document = _inputs.document;
    const bool persisted = _inputs.persisted;
    const bool shot = snapshot();

    EntityEditorBarConfig config;
    config.title = shownTitle();
    config.titleKey = QStringLiteral("document-editor-title");
    config.titleMuted = shot;
    if (_inputs.onClose) {
        config.onBack = _inputs.onClose;
        if (!_builtDesktop)
            config.backIcon = kHeaderChevronGlyph;
        config.backLabel = QStringLiteral("Back");
    }

    if (persisted && !shot) {
        auto* status = new QWidget;
        status->setObjectName(QStringLiteral("document-header-status"));
        auto* row = new QHBoxLayout(status);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        if (planStateLabel(document.metadata)) {
            if (!_badge)
                _badge = new PlanStateBadge(document.metadata);
            _badge->setParent(status);
            row->addWidget(_badge);
            _badge->show();
        }
        if (_inputs.accessTarget) {
            if (!_share) {
                QPointer<DocumentPageHeader> self(this);
                _share = new ShareChip(
                    _state, *_inputs.accessTarget,
                    [self] {
                        if (self && self->_actions.share)
                            self->_actions.share();
                    },
                    {});
                _share->setObjectName(QStringLiteral("document-share-chip"));
            }
            _share->setParent(status);
            row->addWidget(_share);
            _share->show();
        }
        row->addStretch(1);
        config.status = status;
    }

    QList<QWidget*> actions;
    if (persisted && !shot) {
        if (!_viewers) {
            _viewers = new DocumentViewerAvatars(documentViewersJoin(_state), document.id, _builtWide);
            _viewers->setObjectName(QStringLiteral("document-viewers"));
        }
        _viewers->setWide(_builtWide);
        actions << _viewers;
    }
    if (_inputs.hasSession && !shot) {
        if (!_save) {
            _save = new SaveStatusIndicator(_inputs.saveState);
            _save->setObjectName(QStringLiteral("document-save-state"));
            QPointer<DocumentPageHeader> self(this);
            connect(_save, &SaveStatusIndicator::retryRequested, this, [self] {
                if (self && self->_actions.retrySave)
                    self->_actions.retrySave();
            });
        }
        setSaveState(_inputs.saveState);
        actions << _save;
    }
    if (persisted && _builtDesktop) {
        auto* history = new AppIconButton(kHeaderHistoryGlyph, QStringLiteral("Version history"));
        history->setObjectName(QStringLiteral("document-history-button"));
        history->setTinted(_inputs.historyOpen);
        connect(history, &AppInteraction::tapped, this, [this] {
            if (_actions.toggleHistory)
                _actions.toggleHistory();
        });
        _historyButton = history;
        actions << history;
    }
    if (persisted && !shot
        && _state.read(featurePolicyDecisionProvider(AppFeature::chatInboxUpdates)).state().available) {
        if (!_follow) {
            _follow = new DocumentFollowButton(_state, document);
        }
        actions << _follow;
    }
    if (persisted)
        actions << buildDiscussion();
    for (const QPointer<QWidget>& action : std::as_const(_inputs.hostActions))
        if (action)
            actions << action.data();
    actions << buildMenu();
    config.actions = actions;

    _bar = new EntityEditorBar(std::move(config), this);
    layout()->addWidget(_bar);
    for (QWidget* action : std::as_const(actions))
        action->show();
    if (_bar->config().status)
        _bar->config().status->show();
    _bar->show();
}

QWidget* DocumentPageHeader::buildDiscussion()
{
    QWidget* marker = nullptr;
    if (_unread >= 1) {
        marker = new ThreadUnreadPip(_unread, false, true, true);
        marker->setObjectName(QStringLiteral("document-discussion-unread"));
    }
    _marker = marker;
    if (_inputs.linked.available) {
        QWidget* toggle = _inputs.linked.toggleButton(marker);
        _linkedToggle = toggle;
        return toggle;
    }
    auto* button = new AppIconButton(kHeaderDiscussionGlyph, documentDiscussionTooltip(_openComments));
    button->setObjectName(QStringLiteral("document-discussion-button"));
    button->setLoading(_inputs.openingDiscussion);
    connect(button, &AppInteraction::tapped, this, [this] {
        if (!_inputs.openingDiscussion && _actions.openDiscussion)
            _actions.openDiscussion();
    });
    _discussionButton = button;
    auto* slot = new DiscussionSlot(button, marker);
    slot->setObjectName(QStringLiteral("document-discussion"));
    return slot;
}

QList<DocumentPageHeader::MenuEntry> DocumentPageHeader::menuEntries() const
{
    QList<MenuEntry> entries;
    if (compactMenu())
        entries.append({QStringLiteral("history"), QStringLiteral("Version history"), false, false, _inputs.historyOpen});
    entries.append({QString(), QStringLiteral("Export"), compactMenu()});
    entries.append({QStringLiteral("md"), QStringLiteral("Markdown (.md)")});
    entries.append({QStringLiteral("html"), QStringLiteral("HTML (.html)")});
    entries.append({QStringLiteral("txt"), QStringLiteral("Plain Text (.txt)")});
    entries.append({QStringLiteral("pdf"), QStringLiteral("PDF (Print)")});
    if (_inputs.persisted) {
        entries.append({QStringLiteral("copy"), QStringLiteral("Make a copy"), true});
        entries.append({QStringLiteral("delete"), QStringLiteral("Delete"), false, true});
    }
    return entries;
}

QWidget* DocumentPageHeader::buildMenu()
{
    AnchoredMenuOptions options;
    options.width = kMenuWidth;
    options.align = MenuAlign::end;
    QPointer<DocumentPageHeader> self(this);
    auto* menu = new AnchoredMenu(
        [](AnchoredMenuController& controller) -> QWidget* {
            auto* trigger = new AppIconButton(kHeaderMoreGlyph, QStringLiteral("Document actions"));
            trigger->setObjectName(QStringLiteral("document-page-actions-trigger"));
            QObject::connect(trigger, &AppInteraction::tapped, trigger, [&controller] { controller.toggle(); });
            return trigger;
        },
        [self](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            if (!self)
                return rows;
            for (const MenuEntry& entry : self->menuEntries()) {
                if (entry.separatorBefore)
                    rows.append(new MenuSeparator);
                if (entry.value.isEmpty()) {
                    rows.append(new MenuLabel(entry.label));
                    continue;
                }
                auto* row = new MenuRow(entry.label);
                row->setObjectName(QStringLiteral("document-page-menu-") + entry.value);
                row->setDestructive(entry.destructive);
                row->setSelected(entry.selected);
                const QString value = entry.value;
                QObject::connect(row, &MenuRow::tapped, row, [self, value, &controller] {
                    controller.close();
                    if (self)
                        self->runEntry(value);
                });
                rows.append(row);
            }
            return rows;
        },
        options);
    menu->setObjectName(QStringLiteral("document-page-actions"));
    _menu = menu;
    return menu;
}

void DocumentPageHeader::runEntry(const QString& value)
{
    if (value == QLatin1String("history")) {
        if (_actions.toggleHistory)
            _actions.toggleHistory();
    } else if (value == QLatin1String("copy")) {
        if (_actions.duplicate)
            _actions.duplicate();
    } else if (value == QLatin1String("delete")) {
        if (_actions.remove)
            _actions.remove();
    } else {
        runExport(value);
    }
}

void DocumentPageHeader::runExport(const QString& kind)
{
    const auto [title, text] = _actions.exportSource ? _actions.exportSource()
                                                     : std::pair<QString, QString>{_inputs.title, QString()};
    _exporter->setContent(title, text);
    QPointer<QWidget> place(this);
    if (kind == QLatin1String("md"))
        spawn(_exporter->exportMarkdown(place), "export the document page as Markdown");
    else if (kind == QLatin1String("html"))
        spawn(_exporter->exportHtml(place), "export the document page as HTML");
    else if (kind == QLatin1String("txt"))
        spawn(_exporter->exportText(place), "export the document page as text");
    else if (kind == QLatin1String("pdf"))
        spawn(_exporter->exportPdf(place), "print the document page");
}

void DocumentPageHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_built && (desktop() != _builtDesktop || wide() != _builtWide))
        rebuild();
}

} // namespace tolvik
