#include "galleries/controls/menus_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_spacing.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/presence/own_chosen_status_controller.h"
#include "widgets/common/overlay_host.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/menus/menu_row.h"
#include "widgets/menus/rail_select.h"
#include "widgets/menus/split_button.h"
#include "widgets/ui/controls/menu_surface.h"
#include "widgets/pickers/app_picker_field.h"
#include "widgets/pickers/date_time_picker.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/pickers/status_picker.h"
#include "widgets/ui/controls/app_button.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {
namespace menus_gallery_detail {

constexpr char32_t kMenusGalleryPencil = 0xE1F9;
constexpr char32_t kMenusGalleryCopy = 0xE09E;
constexpr char32_t kMenusGalleryTrash = 0xE18D;
constexpr char32_t kMenusGalleryLink = 0xE102;
constexpr char32_t kMenusGalleryCircle = 0xE076;
constexpr char32_t kMenusGalleryFlag = 0xE0D1;

QLabel* menusGalleryCaption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppleTypography::role(600, 12).toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTokens().ink(InkStep::ink50));
    label->setPalette(palette);
    return label;
}

// Rows shown without a trigger, on the menu surface.
QWidget* menusGallerySurface(const QList<QWidget*>& rows)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget* row : rows)
        layout->addWidget(row);
    auto* surface = new MenuSurface(column, std::nullopt, QMargins(4, 4, 4, 4));
    surface->setFixedWidth(256);
    return surface;
}

// The dialog surface a picker panel is shown on.
class MenusGalleryCard : public QWidget
{
public:
    explicit MenusGalleryCard(QWidget* child)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens tokens = currentTokens();
        const double radius = AppleSpacing::dialogBorderRadius();
        painter.setPen(QPen(tokens.ink(InkStep::ink10), AppleSpacing::borderWidthThin()));
        painter.setBrush(tokens.colors.modalBackground);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

// A row that shows a choice but takes no tap.
MenuRow* menusGalleryInertRow(const QString& label)
{
    auto* row = new MenuRow(label);
    row->setInteractionEnabled(false);
    return row;
}

QList<QWidget*> menusGalleryRows(AnchoredMenuController& controller)
{
    QList<QWidget*> rows;
    rows.append(new MenuLabel(QStringLiteral("Task")));
    auto* edit = new MenuRow(QStringLiteral("Rename"));
    edit->setLeading(MenuMark::ofGlyph(kMenusGalleryPencil));
    QObject::connect(edit, &AppInteraction::tapped, edit, [&controller] { controller.close(); });
    rows.append(edit);
    auto* copy = new MenuRow(QStringLiteral("Copy link"));
    copy->setSubtitle(QStringLiteral("Anyone in the workspace can open it"));
    copy->setLeading(MenuMark::ofGlyph(kMenusGalleryLink));
    QObject::connect(copy, &AppInteraction::tapped, copy, [&controller] { controller.close(); });
    rows.append(copy);
    auto* duplicate = new MenuRow(QStringLiteral("Duplicate"));
    duplicate->setLeading(MenuMark::ofGlyph(kMenusGalleryCopy));
    duplicate->setRowEnabled(false);
    rows.append(duplicate);
    rows.append(new MenuSeparator);
    auto* remove = new MenuRow(QStringLiteral("Delete"));
    remove->setLeading(MenuMark::ofGlyph(kMenusGalleryTrash));
    remove->setDestructive(true);
    QObject::connect(remove, &AppInteraction::tapped, remove, [&controller] { controller.close(); });
    rows.append(remove);
    return rows;
}

QList<PickerOption> menusGalleryStatuses()
{
    const auto dot = [](QColor color) {
        return [color](QPainter& painter, const QRectF& box) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(box.adjusted(2, 2, -2, -2));
        };
    };
    PickerOption todo{QStringLiteral("todo"), QStringLiteral("To do")};
    todo.iconPainter = dot(QColor(0x8E, 0x8E, 0x93));
    PickerOption progress{QStringLiteral("progress"), QStringLiteral("In progress")};
    progress.iconPainter = dot(QColor(0x0A, 0x84, 0xFF));
    PickerOption blocked{QStringLiteral("blocked"), QStringLiteral("Blocked")};
    blocked.icon = kMenusGalleryFlag;
    blocked.emphasis = PickerEmphasis::warning;
    blocked.description = QStringLiteral("Waiting on someone else");
    PickerOption done{QStringLiteral("done"), QStringLiteral("Done")};
    done.icon = kMenusGalleryCircle;
    done.disabled = true;
    return {todo, progress, blocked, done};
}

OptionPicker* menusGalleryPicker(const QVariant& value, bool isInline = false, bool readOnly = false,
                                 bool disabled = false)
{
    auto* picker = new OptionPicker;
    picker->setOptions(menusGalleryStatuses());
    picker->setSemanticLabel(QStringLiteral("Status"));
    picker->setValue(value);
    picker->setInline(isInline);
    picker->setReadOnly(readOnly);
    picker->setDisabled(disabled);
    picker->setOnChanged([picker](const QVariant& v) { picker->setValue(v); });
    return picker;
}

} // namespace menus_gallery_detail

MenusGallery::MenusGallery(QWidget* parent)
    : QWidget(parent), _status(std::make_unique<OwnChosenStatusController>(nullptr))
{
    using namespace menus_gallery_detail;
    setObjectName(QStringLiteral("menusGallery"));
    resize(1180, 780);
    _status->followRecord(true, ChosenStatus::busy);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(32);
    grid->setVerticalSpacing(10);

    // Column 1: an open anchored menu and its trigger.
    auto* first = new QVBoxLayout;
    first->setSpacing(10);
    first->addWidget(menusGalleryCaption(QStringLiteral("Anchored menu")));
    AnchoredMenuOptions options;
    options.width = 256;
    auto* menu = new AnchoredMenu(
        [](AnchoredMenuController& controller) -> QWidget* {
            auto* button = new AppButton(QStringLiteral("Actions"));
            button->setVariant(AppButtonVariant::outline);
            button->setSize(AppButtonSize::sm);
            button->setTrailingIcon(glyphs::kChevronDown);
            QObject::connect(button, &AppInteraction::tapped, button, [&controller] { controller.toggle(); });
            return button;
        },
        [](AnchoredMenuController& controller) { return menusGalleryRows(controller); }, options);
    first->addWidget(menu, 0, Qt::AlignLeft);
    _openOnShow = menu;
    first->addSpacing(250);
    first->addWidget(menusGalleryCaption(QStringLiteral("Menu items")));
    first->addWidget(new AppMenuItem(QStringLiteral("Edit profile"), kMenusGalleryPencil));
    first->addWidget(new AppMenuItem(QStringLiteral("Copy link"), kMenusGalleryLink));
    first->addWidget(menusGalleryCaption(QStringLiteral("Split buttons")));
    auto* splitRow = new QHBoxLayout;
    auto* primary = new SplitButton(QStringLiteral("Connect Google"), [](AnchoredMenuController&) {
        return QList<QWidget*>{menusGalleryInertRow(QStringLiteral("Calendar"))};
    });
    primary->setMenuTooltip(QStringLiteral("Choose what to sync"));
    auto* outline = new SplitButton(QStringLiteral("Add account"), [](AnchoredMenuController&) {
        return QList<QWidget*>{menusGalleryInertRow(QStringLiteral("Mail"))};
    });
    outline->setVariant(AppButtonVariant::outline);
    auto* loading = new SplitButton(QStringLiteral("Syncing"), [](AnchoredMenuController&) { return QList<QWidget*>(); });
    loading->setLoading(true);
    splitRow->addWidget(primary);
    splitRow->addWidget(outline);
    splitRow->addWidget(loading);
    splitRow->addStretch(1);
    first->addLayout(splitRow);
    first->addWidget(menusGalleryCaption(QStringLiteral("Rail select")));
    auto* railRow = new QHBoxLayout;
    auto* rail = new RailSelect(QStringLiteral("Sort by"),
                                {{QStringLiteral("updated"), QStringLiteral("Last updated")},
                                 {QStringLiteral("created"), QStringLiteral("Created")},
                                 {QStringLiteral("priority"), QStringLiteral("Priority"), QColor(0xFF, 0x9F, 0x0A)}},
                                QStringLiteral("priority"), {});
    rail->setFixedWidth(220);
    railRow->addWidget(rail);
    railRow->addWidget(new RailSortDirectionButton(true), 0, Qt::AlignBottom);
    railRow->addStretch(1);
    first->addLayout(railRow);
    first->addStretch(1);
    grid->addLayout(first, 0, 0);

    // Column 2: pickers and fields.
    auto* second = new QVBoxLayout;
    second->setSpacing(10);
    second->addWidget(menusGalleryCaption(QStringLiteral("Option pickers")));
    second->addWidget(menusGalleryPicker(QStringLiteral("progress")), 0, Qt::AlignLeft);
    second->addWidget(menusGalleryPicker(QStringLiteral("blocked")), 0, Qt::AlignLeft);
    auto* placeholder = menusGalleryPicker(QVariant());
    placeholder->setPlaceholder(PickerPlaceholder{QStringLiteral("Stage"), kMenusGalleryFlag});
    second->addWidget(placeholder, 0, Qt::AlignLeft);
    auto* alpha = menusGalleryPicker(QStringLiteral("todo"));
    alpha->setAlphaTag(QStringLiteral("ALPHA"));
    second->addWidget(alpha, 0, Qt::AlignLeft);
    second->addWidget(menusGalleryPicker(QStringLiteral("todo"), true), 0, Qt::AlignLeft);
    second->addWidget(menusGalleryPicker(QStringLiteral("progress"), false, true), 0, Qt::AlignLeft);
    second->addWidget(menusGalleryPicker(QStringLiteral("progress"), false, false, true), 0, Qt::AlignLeft);
    second->addWidget(menusGalleryCaption(QStringLiteral("Drop-down triggers")));
    auto* dropdown = new AppDropdownTrigger(QStringLiteral("Assignee"));
    dropdown->setIcon(kMenusGalleryCircle);
    second->addWidget(dropdown, 0, Qt::AlignLeft);
    auto* muted = new AppDropdownTrigger(QStringLiteral("No due date"));
    muted->setMuted(true);
    second->addWidget(muted, 0, Qt::AlignLeft);
    auto* inert = new AppDropdownTrigger(QStringLiteral("Inert"));
    inert->setInteractionEnabled(false);
    second->addWidget(inert, 0, Qt::AlignLeft);
    second->addWidget(menusGalleryCaption(QStringLiteral("Fields")));
    auto* field = new AppPickerField(QStringLiteral("Tue 15 Dec 2026"));
    field->setSemanticLabel(QStringLiteral("Due date"));
    field->setFixedWidth(260);
    second->addWidget(field);
    auto* menuField = new AppMenuField({{QStringLiteral("day"), QStringLiteral("Day")},
                                        {QStringLiteral("week"), QStringLiteral("Week")},
                                        {QStringLiteral("month"), QStringLiteral("Month")}},
                                       QStringLiteral("week"), {}, QStringLiteral("Calendar view"));
    menuField->setFixedWidth(260);
    second->addWidget(menuField);
    second->addStretch(1);
    grid->addLayout(second, 0, 1);

    // Column 3: the status menu's rows, the status panel and the date-time picker.
    auto* third = new QVBoxLayout;
    third->setSpacing(10);
    third->addWidget(menusGalleryCaption(QStringLiteral("Status menu")));
    QWidget* statusRows = menusGallerySurface(statusMenuRows(this, *_status, [] {}, StatusMenuFacts{.inCall = true}));
    third->addWidget(statusRows, 0, Qt::AlignLeft);
    third->addWidget(menusGalleryCaption(QStringLiteral("Date and time")));
    const QDate day(2026, 12, 15);
    auto* picker = new DateTimePickerPanel(QDateTime(day, QTime(10, 7, 30)), day.addYears(-1), day.addYears(2));
    picker->setFixedSize(DateTimePickerPanel::kDialogWidth - 80, 390);
    third->addWidget(new MenusGalleryCard(picker), 0, Qt::AlignLeft);
    third->addStretch(1);
    grid->addLayout(third, 0, 2);
    grid->setColumnStretch(2, 1);

    repaintOnThemeChange(this);
    // Last, so it stacks above the content.
    new OverlayHost(this);
}

MenusGallery::~MenusGallery() = default;

void MenusGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

void MenusGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (auto* menu = qobject_cast<AnchoredMenu*>(_openOnShow)) {
        QTimer::singleShot(0, menu, [menu] {
            if (!menu->isOpen())
                menu->open(std::nullopt, false);
        });
    }
}

} // namespace tolvik
