#include "widgets/ui/controls/app_tag.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_spacing.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_pack_registry.h"
#include "core/theme/theme_pack.h"
#include "widgets/ui/controls/glyph_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace tolvik {
namespace {

constexpr char32_t kTagGlyphWorkspace = 0xE1A4;
constexpr char32_t kTagGlyphLock = 0xE10B;
constexpr char32_t kTagGlyphPersonal = 0xE19F;
constexpr char32_t kTagGlyphServer = 0xE153;

QLabel* tagPlainLabel(const QString& text, const TextStyle& style)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(style.toFont());
    label->setWordWrap(false);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, style.color);
    label->setPalette(pal);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(style.color.name(QColor::HexArgb)));
    return label;
}

void tagWrapSingle(QWidget* parent, QWidget* child)
{
    auto* layout = new QHBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    parent->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A "·" drawn rather than set as label text, so screen readers skip it.
class TagSilentText : public QWidget
{
public:
    TagSilentText(const QString& text, const TextStyle& style) : _text(text), _font(style.toFont()), _color(style.color)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        const QFontMetrics fm(_font);
        setFixedSize(fm.horizontalAdvance(_text), fm.height());
    }
    QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(_font);
        p.setPen(_color);
        p.drawText(rect(), Qt::AlignCenter, _text);
    }

private:
    QString _text;
    QFont _font;
    QColor _color;
};

} // namespace

TagPill::TagPill(const QString& label, const QColor& foreground, const QColor& fill, std::optional<QColor> borderColor,
                 TagPillOptions options, QWidget* parent)
    : QWidget(parent), _label(label),
      // A tint's own hue as text reads too faintly on it (the warning on its 15 %): darkened
      // (lightened in dark) until it reads on the fill over the ground.
      _foreground(AppTokens::readableOn(foreground, AppTokens::compositeOver(currentTokens().colors.systemBackground,
                                                                              fill, fill.alphaF()))),
      _fill(fill), _border(borderColor),
      _compact(options.compact), _icon(options.icon), _fontWeight(options.fontWeight),
      _letterSpacing(options.letterSpacing), _trailing(std::move(options.trailing))
{
    setObjectName(QStringLiteral("tag-pill"));
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(4);
    row->setContentsMargins(_compact ? QMargins(4, 0, 4, 0) : QMargins(6, 2, 6, 2));
    row->setSizeConstraint(QLayout::SetFixedSize);
    if (_icon != 0) {
        auto* icon = new AppFilledIcon(_icon, false, 12, _foreground);
        icon->setObjectName(QStringLiteral("tag-pill-icon"));
        row->addWidget(icon, 0, Qt::AlignVCenter);
    }
    _labelWidget = tagPlainLabel(label, effectiveLabelStyle());
    _labelWidget->setObjectName(QStringLiteral("tag-pill-label"));
    row->addWidget(_labelWidget, 0, Qt::AlignVCenter);
    for (QWidget* w : _trailing)
        row->addWidget(w, 0, Qt::AlignVCenter);
    // The label follows the text size; the fixed-size row then fits it.
    onThemeChange(this, [this] {
        if (_labelWidget)
            _labelWidget->setFont(effectiveLabelStyle().toFont());
    });
}

TagPill* TagPill::tinted(const QColor& color, const QString& label, TagPillOptions options, QWidget* parent)
{
    const bool bordered = options.bordered;
    return new TagPill(label, color, withOpacity(color, 0.15),
                       bordered ? std::optional<QColor>(withOpacity(color, 0.30)) : std::nullopt, std::move(options),
                       parent);
}

TextStyle TagPill::labelStyle(const QColor& color, std::optional<int> weight)
{
    return AppleTypography::role(weight.value_or(700), 10).withColor(color);
}

TextStyle TagPill::effectiveLabelStyle() const
{
    TextStyle style = labelStyle(_foreground, _fontWeight);
    if (_letterSpacing)
        style.letterSpacing = *_letterSpacing;
    return style;
}

void TagPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double bw = _border ? AppleSpacing::borderWidthThin() : 0;
    const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    QPainterPath path;
    path.addRoundedRect(box, 4, 4);
    p.fillPath(path, _fill);
    if (_border && bw > 0) {
        p.setPen(QPen(*_border, bw));
        p.drawPath(path);
    }
}

ScopeTag::ScopeTag(SettingScope scope, const QString& workspaceName, bool adminsOnly, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("scope-tag"));
    const AppTokens& tokens = currentTokens();
    if (scope == SettingScope::workspace) {
        const QColor primary = AppleColors::getPrimary(tokens.brightness);
        TagPillOptions options;
        options.bordered = true;
        options.icon = kTagGlyphWorkspace;
        if (adminsOnly) {
            const TextStyle style = TagPill::labelStyle(primary);
            auto* dot = new TagSilentText(QStringLiteral("\u00B7"), style);
            dot->setObjectName(QStringLiteral("scope-tag-separator"));
            auto* lock = new AppFilledIcon(kTagGlyphLock, false, 12, primary);
            lock->setObjectName(QStringLiteral("scope-tag-lock"));
            QLabel* admins = tagPlainLabel(QStringLiteral("Admins"), style);
            admins->setObjectName(QStringLiteral("scope-tag-admins"));
            options.trailing = {dot, lock, admins};
        }
        const QString label = workspaceName.isEmpty() ? QStringLiteral("Workspace") : workspaceName;
        _pill = TagPill::tinted(primary, label, std::move(options));
        tagWrapSingle(this, _pill);
        return;
    }
    TagPillOptions options;
    options.icon = scope == SettingScope::personal ? kTagGlyphPersonal : kTagGlyphServer;
    const QString label = scope == SettingScope::personal ? QStringLiteral("Just you") : QStringLiteral("This server");
    _pill = new TagPill(label, tokens.ink(60), tokens.ink(8), tokens.ink(15), std::move(options));
    tagWrapSingle(this, _pill);
}

AlphaTag::AlphaTag(bool compact, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("alpha-tag"));
    TagPillOptions options;
    options.bordered = true;
    options.compact = compact;
    options.letterSpacing = ThemePackRegistry::instance().current().typography().sizeFactor;
    _pill = TagPill::tinted(AppleColors::getWarning(currentTokens().brightness),
                            compact ? QStringLiteral("A") : QStringLiteral("ALPHA"), std::move(options));
    tagWrapSingle(this, _pill);
}

} // namespace tolvik
