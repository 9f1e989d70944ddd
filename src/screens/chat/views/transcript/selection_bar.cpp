#include "screens/chat/views/transcript/selection_bar.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tag.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace tolvik {
namespace {

constexpr char32_t kSelectionCopyGlyph = 0xE09E;     // copy
constexpr char32_t kSelectionForwardGlyph = 0xE156;  // share-2
constexpr char32_t kSelectionMenuGlyph = 0xE0B6;     // ellipsis
constexpr char32_t kSelectionCloseGlyph = 0xE1B2;    // x
constexpr char32_t kSelectionDeleteGlyph = 0xE18D;   // trash-2

AppIconButton* selectionBarButton(char32_t icon, const QString& tooltip, const QString& key, QWidget* parent)
{
    auto* button = new AppIconButton(icon, tooltip, parent);
    button->setObjectName(key);
    button->setBoxSize(36);
    button->setIconSize(18);
    return button;
}

} // namespace

MessageSelectionBar::MessageSelectionBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("messageSelectionBar"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(4);

    _count = new QLabel(this);
    _count->setObjectName(QStringLiteral("selection-count"));
    _count->setTextFormat(Qt::PlainText);
    _count->setFont(AppleTypography::role(AppleTypography::semibold(), AppFontSizes::body()).toFont());
    _count->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_count, 1);

    _copy = selectionBarButton(kSelectionCopyGlyph, QStringLiteral("Copy"), QStringLiteral("selection-copy"), this);
    connect(_copy, &AppInteraction::tapped, this, [this] {
        if (_in.onCopy)
            _in.onCopy();
    });
    row->addWidget(_copy);
    _forward = selectionBarButton(kSelectionForwardGlyph, QStringLiteral("Forward"),
                                  QStringLiteral("selection-forward"), this);
    connect(_forward, &AppInteraction::tapped, this, [this] {
        if (_in.onForward)
            _in.onForward();
    });
    row->addWidget(_forward);

    _extras = new QWidget(this);
    auto* extras = new QHBoxLayout(_extras);
    extras->setContentsMargins(0, 0, 0, 0);
    extras->setSpacing(4);
    row->addWidget(_extras);

    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::end;
    options.width = kMenuWidth;
    _menu = new AnchoredMenu(
        [this](AnchoredMenuController& controller) -> QWidget* {
            auto* trigger = selectionBarButton(kSelectionMenuGlyph, QStringLiteral("Selected messages actions"),
                                               QStringLiteral("selection-actions"), nullptr);
            connect(trigger, &AppInteraction::tapped, this, [&controller] { controller.toggle(); });
            return trigger;
        },
        [this](AnchoredMenuController&) { return menuItems(); }, options, this);
    row->addWidget(_menu);

    _close = selectionBarButton(kSelectionCloseGlyph, QStringLiteral("Cancel selection"),
                                QStringLiteral("selection-cancel"), this);
    connect(_close, &AppInteraction::tapped, this, [this] {
        if (_in.onCancel)
            _in.onCancel();
    });
    row->addWidget(_close);
    setInputs({});
}

void MessageSelectionBar::setInputs(MessageSelectionBarInputs inputs)
{
    _in = std::move(inputs);
    _count->setText(countText());
    _copy->setInteractionEnabled(_in.count > 0);
    _forward->setInteractionEnabled(_in.count > 0);
    rebuildExtras();
}

QString MessageSelectionBar::countText() const
{
    return QString::number(_in.count) + QStringLiteral(" selected");
}

void MessageSelectionBar::openMenu()
{
    _menu->open();
}

void MessageSelectionBar::rebuildExtras()
{
    auto* layout = static_cast<QHBoxLayout*>(_extras->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const SelectionBarAction& action : std::as_const(_in.extraActions)) {
        auto* button = selectionBarButton(action.icon, action.tooltip, action.key, _extras);
        const std::function<void()> run = action.run;
        connect(button, &AppInteraction::tapped, this, [run] {
            if (run)
                run();
        });
        layout->addWidget(button);
    }
    _extras->setVisible(!_in.extraActions.isEmpty());
}

QList<QWidget*> MessageSelectionBar::menuItems()
{
    QList<SelectionMenuRow> rows = _in.menuRows ? _in.menuRows() : QList<SelectionMenuRow>{};
    SelectionMenuRow remove;
    remove.key = QStringLiteral("selection-delete");
    remove.label = QStringLiteral("Delete");
    remove.icon = kSelectionDeleteGlyph;
    remove.run = _in.onDelete;
    rows.append(remove);

    QList<QWidget*> items;
    QPointer<MessageSelectionBar> self(this);
    for (const SelectionMenuRow& entry : std::as_const(rows)) {
        const bool destructive = entry.key == QLatin1String("selection-delete");
        auto* item = new MenuRow(entry.label);
        item->setObjectName(entry.key);
        if (entry.icon)
            item->setLeading(MenuMark::ofGlyph(entry.icon));
        if (destructive) {
            item->setDestructive(true);
            item->setRowEnabled(_in.count > 0);
        }
        const std::function<void()> run = entry.run;
        connect(item, &AppInteraction::tapped, item, [self, run] {
            // The menu closes first (taking this row with it); the action may end the selection.
            const std::function<void()> act = run;
            if (self)
                self->_menu->close();
            if (act)
                act();
        });
        if (!entry.alpha) {
            items.append(item);
            continue;
        }
        auto* holder = new QWidget;
        holder->setObjectName(entry.key + QStringLiteral("-row"));
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 8, 0);
        line->setSpacing(8);
        line->addWidget(item, 1);
        line->addWidget(new AlphaTag(true, holder));
        items.append(holder);
    }
    return items;
}

void MessageSelectionBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppTokens& tokens = currentTokens();
    painter.fillRect(rect(), tokens.color(ColorRole::Surface));
    painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

} // namespace tolvik
