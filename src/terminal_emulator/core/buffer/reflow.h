#pragma once

#include <memory>
#include <vector>

namespace tolvik::term {

class BufferLine;
class LineRing;

// Rewraps the ring's logical lines from one width to another and returns the new lines, each of
// the new width. The first line of every logical line is reused; wide characters are never cut;
// anchors follow their cells. The ring is left empty.
std::vector<std::unique_ptr<BufferLine>> reflow(LineRing& lines, int oldWidth, int newWidth);

// Resizes a line; cells that a longer length uncovers are blank, whatever the storage held.
void fitLine(BufferLine& line, int width);

} // namespace tolvik::term
