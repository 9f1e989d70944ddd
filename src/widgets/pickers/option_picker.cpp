#include "widgets/pickers/option_picker.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/property_chip.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tolvik {
namespace {

constexpr char32_t kOptionPickerCheck = 0xE06C;
constexpr char32_t kOptionPickerInlineCaret = 0xE06D;
constexpr double kOptionPickerChipSpacing = 6;
constexpr double kOptionPickerLeadingSize = 12;

} // namespace

// The chip (or inline text) that shows the current choice.
class OptionPickerTrigger : public AppInteraction
{
public:
    OptionPickerTrigger(OptionPicker* picker, bool interactive) : _picker(picker), _interactive(interactive)
    {
        setObjectName(picker->_inline ? QStringLiteral("option-picker-inline") : QStringLiteral("option-picker-chip"));
        setTouchTarget(false);
        setInteractionEnabled(interactive);
        setAccessibleName(picker->accessibleText());
    }

    bool caretShown() const { return _interactive && !_picker->_inline && isDesktopWidth(this); }

protected:
    double paintOpacity() const override { return _picker->_disabled ? 0.5 : 1.0; }

    const PickerOption* drawnOption() const
    {
        const int selected = _picker->selectedIndex();
        if (selected >= 0)
            return &_picker->_options[selected];
        if (!_picker->_placeholder && !_picker->_options.isEmpty())
            return &_picker->_options.first();
        return nullptr;
    }

    QString text() const
    {
        if (const PickerOption* option = drawnOption())
            return option->displayName;
        return _picker->_placeholder ? _picker->_placeholder->label : QString();
    }

    bool hasLeading() const
    {
        const PickerOption* option = drawnOption();
        if (option)
            return option->iconPainter || option->icon != 0;
        return _picker->_placeholder && _picker->_placeholder->icon != 0;
    }

    QSize contentSize() const override
    {
        const QFontMetricsF metrics(propertyChipFont());
        if (_picker->_inline) {
            const double w = metrics.horizontalAdvance(_picker->shownText()) + 4 + 16;
            const int minHeight = isDesktopWidth(this) ? 0 : kTouchTargetSize;
            return QSize(int(std::ceil(w)), std::max(minHeight, int(std::ceil(std::max(metrics.height(), 16.0)))));
        }
        double w = 2 * kPropertyChipInsetX + metrics.horizontalAdvance(text());
        int parts = 1;
        if (hasLeading()) {
            w += kOptionPickerLeadingSize;
            ++parts;
        }
        if (!_picker->_alphaTag.isEmpty()) {
            w += QFontMetricsF(AppleTypography::role(600, 9).toFont()).horizontalAdvance(_picker->_alphaTag) + 8;
            ++parts;
        }
        if (caretShown()) {
            w += 12;
            ++parts;
        }
        w += (parts - 1) * kOptionPickerChipSpacing;
        const double h = std::max<double>(propertyChipMinHeight(this), metrics.height() + 2 * kPropertyChipInsetY);
        return QSize(int(std::ceil(w)), int(std::ceil(h)));
    }

    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens tokens = currentTokens();
        const bool highlighted = _interactive && state.hot();
        const QFont font = propertyChipFont();
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        if (_picker->_inline) {
            const QColor color = highlighted ? tokens.colors.label : tokens.ink(InkStep::ink50);
            const QString shown = _picker->shownText();
            const double textWidth = std::min(metrics.horizontalAdvance(shown), box.width() - 20);
            painter.setPen(color);
            painter.drawText(QRectF(box.left(), box.top(), textWidth, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(shown, Qt::ElideRight, textWidth));
            paintAppGlyph(painter, QRectF(box.left() + textWidth + 4, box.center().y() - 8, 16, 16),
                          kOptionPickerInlineCaret, 16, withOpacity(tokens.colors.secondaryLabel, 0.5));
            return;
        }
        const bool warning = _picker->warningLook();
        const QColor textColor = warning ? tokens.colors.warning : tokens.ink(InkStep::ink60);
        const QColor fill = warning ? withOpacity(tokens.colors.warning, highlighted ? 0.15 : 0.10)
                                    : tokens.ink(highlighted ? InkStep::ink12 : InkStep::ink08);
        paintPropertyChip(painter, box, fill, _interactive && state.focused);

        double x = box.left() + kPropertyChipInsetX;
        const double cy = box.center().y();
        if (hasLeading()) {
            const QRectF square(x, cy - kOptionPickerLeadingSize / 2, kOptionPickerLeadingSize, kOptionPickerLeadingSize);
            const PickerOption* option = drawnOption();
            if (option && option->iconPainter) {
                painter.save();
                option->iconPainter(painter, square);
                painter.restore();
            } else {
                const char32_t glyph = option ? option->icon : _picker->_placeholder->icon;
                const QColor color = option && option->color.isValid() ? option->color : textColor;
                paintAppGlyph(painter, square, glyph, kOptionPickerLeadingSize, color);
            }
            x += kOptionPickerLeadingSize + kOptionPickerChipSpacing;
        }
        double right = box.right() - kPropertyChipInsetX;
        if (caretShown()) {
            paintAppGlyph(painter, QRectF(right - 12, cy - 6, 12, 12), glyphs::kChevronDown, 12, tokens.ink(20));
            right -= 12 + kOptionPickerChipSpacing;
        }
        if (!_picker->_alphaTag.isEmpty()) {
            const QFont tagFont = AppleTypography::role(600, 9).toFont();
            const double tagWidth = QFontMetricsF(tagFont).horizontalAdvance(_picker->_alphaTag) + 8;
            const QRectF tagBox(right - tagWidth, cy - 7, tagWidth, 14);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(tokens.colors.accentPurple, 0.15));
            painter.drawRoundedRect(tagBox, 3, 3);
            painter.setFont(tagFont);
            painter.setPen(tokens.colors.accentPurple);
            painter.drawText(tagBox, Qt::AlignCenter, _picker->_alphaTag);
            painter.setFont(font);
            right -= tagWidth + kOptionPickerChipSpacing;
        }
        painter.setPen(textColor);
        const QRectF textBox(x, box.top(), std::max(0.0, right - x), box.height());
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(text(), Qt::ElideRight, textBox.width() + 0.5));
    }

private:
    OptionPicker* _picker;
    bool _interactive;
};

OptionPicker::OptionPicker(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("optionPicker"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    rebuild();
}

OptionPicker::~OptionPicker() = default;

void OptionPicker::setValue(const QVariant& value)
{
    _value = value;
    rebuild();
}

void OptionPicker::setOptions(QList<PickerOption> options)
{
    _options = std::move(options);
    rebuild();
}

void OptionPicker::setOnChanged(std::function<void(const QVariant&)> onChanged)
{
    _onChanged = std::move(onChanged);
}

void OptionPicker::setSemanticLabel(const QString& label)
{
    _semanticLabel = label;
    rebuild();
}

void OptionPicker::setPlaceholder(std::optional<PickerPlaceholder> placeholder)
{
    _placeholder = std::move(placeholder);
    rebuild();
}

void OptionPicker::setReadOnly(bool readOnly)
{
    _readOnly = readOnly;
    rebuild();
}

void OptionPicker::setDisabled(bool disabled)
{
    _disabled = disabled;
    rebuild();
}

void OptionPicker::setPlacement(MenuSide side, MenuAlign align)
{
    _side = side;
    _align = align;
    rebuild();
}

void OptionPicker::setMenuWidth(double width)
{
    _width = width;
    rebuild();
}

void OptionPicker::setTriggerBuilder(TriggerBuilder builder)
{
    _triggerBuilder = std::move(builder);
    rebuild();
}

void OptionPicker::setInline(bool isInline)
{
    _inline = isInline;
    rebuild();
}

void OptionPicker::setSheetHeight(MenuSheetHeight height)
{
    _sheetHeight = height;
    rebuild();
}

void OptionPicker::setOpenOnHover(bool openOnHover)
{
    _openOnHover = openOnHover;
    rebuild();
}

void OptionPicker::setAlphaTag(const QString& text)
{
    _alphaTag = text;
    rebuild();
}

int OptionPicker::selectedIndex() const
{
    for (int i = 0; i < _options.size(); ++i) {
        if (_options[i].id == _value)
            return i;
    }
    return -1;
}

bool OptionPicker::warningLook() const
{
    const int selected = selectedIndex();
    return selected >= 0 && _options[selected].emphasis == PickerEmphasis::warning;
}

QString OptionPicker::shownText() const
{
    const int selected = selectedIndex();
    if (selected >= 0)
        return _options[selected].displayName;
    if (_placeholder)
        return _placeholder->label;
    if (!_options.isEmpty())
        return _options.first().displayName;
    return {};
}

QString OptionPicker::accessibleText() const
{
    if (_semanticLabel.isEmpty())
        return shownText();
    return _semanticLabel + QStringLiteral(": ") + shownText();
}

QWidget* OptionPicker::triggerWidget() const
{
    if (_menu)
        return _menu->trigger();
    return _content;
}

void OptionPicker::rebuild()
{
    const bool wasOpen = _menu && _menu->isOpen();
    if (_menu)
        _menu->close();
    delete _content;
    _menu.clear();
    setAccessibleName(accessibleText());

    if (_readOnly && _inline) {
        auto* trigger = new OptionPickerTrigger(this, false);
        _content = trigger;
    } else if (_readOnly) {
        _content = new OptionPickerTrigger(this, false);
    } else {
        AnchoredMenuOptions options;
        options.side = _side;
        options.align = _align;
        options.width = _width;
        options.sheetHeight = _sheetHeight;
        options.openOnHover = _openOnHover && !_disabled;
        auto* menu = new AnchoredMenu(
            [this](AnchoredMenuController& controller) -> QWidget* {
                if (_triggerBuilder)
                    return _triggerBuilder([&controller] { controller.toggle(); });
                auto* trigger = new OptionPickerTrigger(this, !_disabled);
                trigger->setInteractionEnabled(!_disabled);
                connect(trigger, &AppInteraction::tapped, this, [&controller] { controller.toggle(); });
                return trigger;
            },
            [this](AnchoredMenuController& controller) { return buildRows(controller); }, options);
        _menu = menu;
        _content = menu;
    }
    layout()->addWidget(_content);
    updateGeometry();
    if (wasOpen && _menu)
        _menu->open();
}

QList<QWidget*> OptionPicker::buildRows(AnchoredMenuController& controller)
{
    QList<QWidget*> rows;
    for (int i = 0; i < _options.size(); ++i)
        rows.append(optionRow(i, controller));
    return rows;
}

MenuRow* OptionPicker::optionRow(int index, AnchoredMenuController& controller)
{
    const PickerOption& option = _options[index];
    const AppTokens tokens = currentTokens();
    const bool selected = index == selectedIndex();
    auto* row = new MenuRow(option.displayName);
    row->setObjectName(QStringLiteral("optionPicker.row.") + option.displayName);
    row->setSubtitle(option.description);
    if (option.iconPainter) {
        const auto paint = option.iconPainter;
        row->setLeading(MenuMark::ofPainter(14, [paint](QPainter& p, const QRectF& box, const QColor&) { paint(p, box); }));
    } else if (option.icon != 0) {
        row->setLeading(MenuMark::ofGlyph(option.icon, 14, option.color));
    }
    // Rows of a narrow window are taller and mark only the chosen one.
    if (menuUsesSheet(static_cast<const QWidget*>(this))) {
        row->setMinimumRowHeight(menuRowMinHeight(static_cast<const QWidget*>(this)) + 8);
        if (selected)
            row->setTrailing(MenuMark::ofGlyph(kOptionPickerCheck, 16, tokens.colors.secondaryLabel));
    } else {
        row->setTrailing(MenuMark::ofGlyph(kOptionPickerCheck, 14, tokens.colors.success).asHidden(!selected));
    }
    row->setSelected(selected);
    row->setRowEnabled(!option.disabled);
    const QVariant id = option.id;
    QPointer<OptionPicker> self(this);
    connect(row, &AppInteraction::tapped, this, [self, id, &controller] {
        controller.close();
        if (self && self->_onChanged) {
            const auto onChanged = self->_onChanged;
            onChanged(id);
        }
    });
    return row;
}

} // namespace tolvik
