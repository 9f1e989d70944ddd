#include "screens/settings/connectors/whatsapp_chat_sync_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/connectors/whatsapp_chats_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/pickers/app_picker_field.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/motion/skeleton.h"
#include "widgets/ui/text/text_controller.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {

namespace {

constexpr char32_t kWhatsAppSyncGlyph = glyphs::kDownload;
constexpr char32_t kWhatsAppRefreshGlyph = 0xE145; // refresh-cw
constexpr char32_t kWhatsAppHelpGlyph = 0xE082;    // circle-help
constexpr char32_t kWhatsAppTickGlyph = 0xE06C;    // check
constexpr int kWhatsAppHeaderRowHeight = 28;
constexpr int kWhatsAppChatRowHeight = 40;
constexpr int kWhatsAppSpacerHeight = 12;
constexpr int kWhatsAppHelpMs = 6000;

QLabel* whatsAppSyncLabel(const QString& text, int pixelSize, const QColor& colour, QWidget* parent,
                          QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppleTypography::role(int(weight), pixelSize).toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// The painted check box: a rounded square, filled with a tick when on.
void paintWhatsAppTick(QPainter& painter, const QRectF& box, bool on, bool enabled)
{
    const AppTokens& t = currentTokens();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(enabled ? 1.0 : 0.45);
    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(t.colors.mePrimary);
        painter.drawRoundedRect(box, 4, 4);
        paintAppGlyph(painter, box, kWhatsAppTickGlyph, box.width() - 4, t.color(ColorRole::OnAccent));
    } else {
        painter.setPen(QPen(t.color(ColorRole::Border), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
    painter.restore();
}

// The check box of the history choice.
class WhatsAppHistoryCheck : public AppInteraction
{
public:
    WhatsAppHistoryCheck(QString label, QWidget* parent) : AppInteraction(parent), _label(std::move(label))
    {
        setObjectName(QStringLiteral("whatsapp_sync_history"));
        setAccessibleName(_label);
    }
    void setOn(bool on)
    {
        _on = on;
        update();
    }
    bool isOn() const { return _on; }

protected:
    QSize contentSize() const override
    {
        QFontMetrics metrics(currentTokens().bodyFont);
        return QSize(18 + 8 + metrics.horizontalAdvance(_label), 24);
    }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&) override
    {
        paintWhatsAppTick(painter, QRectF(box.left(), box.center().y() - 9, 18, 18), _on, true);
        painter.setFont(currentTokens().bodyFont);
        painter.setPen(currentTokens().color(ColorRole::TextPrimary));
        painter.drawText(box.adjusted(26, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, _label);
    }

private:
    QString _label;
    bool _on = false;
};

// A tinted box around the load failure.
class WhatsAppErrorBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(currentTokens().color(ColorRole::Error), 0.08));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// The "N active" chip in the primary colour.
class WhatsAppActiveChip : public QLabel
{
public:
    explicit WhatsAppActiveChip(QWidget* parent) : QLabel(parent)
    {
        setObjectName(QStringLiteral("whatsapp_sync_active"));
        setTextFormat(Qt::PlainText);
        setContentsMargins(8, 2, 8, 2);
        setFont(AppleTypography::role(AppleTypography::semibold(), 11).toFont());
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, currentTokens().colors.mePrimary);
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(currentTokens().colors.mePrimary, 0.14));
            painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        }
        QLabel::paintEvent(event);
    }
};

} // namespace

// One chat of the list: check box, name, state label, group count, spinner.
class WhatsAppChatRowWidget : public AppInteraction
{
public:
    explicit WhatsAppChatRowWidget(QWidget* parent) : AppInteraction(parent)
    {
        setFillWidth(true);
        _spinner = new AppSpinner(AppSpinnerSize::xs, this);
        _spinner->hide();
    }

    void bind(const WhatsAppChatRow& row, bool ticked, QString status, QColor statusColour, bool italic,
              bool removing, bool enabled)
    {
        _row = row;
        _ticked = ticked;
        _status = std::move(status);
        _statusColour = statusColour;
        _italic = italic;
        setObjectName(QStringLiteral("whatsapp_chat:") + row.jid);
        setAccessibleName(row.shownName());
        setInteractionEnabled(enabled);
        _spinner->setVisible(removing);
        placeSpinner();
        update();
    }
    const WhatsAppChatRow& row() const { return _row; }
    bool ticked() const { return _ticked; }
    const QString& status() const { return _status; }

protected:
    QSize contentSize() const override { return QSize(200, kWhatsAppChatRowHeight); }
    double paintOpacity() const override { return 1.0; }
    void resizeEvent(QResizeEvent* event) override
    {
        AppInteraction::resizeEvent(event);
        placeSpinner();
    }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens& t = currentTokens();
        if (state.hovered && interactionEnabled())
            painter.fillRect(box, withOpacity(t.color(ColorRole::TextPrimary), 0.04));
        const bool enabled = interactionEnabled();
        paintWhatsAppTick(painter, QRectF(box.left() + 8, box.center().y() - 9, 18, 18), _ticked, enabled);
        double right = box.right() - 8;
        if (_spinner->isVisible())
            right -= 20;
        const QFont small = AppleTypography::role(AppleTypography::regular(), 12).toFont();
        if (_row.isGroup && _row.count && *_row.count > 0) {
            const QString count = QString::number(*_row.count);
            const double w = QFontMetricsF(small).horizontalAdvance(count);
            painter.setFont(small);
            painter.setPen(t.color(ColorRole::TextSecondary));
            painter.drawText(QRectF(right - w, box.top(), w, box.height()), Qt::AlignVCenter | Qt::AlignRight, count);
            right -= w + 8;
        }
        if (!_status.isEmpty()) {
            QFont font = small;
            font.setItalic(_italic);
            const double w = QFontMetricsF(font).horizontalAdvance(_status);
            painter.setFont(font);
            painter.setPen(_statusColour);
            painter.drawText(QRectF(right - w, box.top(), w, box.height()), Qt::AlignVCenter | Qt::AlignRight, _status);
            right -= w + 8;
        }
        const double left = box.left() + 36;
        painter.setFont(t.bodyFont);
        painter.setPen(enabled ? t.color(ColorRole::TextPrimary) : t.color(ColorRole::TextSecondary));
        const QString name = QFontMetricsF(t.bodyFont).elidedText(_row.shownName(), Qt::ElideRight,
                                                                   std::max(0.0, right - left));
        painter.drawText(QRectF(left, box.top(), std::max(0.0, right - left), box.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, name);
    }

private:
    void placeSpinner()
    {
        const QSize size = _spinner->sizeHint();
        _spinner->setGeometry(width() - 8 - size.width(), (height() - size.height()) / 2, size.width(), size.height());
    }

    WhatsAppChatRow _row;
    bool _ticked = false;
    QString _status;
    QColor _statusColour;
    bool _italic = false;
    AppSpinner* _spinner;
};

class WhatsAppChatSyncDelegate final : public KeyedListDelegate
{
public:
    explicit WhatsAppChatSyncDelegate(WhatsAppChatSyncSection* section) : _section(section) {}

    QString rowKind(const QString& key) const override { return key.left(1); }

    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        const AppTokens& t = currentTokens();
        if (kind == QLatin1String("h")) {
            QLabel* label = whatsAppSyncLabel(QString(), 11, t.color(ColorRole::TextSecondary), parent, QFont::DemiBold);
            label->setContentsMargins(8, 8, 8, 4);
            label->setFixedHeight(kWhatsAppHeaderRowHeight);
            return label;
        }
        if (kind == QLatin1String("s")) {
            auto* gap = new QWidget(parent);
            gap->setFixedHeight(kWhatsAppSpacerHeight);
            return gap;
        }
        auto* row = new WhatsAppChatRowWidget(parent);
        row->setFixedHeight(kWhatsAppChatRowHeight);
        QPointer<WhatsAppChatSyncSection> section(_section);
        QObject::connect(row, &AppInteraction::tapped, row, [section, row] {
            if (section)
                section->toggle(row->row().jid);
        });
        return row;
    }

    void bindRow(QWidget* widget, const QString& key) override
    {
        const WhatsAppListItem* item = _section->itemOf(key);
        if (!item)
            return;
        if (item->kind == WhatsAppListItemKind::header) {
            auto* label = static_cast<QLabel*>(widget);
            label->setObjectName(QStringLiteral("whatsapp_section:") + item->label);
            label->setText(item->headerText());
            return;
        }
        if (item->kind == WhatsAppListItemKind::spacer)
            return;
        const AppTokens& t = currentTokens();
        const WhatsAppChatRow& row = item->row;
        const bool pending = _section->_pending.contains(row.jid);
        const bool removing = _section->_removing.contains(row.jid);
        QColor colour = t.color(ColorRole::TextSecondary);
        bool italic = false;
        const QString status = _section->statusText(row.jid);
        if (status == QLatin1String("Pending")) {
            colour = t.colors.mePrimary;
            italic = true;
        } else if (removing && row.synced) {
            colour = t.colors.warning;
        } else if (!status.isEmpty()) {
            colour = t.colors.success;
        }
        static_cast<WhatsAppChatRowWidget*>(widget)->bind(row, row.synced || pending, status, colour, italic, removing,
                                                          !removing && !_section->_syncing);
    }

    int estimateHeight(const QString& key, int) const override
    {
        if (key.startsWith(u'h'))
            return kWhatsAppHeaderRowHeight;
        if (key.startsWith(u's'))
            return kWhatsAppSpacerHeight;
        return kWhatsAppChatRowHeight;
    }

private:
    WhatsAppChatSyncSection* _section;
};

// Taken by value: the section may close while the change is sent.
QCoro::Task<void> whatsAppSyncRemoveOf(QPointer<WhatsAppChatSyncSection> self, WhatsAppChatRow row)
{
    if (self)
        co_await self->instantRemove(std::move(row));
}

QCoro::Task<void> whatsAppSyncUndoOf(QPointer<WhatsAppChatSyncSection> self, WhatsAppChatRow row)
{
    if (self)
        co_await self->undoRemove(std::move(row));
}

const QList<QPair<std::optional<int>, QString>>& WhatsAppSyncConfirmDialog::dayChoices()
{
    static const QList<QPair<std::optional<int>, QString>> choices{
        {7, QStringLiteral("Last 7 days")},     {30, QStringLiteral("Last 30 days")},
        {90, QStringLiteral("Last 90 days")},   {180, QStringLiteral("Last 6 months")},
        {365, QStringLiteral("Last 1 year")},   {std::nullopt, QStringLiteral("All time")},
    };
    return choices;
}

WhatsAppSyncConfirmDialog::WhatsAppSyncConfirmDialog(int chatCount, QWidget* parent)
    : QWidget(parent), _chatCount(chatCount)
{
    setObjectName(QStringLiteral("whatsapp_sync_confirm"));
    const AppTokens& t = currentTokens();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* historyRow = new QHBoxLayout;
    historyRow->setSpacing(6);
    auto* check = new WhatsAppHistoryCheck(QStringLiteral("Import recent message history"), this);
    _check = check;
    connect(check, &AppInteraction::tapped, this, [this] { setImportHistory(!_importHistory); });
    historyRow->addWidget(check);
    auto* help = new AppIconButton(kWhatsAppHelpGlyph, QString(), this);
    help->setObjectName(QStringLiteral("whatsapp_sync_help"));
    help->setCursorOverride(Qt::WhatsThisCursor);
    const QString helpText = QStringLiteral("Import previous messages so Wendo can understand the conversation context "
                                            "and generate more accurate summaries and tasks.");
    help->setToolTip(helpText);
    connect(help, &AppInteraction::tapped, help, [help, helpText] {
        QToolTip::showText(help->mapToGlobal(QPoint(0, help->height())), helpText, help, QRect(), kWhatsAppHelpMs);
    });
    historyRow->addWidget(help);
    historyRow->addStretch(1);
    column->addLayout(historyRow);

    _daysRow = new QWidget(this);
    auto* daysLayout = new QHBoxLayout(_daysRow);
    daysLayout->setContentsMargins(26, 0, 0, 0);
    daysLayout->setSpacing(8);
    daysLayout->addWidget(whatsAppSyncLabel(QStringLiteral("Days to import:"), 13, t.color(ColorRole::TextSecondary),
                                            _daysRow));
    QList<AppMenuField::Entry> entries;
    for (const auto& [days, label] : dayChoices())
        entries.append({days ? QVariant(*days) : QVariant(-1), label});
    auto* menu = new AppMenuField(entries, QVariant(30), [this](const QVariant& value) {
        const int days = value.toInt();
        setDays(days < 0 ? std::nullopt : std::optional<int>(days));
    }, QString(), _daysRow);
    menu->setObjectName(QStringLiteral("whatsapp_sync_days"));
    _menu = menu;
    daysLayout->addWidget(menu);
    daysLayout->addStretch(1);
    column->addWidget(_daysRow);
    render();
}

void WhatsAppSyncConfirmDialog::setImportHistory(bool on)
{
    _importHistory = on;
    render();
}

void WhatsAppSyncConfirmDialog::setDays(std::optional<int> days)
{
    _days = days;
    render();
}

WhatsAppSyncChoice WhatsAppSyncConfirmDialog::choice() const
{
    if (!_importHistory)
        return WhatsAppSyncChoice{false, 0};
    return WhatsAppSyncChoice{true, _days};
}

bool WhatsAppSyncConfirmDialog::daysShown() const
{
    return !_daysRow->isHidden();
}

QString WhatsAppSyncConfirmDialog::title() const
{
    return whatsAppSyncDialogTitle(_chatCount);
}

void WhatsAppSyncConfirmDialog::render()
{
    static_cast<WhatsAppHistoryCheck*>(_check)->setOn(_importHistory);
    _daysRow->setHidden(!_importHistory);
    static_cast<AppMenuField*>(_menu)->setValue(_days ? QVariant(*_days) : QVariant(-1));
}

QCoro::Task<std::optional<WhatsAppSyncChoice>> WhatsAppSyncConfirmDialog::ask(QWidget* context, int chatCount)
{
    PanelBuilder builder = [chatCount](PanelRoute& route) -> QWidget* {
        auto* dialog = new WhatsAppSyncConfirmDialog(chatCount);
        auto* actions = new QuietConfirmActions(buildQuietConfirmActions(false, QStringLiteral("Start Sync"), false));
        actions->cancel->setObjectName(QStringLiteral("whatsapp_sync_cancel"));
        actions->confirm->setObjectName(QStringLiteral("whatsapp_sync_start"));
        QPointer<PanelRoute> guard(&route);
        QObject::connect(actions->cancel, &AppInteraction::tapped, dialog, [guard] {
            if (guard)
                guard->dismiss();
        });
        QObject::connect(actions->confirm, &AppInteraction::tapped, dialog, [guard, dialog] {
            if (guard)
                guard->close(dialog->choice());
        });
        QObject::connect(dialog, &QObject::destroyed, [actions] { delete actions; });
        return new AdaptivePanel(AdaptivePanel::titleText(dialog->title()), dialog, {actions->cancel, actions->confirm},
                                 400, 0, false, true);
    };
    co_return co_await showAdaptivePanel<WhatsAppSyncChoice>(context, std::move(builder));
}

WhatsAppChatSyncSection::WhatsAppChatSyncSection(StateContainer& state, WhatsAppChatSyncDeps deps, QWidget* parent)
    : QWidget(parent)
    , _state(&state)
    , _chats(&state.read(whatsAppChatsProvider))
    , _deps(std::move(deps))
{
    setObjectName(QStringLiteral("whatsapp_chat_sync_section"));
    const AppTokens& t = currentTokens();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(whatsAppSyncLabel(QStringLiteral("SYNC CHATS"), 11, t.color(ColorRole::TextPrimary), this,
                                        QFont::Bold));
    _counts = whatsAppSyncLabel(QString(), 12, t.color(ColorRole::TextSecondary), this);
    _counts->setObjectName(QStringLiteral("whatsapp_sync_counts"));
    header->addWidget(_counts);
    _active = new WhatsAppActiveChip(this);
    _active->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->addWidget(_active, 0, Qt::AlignVCenter);
    header->addStretch(1);
    _syncSpinner = new AppSpinner(AppSpinnerSize::xs, this);
    _syncSpinner->hide();
    header->addWidget(_syncSpinner);
    _syncButton = new AppButton(QString(), this);
    _syncButton->setObjectName(QStringLiteral("whatsapp_sync_button"));
    _syncButton->setSize(AppButtonSize::sm);
    connect(_syncButton, &AppInteraction::tapped, this,
            [this] { spawn(openSyncDialog(), "whatsapp sync of the ticked chats"); });
    header->addWidget(_syncButton);
    _refreshButton = new AppButton(QStringLiteral("Refresh"), this);
    _refreshButton->setObjectName(QStringLiteral("whatsapp_sync_refresh"));
    _refreshButton->setSize(AppButtonSize::sm);
    _refreshButton->setVariant(AppButtonVariant::outline);
    _refreshButton->setIcon(kWhatsAppRefreshGlyph);
    connect(_refreshButton, &AppInteraction::tapped, this, [this] {
        if (_chats)
            spawn(_chats->refreshChats(), "whatsapp chats refresh");
    });
    header->addWidget(_refreshButton);
    column->addLayout(header);

    _search = new TextController(QString(), this);
    _searchField = new AppSearchField(AppSearchFieldVariant::standard, this);
    _searchField->setObjectName(QStringLiteral("whatsapp_sync_search"));
    _searchField->setController(_search);
    _searchField->setHintText(QStringLiteral("Search chats or groups…"));
    connect(_search, &TextController::textChanged, this, [this](const QString& text) {
        if (text == _query)
            return;
        _query = text;
        rebuild();
    });
    column->addWidget(_searchField);

    _body = new QStackedWidget(this);
    auto* errorBox = new WhatsAppErrorBox(_body);
    auto* errorLayout = new QVBoxLayout(errorBox);
    errorLayout->setContentsMargins(12, 10, 12, 10);
    _errorText = whatsAppSyncLabel(QString(), 13, t.color(ColorRole::Error), errorBox);
    _errorText->setObjectName(QStringLiteral("whatsapp_sync_error"));
    _errorText->setWordWrap(true);
    errorLayout->addWidget(_errorText);
    _body->addWidget(errorBox);

    auto* bars = new QWidget(_body);
    bars->setObjectName(QStringLiteral("whatsapp_sync_placeholders"));
    auto* barsLayout = new QVBoxLayout(bars);
    barsLayout->setContentsMargins(0, 4, 0, 4);
    barsLayout->setSpacing(8);
    for (int i = 0; i < 3; ++i)
        barsLayout->addWidget(SkeletonBox::windowShare(1.0, 32, 6, bars));
    _body->addWidget(bars);

    _list = new KeyedList(_body);
    _list->setObjectName(QStringLiteral("whatsapp_sync_list"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setDelegate(std::make_unique<WhatsAppChatSyncDelegate>(this));
    _body->addWidget(_list);

    _emptyText = whatsAppSyncLabel(QString(), 13, t.color(ColorRole::TextSecondary), _body);
    _emptyText->setObjectName(QStringLiteral("whatsapp_sync_empty"));
    _emptyText->setWordWrap(true);
    _emptyText->setAlignment(Qt::AlignCenter);
    _body->addWidget(_emptyText);
    column->addWidget(_body);

    if (_chats)
        listen(*_chats, this, [this](const WhatsAppChatsState&) { rebuild(); }, false);
    rebuild();
}

WhatsAppChatSyncSection::~WhatsAppChatSyncSection() = default;

const WhatsAppListItem* WhatsAppChatSyncSection::itemOf(const QString& key) const
{
    const auto found = _itemIndex.constFind(key);
    return found == _itemIndex.constEnd() ? nullptr : &_items.at(*found);
}

std::optional<WhatsAppChatRow> WhatsAppChatSyncSection::rowOf(const QString& chatId) const
{
    if (!_chats || _chats->isDisposed())
        return std::nullopt;
    for (const WhatsAppChatRow& row : _chats->state().rowsOrEmpty()) {
        if (row.jid == chatId)
            return row;
    }
    return std::nullopt;
}

QString WhatsAppChatSyncSection::statusText(const QString& chatId) const
{
    const std::optional<WhatsAppChatRow> row = rowOf(chatId);
    if (!row)
        return {};
    if (_pending.contains(chatId) && !row->synced)
        return QStringLiteral("Pending");
    if (_removing.contains(chatId) && row->synced)
        return QStringLiteral("Removing…");
    if (row->synced && _syncStarted.contains(chatId))
        return QStringLiteral("Syncing…");
    return {};
}

QString WhatsAppChatSyncSection::countsText() const
{
    return _counts->isHidden() ? QString() : _counts->text();
}

QString WhatsAppChatSyncSection::activeText() const
{
    return _active->isHidden() ? QString() : _active->text();
}

QString WhatsAppChatSyncSection::bodyText() const
{
    if (_body->currentIndex() == 0)
        return _errorText->text();
    if (_body->currentIndex() == 3)
        return _emptyText->text();
    return {};
}

bool WhatsAppChatSyncSection::showsPlaceholders() const
{
    return _body->currentIndex() == 1;
}

void WhatsAppChatSyncSection::rebuild()
{
    const WhatsAppChatsState empty;
    const WhatsAppChatsState& state = _chats && !_chats->isDisposed() ? _chats->state() : empty;
    const QList<WhatsAppChatRow>& rows = state.rowsOrEmpty();

    const WhatsAppChatCounts counts = whatsAppChatCounts(rows);
    _counts->setVisible(counts.groups + counts.others > 0);
    _counts->setText(QStringLiteral("· ") + QString::number(counts.groups) + QStringLiteral(" groups · ")
                     + QString::number(counts.others) + QStringLiteral(" chats"));
    _active->setVisible(counts.synced > 0);
    _active->setText(QString::number(counts.synced) + QStringLiteral(" active"));

    _syncButton->setVisible(!_pending.isEmpty());
    _syncButton->setLabel(_syncing ? QStringLiteral("Syncing…") : whatsAppSyncButtonText(_pending.size()));
    _syncButton->setIcon(_syncing ? char32_t(0) : kWhatsAppSyncGlyph);
    _syncButton->setInteractionEnabled(!_syncing);
    _syncSpinner->setVisible(_syncing && !_pending.isEmpty());

    _refreshButton->setLabel(state.isLoading() ? QStringLiteral("Refreshing…") : QStringLiteral("Refresh"));
    _refreshButton->setInteractionEnabled(!state.isLoading());

    const QList<WhatsAppChatRow> shown = whatsAppFilteredChats(rows, _query, _pending);
    _items = whatsAppSectionItems(shown, _pending);
    _itemIndex.clear();
    _itemIndex.reserve(_items.size());
    QStringList keys;
    keys.reserve(_items.size());
    int height = 0;
    for (qsizetype i = 0; i < _items.size(); ++i) {
        const QString key = _items[i].key();
        _itemIndex.insert(key, i);
        keys.append(key);
        height += _items[i].kind == WhatsAppListItemKind::header   ? kWhatsAppHeaderRowHeight
                  : _items[i].kind == WhatsAppListItemKind::spacer ? kWhatsAppSpacerHeight
                                                                   : kWhatsAppChatRowHeight;
        if (height > kListMaxHeight)
            height = kListMaxHeight + 1;
    }

    if (state.hasError()) {
        _errorText->setText(QStringLiteral("Could not load WhatsApp chats: ") + state.error);
        _body->setCurrentIndex(0);
        _body->setFixedHeight(_body->widget(0)->sizeHint().height());
    } else if (state.isLoading() && rows.isEmpty()) {
        _body->setCurrentIndex(1);
        _body->setFixedHeight(_body->widget(1)->sizeHint().height());
    } else if (!shown.isEmpty()) {
        _list->setKeys(keys);
        _list->keysChanged(_list->liveKeys());
        _body->setCurrentIndex(2);
        _body->setFixedHeight(std::min(height, kListMaxHeight));
    } else {
        _emptyText->setText(rows.isEmpty()
                                ? QStringLiteral("No chats yet — send or receive a WhatsApp message to populate this list.")
                                : QStringLiteral("No chats match your search."));
        _body->setCurrentIndex(3);
        _body->setFixedHeight(std::max(48, _emptyText->heightForWidth(std::max(200, _body->width()))));
    }
    if (_body->currentIndex() != 2)
        _list->setKeys({});
}

void WhatsAppChatSyncSection::toggle(const QString& chatId)
{
    if (_removing.contains(chatId) || _syncing)
        return;
    const std::optional<WhatsAppChatRow> row = rowOf(chatId);
    if (!row)
        return;
    if (!row->synced || _pending.contains(chatId)) {
        if (!_pending.remove(chatId))
            _pending.insert(chatId);
        rebuild();
        return;
    }
    spawn(whatsAppSyncRemoveOf(QPointer<WhatsAppChatSyncSection>(this), *row), "whatsapp chat removal");
}

void WhatsAppChatSyncSection::startRoomReload()
{
    if (_deps.loadChatRooms) {
        _deps.loadChatRooms();
        return;
    }
    if (_state)
        spawn(_state->read(chatProvider).roomList().loadChatRooms(), "rooms after a WhatsApp sync change");
}

void WhatsAppChatSyncSection::showSnack(const QString& text)
{
    SnackBarHost* host = _deps.snacks ? _deps.snacks.data() : SnackBarHost::forWidget(this);
    if (!host)
        return;
    SnackBarRequest request;
    request.text = text;
    host->show(std::move(request));
}

QCoro::Task<void> WhatsAppChatSyncSection::openSyncDialog()
{
    QPointer<WhatsAppChatSyncSection> self(this);
    if (_syncing || !_chats)
        co_return;
    QList<WhatsAppChatRow> chosen;
    for (const WhatsAppChatRow& row : _chats->state().rowsOrEmpty()) {
        if (_pending.contains(row.jid))
            chosen.append(row);
    }
    if (chosen.isEmpty())
        co_return;
    std::optional<WhatsAppSyncChoice> choice;
    if (_deps.confirm)
        choice = co_await _deps.confirm(int(chosen.size()));
    else
        choice = co_await WhatsAppSyncConfirmDialog::ask(this, int(chosen.size()));
    if (!choice || !self || !self->_chats)
        co_return;
    QPointer<WhatsAppChatsNotifier> chats = self->_chats;
    self->_syncing = true;
    QList<WhatsAppChatSelection> selections;
    for (const WhatsAppChatRow& row : chosen)
        selections.append(WhatsAppChatSelection{row.jid, QStringLiteral("approved"), row.name, row.isGroup});
    WhatsAppHistoryImport history{choice->importHistory, choice->days};
    QCoro::Task<WhatsAppChatSyncResult> syncing = chats->changeSync(std::move(selections), history);
    self->rebuild();
    try {
        const WhatsAppChatSyncResult result = co_await std::move(syncing);
        if (!self)
            co_return;
        for (const WhatsAppChatRow& row : chosen)
            self->_syncStarted.insert(row.jid, result.counts.value(row.jid, 0));
        self->_pending.clear();
        self->startRoomReload();
    } catch (...) {
        const QString failure = WhatsAppChatsNotifier::failureText(std::current_exception());
        if (self)
            self->showSnack(QStringLiteral("Sync failed: ") + failure);
    }
    if (self) {
        self->_syncing = false;
        self->rebuild();
    }
}

QCoro::Task<void> WhatsAppChatSyncSection::instantRemove(WhatsAppChatRow row)
{
    QPointer<WhatsAppChatSyncSection> self(this);
    QPointer<WhatsAppChatsNotifier> chats = _chats;
    if (!chats)
        co_return;
    QList<WhatsAppChatSelection> selections;
    selections.append(WhatsAppChatSelection{row.jid, QStringLiteral("rejected"), row.name, row.isGroup});
    QCoro::Task<WhatsAppChatSyncResult> removing = chats->changeSync(std::move(selections));
    _removing.insert(row.jid);
    rebuild();
    try {
        co_await std::move(removing);
        if (!self)
            co_return;
        self->startRoomReload();
        SnackBarHost* host = self->_deps.snacks ? self->_deps.snacks.data() : SnackBarHost::forWidget(self);
        if (host) {
            host->dismissCurrent();
            SnackBarRequest request;
            request.text = QStringLiteral("Removed ") + row.shownName();
            request.actionLabel = QStringLiteral("Undo");
            // Stays until dismissed or undone.
            request.durationMs = 0;
            request.onAction = [self, row] {
                if (self)
                    spawn(whatsAppSyncUndoOf(self, row), "whatsapp chat removal undo");
            };
            host->show(std::move(request));
        }
    } catch (...) {
        const QString failure = WhatsAppChatsNotifier::failureText(std::current_exception());
        if (self)
            self->showSnack(QStringLiteral("Remove failed: ") + failure);
    }
    if (self) {
        self->_removing.remove(row.jid);
        self->rebuild();
    }
}

QCoro::Task<void> WhatsAppChatSyncSection::undoRemove(WhatsAppChatRow row)
{
    QPointer<WhatsAppChatSyncSection> self(this);
    QPointer<WhatsAppChatsNotifier> chats = _chats;
    if (!chats)
        co_return;
    QList<WhatsAppChatSelection> selections;
    selections.append(WhatsAppChatSelection{row.jid, QStringLiteral("approved"), row.name, row.isGroup});
    try {
        co_await chats->changeSync(std::move(selections));
        if (self)
            self->startRoomReload();
    } catch (...) {
        const QString failure = WhatsAppChatsNotifier::failureText(std::current_exception());
        if (self)
            self->showSnack(QStringLiteral("Undo failed: ") + failure);
    }
}

} // namespace tolvik
