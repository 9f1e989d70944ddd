#pragma once

#include <QWidget>

namespace tolvik {

// Stands for an e-mail address in lists of people: a 28 x 28 circle in ink 8
// with the line-icon font's e-mail glyph in ink 50.
class AddressAvatar : public QWidget
{
public:
    static constexpr int kSize = 28;
    static constexpr int kGlyphSize = 14;
    static constexpr char32_t kMailGlyph = 0xE10F;

    explicit AddressAvatar(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
