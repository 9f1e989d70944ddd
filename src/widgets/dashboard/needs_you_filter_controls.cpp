#include "widgets/dashboard/needs_you_filter_controls.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/glyph_icon.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace tolvik {

namespace {

constexpr char32_t kNeedsYouFilterGlyph = 0xE0DC;  // filter
constexpr char32_t kNeedsYouChipGlyph = 0xE0DC;    // filter
constexpr char32_t kNeedsYouClearGlyph = 0xE1B2;   // x

// The count over the filter button's corner.
class NeedsYouFilterBadge : public QWidget
{
public:
    explicit NeedsYouFilterBadge(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("needs-you-filter-badge"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(14, 14);
    }
    void setCount(int count)
    {
        _count = count;
        setVisible(count > 0);
        update();
    }
    int count() const { return _count; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentTokens().color(ColorRole::Accent));
        painter.drawEllipse(rect());
        QFont font = AppleTypography::captionStyle().toFont();
        font.setPixelSize(9);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(currentTokens().color(ColorRole::OnAccent));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(_count));
    }

private:
    int _count = 0;
};

} // namespace

QList<PickerOption> needsYouGroupPickerOptions()
{
    QList<PickerOption> options;
    for (const auto& option : needsYouGroupOptions()) {
        PickerOption picker;
        picker.id = needsYouGroupName(option.value);
        picker.displayName = option.label;
        options.append(picker);
    }
    return options;
}

QList<PickerOption> needsYouKindPickerOptions(const AttentionCounts& counts)
{
    QList<PickerOption> options;
    for (const auto& option : needsYouKindOptions(counts)) {
        PickerOption picker;
        picker.id = attentionKindWire(option.value);
        picker.displayName = option.label;
        picker.description = option.detail;
        options.append(picker);
    }
    return options;
}

NeedsYouFilterChip::NeedsYouFilterChip(const QString& label, QList<PickerOption> options, const QVariant& value,
                                       QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    QString selectedName;
    for (const PickerOption& option : options) {
        if (value.isValid() && option.id == value)
            selectedName = option.displayName;
    }
    const bool selected = !selectedName.isEmpty();

    _picker = new OptionPicker(this);
    _picker->setPlacement(MenuSide::bottom, MenuAlign::end);
    _picker->setMenuWidth(224);
    _picker->setSemanticLabel(label);
    _picker->setOptions(std::move(options));
    _picker->setValue(value);
    _picker->setTriggerBuilder([this, label, selected, selectedName](std::function<void()> toggle) -> QWidget* {
        auto* button = new AppButton(selected ? selectedName : label);
        button->setIcon(kNeedsYouChipGlyph);
        button->setSize(AppButtonSize::sm);
        button->setVariant(selected ? AppButtonVariant::secondary : AppButtonVariant::outline);
        button->setTooltip(selected ? label + QStringLiteral(": ") + selectedName : label);
        QObject::connect(button, &AppButton::tapped, button, [toggle] { toggle(); });
        _trigger = button;
        return button;
    });
    _picker->setOnChanged([this](const QVariant& chosenValue) { Q_EMIT chosen(chosenValue); });
    row->addWidget(_picker);
    if (selected) {
        _clear = new AppIconButton(kNeedsYouClearGlyph, QStringLiteral("Clear ") + label.toLower(), this);
        _clear->setBoxSize(24);
        _clear->setIconSize(12);
        connect(_clear, &AppIconButton::tapped, this, [this] { Q_EMIT chosen(QVariant()); });
        row->addWidget(_clear);
    }
}

NeedsYouFilterChips::NeedsYouFilterChips(NeedsYouFilters filters, AttentionCounts counts, QWidget* parent)
    : QWidget(parent), _filters(filters)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* wrap = new WrapRow(8, this);
    column->addWidget(wrap);
    _group = new NeedsYouFilterChip(QStringLiteral("Group by"), needsYouGroupPickerOptions(),
                                    filters.group ? QVariant(needsYouGroupName(*filters.group)) : QVariant());
    _kind = new NeedsYouFilterChip(QStringLiteral("Kind"), needsYouKindPickerOptions(counts),
                                   filters.kind ? QVariant(attentionKindWire(*filters.kind)) : QVariant());
    wrap->add(_group);
    wrap->add(_kind);
    connect(_group, &NeedsYouFilterChip::chosen, this, [this](const QVariant& value) {
        Q_EMIT filtersChosen(_filters.withGroup(value.isValid() ? needsYouGroupFromName(value.toString()) : std::nullopt));
    });
    connect(_kind, &NeedsYouFilterChip::chosen, this, [this](const QVariant& value) {
        Q_EMIT filtersChosen(
            _filters.withKind(value.isValid() ? attentionKindFromWire(Json(value.toString().toStdString())) : std::nullopt));
    });
}

NeedsYouFilterButton::NeedsYouFilterButton(NeedsYouFilters filters, QWidget* parent) : QWidget(parent)
{
    _button = new AppIconButton(kNeedsYouFilterGlyph, QStringLiteral("Filters"), this);
    _badge = new NeedsYouFilterBadge(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_button);
    connect(_button, &AppIconButton::tapped, this, &NeedsYouFilterButton::pressed);
    setFilters(filters);
}

void NeedsYouFilterButton::setFilters(const NeedsYouFilters& filters)
{
    _filters = filters;
    _button->setTooltip(tooltip());
    auto* badge = static_cast<NeedsYouFilterBadge*>(_badge);
    badge->setCount(filters.activeCount());
    badge->move(_button->sizeHint().width() - badge->width() + 2, -2);
    badge->raise();
}

QString NeedsYouFilterButton::tooltip() const
{
    return needsYouFiltersTooltip(_filters);
}

int NeedsYouFilterButton::badgeCount() const
{
    return _badge->isVisibleTo(this) ? static_cast<NeedsYouFilterBadge*>(_badge)->count() : 0;
}

namespace {

constexpr char32_t kNeedsYouSheetCheck = 0xE06C; // check

// One dense row of the panel: the name, the detail at its end, a check mark on the chosen one.
class NeedsYouSheetRow : public QWidget
{
public:
    NeedsYouSheetRow(QString name, QString detail, bool chosen, QWidget* parent = nullptr)
        : QWidget(parent), _name(std::move(name)), _detail(std::move(detail)), _chosen(chosen)
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(36);
        setAccessibleName(_name);
        if (_chosen)
            _check = new AppFilledIcon(kNeedsYouSheetCheck, false, 14, currentTokens().colors.mePrimary, this);
    }
    std::function<void()> onTap;
    const QString& detail() const { return _detail; }
    bool chosen() const { return _chosen; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        const QRectF box = QRectF(rect()).adjusted(0, 2, 0, -2);
        if (_chosen || underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(_chosen ? tokens.colors.selectedFill : tokens.ink(5));
            painter.drawRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
        }
        const QFont nameFont = AppleTypography::subheadStyle().toFont();
        painter.setFont(nameFont);
        painter.setPen(tokens.ink(90));
        double right = box.right() - 12;
        if (_check)
            right -= 22; // the check mark's place
        if (!_detail.isEmpty()) {
            const QFont detailFont = AppleTypography::captionStyle().toFont();
            painter.setFont(detailFont);
            painter.setPen(tokens.ink(50));
            const int width = QFontMetrics(detailFont).horizontalAdvance(_detail);
            painter.drawText(QRectF(right - width, box.top(), width, box.height()), Qt::AlignVCenter, _detail);
            right -= width + 12;
        }
        painter.setFont(nameFont);
        painter.setPen(tokens.ink(90));
        const QRectF nameBox(box.left() + 12, box.top(), right - box.left() - 12, box.height());
        painter.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(nameFont).elidedText(_name, Qt::ElideRight, int(nameBox.width())));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void resizeEvent(QResizeEvent*) override
    {
        if (_check)
            _check->setGeometry(width() - 12 - 14, (height() - 14) / 2, 14, 14);
    }

private:
    QString _name;
    QString _detail;
    bool _chosen;
    AppFilledIcon* _check = nullptr;
};

} // namespace

NeedsYouFilterSheet::NeedsYouFilterSheet(NeedsYouFilters filters, AttentionCounts counts, QWidget* parent)
    : QWidget(parent), _filters(filters), _counts(std::move(counts))
{
    setObjectName(QStringLiteral("needs-you-filter-sheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void NeedsYouFilterSheet::setFilters(const NeedsYouFilters& filters)
{
    if (filters == _filters)
        return;
    _filters = filters;
    rebuild();
}

QWidget* NeedsYouFilterSheet::rowFor(const QString& key) const
{
    // The shown rows only: a body replaced a moment ago waits for its deletion.
    return _body ? _body->findChild<QWidget*>(QStringLiteral("needs-you-sheet-row:") + key) : nullptr;
}

QString NeedsYouFilterSheet::detailOf(const QString& key) const
{
    const auto* row = static_cast<NeedsYouSheetRow*>(rowFor(key));
    return row ? row->detail() : QString();
}

bool NeedsYouFilterSheet::isChecked(const QString& key) const
{
    const auto* row = static_cast<NeedsYouSheetRow*>(rowFor(key));
    return row && row->chosen();
}

void NeedsYouFilterSheet::rebuild()
{
    if (_body) {
        _body->hide();
        _body->deleteLater();
    }
    _body = new QWidget(this);
    layout()->addWidget(_body);
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(0);
    const auto section = [&](const QString& title, const QList<PickerOption>& options, const QString& chosen,
                             const QString& prefix, const std::function<NeedsYouFilters(const QString&)>& pick) {
        column->addWidget(new SectionLabel(title, SectionLabelDensity::panel));
        column->addSpacing(4);
        for (const PickerOption& option : options) {
            const QString id = option.id.toString();
            auto* row = new NeedsYouSheetRow(option.displayName, option.description, id == chosen, _body);
            row->setObjectName(QStringLiteral("needs-you-sheet-row:") + prefix + id);
            // The chosen row again clears the choice.
            const QString value = id == chosen ? QString() : id;
            row->onTap = [this, pick, value] { Q_EMIT filtersChosen(pick(value)); };
            column->addWidget(row);
        }
    };
    const NeedsYouFilters filters = _filters;
    section(QStringLiteral("Group by"), needsYouGroupPickerOptions(),
            filters.group ? needsYouGroupName(*filters.group) : QString(), QStringLiteral("group:"),
            [filters](const QString& value) {
                std::optional<NeedsYouGroup> group;
                for (const auto& option : needsYouGroupOptions()) {
                    if (needsYouGroupName(option.value) == value)
                        group = option.value;
                }
                return filters.withGroup(group);
            });
    column->addSpacing(16);
    section(QStringLiteral("Show only"), needsYouKindPickerOptions(_counts),
            filters.kind ? attentionKindWire(*filters.kind) : QString(), QStringLiteral("kind:"),
            [filters](const QString& value) {
                std::optional<AttentionKind> kind;
                for (const auto& option : needsYouKindOptions({})) {
                    if (attentionKindWire(option.value) == value)
                        kind = option.value;
                }
                return filters.withKind(kind);
            });
    column->addStretch(1);
    _body->show();
}

} // namespace tolvik
