#pragma once

#include "widgets/ui/text/themed_label.h"

#include <optional>

namespace tolvik {

// A wallet form's small text: the caption style, in the given colour or the
// theme's quiet ink.
class WalletCaption : public ThemedLabel
{
    Q_OBJECT

public:
    explicit WalletCaption(const QString& text, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);
};

} // namespace tolvik
