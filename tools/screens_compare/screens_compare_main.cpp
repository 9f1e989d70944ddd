#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QTextStream>

#include <cstdio>

// Compares before/<name>.png with after/<name>.png for every image in before/. Prints one line per
// screen that differs (changed pixels and the box holding them) or is missing, and exits 1 if any did.
// With more folders (further renders of "before"), pixels that already differ between the two
// renders of the same code are where an animation or a clock is drawn: a change confined to them is
// told as "moving" and does not fail.
namespace {

struct ScreenDifference
{
    qint64 pixels = 0;
    QRect box;
    bool sizeChanged = false;
};

ScreenDifference differenceOf(const QImage& before, const QImage& after, const QRect& moving = {})
{
    ScreenDifference d;
    if (before.size() != after.size()) {
        d.sizeChanged = true;
        return d;
    }
    const QImage a = before.convertToFormat(QImage::Format_ARGB32);
    const QImage b = after.convertToFormat(QImage::Format_ARGB32);
    int left = a.width(), top = a.height(), right = -1, bottom = -1;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (ra[x] == rb[x] || moving.contains(x, y))
                continue;
            ++d.pixels;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (d.pixels > 0)
        d.box = QRect(QPoint(left, top), QPoint(right, bottom));
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() < 3) {
        out << "usage: tolvik-screens-compare <before-dir> <after-dir> [before-again-dir...]\n";
        return 2;
    }
    const QDir before(args[1]);
    const QDir after(args[2]);
    QList<QDir> agains;
    for (qsizetype i = 3; i < args.size(); ++i)
        agains.append(QDir(args[i]));
    int differing = 0;
    int same = 0;
    int moving = 0;
    for (const QString& name : before.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        const QImage a(before.filePath(name));
        const QImage b(after.filePath(name));
        if (b.isNull()) {
            out << "missing  " << name << '\n';
            ++differing;
            continue;
        }
        QRect movingBox;
        for (const QDir& again : agains) {
            const QImage c(again.filePath(name));
            if (!c.isNull())
                movingBox |= differenceOf(a, c).box;
        }
        const ScreenDifference d = differenceOf(a, b, movingBox);
        if (d.sizeChanged) {
            out << "size     " << name << "  " << a.width() << 'x' << a.height() << " -> " << b.width()
                << 'x' << b.height() << '\n';
            ++differing;
        } else if (d.pixels > 0) {
            out << "differs  " << name << "  " << d.pixels << " px in " << d.box.width() << 'x'
                << d.box.height() << '+' << d.box.x() << '+' << d.box.y() << '\n';
            ++differing;
        } else if (!movingBox.isEmpty() && differenceOf(a, b).pixels > 0) {
            out << "moving   " << name << "  only in " << movingBox.width() << 'x' << movingBox.height()
                << '+' << movingBox.x() << '+' << movingBox.y() << '\n';
            ++moving;
        } else {
            ++same;
        }
    }
    out << same << " same, " << moving << " differ only where something moves, " << differing
        << " differ\n";
    return differing == 0 ? 0 : 1;
}
