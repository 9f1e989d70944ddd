#include "widgets/library/collection_overview_blocks.h"

#include "widgets/display/clamped_text.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "models/library/library_overview_text.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/text/themed_label.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>

namespace tolvik {

namespace {

constexpr char32_t kMenuGlyph = 0xE0B6;       // ellipsis
constexpr char32_t kAddGlyph = 0xE13D;        // plus
constexpr char32_t kCollectionGlyph = 0xE0D7; // folder
constexpr char32_t kLockGlyph = 0xE10B;       // lock
constexpr char32_t kPageGlyph = 0xE0CC;       // file-plus
constexpr int kSectionGap = 32;

QFont sectionTitleFont()
{
    TextStyle style = AppleTypography::bodyStyle();
    style.size = 10;
    style.weight = AppleTypography::semibold();
    QFont font = style.toFont();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.65);
    font.setCapitalization(QFont::AllUppercase);
    return font;
}

QFont smallFont()
{
    return AppleTypography::captionStyle().toFont();
}

QFont rowTitleFont()
{
    TextStyle style = AppleTypography::bodyStyle();
    style.weight = AppleTypography::medium();
    return style.toFont();
}

ThemedLabel* smallGrey(const QString& text)
{
    auto* label = new ThemedLabel(text, &smallFont, [] { return currentTokens().ink(50); });
    label->setWordWrap(true);
    return label;
}

// A soft tag after a row's title.
class OverviewBadge final : public QLabel
{
public:
    explicit OverviewBadge(const QString& text) : QLabel(text)
    {
        setFont(AppleTypography::microStyle().toFont());
        setContentsMargins(6, 1, 6, 1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentTokens().ink(10));
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
        painter.setPen(currentTokens().ink(60));
        painter.setFont(font());
        painter.drawText(contentsRect(), Qt::AlignCenter, text());
    }
};

// A pill that only says something: the group chip.
class OverviewChip final : public QLabel
{
public:
    explicit OverviewChip(QWidget* parent = nullptr) : QLabel(parent)
    {
        setFont(smallFont());
        setContentsMargins(10, 3, 10, 3);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentTokens().ink(5));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(currentTokens().ink(70));
        const QRect box = contentsRect();
        painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
    }
};

// One icon-font glyph in a 20-point box.
class GlyphMark final : public QWidget
{
public:
    GlyphMark(char32_t glyph, int ink) : _glyph(glyph), _ink(ink) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintAppGlyph(painter, QRectF(rect()), _glyph, 16, currentTokens().ink(_ink));
    }

private:
    char32_t _glyph;
    int _ink;
};

AppButton* smallButton(const QString& label, AppButtonVariant variant, char32_t icon = 0)
{
    auto* button = new AppButton(label);
    button->setVariant(variant);
    button->setSize(AppButtonSize::xs);
    if (icon)
        button->setIcon(icon);
    return button;
}

Pressable::PaintFn hoverFill(double radius)
{
    return [radius](QPainter& painter, const QRectF& box, const AppInteractionState& state) {
        if (!state.hot())
            return;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentTokens().ink(state.pressed ? 10 : 5));
        painter.drawRoundedRect(box, radius, radius);
    };
}

} // namespace

AnchoredMenu* makeOverviewRowMenu(OverviewMenuTarget target, OverviewMenuRows rows)
{
    AnchoredMenuOptions options;
    options.align = MenuAlign::end;
    options.width = 224;
    const QString label = target.label;
    auto* menu = new AnchoredMenu(
        [label](AnchoredMenuController& controller) -> QWidget* {
            auto* button = new AppIconButton(kMenuGlyph, label);
            button->setBoxSize(28);
            button->setAccessibleName(label);
            QObject::connect(button, &AppInteraction::tapped, button, [&controller] { controller.toggle(); });
            return button;
        },
        [target, rows](AnchoredMenuController& controller) {
            return rows ? rows(target, controller) : QList<QWidget*>{};
        },
        options);
    menu->setObjectName(QStringLiteral("overviewRowMenu"));
    menu->setAccessibleName(label);
    return menu;
}

OverviewSection::OverviewSection(const QString& title, const std::optional<QString>& hint,
                                 const std::optional<QString>& actionLabel, QWidget* content, bool last, QWidget* parent)
    : QWidget(parent), _title(title), _content(content)
{
    setObjectName(QStringLiteral("overviewSection"));
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, last ? 0 : kSectionGap);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(8);
    head->addWidget(new ThemedLabel(title, &sectionTitleFont, [] { return currentTokens().ink(40); }));
    head->addStretch(1);
    if (actionLabel) {
        _action = smallButton(*actionLabel, AppButtonVariant::ghost, kAddGlyph);
        connect(_action, &AppInteraction::tapped, this, &OverviewSection::actionRequested);
        head->addWidget(_action);
    }
    column->addLayout(head);
    if (hint) {
        _hint = smallGrey(*hint);
        column->addSpacing(2);
        column->addWidget(_hint);
    }
    column->addSpacing(8);
    if (content)
        column->addWidget(content);
}

QString OverviewSection::hintText() const
{
    return _hint ? _hint->text() : QString();
}

QLabel* makeOverviewEmpty(const QString& text)
{
    auto* label = smallGrey(text);
    label->setObjectName(QStringLiteral("overviewEmpty"));
    return label;
}

OverviewRow::OverviewRow(const QString& title, const std::optional<QString>& meta, const std::optional<QString>& badge,
                         QList<QWidget*> trailing, QWidget* below, QWidget* parent)
    : QWidget(parent), _badge(badge.value_or(QString()))
{
    setObjectName(QStringLiteral("overviewRow"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);

    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(8);
    _title = new ThemedLabel(overview_text::titleOrUntitled(title), &rowTitleFont, [] { return currentTokens().ink(90); });
    _title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    _title->setMinimumWidth(1);
    head->addWidget(_title);
    if (badge && !badge->isEmpty())
        head->addWidget(new OverviewBadge(*badge));
    head->addStretch(1);
    column->addLayout(head);
    if (meta && !meta->isEmpty()) {
        // At most two lines, the second cut with an ellipsis: a narrow window never lets a long
        // line run over the title above it.
        _meta = new ClampedText(*meta, &smallFont, [] { return currentTokens().ink(50); }, 2);
        _meta->setObjectName(QStringLiteral("overviewRowMeta"));
        column->addWidget(_meta);
    }
    if (below) {
        column->addSpacing(6);
        column->addWidget(below, 0, Qt::AlignLeft);
    }
    _surface = new Pressable;
    _surface->setFillWidth(true);
    _surface->setShrinkable(true);
    _surface->setContent(block);
    _surface->setPaint(hoverFill(6));
    _surface->setAccessibleName(overview_text::titleOrUntitled(title));
    connect(_surface, &AppInteraction::tapped, this, &OverviewRow::tapped);
    line->addWidget(_surface, 1);
    for (QWidget* control : trailing)
        line->addWidget(control, 0, Qt::AlignVCenter);
}

QString OverviewRow::titleText() const
{
    return _title->text();
}

QString OverviewRow::metaText() const
{
    return _meta ? _meta->text() : QString();
}

OverviewList::OverviewList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("overviewList"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(2);
}

void OverviewList::addRow(OverviewRow* row, const QString& id)
{
    _rows.append(row);
    _column->addWidget(row);
    connect(row, &OverviewRow::tapped, this, [this, id] { Q_EMIT openRequested(id); });
}

void OverviewList::finish(const QString& empty, const std::optional<QString>& allText)
{
    if (_rows.isEmpty()) {
        _empty = makeOverviewEmpty(empty);
        _column->addWidget(_empty);
        return;
    }
    if (allText) {
        _all = smallButton(*allText, AppButtonVariant::ghost);
        _all->setObjectName(QStringLiteral("overviewAllLink"));
        connect(_all, &AppInteraction::tapped, this, &OverviewList::allRequested);
        _column->addSpacing(4);
        _column->addWidget(_all, 0, Qt::AlignLeft);
    }
}

QString OverviewList::emptyText() const
{
    return _empty ? _empty->text() : QString();
}

AppButton* OverviewList::wrapUpButton(const QString& id) const
{
    const QString name = QStringLiteral("wrap-up-") + id;
    for (AppButton* button : _wrapUps)
        if (button->objectName() == name)
            return button;
    return nullptr;
}

namespace {

OverviewMenuTarget targetOf(const QString& id, const QString& title, const std::optional<OverviewParent>& parent)
{
    OverviewMenuTarget target;
    target.label = QStringLiteral("More actions for ") + overview_text::titleOrUntitled(title);
    target.id = id;
    target.title = title;
    if (parent)
        target.parentId = parent->id;
    return target;
}

} // namespace

OverviewList* OverviewList::processes(const OverviewListed<OverviewPlain>& listed, OverviewMenuRows menuRows)
{
    auto* list = new OverviewList;
    for (const OverviewPlain& item : listed.items) {
        QList<QWidget*> trailing{makeOverviewRowMenu(targetOf(item.id, item.title, item.parent), menuRows)};
        list->addRow(new OverviewRow(item.title, overview_text::whereLine(item.parent), item.label, trailing), item.id);
    }
    list->finish(QStringLiteral("No processes yet"),
                 overview_text::allLink(static_cast<int>(listed.items.size()), listed.more, QStringLiteral("processes")));
    return list;
}

OverviewList* OverviewList::work(const OverviewListed<OverviewWork>& listed, OverviewMenuRows menuRows, Instant now,
                                 bool desktop)
{
    auto* list = new OverviewList;
    for (const OverviewWork& item : listed.items) {
        const QString id = item.page.id;
        AppButton* wrapUp = nullptr;
        if (item.readyToWrapUp) {
            wrapUp = smallButton(QStringLiteral("Wrap up with Wendo"), AppButtonVariant::secondary);
            wrapUp->setObjectName(QStringLiteral("wrap-up-") + id);
            connect(wrapUp, &AppInteraction::tapped, list, [list, id] { Q_EMIT list->wrapUpRequested(id); });
            list->_wrapUps.append(wrapUp);
        }
        QList<QWidget*> trailing;
        if (wrapUp && desktop)
            trailing.append(wrapUp);
        trailing.append(makeOverviewRowMenu(targetOf(id, item.page.title, item.page.parent), menuRows));
        list->addRow(new OverviewRow(item.page.title, overview_text::workMeta(item, now), std::nullopt, trailing,
                                     wrapUp && !desktop ? wrapUp : nullptr),
                     id);
    }
    list->finish(QStringLiteral("Nothing in progress"),
                 overview_text::allLink(static_cast<int>(listed.items.size()), listed.more,
                                        QStringLiteral("pages in progress")));
    return list;
}

OverviewList* OverviewList::dated(const OverviewListed<OverviewDated>& listed, const QString& emptyText,
                                  const QString& noun, Instant now)
{
    auto* list = new OverviewList;
    for (const OverviewDated& item : listed.items)
        list->addRow(new OverviewRow(item.title, overview_text::datedMeta(item, now), std::nullopt), item.id);
    list->finish(emptyText, overview_text::allLink(static_cast<int>(listed.items.size()), listed.more, noun));
    return list;
}

OverviewList* OverviewList::linkedWork(const QList<OverviewLinkedWork>& items, bool goalsAllowed)
{
    auto* list = new OverviewList;
    for (const OverviewLinkedWork& item : items) {
        auto* row = new OverviewRow(item.title, overview_text::linkedMeta(item),
                                    item.isGoal ? QStringLiteral("Goal") : QStringLiteral("Task"));
        list->_rows.append(row);
        list->_column->addWidget(row);
        const QString id = item.id;
        const bool goal = item.isGoal;
        connect(row, &OverviewRow::tapped, list, [list, id, goal] { Q_EMIT list->linkedOpenRequested(id, goal); });
    }
    list->finish(goalsAllowed ? QStringLiteral("No goals or tasks linked yet") : QStringLiteral("No tasks linked yet"),
                 std::nullopt);
    return list;
}

namespace {

// The content of one collection card.
QWidget* cardContent(const OverviewCollection& item)
{
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(10);
    const bool locked = item.locked;
    auto* icon = new GlyphMark(locked ? kLockGlyph : kCollectionGlyph, locked ? 40 : 60);
    icon->setObjectName(locked ? QStringLiteral("overviewCardLock") : QStringLiteral("overviewCardFolder"));
    line->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new ThemedLabel(overview_text::titleOrUntitled(item.title), &rowTitleFont,
                                  [locked] { return currentTokens().ink(locked ? 50 : 90); });
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    const QString meta = locked ? QStringLiteral("Owned by ") + item.ownerName.value_or(QStringLiteral("someone else"))
                                : overview_text::collectionLine(item);
    auto* metaLabel = smallGrey(meta);
    metaLabel->setObjectName(QStringLiteral("overviewCardMeta"));
    texts->addWidget(metaLabel);
    line->addLayout(texts, 1);
    return box;
}

} // namespace

OverviewCollections::OverviewCollections(const QList<OverviewCollection>& items, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("overviewCollections"));
    if (items.isEmpty()) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        _empty = makeOverviewEmpty(QStringLiteral("No collections yet"));
        column->addWidget(_empty);
        return;
    }
    for (const OverviewCollection& item : items) {
        auto* card = new Pressable(this);
        card->setFillWidth(true);
        card->setShrinkable(true);
        card->setObjectName(QStringLiteral("overviewCollectionCard"));
        card->setAccessibleName(overview_text::titleOrUntitled(item.title));
        card->setContent(cardContent(item));
        const bool locked = item.locked;
        card->setPaint([locked](QPainter& painter, const QRectF& box, const AppInteractionState& state) {
            painter.setRenderHint(QPainter::Antialiasing);
            const AppTokens& tokens = currentTokens();
            QPainterPath path;
            path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            if (locked) {
                painter.fillPath(path, tokens.ink(3));
            } else {
                // Darker on hover and press, each a step down the ink ladder.
                const int top = state.pressed ? 8 : state.hovered ? 5 : 3;
                const int bottom = state.pressed ? 12 : state.hovered ? 10 : 8;
                QLinearGradient fill(box.topLeft(), box.bottomLeft());
                fill.setColorAt(0, tokens.ink(top));
                fill.setColorAt(1, tokens.ink(bottom));
                painter.fillPath(path, fill);
            }
            painter.setPen(tokens.color(ColorRole::Border));
            painter.drawPath(path);
        });
        card->setInteractionEnabled(!locked);
        const QString id = item.id;
        connect(card, &AppInteraction::tapped, this, [this, id] { Q_EMIT openRequested(id); });
        _cards.append(card);
    }
}

QString OverviewCollections::emptyText() const
{
    return _empty ? _empty->text() : QString();
}

int OverviewCollections::place(int width, bool apply) const
{
    if (_cards.isEmpty())
        return _empty ? _empty->heightForWidth(width) : 0;
    constexpr int gap = 8;
    const int columns = width >= kTwoColumnsWidth ? 2 : 1;
    const int cardWidth = std::max(1, (width - gap * (columns - 1)) / columns);
    int y = 0;
    // Cards of one line share its height.
    for (int first = 0; first < _cards.size(); first += columns) {
        const int last = std::min(static_cast<int>(_cards.size()), first + columns);
        int rowHeight = 0;
        for (int i = first; i < last; ++i)
            rowHeight = std::max({rowHeight, _cards[i]->heightForWidth(cardWidth), _cards[i]->sizeHint().height()});
        if (apply)
            for (int i = first; i < last; ++i)
                _cards[i]->setGeometry((i - first) * (cardWidth + gap), y, cardWidth, rowHeight);
        y += rowHeight + (last < _cards.size() ? gap : 0);
    }
    if (apply)
        _columns = columns;
    return y;
}

int OverviewCollections::heightForWidth(int width) const
{
    return place(width, false);
}

QSize OverviewCollections::sizeHint() const
{
    const int width = std::max(this->width(), 240);
    return {width, place(width, false)};
}

void OverviewCollections::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_cards.isEmpty())
        return;
    place(event->size().width(), true);
    const int needed = place(event->size().width(), false);
    if (minimumHeight() != needed)
        setMinimumHeight(needed);
}

OverviewSplit::OverviewSplit(QWidget* first, QWidget* second, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("overviewSplit"));
    _layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(kSectionGap);
    _layout->addWidget(first, 1, Qt::AlignTop);
    _layout->addWidget(second, 1, Qt::AlignTop);
}

bool OverviewSplit::sideBySide() const
{
    return _layout->direction() == QBoxLayout::LeftToRight;
}

void OverviewSplit::resizeEvent(QResizeEvent* event)
{
    const QBoxLayout::Direction wanted =
        event->size().width() >= kSideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (_layout->direction() != wanted)
        _layout->setDirection(wanted);
    QWidget::resizeEvent(event);
}

CollectionOverviewHeaderView::CollectionOverviewHeaderView(OverviewMenuTarget page, OverviewMenuRows menuRows,
                                                           QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("collectionOverviewHeader"));
    _layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(8);

    auto* chips = new WrapRow(8);
    _chips = chips;
    _groupChip = new OverviewChip;
    _groupChip->setObjectName(QStringLiteral("overviewGroupChip"));
    chips->add(_groupChip);
    _room = smallButton(QStringLiteral("Group room"), AppButtonVariant::secondary);
    connect(_room, &AppInteraction::tapped, this, [this] {
        if (_roomId)
            Q_EMIT roomRequested(*_roomId);
    });
    chips->add(_room);
    _layout->addWidget(_chips, 1);

    _actions = new QWidget;
    auto* actions = new QHBoxLayout(_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(6);
    actions->addStretch(1);
    _newPage = smallButton(QStringLiteral("New page"), AppButtonVariant::secondary, kPageGlyph);
    _ask = smallButton(QStringLiteral("Ask Wendo"), AppButtonVariant::ghost);
    _share = smallButton(QStringLiteral("Share"), AppButtonVariant::ghost);
    connect(_newPage, &AppInteraction::tapped, this, &CollectionOverviewHeaderView::newPageRequested);
    connect(_ask, &AppInteraction::tapped, this, &CollectionOverviewHeaderView::askRequested);
    connect(_share, &AppInteraction::tapped, this, &CollectionOverviewHeaderView::shareRequested);
    actions->addWidget(_newPage);
    actions->addWidget(_ask);
    actions->addWidget(_share);
    page.label = QStringLiteral("More actions");
    actions->addWidget(makeOverviewRowMenu(std::move(page), std::move(menuRows)));
    _layout->addWidget(_actions, 0, Qt::AlignTop);
    setGroup(std::nullopt);
}

void CollectionOverviewHeaderView::setGroup(const std::optional<OverviewGroup>& group)
{
    _groupChip->setText(group ? overview_text::groupChip(*group) : QString());
    _roomId = group ? group->roomId : std::nullopt;
    _chips->setVisible(group.has_value());
    _room->setVisible(_roomId.has_value());
    static_cast<WrapRow*>(_chips)->relayout();
    arrange();
}

QString CollectionOverviewHeaderView::groupChipText() const
{
    return _chips->isHidden() ? QString() : _groupChip->text();
}

bool CollectionOverviewHeaderView::actionsOnOwnLine() const
{
    return _layout->direction() == QBoxLayout::TopToBottom;
}

void CollectionOverviewHeaderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void CollectionOverviewHeaderView::arrange()
{
    const bool ownLine = !_chips->isHidden() && width() < kOneLineWidth;
    const QBoxLayout::Direction wanted = ownLine ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (_layout->direction() != wanted)
        _layout->setDirection(wanted);
}

} // namespace tolvik
