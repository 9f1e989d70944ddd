#include "terminal_emulator/core/buffer/reflow.h"

#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/buffer/cell_anchor.h"
#include "terminal_emulator/core/buffer/line_ring.h"

#include <algorithm>
#include <optional>

namespace tolvik::term {

namespace {

// Fills lines of the target width one after another.
class LineBuilder
{
public:
    explicit LineBuilder(int width) : _width(width), _result(std::make_unique<BufferLine>(width)) { }

    int width() const { return _width; }
    int filled() const { return _filled; }
    bool isNotEmpty() const { return _filled > 0; }
    BufferLine& line() { return *_result; }

    void add(const BufferLine& source, int start, int count)
    {
        _result->copyFrom(source, start, _filled, count);
        _filled += count;
    }

    void setBuffer(std::unique_ptr<BufferLine> line, int filled)
    {
        _result = std::move(line);
        _filled = filled;
    }

    std::unique_ptr<BufferLine> take(bool wrapped)
    {
        std::unique_ptr<BufferLine> line = std::move(_result);
        line->isWrapped = wrapped;
        _result = std::make_unique<BufferLine>(_width);
        _filled = 0;
        return line;
    }

private:
    int _width;
    std::unique_ptr<BufferLine> _result;
    int _filled = 0;
};

// Moves the anchors of source whose column lies in [from, to] onto target, shifted by delta.
void moveAnchors(BufferLine& source, int from, int to, BufferLine& target, int delta)
{
    if (&source == &target || source.anchors().empty())
        return;
    const std::vector<CellAnchor*> anchors = source.anchors();
    for (CellAnchor* anchor : anchors) {
        if (anchor->x() >= from && anchor->x() <= to)
            anchor->reparent(target, anchor->x() + delta);
    }
}

// One logical line on its way to the new width.
class LineReflow
{
public:
    LineReflow(int oldWidth, int newWidth, std::vector<std::unique_ptr<BufferLine>>& out)
        : _oldWidth(oldWidth)
        , _newWidth(newWidth)
        , _out(out)
        , _firstOut(out.size())
    {
    }

    void add(std::unique_ptr<BufferLine> line)
    {
        const int trimmed = line->getTrimmedLength(_oldWidth);
        if (trimmed == 0) {
            _out.push_back(std::move(line));
            return;
        }
        if (outputEmpty() && !(_builder && _builder->isNotEmpty())) {
            BufferLine& first = *line;
            if (_newWidth < _oldWidth) {
                _out.push_back(std::move(line));
                if (trimmed > _newWidth) {
                    const int start = first.cellWidth(_newWidth - 1) == 2 ? _newWidth - 1 : _newWidth;
                    send(first, start, trimmed);
                }
            } else {
                builder().setBuffer(std::move(line), trimmed);
            }
            fitLine(first, _newWidth);
            if (first.cellWidth(_newWidth - 1) == 2) {
                first.setCell(_newWidth - 1, CursorStyle{}, 0);
                first.removeExtra(_newWidth - 1);
            }
            return;
        }
        send(*line, 0, trimmed);
        // The line's cells have moved; the line object itself is dropped here.
    }

    void finish()
    {
        if (_builder && _builder->isNotEmpty())
            _out.push_back(_builder->take(!outputEmpty()));
    }

private:
    bool outputEmpty() const { return _out.size() == _firstOut; }

    LineBuilder& builder()
    {
        if (!_builder)
            _builder.emplace(_newWidth);
        return *_builder;
    }

    void send(BufferLine& source, int from, int to)
    {
        LineBuilder& b = builder();
        int a = from;
        while (a < to) {
            const int room = _newWidth - b.filled();
            const int left = to - a;
            int count = left;
            bool full = false;
            if (left >= room) {
                count = room;
                full = true;
            }
            // A wide character moves whole to the next line; a line one cell wide takes it cut.
            if (full && count > 0 && source.cellWidth(a + count - 1) == 2 && (count > 1 || b.filled() > 0))
                --count;
            moveAnchors(source, a, a + count, b.line(), b.filled() - a);
            b.add(source, a, count);
            if (full)
                _out.push_back(b.take(!outputEmpty()));
            a += count;
        }
        moveAnchors(source, to, source.length(), b.line(), b.filled() - to);
    }

    int _oldWidth;
    int _newWidth;
    std::vector<std::unique_ptr<BufferLine>>& _out;
    std::size_t _firstOut;
    std::optional<LineBuilder> _builder;
};

} // namespace

void fitLine(BufferLine& line, int width)
{
    const int from = line.length();
    line.resize(width);
    line.blankCells(from, width);
}

std::vector<std::unique_ptr<BufferLine>> reflow(LineRing& lines, int oldWidth, int newWidth)
{
    oldWidth = std::max(1, oldWidth);
    newWidth = std::max(1, newWidth);
    std::vector<std::unique_ptr<BufferLine>> source = lines.takeAll();
    std::vector<std::unique_ptr<BufferLine>> out;
    out.reserve(source.size() + source.size() / 4);
    std::size_t i = 0;
    while (i < source.size()) {
        LineReflow line(oldWidth, newWidth, out);
        line.add(std::move(source[i++]));
        while (i < source.size() && source[i]->isWrapped)
            line.add(std::move(source[i++]));
        line.finish();
    }
    for (auto& line : out)
        fitLine(*line, newWidth);
    return out;
}

} // namespace tolvik::term
