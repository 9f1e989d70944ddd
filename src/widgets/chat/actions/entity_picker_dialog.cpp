#include "widgets/chat/actions/entity_picker_dialog.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/filter_pill_row.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <any>
#include <stdexcept>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcEntityPicker, "tolvik.chat.entity_picker")

constexpr char32_t kEntityPickerSearchGlyph = 0xE151;   // search
constexpr char32_t kEntityPickerChevronGlyph = 0xE06F;  // chevron-right
constexpr char32_t kEntityPickerDocumentGlyph = 0xE0CC; // file-text
constexpr char32_t kEntityPickerTaskGlyph = 0xE16A;     // check-square
constexpr double kEntityPickerSheetFraction = 0.8;
constexpr double kEntityPickerDialogWidth = 480;
constexpr int kEntityPickerDialogHeight = 520;
// With the panel's own 16 (sheet) or 24 (dialog), the title and search sit 20 or 28 in.
constexpr int kEntityPickerInset = 4;

bool entityPickerIsTaskKind(EntityType type)
{
    return type == EntityType::task || type == EntityType::subtask;
}

QFont entityPickerFont(double size, int weight)
{
    QFont font = AppleTypography::role(AppleTypography::regular(), int(size)).toFont();
    font.setWeight(QFont::Weight(weight));
    return font;
}

class EntityPickerRow : public AppInteraction
{
public:
    EntityPickerRow(const Entity& entity, QWidget* parent)
        : AppInteraction(parent), _entity(entity), _preview(entity.previewText())
    {
        setFillWidth(true);
        setTouchTarget(false);
        setAccessibleName(entity.title);
    }

    const Entity& entity() const { return _entity; }
    void setDivider(bool divider) { _divider = divider; }

protected:
    QSize contentSize() const override { return {240, 64}; }

    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens& tokens = currentTokens();
        painter.setRenderHint(QPainter::Antialiasing);
        if (state.hot() || state.focused)
            painter.fillRect(box, tokens.ink(5));
        const QRectF square(box.left() + 16, box.center().y() - 22, 44, 44);
        QPainterPath tile;
        tile.addRoundedRect(square, 10, 10);
        painter.fillPath(tile, withOpacity(EntityPickerDialog::kindColor(_entity.type, tokens.isDark()), 0.15));
        QFont iconFont = entityPickerFont(20, 400);
        painter.setFont(iconFont);
        painter.setPen(tokens.color(ColorRole::TextPrimary));
        painter.drawText(square, Qt::AlignCenter, entityTypeIcon(_entity.type));

        const double left = square.right() + 12;
        const double right = box.right() - 16 - 16 - 8;
        const double width = std::max(0.0, right - left);
        const QFont titleFont = entityPickerFont(15, 600);
        const QFont previewFont = entityPickerFont(12, 400);
        const bool hasPreview = !_preview.isEmpty();
        const double titleHeight = QFontMetricsF(titleFont).height();
        const double previewHeight = hasPreview ? QFontMetricsF(previewFont).height() + 2 : 0;
        double top = box.center().y() - (titleHeight + previewHeight) / 2;
        painter.setFont(titleFont);
        painter.drawText(QRectF(left, top, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(titleFont).elidedText(_entity.title, Qt::ElideRight, int(width)));
        if (hasPreview) {
            top += titleHeight + 2;
            painter.setFont(previewFont);
            painter.setPen(tokens.color(ColorRole::TextSecondary));
            const QString line = QString(_preview).replace(QLatin1Char('\n'), QLatin1Char(' '));
            painter.drawText(QRectF(left, top, width, previewHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(previewFont).elidedText(line, Qt::ElideRight, int(width)));
        }
        paintAppGlyph(painter, QRectF(box.right() - 32, box.center().y() - 8, 16, 16), kEntityPickerChevronGlyph, 16,
                      tokens.ink(40));
        if (_divider)
            painter.fillRect(QRectF(box.left() + 72, box.bottom() - 1, box.width() - 72, 1), tokens.ink(10));
    }

private:
    Entity _entity;
    QString _preview;
    bool _divider = false;
};

} // namespace

QList<Entity> entityPickerShownItems(const QList<Entity>& items, const QList<EntityType>& kinds,
                                     std::optional<EntityType> chosenKind, const QString& search)
{
    const QString needle = search.trimmed().toLower();
    QList<Entity> shown;
    for (const Entity& item : items) {
        if (chosenKind ? item.type != *chosenKind : (!kinds.isEmpty() && !kinds.contains(item.type)))
            continue;
        if (!needle.isEmpty() && !item.title.toLower().contains(needle) &&
            !(item.searchableText && item.searchableText->toLower().contains(needle)))
            continue;
        shown.append(item);
    }
    return shown;
}

QColor EntityPickerDialog::kindColor(EntityType type, bool dark)
{
    if (entityPickerIsTaskKind(type))
        return dark ? QColor(0xFF, 0x95, 0x00) : QColor(0x9A, 0x37, 0x00);
    return dark ? QColor(0x34, 0xC7, 0x59) : QColor(0x00, 0x67, 0x00);
}

EntityPickerDialog::EntityPickerDialog(QString roomId, QList<EntityType> kinds, QList<Entity> initialItems,
                                       Loader loader, QWidget* parent)
    : QWidget(parent), _roomId(std::move(roomId)), _kinds(std::move(kinds)), _loader(std::move(loader))
{
    setObjectName(QStringLiteral("entityPicker"));
    // Scroll areas inside fill with the sheet's own surface.
    QPalette sheetPalette = palette();
    sheetPalette.setColor(QPalette::Window, currentTokens().color(ColorRole::Surface));
    sheetPalette.setColor(QPalette::Base, currentTokens().color(ColorRole::Surface));
    setPalette(sheetPalette);
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget"
                                 " { background: transparent; }"));
    // The adaptive panel it opens in pads it and, as a sheet, draws the grab handle.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    _title = new QLabel(title(), this);
    _title->setObjectName(QStringLiteral("entityPickerTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setFont(entityPickerFont(22, 700));
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(kEntityPickerInset, 0, kEntityPickerInset, 0);
    titleRow->addWidget(_title);
    column->addLayout(titleRow);

    _search = new AppInput(AppInputVariant::compact, 1, this);
    _search->setObjectName(QStringLiteral("entityPickerSearch"));
    _search->setHintText(searchHint());
    _search->setPrefixIcon(kEntityPickerSearchGlyph);
    connect(_search, &AppInput::textChanged, this, &EntityPickerDialog::setSearch);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(kEntityPickerInset, 0, kEntityPickerInset, 0);
    searchRow->addWidget(_search);
    column->addLayout(searchRow);

    if (!hasSingleKind()) {
        _chips = new FilterPillRow(this);
        _chips->setObjectName(QStringLiteral("entityPickerKinds"));
        _chips->setHorizontalPadding(kEntityPickerInset);
        _chips->setPills({{QVariant(-1), QStringLiteral("All")},
                          {QVariant(int(EntityType::task)), QStringLiteral("Tasks")},
                          {QVariant(int(EntityType::document)), QStringLiteral("Documents")}});
        _chips->setValue(QVariant(-1));
        connect(_chips, &FilterPillRow::valueChosen, this, [this](const QVariant& value) {
            const int kind = value.toInt();
            chooseKind(kind < 0 ? std::nullopt : std::optional<EntityType>(EntityType(kind)));
        });
        column->addWidget(_chips);
    }

    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("entityPickerBody"));
    _bodyColumn = new QVBoxLayout(_body);
    _bodyColumn->setContentsMargins(0, 0, 0, 0);
    _bodyColumn->setSpacing(0);
    column->addWidget(_body, 1);

    if (!initialItems.isEmpty()) {
        _items = std::move(initialItems);
        rebuild();
    } else {
        reload();
    }
}

EntityPickerDialog::~EntityPickerDialog()
{
    _alive.invalidate();
}

QString EntityPickerDialog::title() const
{
    if (!hasSingleKind())
        return QStringLiteral("Share");
    switch (_kinds.first()) {
    case EntityType::task:
        return QStringLiteral("Share task");
    case EntityType::subtask:
        return QStringLiteral("Share subtask");
    case EntityType::document:
        return QStringLiteral("Share document");
    case EntityType::paragraph:
        return QStringLiteral("Share paragraph");
    }
    return QStringLiteral("Share");
}

QString EntityPickerDialog::searchHint() const
{
    if (!hasSingleKind())
        return QStringLiteral("Search tasks and documents");
    return entityPickerIsTaskKind(_kinds.first()) ? QStringLiteral("Search tasks") : QStringLiteral("Search documents");
}

QString EntityPickerDialog::emptyTitle() const
{
    if (!hasSingleKind())
        return QStringLiteral("Nothing to share yet");
    return entityPickerIsTaskKind(_kinds.first()) ? QStringLiteral("No tasks yet") : QStringLiteral("No documents yet");
}

QString EntityPickerDialog::emptyHelp() const
{
    if (!hasSingleKind())
        return QStringLiteral("Create a task or document to share it here.");
    return entityPickerIsTaskKind(_kinds.first()) ? QStringLiteral("Create a task to share it here.")
                                                  : QStringLiteral("Create a document to share it here.");
}

QList<Entity> EntityPickerDialog::shownItems() const
{
    return entityPickerShownItems(_items, _kinds, _chosenKind, _searchText);
}

QString EntityPickerDialog::bodyShowing() const
{
    return _showing;
}

void EntityPickerDialog::setSearch(const QString& text)
{
    if (text == _searchText)
        return;
    _searchText = text;
    if (_search->text() != text)
        _search->setText(text);
    rebuild();
}

void EntityPickerDialog::chooseKind(std::optional<EntityType> kind)
{
    _chosenKind = kind;
    if (_chips)
        _chips->setValue(QVariant(kind ? int(*kind) : -1));
    rebuild();
}

void EntityPickerDialog::reload()
{
    spawn(fetch(), "entity picker load");
}

QCoro::Task<void> EntityPickerDialog::fetch()
{
    const AliveGuard alive = _alive.guard();
    _loading = true;
    rebuild();
    const Loader loader = _loader;
    const QString roomId = _roomId;
    const QList<EntityType> kinds = _kinds;
    std::optional<QList<Entity>> loaded;
    try {
        if (!loader)
            throw std::logic_error("no loader for the room's items");
        loaded = co_await loader(roomId, kinds);
    } catch (...) {
        logCaughtFailure(lcEntityPicker(), "mentionable entities");
    }
    if (!alive)
        co_return;
    _loading = false;
    if (loaded) {
        _items = std::move(*loaded);
        _error.reset();
    } else {
        // The last good list stays; the failure is shown beside it.
        _error = QStringLiteral("Couldn't load the items to share.");
    }
    rebuild();
}

bool EntityPickerDialog::tapItem(const QString& id)
{
    for (EntityPickerRow* row : _body->findChildren<EntityPickerRow*>()) {
        if (row->entity().id == id) {
            row->activate();
            return true;
        }
    }
    return false;
}

QWidget* EntityPickerDialog::makeRow(const Entity& entity)
{
    auto* row = new EntityPickerRow(entity, nullptr);
    row->setObjectName(QStringLiteral("entityPickerRow"));
    connect(row, &AppInteraction::tapped, this, [this, entity] { Q_EMIT picked(entity); });
    return row;
}

void EntityPickerDialog::rebuild()
{
    while (QLayoutItem* item = _bodyColumn->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QList<Entity> shown = shownItems();
    if (_error) {
        auto* errorRow = new QWidget(_body);
        errorRow->setObjectName(QStringLiteral("entityPickerError"));
        auto* line = new QHBoxLayout(errorRow);
        line->setContentsMargins(20, 4, 20, 8);
        auto* text = new QLabel(*_error, errorRow);
        text->setTextFormat(Qt::PlainText);
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::Error));
        text->setPalette(palette);
        auto* retry = new AppButton(QStringLiteral("Retry"), errorRow);
        retry->setObjectName(QStringLiteral("entityPickerRetry"));
        retry->setVariant(AppButtonVariant::outline);
        connect(retry, &AppInteraction::tapped, this, &EntityPickerDialog::reload);
        line->addWidget(text, 1);
        line->addWidget(retry);
        _bodyColumn->addWidget(errorRow);
    }
    if (_loading && _items.isEmpty()) {
        _showing = QStringLiteral("loading");
        auto* spinner = new AppSpinner(AppSpinnerSize::md, _body);
        spinner->setObjectName(QStringLiteral("entityPickerLoading"));
        _bodyColumn->addStretch(1);
        _bodyColumn->addWidget(spinner, 0, Qt::AlignHCenter);
        _bodyColumn->addStretch(1);
        return;
    }
    if (shown.isEmpty()) {
        if (_error && _items.isEmpty()) {
            // A failed first load is not "nothing to share".
            _showing = QStringLiteral("error");
            _bodyColumn->addStretch(1);
            return;
        }
        _showing = QStringLiteral("empty");
        auto* empty = new AppEmptyState(emptyTitle(), AppEmptyStateVariant::list, _body);
        empty->setObjectName(QStringLiteral("entityPickerEmpty"));
        empty->setMessage(emptyHelp());
        const bool documents = hasSingleKind() && !entityPickerIsTaskKind(_kinds.first());
        empty->setIcon(documents ? kEntityPickerDocumentGlyph : kEntityPickerTaskGlyph);
        _bodyColumn->addWidget(empty, 1);
        return;
    }
    _showing = _error ? QStringLiteral("error") : QStringLiteral("list");
    auto* scroll = new QScrollArea(_body);
    scroll->setObjectName(QStringLiteral("entityPickerList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        auto* row = static_cast<EntityPickerRow*>(makeRow(shown.at(i)));
        row->setDivider(i + 1 < shown.size());
        rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    _bodyColumn->addWidget(scroll, 1);
}

void EntityPickerDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRectF box = rect();
    shape.addRoundedRect(box.adjusted(0, 0, 0, 20), 20, 20);
    painter.fillPath(shape, currentTokens().color(ColorRole::Surface));
}

QCoro::Task<std::optional<Entity>> EntityPickerDialog::show(QWidget* context, QString roomId, QList<EntityType> kinds,
                                                            QList<Entity> initialItems, Loader loader)
{
    auto* picker = new EntityPickerDialog(std::move(roomId), std::move(kinds), std::move(initialItems),
                                          std::move(loader));
    // A tall sheet on narrow windows, a dialog of steady size on desktop-wide ones.
    picker->setMinimumHeight(kEntityPickerDialogHeight);
    auto* panel = new AdaptivePanel(nullptr, picker, {}, kEntityPickerDialogWidth, kEntityPickerSheetFraction, false, true);
    panel->setObjectName(QStringLiteral("entityPickerPanel"));
    PanelRouteOptions options;
    options.title = picker->title();
    QPointer<PanelRoute> route = PanelRoute::open(context, panel, options);
    if (!route)
        co_return std::nullopt;
    QObject::connect(picker, &EntityPickerDialog::picked, route, [route](const Entity& entity) {
        if (route && !route->isFinished())
            route->close(entity);
    });
    QCoro::Task<std::optional<std::any>> waiting = route->result();
    const std::optional<std::any> value = co_await waiting;
    if (!value || !value->has_value())
        co_return std::nullopt;
    if (const Entity* entity = std::any_cast<Entity>(&*value))
        co_return *entity;
    co_return std::nullopt;
}

} // namespace tolvik
