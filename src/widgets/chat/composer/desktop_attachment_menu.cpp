#include "widgets/chat/composer/desktop_attachment_menu.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/common/window_corners.h"

#include <QCoreApplication>
#include <QHideEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

constexpr char32_t kAttachmentMenuTaskGlyph = 0xE16A;   // check-square
constexpr char32_t kAttachmentMenuDocGlyph = 0xE0CC;    // file-text
constexpr char32_t kAttachmentMenuEventGlyph = 0xE2BC;  // calendar-plus
constexpr char32_t kAttachmentMenuPollGlyph = 0xE068;   // bar-chart-2
constexpr char32_t kAttachmentMenuFileGlyph = 0xE0C0;   // file
constexpr char32_t kAttachmentMenuPhotosGlyph = 0xE0F6; // image
constexpr char32_t kAttachmentMenuCameraGlyph = 0xE064; // camera
constexpr char32_t kAttachmentMenuVoiceGlyph = 0xE118;  // mic
constexpr char32_t kAttachmentMenuScreenGlyph = 0xE11D; // monitor
constexpr int kAttachmentMenuWidth = 240;
constexpr qreal kAttachmentMenuRadius = 10;

QFont attachmentMenuFont(double size, int weight, double letterSpacing = 0)
{
    QFont font = AppleTypography::role(AppleTypography::regular(), int(size)).toFont();
    font.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

class AttachmentMenuHeading : public QWidget
{
public:
    AttachmentMenuHeading(const QString& label, QWidget* parent) : QWidget(parent), _label(label)
    {
        setFixedHeight(DesktopAttachmentMenu::kHeadingHeight);
        setEnabled(false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(attachmentMenuFont(11, 600, 0.6));
        painter.setPen(currentTokens().color(ColorRole::TextSecondary));
        painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, _label);
    }

private:
    QString _label;
};

class AttachmentMenuDivider : public QWidget
{
public:
    explicit AttachmentMenuDivider(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(DesktopAttachmentMenu::kDividerHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(0, height() / 2.0, width(), 1), currentTokens().ink(10));
    }
};

class AttachmentMenuRow : public AppInteraction
{
public:
    AttachmentMenuRow(const QString& label, char32_t icon, bool alpha, QWidget* parent)
        : AppInteraction(parent), _label(label), _icon(icon)
    {
        setFillWidth(true);
        setTouchTarget(false);
        setAccessibleName(label);
        if (alpha) {
            _alpha = new AlphaTag(true, this);
            _alpha->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }

protected:
    QSize contentSize() const override { return {kAttachmentMenuWidth - 12, DesktopAttachmentMenu::kRowHeight}; }

    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens& tokens = currentTokens();
        painter.setRenderHint(QPainter::Antialiasing);
        if (state.hot() || state.focused) {
            QPainterPath hot;
            hot.addRoundedRect(box.adjusted(4, 2, -4, -2), 6, 6);
            painter.fillPath(hot, tokens.ink(5));
        }
        const QRectF square(box.left() + 12, box.center().y() - 14, 28, 28);
        QPainterPath tile;
        tile.addRoundedRect(square, 7, 7);
        painter.fillPath(tile, tokens.ink(8));
        paintAppGlyph(painter, square.adjusted(6, 6, -6, -6), _icon, 16, tokens.ink(70));
        const QFont font = attachmentMenuFont(14, 500);
        painter.setFont(font);
        painter.setPen(tokens.color(ColorRole::TextPrimary));
        const double textLeft = square.right() + 12;
        double textRight = box.right() - 12;
        if (_alpha)
            textRight -= _alpha->sizeHint().width() + 8;
        const QRectF textBox(textLeft, box.top(), std::max(0.0, textRight - textLeft), box.height());
        const QString shown = QFontMetrics(font).elidedText(_label, Qt::ElideRight, int(textBox.width()));
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, shown);
        if (_alpha) {
            const int textWidth = QFontMetrics(font).horizontalAdvance(shown);
            const QSize tag = _alpha->sizeHint();
            _alpha->setGeometry(int(textLeft) + textWidth + 8, int(box.center().y() - tag.height() / 2.0), tag.width(),
                                tag.height());
        }
    }

private:
    QString _label;
    char32_t _icon;
    AlphaTag* _alpha = nullptr;
};

QString attachmentMenuRowKey(const QString& label)
{
    QString key = label;
    key.remove(QLatin1Char(' '));
    return QStringLiteral("attachmentMenu") + key;
}

} // namespace

DesktopAttachmentMenu::DesktopAttachmentMenu(DesktopAttachmentMenuActions actions, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("desktopAttachmentMenu"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(kAttachmentMenuWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(0);

    addHeading(QStringLiteral("Tolvik"));
    addRow(QStringLiteral("Tolvik Task"), kAttachmentMenuTaskGlyph, actions.taskMention);
    addRow(QStringLiteral("Tolvik Doc"), kAttachmentMenuDocGlyph, actions.documentMention);
    addRow(QStringLiteral("Event"), kAttachmentMenuEventGlyph, actions.event);
    addRow(QStringLiteral("Poll"), kAttachmentMenuPollGlyph, actions.poll);
    _entries.append(QStringLiteral("-"));
    column->addWidget(new AttachmentMenuDivider(this));
    addHeading(QStringLiteral("Attach"));
    addRow(QStringLiteral("File"), kAttachmentMenuFileGlyph, actions.file);
    addRow(QStringLiteral("Photos"), kAttachmentMenuPhotosGlyph, actions.photos);
    addRow(QStringLiteral("Camera"), kAttachmentMenuCameraGlyph, actions.camera);
    addRow(QStringLiteral("Voice message"), kAttachmentMenuVoiceGlyph, actions.voice);
    addRow(QStringLiteral("Record screen"), kAttachmentMenuScreenGlyph, actions.screenRecording, true);
    adjustSize();
    keepWindowCornersRound(this, kAttachmentMenuRadius);
}

void DesktopAttachmentMenu::addHeading(const QString& label)
{
    const QString shown = label.toUpper();
    _entries.append(shown);
    layout()->addWidget(new AttachmentMenuHeading(shown, this));
}

void DesktopAttachmentMenu::addRow(const QString& label, char32_t icon, const std::function<void()>& action, bool alpha)
{
    if (!action)
        return;
    auto* row = new AttachmentMenuRow(label, icon, alpha, this);
    row->setObjectName(attachmentMenuRowKey(label));
    connect(row, &AppInteraction::tapped, this, [this, action] {
        _chosen = action;
        close();
    });
    _entries.append(label);
    _rows.append(row);
    layout()->addWidget(row);
}

QWidget* DesktopAttachmentMenu::row(const QString& label) const
{
    const auto found = std::find_if(_rows.begin(), _rows.end(),
                                    [&](QWidget* w) { return w->accessibleName() == label; });
    return found == _rows.end() ? nullptr : *found;
}

void DesktopAttachmentMenu::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kAttachmentMenuRadius, kAttachmentMenuRadius);
    painter.fillPath(shape, tokens.color(ColorRole::Surface));
    painter.setPen(QPen(tokens.ink(10), 1));
    painter.drawPath(shape);
}

void DesktopAttachmentMenu::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (_closedOnce)
        return;
    _closedOnce = true;
    // The choice runs on the next turn, once the pop-up is gone; not when its context went.
    if (_chosen && !(_contextSet && !_runContext)) {
        QObject* context = _runContext ? _runContext.data() : static_cast<QObject*>(qApp);
        QTimer::singleShot(0, context, std::move(_chosen));
    }
    Q_EMIT closed();
}

DesktopAttachmentMenu* showDesktopAttachmentMenu(QWidget* anchor, DesktopAttachmentMenuActions actions)
{
    if (!anchor || !anchor->isVisible() || !anchor->window())
        return nullptr;
    auto* menu = new DesktopAttachmentMenu(std::move(actions), anchor->window());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPoint topLeft = anchor->mapToGlobal(QPoint(0, 0));
    QPoint at(topLeft.x(), topLeft.y() - menu->height());
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        if (at.y() < area.top())
            at.setY(anchor->mapToGlobal(QPoint(0, anchor->height())).y());
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - menu->width())));
    }
    menu->move(at);
    menu->setRunContext(anchor);
    menu->show();
    return menu;
}

} // namespace tolvik
