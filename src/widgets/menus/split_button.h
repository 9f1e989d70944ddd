#pragma once

#include "widgets/menus/anchored_menu.h"
#include "widgets/ui/controls/app_button.h"

#include <QPointer>
#include <QString>
#include <QWidget>


namespace tolvik {

// A button with a joined caret that opens a menu of related choices (below,
// aligned to the end). The caret is enabled only while the main action is.
class SplitButton : public QWidget
{
    Q_OBJECT

public:
    SplitButton(const QString& label, AnchoredMenu::ItemsBuilder menuBuilder, QWidget* parent = nullptr);

    void setIcon(char32_t glyph);
    // Off disables the main action and the caret (on by default).
    void setInteractionEnabled(bool enabled);
    void setLoading(bool loading);
    void setVariant(AppButtonVariant variant);
    void setSize(AppButtonSize size);
    void setMenuTooltip(const QString& tooltip);
    void setMenuWidth(double width);

    AppButton* mainButton() const { return _main; }
    AppButton* caret() const { return _caret; }
    AnchoredMenu* menu() const { return _menu; }

Q_SIGNALS:
    // The main action was pressed.
    void tapped();

private:
    void apply();

    AppButton* _main = nullptr;
    QPointer<AppButton> _caret;
    AnchoredMenu* _menu = nullptr;
    QWidget* _divider = nullptr;
    bool _enabled = true;
    bool _loading = false;
    AppButtonVariant _variant = AppButtonVariant::primary;
};

} // namespace tolvik
