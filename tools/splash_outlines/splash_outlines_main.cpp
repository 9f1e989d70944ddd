// Writes the splash's text as glyph outlines into a C++ source file: the product name and the
// logo's stand-in mark, in the bundled font when the build has it (the fonts given on the command
// line), else in the font this machine would draw them in.
//   tolvik_splash_outlines <out.cpp> [font files...]
#include "widgets/shell/splash_outlines.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainterPath>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace {

QString splashOutlinesNumber(qreal value)
{
    QString text = QString::number(value, 'f', 3);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.append(u'0');
    // A float literal needs its point: "0f" is not one.
    return text == u"-0.0" ? QStringLiteral("0.0") : text;
}

void splashOutlinesWrite(QTextStream& out, const char* name, const tolvik::SplashTextLook& look)
{
    QFont font(QString::fromLatin1(tolvik::kSplashFontFamily));
    font.setPixelSize(look.pixelSize);
    font.setWeight(QFont::Light);
    font.setLetterSpacing(QFont::AbsoluteSpacing, look.letterSpacing);
    const QString text = QString::fromLatin1(look.text);
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QFontMetrics metrics(font);
    const QFontMetricsF exact(font);

    out << "constexpr SplashOutlinePoint k" << name << "Points[] = {\n";
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        out << "    {" << int(element.type) << ", " << splashOutlinesNumber(element.x) << "f, "
            << splashOutlinesNumber(element.y) << "f},\n";
    }
    out << "};\n";
    out << "constexpr SplashOutline k" << name << "{k" << name << "Points, " << path.elementCount() << ", "
        << splashOutlinesNumber(exact.horizontalAdvance(text)) << "f, " << metrics.ascent() << ", " << metrics.height()
        << "};\n";
}

} // namespace

int main(int argc, char** argv)
{
    // No display: the outlines need only the fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: tolvik_splash_outlines <out.cpp> [font files...]\n", stderr);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        if (QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[i])) < 0)
            std::fprintf(stderr, "tolvik_splash_outlines: %s is not a font; skipped\n", argv[i]);
    }
    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        std::fprintf(stderr, "tolvik_splash_outlines: cannot write %s\n", argv[1]);
        return 1;
    }
    QTextStream out(&file);
    out << "// Made by tolvik_splash_outlines when the program was built.\n"
           "#include \"widgets/shell/splash_outlines.h\"\n\n"
           "namespace tolvik {\nnamespace {\n\n";
    splashOutlinesWrite(out, "SplashTitle", tolvik::kSplashTitleLook);
    splashOutlinesWrite(out, "SplashMark", tolvik::kSplashMarkLook);
    out << "\n} // namespace\n\n"
           "const SplashOutline& splashTitleOutline()\n{\n    return kSplashTitle;\n}\n\n"
           "const SplashOutline& splashMarkOutline()\n{\n    return kSplashMark;\n}\n\n"
           "} // namespace tolvik\n";
    out.flush();
    if (out.status() != QTextStream::Ok || !file.commit()) {
        std::fprintf(stderr, "tolvik_splash_outlines: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
