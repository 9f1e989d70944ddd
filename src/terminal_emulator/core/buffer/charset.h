#pragma once

#include <array>

namespace tolvik::term {

// The G0 and G1 designations of one buffer and the slot in use (SO and SI switch it).
class Charset
{
public:
    enum class Set : unsigned char { none, ascii, decSpecialGraphics, british };

    char32_t translate(char32_t c) const
    {
        // The British set differs from ASCII in one place: "#" is the pound sign.
        if (_current == Set::british)
            return c == U'#' ? char32_t(0x00A3) : c;
        if (_current != Set::decSpecialGraphics || c < 0x5f || c > 0x7e)
            return c;
        return decSpecialGraphics(c);
    }
    void use(int slot);
    // "0" DEC Special Graphics, "B" ASCII, "A" British; any other designator changes nothing.
    void designate(int slot, char32_t designator);
    void save();
    void restore();
    int slotInUse() const { return _slot; }

    static char32_t decSpecialGraphics(char32_t c);

private:
    void refresh() { _current = _designations[std::size_t(_slot)]; }

    std::array<Set, 2> _designations{Set::none, Set::none};
    int _slot = 0;
    std::array<Set, 2> _savedDesignations{Set::none, Set::none};
    int _savedSlot = 0;
    Set _current = Set::none;
};

} // namespace tolvik::term
