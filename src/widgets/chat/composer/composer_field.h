#pragma once

#include "widgets/ui/text/atom_text_edit.h"

#include <memory>

namespace tolvik {

class RowTextLines;

// The composer's text field. While it is empty and has no focus it shows only its hint, and
// draws that from a line shaped once (the text edit shapes its hint again at every paint),
// pixel for pixel as the text edit draws it; focused, or with text, it paints as the text edit.
class ComposerField : public AtomTextEdit
{
public:
    explicit ComposerField(QWidget* parent = nullptr);
    ~ComposerField() override;

    // Whether the next paint draws the hint from its kept line.
    bool drawsKeptHint() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<RowTextLines> _hintLines;
};

} // namespace tolvik
