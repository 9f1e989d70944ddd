#pragma once

#include "models/dashboard/attention_answers.h"

#include <QWidget>

namespace tolvik {

class StateContainer;
class WendoStrip;

// One item of the "Needs you" list: its summary scrolling above the
// assistant strip at its foot.
class AttentionCard : public QWidget
{
public:
    AttentionCard(StateContainer& state, AttentionItem item, QWidget* parent = nullptr);

    WendoStrip* strip() const { return _strip; }

private:
    WendoStrip* _strip = nullptr;
};

} // namespace tolvik
