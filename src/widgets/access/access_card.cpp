#include "widgets/access/access_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "utils/async/spawn.h"
#include "widgets/access/access_row_tile.h"
#include "widgets/access/access_ui.h"
#include "widgets/access/add_access_sheet.h"
#include "widgets/display/clamped_text.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_card.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/text/app_label.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace tolvik {

namespace {

constexpr char32_t kAccessCardAddPerson = 0xE1A2;
constexpr char32_t kAccessCardPlus = 0xE13D;
constexpr char32_t kAccessCardGroup = 0xE1A4;

} // namespace

QString accessCardLayoutText(AccessCardLayout layout)
{
    return layout == AccessCardLayout::Roster ? QStringLiteral("AccessCardLayout.roster")
                                              : QStringLiteral("AccessCardLayout.card");
}

AccessCard::AccessCard(AccessCardConfig config, QWidget* parent) : QWidget(parent), _config(std::move(config))
{
    setObjectName(QStringLiteral("access-card"));
    _rows = configRows();
    _outer = new QVBoxLayout(this);
    _outer->setContentsMargins(0, 0, 0, 0);
    _outer->setSpacing(0);
    render();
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
    _config = std::move(config);
    render();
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
    render();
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
    render();
    QPointer<AccessCard> self(this);
    const std::optional<QString> failure = co_await accessAttempt(std::move(operation));
    if (!self)
        co_return;
    if (failure)
        self->_errors.insert(rowId, *failure);
    self->_busy.remove(rowId);
    self->render();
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

void AccessCard::render()
{
    if (_body) {
        _body->hide();
        _body->deleteLater(); // a tile's own callback may be running
    }
    _body = new QWidget(this);
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    _outer->addWidget(_body);

    QList<AccessSection> shown;
    int rowCount = 0;
    bool onlyMe = true;
    for (const AccessSection& section : _config.sections) {
        if (section.rows.isEmpty())
            continue;
        shown.append(section);
        rowCount += int(section.rows.size());
        for (const AccessRow& row : section.rows)
            onlyMe = onlyMe && row.isYou;
    }

    if (_config.layout == AccessCardLayout::Roster) {
        auto* head = new QWidget(_body);
        auto* line = new QHBoxLayout(head);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(new SectionLabel(_config.title, SectionLabelDensity::panel, std::nullopt, head), 0,
                        Qt::AlignVCenter);
        if (rowCount > 0) {
            auto* count = accessInkText(QString::number(rowCount), 12, 500, InkStep::ink40, head);
            count->setObjectName(QStringLiteral("access-card-count"));
            line->addWidget(count, 0, Qt::AlignVCenter);
        }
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
        column->addWidget(head);
        if (_config.suggested)
            column->addWidget(_config.suggested());
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(4, 4, 4, 4);
        rows->setSpacing(0);
        if (rowCount == 0) {
            if (_config.emptyView) {
                rows->addWidget(_config.emptyView());
            } else {
                auto* empty = accessInkText(QStringLiteral("Nobody here yet."), 12, 400, InkStep::ink40, list);
                empty->setObjectName(QStringLiteral("access-card-nobody"));
                empty->setContentsMargins(8, 8, 8, 8);
                rows->addWidget(empty);
            }
        }
        int built = 0;
        for (const AccessSection& section : shown) {
            for (const AccessRow& row : section.rows) {
                if (!_showAll && rowCount > kRosterCut && built == kRosterCut)
                    break;
                rows->addWidget(buildTile(section.key, row));
                ++built;
            }
        }
        if (built < rowCount) {
            auto* more = new AppButton(QStringLiteral("Show all ") + QString::number(rowCount), list);
            more->setObjectName(QStringLiteral("access-show-all"));
            more->setVariant(AppButtonVariant::ghost);
            more->setSize(AppButtonSize::sm);
            connect(more, &AppInteraction::tapped, this, &AccessCard::showAll);
            rows->addWidget(more, 0, Qt::AlignLeft);
        }
        column->addWidget(new AppCard(list, _body));
        return;
    }

    auto* inner = new QWidget;
    auto* rows = new QVBoxLayout(inner);
    rows->setContentsMargins(4, 4, 4, 8);
    rows->setSpacing(2);
    const bool table = static_cast<bool>(_config.tableHeader);
    if (table) {
        if (isDesktopWidth(this) && rowCount > 0) {
            QWidget* header = _config.tableHeader();
            header->setObjectName(QStringLiteral("access-table-header"));
            rows->addWidget(header);
        }
    } else {
        rows->addWidget(buildHeader());
    }
    if (_config.suggested)
        rows->addWidget(_config.suggested());
    for (const AccessSection& section : shown) {
        if (!table) {
            auto* label = new QWidget(inner);
            auto* line = new QHBoxLayout(label);
            line->setContentsMargins(8, 8, 8, 2);
            line->setSpacing(6);
            line->addWidget(new SectionLabel(section.label, SectionLabelDensity::panel, std::nullopt, label), 0,
                            Qt::AlignVCenter);
            auto* count = accessInkText(QString::number(section.rows.size()), 11, 500, InkStep::ink30, label);
            count->setObjectName(QStringLiteral("access-section-count-") + section.key);
            line->addWidget(count, 0, Qt::AlignVCenter);
            if (section.caption)
                line->addWidget(accessInkText(*section.caption, 11, 400, InkStep::ink30, label), 1, Qt::AlignVCenter);
            line->addStretch(1);
            label->setObjectName(QStringLiteral("access-section-") + section.key);
            rows->addWidget(label);
        }
        for (const AccessRow& row : section.rows)
            rows->addWidget(buildTile(section.key, row));
    }
    if (rowCount == 0 && _config.emptyView) {
        rows->addWidget(_config.emptyView());
    } else if (!table && onlyMe) {
        auto* empty = new AppEmptyState(QStringLiteral("Only you have access"), AppEmptyStateVariant::compact, inner);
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
        rows->addWidget(empty);
    }
    column->addWidget(new AppCard(inner, _body));
}

} // namespace tolvik
