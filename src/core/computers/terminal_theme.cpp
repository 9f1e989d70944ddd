#include "core/computers/terminal_theme.h"

#include "core/theme/app_tokens.h"

namespace tolvik {

QColor terminalBackgroundFor(const AppTokens& tokens)
{
    return tokens.color(ColorRole::Background);
}

term::TerminalTheme terminalThemeFor(const AppTokens& tokens)
{
    const QColor background = terminalBackgroundFor(tokens);
    // The painter fills cells opaquely, so the ink steps are mixed over the background here.
    const auto over = [&](int step) { return AppTokens::compositeOver(background, tokens.ink(step), tokens.ink(step).alphaF()); };
    return term::TerminalTheme::withStandardColors(over(90), over(20), over(90), background);
}

} // namespace tolvik
