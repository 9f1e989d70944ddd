#pragma once

#include "widgets/menus/anchored_menu.h"
#include "widgets/ui/app_button.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace tolvik {

// A button with a joined caret that opens a menu of related choices (below,
// aligned to the end). The caret is enabled only while the main action is.
class SplitButton : public QWidget
{
public:
    SplitButton(const QString& label, AnchoredMenu::ItemsBuilder menuBuilder, QWidget* parent = nullptr);

    void setIcon(char32_t glyph);
    void setOnPressed(std::function<void()> onPressed);
    void setLoading(bool loading);
    void setVariant(AppButtonVariant variant);
    void setSize(AppButtonSize size);
    void setMenuTooltip(const QString& tooltip);
    void setMenuWidth(double width);

    AppButton* mainButton() const { return _main; }
    AppButton* caret() const { return _caret; }
    AnchoredMenu* menu() const { return _menu; }

private:
    void apply();

    AppButton* _main = nullptr;
    QPointer<AppButton> _caret;
    AnchoredMenu* _menu = nullptr;
    QWidget* _divider = nullptr;
    std::function<void()> _onPressed;
    bool _loading = false;
    AppButtonVariant _variant = AppButtonVariant::primary;
};

} // namespace tolvik
