#include "widgets/display/source_label.h"

#include "core/theme/apple_spacing.h"
#include "core/theme/apple_theme.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/display/clamped_text.h"
#include "widgets/display/connector_icon.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/display/web_link.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>

namespace tolvik {
namespace {

constexpr char32_t kSourceExternalLinkGlyph = 0xE0B9;

struct KnownSource
{
    const char* key;
    const char* name;
    ConnectorVisual visual;
    std::optional<char32_t> glyph;
};

const KnownSource kKnownSources[] = {
    {"google_drive", "Google Drive", ConnectorVisual::google, char32_t(0xE088)},
    {"notion", "Notion", ConnectorVisual::notion, std::nullopt},
    {"linear", "Linear", ConnectorVisual::linear, std::nullopt},
    {"slack", "Slack", ConnectorVisual::slack, std::nullopt},
};

const KnownSource* knownSource(const QString& vendor)
{
    for (const KnownSource& source : kKnownSources) {
        if (vendor == QLatin1String(source.key))
            return &source;
    }
    return nullptr;
}

ConnectorIcon* sourceMark(const QString& vendor)
{
    const KnownSource* source = knownSource(vendor);
    if (!source)
        return nullptr;
    auto* mark = new ConnectorIcon(source->visual, 16, source->glyph);
    mark->setObjectName(QStringLiteral("sourceMark"));
    return mark;
}

} // namespace

bool paintSourceMark(QPainter& painter, const QRectF& box, const QString& vendor, double glyphShare)
{
    const KnownSource* source = knownSource(vendor);
    if (!source)
        return false;
    paintConnectorMark(painter, box, source->visual, source->glyph, glyphShare);
    return true;
}

namespace {

QFont sourceTextFont(int weight)
{
    return AppleTypography::role(weight, 12).toFont();
}

} // namespace

QString sourceProductName(const QString& vendor)
{
    if (const KnownSource* source = knownSource(vendor))
        return QString::fromUtf8(source->name);
    QStringList words;
    for (const QString& piece : vendor.split(QLatin1Char('_'), Qt::SkipEmptyParts))
        words.append(piece.left(1).toUpper() + piece.mid(1));
    return words.join(QLatin1Char(' '));
}

QString sourceOpenLabel(const QString& vendor)
{
    if (vendor == QLatin1String("google_drive"))
        return QStringLiteral("Open in Google");
    return QStringLiteral("Open in ") + sourceProductName(vendor);
}

QString sourceHeading(const QString& vendor, const QString& reference)
{
    const QString name = sourceProductName(vendor);
    return reference.isEmpty() ? name : name + QStringLiteral(" \u00B7 ") + reference;
}

QString sourceTooltip(const QString& vendor, const QString& reference)
{
    const QString name = sourceProductName(vendor);
    if (reference.isEmpty())
        return QStringLiteral("Mirrored from ") + name;
    return QStringLiteral("Mirrors ") + reference + QStringLiteral(" in ") + name;
}

bool isKnownSource(const QString& vendor)
{
    return knownSource(vendor) != nullptr;
}

SourceLabel::SourceLabel(const QString& vendor, const QString& reference, const QString& url,
                         SourceLabelVariant variant, const QString& note, QList<QWidget*> trailing, bool hideOpen,
                         QWidget* parent)
    : QWidget(parent), _shown(variant)
{
    setObjectName(QStringLiteral("sourceLabel"));
    if (variant == SourceLabelVariant::mark && !isKnownSource(vendor))
        _shown = SourceLabelVariant::compact;
    switch (_shown) {
    case SourceLabelVariant::mark: {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        ConnectorIcon* mark = sourceMark(vendor);
        mark->setToolTip(sourceTooltip(vendor, reference));
        row->addWidget(mark);
        break;
    }
    case SourceLabelVariant::compact:
        buildCompact(vendor, reference);
        break;
    case SourceLabelVariant::bar:
        buildBar(vendor, reference, url, note, trailing, hideOpen);
        break;
    }
}

void SourceLabel::buildCompact(const QString& vendor, const QString& reference)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    if (ConnectorIcon* mark = sourceMark(vendor))
        row->addWidget(mark, 0, Qt::AlignVCenter);
    auto* heading = new ClampedText(
        sourceHeading(vendor, reference), [] { return sourceTextFont(AppleTypography::regular()); },
        [] { return currentTokens().ink(InkStep::ink40); }, 1);
    heading->setObjectName(QStringLiteral("sourceHeading"));
    row->addWidget(heading, 1);
    setToolTip(sourceTooltip(vendor, reference));
}

void SourceLabel::buildBar(const QString& vendor, const QString& reference, const QString& url, const QString& note,
                           const QList<QWidget*>& trailing, bool hideOpen)
{
    setAttribute(Qt::WA_StyledBackground, false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 16, 4);
    row->setSpacing(0);
    if (ConnectorIcon* mark = sourceMark(vendor)) {
        row->addWidget(mark, 0, Qt::AlignVCenter);
        row->addSpacing(8);
    }
    auto* heading = new ThemedLabel(
        sourceHeading(vendor, reference), [] { return sourceTextFont(AppleTypography::medium()); },
        [] { return currentTokens().ink(InkStep::ink60); });
    heading->setObjectName(QStringLiteral("sourceHeading"));
    row->addWidget(heading, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    if (!note.isEmpty()) {
        _noteText = note;
        auto* text = new ClampedText(
            note, [] { return sourceTextFont(AppleTypography::regular()); },
            [] {
                const ColorScheme& scheme = ThemeController::instance().theme().colorScheme;
                return scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
            },
            2);
        text->setObjectName(QStringLiteral("sourceNote"));
        text->setToolTip(note);
        _note = text;
        row->addWidget(text, 1, Qt::AlignVCenter);
    } else {
        row->addStretch(1);
    }
    for (QWidget* control : trailing) {
        if (!control)
            continue;
        row->addSpacing(8);
        row->addWidget(control, 0, Qt::AlignVCenter);
    }
    if (!url.isEmpty() && !hideOpen) {
        row->addSpacing(8);
        auto* open = new AppButton(sourceOpenLabel(vendor));
        open->setObjectName(QStringLiteral("sourceOpen"));
        open->setVariant(AppButtonVariant::secondary);
        open->setSize(AppButtonSize::xs);
        open->setIcon(kSourceExternalLinkGlyph);
        QPointer<SourceLabel> guard(this);
        connect(open, &AppInteraction::tapped, this, [guard, url] {
            const bool opened = openWebLink(url);
            if (guard)
                sayIfNotOpened(guard, opened);
        });
        _open = open;
        row->addWidget(open, 0, Qt::AlignVCenter);
    }
    applyNoteLines();
}

int SourceLabel::noteMaxLines() const
{
    return isDesktopWidth(this) ? 2 : 4;
}

void SourceLabel::applyNoteLines()
{
    if (auto* text = qobject_cast<ClampedText*>(_note))
        text->setMaxLines(noteMaxLines());
}

void SourceLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyNoteLines();
}

void SourceLabel::paintEvent(QPaintEvent*)
{
    if (_shown != SourceLabelVariant::bar)
        return;
    QPainter painter(this);
    const double border = AppleSpacing::borderWidthThin();
    painter.fillRect(QRectF(0, height() - border, width(), border), currentTokens().glassSeparator());
}

} // namespace tolvik
