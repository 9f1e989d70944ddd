#include "terminal_emulator/core/buffer/charset.h"

namespace tolvik::term {

void Charset::use(int slot)
{
    _slot = slot == 1 ? 1 : 0;
    refresh();
}

void Charset::designate(int slot, char32_t designator)
{
    if (slot != 0 && slot != 1)
        return;
    if (designator == U'0')
        _designations[std::size_t(slot)] = Set::decSpecialGraphics;
    else if (designator == U'B')
        _designations[std::size_t(slot)] = Set::ascii;
    else if (designator == U'A')
        _designations[std::size_t(slot)] = Set::british;
    else
        return;
    refresh();
}

void Charset::save()
{
    _savedDesignations = _designations;
    _savedSlot = _slot;
}

void Charset::restore()
{
    _designations = _savedDesignations;
    _slot = _savedSlot;
    refresh();
}

char32_t Charset::decSpecialGraphics(char32_t c)
{
    static constexpr char32_t kDecSpecial[32] = {0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0,
        0x00B1, 0x2424, 0x240B, 0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD,
        0x251C, 0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7};
    if (c < 0x5f || c > 0x7e)
        return c;
    return kDecSpecial[c - 0x5f];
}

} // namespace tolvik::term
