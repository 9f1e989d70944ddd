#include "widgets/chat/transcript/transcript_warm_up.h"

#include "core/text/link_recognition.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/messages/message_text_spans.h"
#include "models/chat/rooms/room_header_rules.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/chat/transcript/message_row_layout.h"
#include "widgets/chat/transcript/message_text_part.h"
#include "widgets/people/avatar_image.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/people/person_identity.h"

#include "utils/time/instant.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace tolvik {
namespace {

// Glyphs are rasterised and cached per quarter-pixel phase of where they start,
// counted from a 64th early: the first quarter is a 64th short, so steps of a
// quarter miss it for some glyphs; steps of an eighth reach all four for every
// glyph. (A start one 64th short of a pixel has a fifth phase, left cold.)
template<typename Paint>
void paintAtGlyphPhases(QPainter& painter, Paint paint)
{
    for (int phase = 0; phase < 8; ++phase) {
        painter.save();
        painter.translate(phase * 0.125, 0);
        paint(painter);
        painter.restore();
    }
}

// Every letter, digit and common sign, and the pairs the body font joins into one glyph.
QString warmUpLetters()
{
    return QStringLiteral("abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 .,:;!?'\"-()@#%&+/ "
                          "off fit flat little -> <-");
}

// Room rows' senders and the header show the medium disc. Initials that fit keep the base
// font, drawn centred at any phase: its capitals are ready at all of them.
void warmUpAvatarDiscFont()
{
    const double d = personAvatarDiameter(PersonAvatarSize::md);
    const QRectF rect(0, 0, d, d);
    QImage image(QSize(static_cast<int>(d), static_cast<int>(d)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QString initials = QStringLiteral("AW");
    paintAvatarDisc(painter, rect, Qt::gray, Qt::white, initials,
                    avatarDiscFont(avatarDiscBaseFont(rect, 0.38), rect, initials), nullptr);
    painter.end();
    const QScreen* screen = QGuiApplication::primaryScreen();
    PersonAvatar::prepareDiscs(PersonAvatarSize::md, screen ? screen->devicePixelRatio() : 1.0);

    // Opaque, as the window's backing store: glyphs are cached per format.
    QImage capitals(QSize(420, int(d)), QImage::Format_RGB32);
    capitals.fill(Qt::white);
    QPainter letters(&capitals);
    letters.setRenderHint(QPainter::Antialiasing);
    letters.setFont(avatarDiscBaseFont(rect, 0.38));
    letters.setPen(Qt::black);
    paintAtGlyphPhases(letters, [&](QPainter& p) {
        p.drawText(QPointF(0, d * 0.7), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    });
}

// The kit's labelled keys (the side pane's "Start a new thread" first): their label
// font and the plus before it sit wherever the key's width centres them.
void warmUpButtonLabels()
{
    QImage image(QSize(900, 48), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setFont(AppButton::labelFont(AppButtonSize::md));
    const QString text = warmUpLetters();
    paintAtGlyphPhases(painter, [&](QPainter& p) { p.drawText(QPointF(0, 18), text); });
    const double icon = AppButton::iconSize(AppButtonSize::md);
    paintAtGlyphPhases(painter, [&](QPainter& p) {
        paintAppGlyph(p, QRectF(0, 24, icon, icon), glyphs::kPlus, icon, Qt::black);
    });
}

// The finders are function-local statics: the first text through compiles them.
void warmUpTextFinders()
{
    (void)messageContentSpans(QStringLiteral("See example.org and @team\n\nthen https://example.org/a"), MessageTextContext{});
    (void)containsBareDomain(QStringLiteral("no domain here"));
    (void)isPlaceholderMemberName(QStringLiteral("+100"));
}

// One short text through the transcript's own layout and painting, with no
// shared layouts: the body font's engine, shaping and common glyphs are ready.
void warmUpMessageText(int viewportWidth)
{
    MessageTextPart::Options options;
    options.spans = messageContentSpans(
        QStringLiteral("The quick brown fox jumps over the lazy dog. THE FIVE BOXING WIZARDS JUMP QUICKLY! 0123456789, "
                       "(yes?) \"ok\" - 'fine': done; @ # % & * + = / ~ off fit flat little -> <-"),
        MessageTextContext{});
    options.viewportWidth = viewportWidth;
    MessageTextPart part(std::move(options), currentTokens());
    const QSize size = part.layout(420);
    if (size.isEmpty())
        return;
    // Opaque, as the window's backing store: glyphs are cached per format.
    QImage image(size + QSize(1, 0), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintAtGlyphPhases(painter, [&part](QPainter& p) { part.paint(p, QPoint(0, 0)); });
}

// One whole row, sender and time included, painted as the window paints it: the fonts of a
// row's name and meta line and their glyphs are ready too.
void warmUpMessageRow(int viewportWidth)
{
    auto context = std::make_shared<MessageBubbleContext>();
    context->isGroupChat = true;
    MessageBubble bubble(context);
    MessageBubbleInputs inputs;
    inputs.message.id = QStringLiteral("warm-up-row");
    inputs.message.senderId = QStringLiteral("warm-up-sender");
    inputs.message.senderName = QStringLiteral("Ada Lind Noor Haddad");
    inputs.message.content = QStringLiteral("Message 12 in room 34, with a little text: 0123456789.");
    // Any time shows the meta line's digits; a fixed one keeps the step off the clock.
    inputs.message.createdAt = Instant::fromSeconds(1'700'000'000);
    inputs.showAvatar = true;
    bubble.bind(std::move(inputs));
    const int width = std::clamp(viewportWidth / 2, 320, 720);
    bubble.resize(width, bubble.heightForWidth(width));
    if (bubble.height() <= 0)
        return;
    QImage image(bubble.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    bubble.render(&image);
}

// The row's own fonts (sender, meta line, labels): a widget renders at whole pixels, so the
// row above leaves the other phases cold.
QList<QFont> warmUpRowFonts(int viewportWidth)
{
    QList<QFont> fonts = {AppleTypography::chatTitleStyle(viewportWidth).toFont(), chatRowFont(12), chatRowFont(12, true),
                          chatRowFont(10), chatRowFont(13)};
    QFont strong = chatRowFont(13);
    strong.setWeight(QFont::DemiBold);
    fonts.append(strong);
    return fonts;
}

// One font at every phase: a step each, as all of them at once hold the thread for tens of ms.
void warmUpGlyphPhases(const QFont& font)
{
    const QString text = warmUpLetters();
    QImage image(QSize(1100, 24), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setFont(font);
    paintAtGlyphPhases(painter, [&](QPainter& p) { p.drawText(QPointF(0, 18), text); });
}

} // namespace

QList<std::function<void()>> transcriptWarmUpSteps(int viewportWidth)
{
    QList<std::function<void()>> steps{
        warmUpAvatarDiscFont,
        warmUpTextFinders,
        warmUpButtonLabels,
        [viewportWidth] { warmUpMessageText(viewportWidth); },
        [viewportWidth] { warmUpMessageRow(viewportWidth); },
    };
    for (const QFont& font : warmUpRowFonts(viewportWidth))
        steps.append([font] { warmUpGlyphPhases(font); });
    return steps;
}

} // namespace tolvik
