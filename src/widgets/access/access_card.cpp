#include "widgets/access/access_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "utils/async/spawn.h"
#include "widgets/access/access_row_tile.h"
#include "widgets/access/access_ui.h"
#include "widgets/access/add_access_sheet.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/common/held_rows.h"
#include "widgets/common/keyed_list.h"
#include "widgets/display/clamped_text.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_card.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/text/app_label.h"

#include <QHBoxLayout>
#include <QMargins>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <optional>

namespace tolvik {

namespace {

constexpr char32_t kAccessCardAddPerson = 0xE1A2;
constexpr char32_t kAccessCardPlus = 0xE13D;
constexpr char32_t kAccessCardGroup = 0xE1A4;

// A label and, when given, its count beside it, at the start of a line of their own.
QHBoxLayout* accessCardLabelLine(QWidget* holder, const QString& label, const std::optional<QString>& count,
                                 double countSize, InkStep countInk, const QString& countName, const QMargins& margins)
{
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(margins);
    line->setSpacing(6);
    line->addWidget(new SectionLabel(label, SectionLabelDensity::panel, std::nullopt, holder), 0, Qt::AlignVCenter);
    if (count) {
        auto* shown = accessInkText(*count, countSize, 500, countInk, holder);
        shown->setObjectName(countName);
        line->addWidget(shown, 0, Qt::AlignVCenter);
    }
    return line;
}

} // namespace

QString accessCardLayoutText(AccessCardLayout layout)
{
    return layout == AccessCardLayout::Roster ? QStringLiteral("AccessCardLayout.roster")
                                              : QStringLiteral("AccessCardLayout.card");
}

// Rows in a recycled slot, each built for the key it shows; `gap` pixels stand under every one.
class AccessCard::Rows final : public HeldRowsDelegate
{
public:
    Rows(AccessCard& card, int gap) : _card(card), _gap(gap) {}

    QString rowKind(const QString& key) const override
    {
        return key.startsWith(QLatin1Char('s')) ? QStringLiteral("section") : QStringLiteral("row");
    }
    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        QWidget* slot = HeldRowsDelegate::createRow(kind, parent);
        slot->layout()->setContentsMargins(0, 0, 0, _gap);
        return slot;
    }
    QWidget* contentFor(const QString& key, QWidget*) override { return _card.contentFor(key); }
    int measureRow(QWidget* row, const QString&, int width) const override
    {
        QWidget* content = static_cast<HeldRow*>(row)->content();
        if (!content)
            return 1;
        const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        return std::max(1, height) + _gap;
    }
    int estimateHeight(const QString& key, int) const override
    {
        return (key.startsWith(QLatin1Char('s')) ? 28 : 48) + _gap;
    }

private:
    AccessCard& _card;
    int _gap;
};

AccessCard::AccessCard(AccessCardConfig config, QWidget* parent) : QWidget(parent), _config(std::move(config))
{
    setObjectName(QStringLiteral("access-card"));
    _rows = configRows();
    _outer = new QVBoxLayout(this);
    _outer->setContentsMargins(0, 0, 0, 0);
    _outer->setSpacing(0);
    render();
}

QString AccessCard::rowKey(const QString& sectionKey, const QString& rowId)
{
    return QStringLiteral("r\x1f") + sectionKey + QChar(0x1f) + rowId;
}

QList<AccessRow> AccessCard::configRows() const
{
    QList<AccessRow> rows;
    for (const AccessSection& section : _config.sections)
        rows += section.rows;
    return rows;
}

void AccessCard::setConfig(AccessCardConfig config)
{
    const AccessCardConfig previous = std::exchange(_config, std::move(config));
    render(&previous);
    // The owner's new rows reach an open add sheet after this turn.
    QPointer<AccessCard> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->_rows = self->configRows();
        for (const QPointer<AddAccessSheet>& sheet : self->_sheets) {
            if (sheet)
                sheet->setRows(self->_rows);
        }
        Q_EMIT self->rowsChanged();
    });
}

std::optional<QString> AccessCard::error(const QString& rowId) const
{
    const auto found = _errors.constFind(rowId);
    if (found == _errors.constEnd())
        return std::nullopt;
    return *found;
}

void AccessCard::showAll()
{
    if (_showAll)
        return;
    _showAll = true;
    // The rows already shown stay as they are.
    render(&_config);
}

void AccessCard::openAddSheet()
{
    AddAccessSheetConfig sheet;
    sheet.subjectName = _config.subjectName;
    sheet.levelOptions = _config.levelOptions;
    sheet.rows = _rows;
    sheet.search = _config.search;
    sheet.add = _config.add;
    sheet.setLevel = _config.setLevel;
    sheet.remove = _config.remove;
    sheet.addControls = _config.addControls;
    QPointer<AccessCard> self(this);
    sheet.attach = [self](AddAccessSheet& opened) {
        if (self)
            self->_sheets.append(QPointer<AddAccessSheet>(&opened));
    };
    spawn(showAddAccessSheet(this, sheet), "access.cardAddSheet");
}

QCoro::Task<void> AccessCard::runUnder(QString rowId, std::function<QCoro::Task<void>()> operation)
{
    _busy.insert(rowId);
    _errors.remove(rowId);
    redrawRow(rowId);
    QPointer<AccessCard> self(this);
    const std::optional<QString> failure = co_await accessAttempt(std::move(operation));
    if (!self)
        co_return;
    if (failure)
        self->_errors.insert(rowId, *failure);
    self->_busy.remove(rowId);
    self->redrawRow(rowId);
}

void AccessCard::redrawRow(const QString& rowId)
{
    if (!_list)
        return;
    QStringList keys;
    for (const AccessSection& section : _config.sections) {
        const QString key = rowKey(section.key, rowId);
        if (_entryAt.contains(key))
            keys.append(key);
    }
    _list->keysChanged(keys);
}

QCoro::Task<void> AccessCard::setLevel(AccessRow row, AccessLevel level)
{
    const auto operation = _config.setLevel;
    if (!operation)
        co_return;
    const std::function<QCoro::Task<void>()> run = [operation, row, level]() { return operation(row, level); };
    co_await runUnder(row.id, run);
}

QCoro::Task<void> AccessCard::removeRow(AccessRow row)
{
    const auto operation = _config.remove;
    if (!operation)
        co_return;
    const std::function<QCoro::Task<void>()> run = [operation, row]() { return operation(row); };
    const std::optional<QString> ask = _config.removeConfirmation ? _config.removeConfirmation(row) : std::nullopt;
    if (ask) {
        QPointer<AccessCard> self(this);
        ConfirmAdaptiveOptions options;
        options.destructive = true;
        const bool yes = co_await confirmAdaptive(this, QStringLiteral("Remove ") + row.name + QLatin1Char('?'), *ask,
                                                  QStringLiteral("Remove"), options);
        if (!yes || !self)
            co_return;
        co_await self->runUnder(row.id, run);
        co_return;
    }
    co_await runUnder(row.id, run);
}

QWidget* AccessCard::buildTile(const QString& sectionKey, const AccessRow& row)
{
    AccessRowTileConfig tile;
    tile.row = row;
    tile.options = row.options.value_or(_config.levelOptions);
    tile.busy = _busy.contains(row.id);
    tile.error = error(row.id);
    tile.presence = _config.presence;
    if (_config.trailingFor)
        tile.trailing = _config.trailingFor(row);
    if (_config.menuExtrasFor)
        tile.menuExtras = _config.menuExtrasFor(row);
    if (isDesktopWidth(this)) {
        if (_config.cellsFor)
            tile.cells = _config.cellsFor(row);
    } else if (_config.captionFor) {
        tile.caption = _config.captionFor(row);
    }
    QPointer<AccessCard> self(this);
    tile.onLevel = [self, row](AccessLevel level) {
        if (self)
            spawn(self->setLevel(row, level), "access.cardLevel");
    };
    tile.onRemove = [self, row] {
        if (self)
            spawn(self->removeRow(row), "access.cardRemove");
    };
    auto* widget = new AccessRowTile(tile);
    widget->setObjectName(QStringLiteral("access-row-") + sectionKey + QLatin1Char('-') + row.id);
    return widget;
}

QWidget* AccessCard::buildHeader()
{
    auto* header = new QWidget;
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(12, 12, 12, 4);
    line->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = accessInkText(_config.title, 15, 600, InkStep::ink90, header);
    title->setObjectName(QStringLiteral("access-card-title"));
    titles->addWidget(title);
    if (_config.subtitle)
        titles->addWidget(accessInkText(*_config.subtitle, 12, 400, InkStep::ink40, header));
    line->addLayout(titles, 1);
    if (_config.canAdd) {
        auto* add = new AppButton(_config.addLabel, header);
        add->setObjectName(QStringLiteral("access-add"));
        add->setVariant(AppButtonVariant::outline);
        add->setSize(AppButtonSize::sm);
        add->setIcon(kAccessCardAddPerson);
        connect(add, &AppInteraction::tapped, this, &AccessCard::openAddSheet);
        line->addWidget(add, 0, Qt::AlignTop);
    }
    return header;
}

QWidget* AccessCard::buildSectionLabel(const AccessSection& section)
{
    auto* label = new QWidget;
    QHBoxLayout* line = accessCardLabelLine(label, section.label, QString::number(section.rows.size()), 11, InkStep::ink30,
                                            QStringLiteral("access-section-count-") + section.key, QMargins(8, 8, 8, 2));
    if (section.caption)
        line->addWidget(accessInkText(*section.caption, 11, 400, InkStep::ink30, label), 1, Qt::AlignVCenter);
    line->addStretch(1);
    label->setObjectName(QStringLiteral("access-section-") + section.key);
    return label;
}

QWidget* AccessCard::contentFor(const QString& key)
{
    const int at = _entryAt.value(key, -1);
    if (at < 0)
        return nullptr;
    const Entry& entry = _entries[size_t(at)];
    const AccessSection& section = _config.sections[entry.section];
    return entry.row < 0 ? buildSectionLabel(section) : buildTile(section.key, section.rows[entry.row]);
}

void AccessCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Wide rows show cells, narrow ones captions.
    if (isDesktopWidth(this) != _desktop)
        render();
}

void AccessCard::render(const AccessCardConfig* previous)
{
    const bool roster = _config.layout == AccessCardLayout::Roster;
    const bool wasDesktop = std::exchange(_desktop, isDesktopWidth(this));
    if (_bodyLayout != _config.layout) {
        // The frame of the rows and the list itself; made again only for another layout.
        if (_body) {
            _body->hide();
            _body->deleteLater(); // a tile's own callback may be running
        }
        _bodyLayout = _config.layout;
        previous = nullptr;
        _entries.clear();
        _entryAt.clear();
        _keys.clear();
        _body = new QWidget(this);
        auto* column = new QVBoxLayout(_body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        _outer->addWidget(_body);
        const auto holder = [roster](QVBoxLayout*& into) {
            auto* made = new QWidget;
            into = new QVBoxLayout(made);
            into->setContentsMargins(0, 0, 0, 0);
            into->setSpacing(roster ? 0 : 2);
            made->hide();
            return made;
        };
        QWidget* above = holder(_above);
        column->addWidget(above);
        auto* box = new QWidget;
        auto* rows = new QVBoxLayout(box);
        rows->setContentsMargins(4, 4, 4, roster ? 4 : 8);
        rows->setSpacing(0);
        QWidget* lead = holder(_lead);
        rows->addWidget(lead);
        _list = new KeyedList(box);
        _list->setObjectName(QStringLiteral("access-card-list"));
        _list->setFrameShape(QFrame::NoFrame);
        _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Rows stand on the card's own fill.
        _list->viewport()->setAutoFillBackground(false);
        _list->setAutoFillBackground(false);
        _list->setFixedHeight(0);
        _list->setDelegate(std::make_unique<Rows>(*this, roster ? 0 : 2));
        connect(_list, &KeyedList::contentHeightChanged, this, [this](qint64 height) {
            const int cap = std::max(1, _config.listMaxHeight);
            // A scroll bar only where the rows pass the cap, so it never narrows rows that fit.
            _list->setVerticalScrollBarPolicy(height > cap ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            _list->setFixedHeight(int(std::min<qint64>(height, cap)));
        });
        rows->addWidget(_list);
        QWidget* tail = holder(_below);
        rows->addWidget(tail);
        column->addWidget(new AppCard(box, _body));
    }
    const auto refill = [](QVBoxLayout* layout) {
        discardLayoutItems(layout);
        return layout;
    };
    QVBoxLayout* above = refill(_above);
    QVBoxLayout* lead = refill(_lead);
    QVBoxLayout* tail = refill(_below);

    int rowCount = 0;
    bool onlyMe = true;
    for (const AccessSection& section : _config.sections) {
        rowCount += int(section.rows.size());
        for (const AccessRow& row : section.rows)
            onlyMe = onlyMe && row.isYou;
    }

    // The list's lines: a label over each shown section (not in the roster), then its rows.
    std::vector<Entry> oldEntries = std::exchange(_entries, {});
    QHash<QString, int> oldEntryAt = std::exchange(_entryAt, {});
    _keys.clear();
    _entryAt.reserve(rowCount + int(_config.sections.size()));
    const int cut = roster && !_showAll && rowCount > kRosterCut ? kRosterCut : rowCount;
    // Sections are labelled in the card layout; a table's header stands for them.
    const bool labelled = !roster && !_config.tableHeader;
    for (qsizetype s = 0; s < _config.sections.size(); ++s) {
        const AccessSection& section = _config.sections[s];
        if (section.rows.isEmpty() || (roster && int(_entries.size()) >= cut))
            continue;
        const auto add = [&](const QString& key, qsizetype row) {
            if (_entryAt.contains(key))
                return; // a row listed twice in one section shows once
            _entryAt.insert(key, int(_keys.size()));
            _keys.append(key);
            _entries.push_back(Entry{s, row});
        };
        if (labelled)
            add(QStringLiteral("s\x1f") + section.key, -1);
        for (qsizetype r = 0; r < section.rows.size(); ++r) {
            if (roster && int(_entries.size()) >= cut)
                break;
            add(rowKey(section.key, section.rows[r].id), r);
        }
    }
    const int built = roster ? int(_entries.size()) : rowCount;

    if (roster) {
        auto* head = new QWidget;
        QHBoxLayout* line = accessCardLabelLine(
            head, _config.title, rowCount > 0 ? std::optional<QString>(QString::number(rowCount)) : std::nullopt, 12,
            InkStep::ink40, QStringLiteral("access-card-count"), QMargins());
        line->addStretch(1);
        if (_config.canAdd) {
            auto* add = new AppButton(_config.addLabel, head);
            add->setObjectName(QStringLiteral("access-add"));
            add->setVariant(AppButtonVariant::outline);
            add->setSize(AppButtonSize::xs);
            add->setIcon(kAccessCardPlus);
            connect(add, &AppInteraction::tapped, this, &AccessCard::openAddSheet);
            line->addWidget(add, 0, Qt::AlignVCenter);
        }
        above->addWidget(head);
        if (_config.suggested)
            above->addWidget(_config.suggested());
        if (rowCount == 0) {
            if (_config.emptyView) {
                lead->addWidget(_config.emptyView());
            } else {
                auto* empty = accessInkText(QStringLiteral("Nobody here yet."), 12, 400, InkStep::ink40);
                empty->setObjectName(QStringLiteral("access-card-nobody"));
                empty->setContentsMargins(8, 8, 8, 8);
                lead->addWidget(empty);
            }
        }
        if (built < rowCount) {
            auto* more = new AppButton(QStringLiteral("Show all ") + QString::number(rowCount));
            more->setObjectName(QStringLiteral("access-show-all"));
            more->setVariant(AppButtonVariant::ghost);
            more->setSize(AppButtonSize::sm);
            connect(more, &AppInteraction::tapped, this, &AccessCard::showAll);
            tail->addWidget(more, 0, Qt::AlignLeft);
        }
    } else {
        const bool table = static_cast<bool>(_config.tableHeader);
        if (table) {
            if (_desktop && rowCount > 0) {
                QWidget* header = _config.tableHeader();
                header->setObjectName(QStringLiteral("access-table-header"));
                lead->addWidget(header);
            }
        } else {
            lead->addWidget(buildHeader());
        }
        if (_config.suggested)
            lead->addWidget(_config.suggested());
        if (rowCount == 0 && _config.emptyView) {
            tail->addWidget(_config.emptyView());
        } else if (!table && onlyMe) {
            auto* empty = new AppEmptyState(QStringLiteral("Only you have access"), AppEmptyStateVariant::compact);
            empty->setObjectName(QStringLiteral("access-only-you"));
            empty->setIcon(kAccessCardGroup, true);
            empty->setMessage(QStringLiteral("Nobody else, no group and no agent can see this yet."));
            if (_config.canAdd) {
                auto* add = new AppButton(QStringLiteral("Add someone"));
                add->setObjectName(QStringLiteral("access-add-someone"));
                add->setVariant(AppButtonVariant::primary);
                add->setSize(AppButtonSize::sm);
                add->setIcon(kAccessCardAddPerson);
                connect(add, &AppInteraction::tapped, this, &AccessCard::openAddSheet);
                empty->setAction(add);
            }
            tail->addWidget(empty);
        }
        // The gaps between the parts as one column spaced by 2: the rows keep theirs under them.
        const bool rowsShown = !_keys.isEmpty();
        lead->setContentsMargins(0, 0, 0, lead->count() > 0 && (rowsShown || tail->count() > 0) ? 2 : 0);
        _list->parentWidget()->layout()->setContentsMargins(4, 4, 4, rowsShown && tail->count() == 0 ? 6 : 8);
    }
    for (QVBoxLayout* part : {above, lead, tail})
        part->parentWidget()->setVisible(part->count() > 0);

    // Rows built by this layout are drawn from the new configuration already.
    const QStringList wereLive = _list->liveKeys();
    _list->setKeys(_keys, _entryAt);

    // Live rows drawn from another value, or whose owner says their extras changed, are drawn again.
    const bool sameConfig = previous == &_config;
    const bool all = !previous || wasDesktop != _desktop || previous->levelOptions != _config.levelOptions
        || previous->presence != _config.presence;
    QStringList redraw;
    for (const QString& key : wereLive) {
        const int now = _entryAt.value(key, -1);
        const int before = oldEntryAt.value(key, -1);
        if (now < 0 || !_list->rowForKey(key))
            continue;
        if (all || before < 0) {
            redraw.append(key);
            continue;
        }
        const Entry& was = oldEntries[size_t(before)];
        const Entry& is = _entries[size_t(now)];
        const AccessSection& wasSection = previous->sections[was.section];
        const AccessSection& isSection = _config.sections[is.section];
        if (is.row < 0) {
            if (wasSection.label != isSection.label || wasSection.caption != isSection.caption
                || wasSection.rows.size() != isSection.rows.size())
                redraw.append(key);
            continue;
        }
        const AccessRow& row = isSection.rows[is.row];
        const bool extras = !sameConfig && (!_config.extrasChanged || _config.extrasChanged->contains(row.id));
        if (extras || wasSection.rows[was.row] != row)
            redraw.append(key);
    }
    if (!redraw.isEmpty())
        _list->keysChanged(redraw);
}

} // namespace tolvik
