#pragma once

#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_placement.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace tolvik {

class MenuRow;

enum class PickerEmphasis { none, warning };

// One choice of a picker; `id` is what the picker reports.
struct PickerOption
{
    QVariant id;
    QString displayName;
    QString description;
    char32_t icon = 0;
    // Replaces `icon` (coloured dots, avatars): paints into a square of the given size.
    std::function<void(QPainter&, const QRectF&)> iconPainter;
    QColor color;
    PickerEmphasis emphasis = PickerEmphasis::none;
    bool disabled = false;
};

// Shown when nothing matches the value ("Stage", "Custom", ...).
struct PickerPlaceholder
{
    QString label;
    char32_t icon = 0;
};

// The application's single-choice picker: the current choice as a chip (or
// inline text) that opens an anchored menu of options; choosing one closes
// the menu and reports the option's id, also when it is the current one.
class OptionPicker : public QWidget
{
public:
    using TriggerBuilder = std::function<QWidget*(std::function<void()> toggle)>;

    explicit OptionPicker(QWidget* parent = nullptr);
    ~OptionPicker() override;

    void setValue(const QVariant& value);
    QVariant value() const { return _value; }
    void setOptions(QList<PickerOption> options);
    const QList<PickerOption>& options() const { return _options; }
    void setOnChanged(std::function<void(const QVariant&)> onChanged);
    void setSemanticLabel(const QString& label);
    void setPlaceholder(std::optional<PickerPlaceholder> placeholder);
    void setReadOnly(bool readOnly);
    void setDisabled(bool disabled);
    void setPlacement(MenuSide side, MenuAlign align);
    void setMenuWidth(double width);
    void setTriggerBuilder(TriggerBuilder builder);
    void setInline(bool isInline);
    void setSheetHeight(MenuSheetHeight height);
    void setOpenOnHover(bool openOnHover);
    // Text of the alpha tag drawn inside the chip (empty: none).
    void setAlphaTag(const QString& text);

    // The first option whose id equals the value, or -1.
    int selectedIndex() const;
    bool warningLook() const;
    // The selected option's name, else the placeholder's label, else the first option's name.
    QString shownText() const;
    // The shown text, after "<semantic label>: " when there is one.
    QString accessibleText() const;

    // The menu, absent when read-only.
    AnchoredMenu* menu() const { return _menu; }
    QWidget* triggerWidget() const;

private:
    friend class OptionPickerTrigger;
    void rebuild();
    QList<QWidget*> buildRows(AnchoredMenuController& controller);
    MenuRow* optionRow(int index, AnchoredMenuController& controller);

    QVariant _value;
    QList<PickerOption> _options;
    std::function<void(const QVariant&)> _onChanged;
    QString _semanticLabel;
    std::optional<PickerPlaceholder> _placeholder;
    bool _readOnly = false;
    bool _disabled = false;
    MenuSide _side = MenuSide::bottom;
    MenuAlign _align = MenuAlign::start;
    double _width = 224;
    TriggerBuilder _triggerBuilder;
    bool _inline = false;
    MenuSheetHeight _sheetHeight = MenuSheetHeight::open;
    bool _openOnHover = false;
    QString _alphaTag;
    QPointer<QWidget> _content;
    QPointer<AnchoredMenu> _menu;
};

} // namespace tolvik
