#pragma once

#include <QString>

class QWidget;

namespace tolvik {

class EmbedLinksSection;
class StateContainer;

// The linked-products block bound to the window's links holder and to the
// embeds feature's release decision.
EmbedLinksSection* embedLinksBlock(StateContainer& state, const QString& header, QWidget* parent = nullptr);

} // namespace tolvik
