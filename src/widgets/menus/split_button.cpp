#include "widgets/menus/split_button.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_spacing.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace tolvik {
namespace {

// The thin line between a primary button and its caret.
class SplitButtonDivider : public QWidget
{
public:
    SplitButtonDivider()
    {
        setObjectName(QStringLiteral("splitButton.divider"));
        setFixedSize(std::max(1, int(std::ceil(AppleSpacing::borderWidthThin()))), 32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const AppTokens tokens = currentTokens();
        painter.fillRect(rect(), tokens.colors.mePrimary);
        painter.fillRect(rect(), withOpacity(tokens.color(ColorRole::OnAccent), 0.25));
    }
};

} // namespace

SplitButton::SplitButton(const QString& label, AnchoredMenu::ItemsBuilder menuBuilder, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("splitButton"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _main = new AppButton(label);
    _main->setObjectName(QStringLiteral("splitButton.main"));
    _main->setJoin(AppButtonJoin::end);
    _main->setSize(AppButtonSize::sm);
    row->addWidget(_main);
    connect(_main, &AppInteraction::tapped, this, &SplitButton::tapped);
    _divider = new SplitButtonDivider;
    row->addWidget(_divider, 0, Qt::AlignVCenter);

    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::end;
    options.width = 256;
    options.sheetHeight = MenuSheetHeight::open;
    _menu = new AnchoredMenu(
        [this](AnchoredMenuController& controller) -> QWidget* {
            auto* caret = new AppButton;
            caret->setObjectName(QStringLiteral("splitButton.caret"));
            caret->setSize(AppButtonSize::iconSm);
            caret->setIcon(glyphs::kChevronDown);
            caret->setJoin(AppButtonJoin::start);
            connect(caret, &AppInteraction::tapped, caret, [&controller] { controller.toggle(); });
            _caret = caret;
            return caret;
        },
        std::move(menuBuilder), options, this);
    row->addWidget(_menu);
    apply();
}

void SplitButton::setIcon(char32_t glyph)
{
    _main->setIcon(glyph);
}

void SplitButton::setInteractionEnabled(bool enabled)
{
    _enabled = enabled;
    apply();
}

void SplitButton::setLoading(bool loading)
{
    _loading = loading;
    apply();
}

void SplitButton::setVariant(AppButtonVariant variant)
{
    _variant = variant;
    apply();
}

void SplitButton::setSize(AppButtonSize size)
{
    _main->setSize(size);
}

void SplitButton::setMenuTooltip(const QString& tooltip)
{
    if (_caret)
        _caret->setTooltip(tooltip);
}

void SplitButton::setMenuWidth(double width)
{
    AnchoredMenuOptions options = _menu->options();
    options.width = width;
    _menu->setOptions(options);
}

void SplitButton::apply()
{
    _main->setVariant(_variant);
    _main->setLoading(_loading);
    _main->setInteractionEnabled(_enabled);
    _divider->setVisible(_variant == AppButtonVariant::primary);
    if (_caret) {
        _caret->setVariant(_variant);
        _caret->setInteractionEnabled(_enabled && !_loading);
    }
    // An outline caret overlaps its neighbour so the two borders draw as one line.
    if (auto* row = qobject_cast<QHBoxLayout*>(layout()))
        row->setSpacing(_variant == AppButtonVariant::outline ? -int(std::ceil(AppleSpacing::borderWidthThin())) : 0);
    if (_loading && _menu->isOpen())
        _menu->close();
}

} // namespace tolvik
