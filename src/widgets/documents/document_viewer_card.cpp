#include "widgets/documents/document_viewer_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

constexpr char32_t kCardLinkGlyph = 0xE102;    // link
constexpr char32_t kCardFileGlyph = 0xE0C0;    // file
constexpr char32_t kCardOfflineGlyph = 0xE1AF; // wifi-off

class CardIcon final : public QWidget
{
public:
    CardIcon(char32_t glyph, QColor color, bool disc) : _glyph(glyph), _color(color), _disc(disc)
    {
        setFixedSize(disc ? 64 : 40, disc ? 64 : 40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (_disc) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(_color, 0.10));
            painter.drawEllipse(QRectF(rect()));
        }
        paintAppGlyph(painter, rect(), _glyph, 32, _color);
    }

private:
    char32_t _glyph;
    QColor _color;
    bool _disc;
};

// A rounded box on the highest surface with a small icon and one line of text.
class CardBox final : public QWidget
{
public:
    CardBox(char32_t glyph, const QString& text, bool elide) : _glyph(glyph), _text(text), _elide(elide)
    {
        setObjectName(QStringLiteral("documentViewerCardBox"));
        QFont font = AppleTypography::captionStyle().toFont();
        setFont(font);
        setMinimumHeight(elide ? 36 : 52);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    const QString& text() const { return _text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(5));
        painter.drawRoundedRect(QRectF(rect()), tokens.radii.large, tokens.radii.large);
        const QRectF icon(12, (height() - 16) / 2.0, 16, 16);
        paintAppGlyph(painter, icon, _glyph, 16, tokens.color(ColorRole::TextSecondary));
        painter.setPen(tokens.color(ColorRole::TextSecondary));
        const QRect textBox = rect().adjusted(36, 6, -12, -6);
        if (_elide)
            painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                             QFontMetrics(font()).elidedText(_text, Qt::ElideRight, textBox.width()));
        else
            painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, _text);
    }

private:
    char32_t _glyph;
    QString _text;
    bool _elide;
};

void setInk(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

DocumentViewerCard::DocumentViewerCard(Config config, QWidget* parent)
    : QWidget(parent), _config(std::move(config))
{
    setObjectName(QStringLiteral("documentViewerCard"));
    const AppTokens& tokens = currentTokens();
    const QColor primary = tokens.color(ColorRole::Accent);
    const QColor error = tokens.color(ColorRole::Error);
    const QColor toneColor = _config.tone == Tone::error    ? error
                             : _config.tone == Tone::accent ? _config.accent.value_or(primary)
                                                            : primary;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget(this);
    _column = column;
    column->setFixedWidth(400);
    outer->addStretch(1);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new CardIcon(_config.glyph, toneColor, _config.disc), 0, Qt::AlignHCenter);
    layout->addSpacing(24);

    const auto addLabel = [&](const QString& text, const QFont& font, const QColor& color, const char* name) {
        auto* label = new QLabel(text, column);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        label->setFont(font);
        setInk(label, color);
        layout->addWidget(label);
        _labels.append(label);
        return label;
    };
    QFont titleFont = AppleTypography::headingStyle().toFont();
    titleFont.setWeight(QFont::Bold);
    addLabel(_config.title, titleFont, _config.titleInTone ? toneColor : tokens.color(ColorRole::TextPrimary),
             "documentViewerCardTitle");
    if (_config.badge) {
        layout->addSpacing(8);
        auto* badge = new QLabel(*_config.badge, column);
        badge->setObjectName(QStringLiteral("documentViewerCardBadge"));
        QFont badgeFont = AppleTypography::captionStyle().toFont();
        badgeFont.setWeight(QFont::Bold);
        badge->setFont(badgeFont);
        badge->setContentsMargins(8, 2, 8, 2);
        badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 6px; }")
                                 .arg(toneColor.name(QColor::HexArgb), withOpacity(toneColor, 0.15).name(QColor::HexArgb)));
        layout->addWidget(badge, 0, Qt::AlignHCenter);
        _labels.append(badge);
    }
    if (_config.sizeText) {
        layout->addSpacing(6);
        addLabel(*_config.sizeText, AppleTypography::captionStyle().toFont(), tokens.color(ColorRole::TextSecondary),
                 "documentViewerCardSize");
    }
    if (!_config.message.isEmpty()) {
        layout->addSpacing(16);
        addLabel(_config.message, AppleTypography::bodyStyle().toFont(), tokens.color(ColorRole::TextSecondary),
                 "documentViewerCardMessage");
    }
    if (_config.noteBox) {
        layout->addSpacing(16);
        _boxTexts << *_config.noteBox;
        layout->addWidget(new CardBox(kCardOfflineGlyph, *_config.noteBox, false));
    }
    if (_config.fileBox) {
        layout->addSpacing(16);
        _boxTexts << *_config.fileBox;
        layout->addWidget(new CardBox(kCardFileGlyph, *_config.fileBox, true));
    }
    if (!_config.buttons.isEmpty()) {
        layout->addSpacing(32);
        QBoxLayout* row = _config.stacked ? static_cast<QBoxLayout*>(new QVBoxLayout)
                                          : static_cast<QBoxLayout*>(new QHBoxLayout);
        row->setSpacing(16);
        if (!_config.stacked)
            row->addStretch(1);
        for (const Button& spec : _config.buttons) {
            auto* button = new AppButton(spec.label, column);
            button->setObjectName(QStringLiteral("documentViewerCardButton"));
            button->setVariant(spec.outlined ? AppButtonVariant::outline : AppButtonVariant::primary);
            if (spec.outlined && _config.stacked)
                button->setSize(AppButtonSize::sm);
            if (spec.icon)
                button->setIcon(*spec.icon);
            button->setEnabled(spec.enabled);
            const QString id = spec.id;
            connect(button, &AppInteraction::tapped, this, [this, id] { Q_EMIT buttonPressed(id); });
            row->addWidget(button, 0, Qt::AlignHCenter);
            _buttons.append({spec.id, button});
        }
        if (!_config.stacked)
            row->addStretch(1);
        layout->addLayout(row);
    }
    if (_config.linkBox) {
        layout->addSpacing(24);
        _boxTexts << *_config.linkBox;
        layout->addWidget(new CardBox(kCardLinkGlyph, *_config.linkBox, true));
    }
}

void DocumentViewerCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // At most 420 wide and inside the padding: wrapped lines are measured at that width.
    const int columnWidth = std::clamp(width() - 48, 160, 420);
    _column->setFixedWidth(columnWidth);
    for (QLabel* label : std::as_const(_labels))
        if (label->wordWrap())
            label->setMinimumHeight(label->heightForWidth(columnWidth));
}

DocumentWebFrame::DocumentWebFrame(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void DocumentWebFrame::setOverlays(QWidget* veil, QWidget* floating)
{
    _veil = veil;
    _floating = floating;
    place();
}

void DocumentWebFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void DocumentWebFrame::place()
{
    if (_veil) {
        _veil->setGeometry(rect());
        _veil->raise();
    }
    if (_floating) {
        const QSize hint = _floating->sizeHint();
        _floating->setGeometry(width() - 16 - hint.width(), height() - 16 - hint.height(), hint.width(), hint.height());
        _floating->raise();
    }
}

AppButton* DocumentViewerCard::button(const QString& id) const
{
    for (const auto& [key, button] : _buttons)
        if (key == id)
            return button;
    return nullptr;
}

QStringList DocumentViewerCard::texts() const
{
    QStringList out;
    for (QLabel* label : _labels)
        out << label->text();
    out << _boxTexts;
    return out;
}

} // namespace tolvik
