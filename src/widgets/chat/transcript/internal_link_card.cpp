#include "widgets/chat/transcript/internal_link_card.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace tolvik {

namespace {

constexpr int kLinkCardInset = 12;
constexpr int kLinkCardRadius = 12;
constexpr int kLinkCardIcon = 20;
constexpr int kLinkCardAvatar = 22;

QString linkCardIconGlyph(const QString& kind)
{
    if (kind == QLatin1String("task"))
        return QStringLiteral("☑");
    if (kind == QLatin1String("document"))
        return QStringLiteral("📄");
    if (kind == QLatin1String("meeting"))
        return QStringLiteral("📅");
    return QStringLiteral("🔗");
}

QString linkCardInitials(const QString& name)
{
    QString initials;
    for (const QString& part : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        initials += part.at(0).toUpper();
        if (initials.size() == 2)
            break;
    }
    return initials;
}

} // namespace

QFont linkCardFont(const AppTokens&, int pixelSize, QFont::Weight weight)
{
    QFont font = AppleTypography::role(AppleTypography::regular(), pixelSize).toFont();
    font.setWeight(weight);
    return font;
}

// Lines of `text` that fit `width`, the last cut with an ellipsis.
QStringList linkCardLines(const QString& text, const QFont& font, int width, int maxLines)
{
    const QFontMetrics metrics(font);
    QStringList lines;
    QString rest = text.simplified();
    while (!rest.isEmpty() && lines.size() < maxLines) {
        if (lines.size() == maxLines - 1 || metrics.horizontalAdvance(rest) <= width) {
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        int cut = rest.size();
        while (cut > 1 && metrics.horizontalAdvance(rest.left(cut)) > width)
            --cut;
        const int space = rest.left(cut + 1).lastIndexOf(QLatin1Char(' '));
        if (space > 0)
            cut = space;
        lines << rest.left(cut);
        rest = rest.mid(cut).trimmed();
    }
    return lines;
}

InternalLinkCard::InternalLinkCard(InternalLinkTarget target, InternalLinkPreviews* previews, AppTokens tokens,
                                   std::function<void()> open)
    : _target(std::move(target)), _previews(previews), _tokens(std::move(tokens)), _open(std::move(open))
{
    if (_previews) {
        _state = _previews->state(_target);
        _connection = QObject::connect(_previews, &InternalLinkPreviews::previewChanged,
                                       [this](const InternalLinkTarget& changed) {
                                           if (changed != _target)
                                               return;
                                           _state = _previews->state(_target);
                                           notifySizeChanged();
                                       });
    } else {
        _state.phase = InternalLinkPreviewState::Phase::loaded;
    }
}

InternalLinkCard::~InternalLinkCard()
{
    QObject::disconnect(_connection);
}

InternalLinkCard::Body InternalLinkCard::body() const
{
    switch (_state.phase) {
    case InternalLinkPreviewState::Phase::loading: return Body::skeleton;
    case InternalLinkPreviewState::Phase::failed: return Body::fallback;
    case InternalLinkPreviewState::Phase::loaded: break;
    }
    if (!_state.preview)
        return Body::fallback;
    return _state.preview->locked ? Body::locked : Body::loaded;
}

bool InternalLinkCard::isLocked() const
{
    return _state.phase == InternalLinkPreviewState::Phase::loaded && _state.preview && _state.preview->locked;
}

bool InternalLinkCard::isTappable() const
{
    return !isLocked() && static_cast<bool>(_open);
}

QString InternalLinkCard::eyebrow() const
{
    InternalLinkKind kind = _target.kind;
    if (_state.preview) {
        const QString text = _state.preview->kind;
        if (text == QLatin1String("task"))
            kind = InternalLinkKind::Task;
        else if (text == QLatin1String("document"))
            kind = InternalLinkKind::Document;
        else if (text == QLatin1String("meeting"))
            kind = InternalLinkKind::Meeting;
        else if (text == QLatin1String("share"))
            kind = InternalLinkKind::Share;
    }
    switch (kind) {
    case InternalLinkKind::Task: return QStringLiteral("Tolvik Task");
    case InternalLinkKind::Document: return QStringLiteral("Tolvik Doc");
    case InternalLinkKind::Meeting:
    case InternalLinkKind::CallInvite: return QStringLiteral("Tolvik Meet");
    case InternalLinkKind::Share: return QStringLiteral("Tolvik Link");
    }
    return {};
}

std::optional<QString> InternalLinkCard::hostOf(const QString& id)
{
    const QUrl url(id, QUrl::StrictMode);
    QString host = url.isValid() ? url.host() : QString();
    if (host.isEmpty())
        return std::nullopt;
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

QStringList InternalLinkCard::chips() const
{
    QStringList out;
    if (!_state.preview)
        return out;
    const InternalLinkPreview& preview = *_state.preview;
    if (preview.status && !preview.status->isEmpty() && preview.kind != QLatin1String("document"))
        out << *preview.status;
    out << preview.badges;
    return out;
}

QSize InternalLinkCard::layout(int width)
{
    const int outer = std::min(width, kMaxWidth);
    const int inner = std::max(1, outer - 2 * kLinkCardInset);
    const QFontMetrics eyebrowMetrics(linkCardFont(_tokens, 11, QFont::DemiBold));
    int height = kLinkCardInset + eyebrowMetrics.height() + 4;
    const QFont title = linkCardFont(_tokens, 14, QFont::DemiBold);
    const QFontMetrics titleMetrics(title);
    const QFontMetrics small(linkCardFont(_tokens, 12, QFont::Normal));
    _joinRect = {};
    switch (body()) {
    case Body::skeleton: height += 14 + 6 + 12 + 8 + 20; break;
    case Body::fallback:
        height += std::max(kLinkCardIcon, titleMetrics.height() + (hostOf(_target.id) ? 2 + small.height() : 0));
        break;
    case Body::locked: height += std::max(14, small.height()); break;
    case Body::loaded: {
        const InternalLinkPreview& preview = *_state.preview;
        const QString text = preview.title.isEmpty() ? QStringLiteral("Open in Tolvik") : preview.title;
        int head = int(linkCardLines(text, title, inner - kLinkCardIcon - 8, 2).size()) * titleMetrics.height();
        if (preview.subtitle && !preview.subtitle->isEmpty())
            head += 2 + small.height();
        height += std::max(kLinkCardIcon, head);
        const QStringList chipTexts = chips();
        if (!chipTexts.isEmpty()) {
            int x = 0;
            int rows = 1;
            for (const QString& chip : chipTexts) {
                const int w = small.horizontalAdvance(chip) + 16;
                if (x > 0 && x + w > inner) {
                    ++rows;
                    x = 0;
                }
                x += w + 6;
            }
            height += 8 + rows * (small.height() + 6) + (rows - 1) * 6;
        }
        if (!preview.avatars.isEmpty())
            height += 8 + kLinkCardAvatar;
        if (preview.joinable) {
            height += 10;
            _joinRect = QRect(kLinkCardInset, height, inner, small.height() + 16);
            height += _joinRect.height();
        }
        break;
    }
    }
    height += kLinkCardInset;
    _size = QSize(outer, height);
    return _size;
}

void InternalLinkCard::paint(QPainter& painter, QPoint origin) const
{
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = _tokens.color(ColorRole::Accent);
    const QColor onSurface = _tokens.color(ColorRole::TextPrimary);
    const QColor variant = _tokens.color(ColorRole::TextSecondary);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(0.5, 0.5, _size.width() - 1, _size.height() - 1), kLinkCardRadius, kLinkCardRadius);
    painter.fillPath(frame, _tokens.color(ColorRole::Surface));
    painter.setPen(QPen(withOpacity(_tokens.color(ColorRole::Border), 0.2), 1));
    painter.drawPath(frame);

    const int inner = _size.width() - 2 * kLinkCardInset;
    int y = kLinkCardInset;
    const QFont eyebrowFont = linkCardFont(_tokens, 11, QFont::DemiBold);
    const QFontMetrics eyebrowMetrics(eyebrowFont);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(primary, 0.9));
    painter.drawEllipse(QRectF(kLinkCardInset, y + (eyebrowMetrics.height() - 5) / 2.0, 5, 5));
    painter.setFont(eyebrowFont);
    painter.setPen(withOpacity(primary, 0.9));
    painter.drawText(QPoint(kLinkCardInset + 10, y + eyebrowMetrics.ascent()), eyebrow());
    y += eyebrowMetrics.height() + 4;

    const QFont title = linkCardFont(_tokens, 14, QFont::DemiBold);
    const QFontMetrics titleMetrics(title);
    const QFont smallFont = linkCardFont(_tokens, 12, QFont::Normal);
    const QFontMetrics small(smallFont);
    const int textX = kLinkCardInset + kLinkCardIcon + 8;
    const int textWidth = inner - kLinkCardIcon - 8;
    switch (body()) {
    case Body::skeleton: {
        const QColor block = withOpacity(onSurface, 0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(block);
        painter.drawRoundedRect(QRect(kLinkCardInset, y, 20, 20), 4, 4);
        painter.drawRoundedRect(QRect(textX, y, textWidth, 14), 4, 4);
        painter.drawRoundedRect(QRect(textX, y + 20, 120, 12), 4, 4);
        painter.drawRoundedRect(QRect(kLinkCardInset, y + 40, 80, 20), 4, 4);
        break;
    }
    case Body::fallback: {
        painter.setFont(linkCardFont(_tokens, kLinkCardIcon - 4, QFont::Normal));
        painter.setPen(primary);
        painter.drawText(QRect(kLinkCardInset, y, kLinkCardIcon, kLinkCardIcon), Qt::AlignCenter, QStringLiteral("🔗"));
        painter.setFont(title);
        painter.setPen(onSurface);
        painter.drawText(QPoint(textX, y + titleMetrics.ascent()),
                         titleMetrics.elidedText(QStringLiteral("Open in Tolvik"), Qt::ElideRight, textWidth));
        if (const std::optional<QString> host = hostOf(_target.id)) {
            painter.setFont(smallFont);
            painter.setPen(variant);
            painter.drawText(QPoint(textX, y + titleMetrics.height() + 2 + small.ascent()),
                             small.elidedText(*host, Qt::ElideRight, textWidth));
        }
        break;
    }
    case Body::locked: {
        painter.setFont(smallFont);
        painter.setPen(_tokens.ink(50));
        const QString kind = _target.kind == InternalLinkKind::Task ? QStringLiteral("Task") : QStringLiteral("Document");
        painter.drawText(QPoint(kLinkCardInset, y + small.ascent()),
                         QStringLiteral("🔒 ") + kind + QStringLiteral(" · you can't open this yet"));
        break;
    }
    case Body::loaded: {
        const InternalLinkPreview& preview = *_state.preview;
        painter.setFont(linkCardFont(_tokens, kLinkCardIcon - 4, QFont::Normal));
        painter.setPen(primary);
        painter.drawText(QRect(kLinkCardInset, y, kLinkCardIcon, kLinkCardIcon), Qt::AlignCenter, linkCardIconGlyph(preview.kind));
        painter.setFont(title);
        painter.setPen(onSurface);
        int ty = y;
        const QString text = preview.title.isEmpty() ? QStringLiteral("Open in Tolvik") : preview.title;
        for (const QString& line : linkCardLines(text, title, textWidth, 2)) {
            painter.drawText(QPoint(textX, ty + titleMetrics.ascent()), line);
            ty += titleMetrics.height();
        }
        if (preview.subtitle && !preview.subtitle->isEmpty()) {
            ty += 2;
            painter.setFont(smallFont);
            painter.setPen(variant);
            painter.drawText(QPoint(textX, ty + small.ascent()), small.elidedText(*preview.subtitle, Qt::ElideRight, textWidth));
            ty += small.height();
        }
        y = std::max(y + kLinkCardIcon, ty);
        const QStringList chipTexts = chips();
        if (!chipTexts.isEmpty()) {
            y += 8;
            int x = 0;
            const bool firstIsStatus = chipTexts.size() > preview.badges.size();
            for (int i = 0; i < chipTexts.size(); ++i) {
                const int w = small.horizontalAdvance(chipTexts[i]) + 16;
                if (x > 0 && x + w > inner) {
                    x = 0;
                    y += small.height() + 6 + 6;
                }
                const bool emphasized = firstIsStatus && i == 0;
                const QRect chip(kLinkCardInset + x, y, w, small.height() + 6);
                painter.setPen(Qt::NoPen);
                painter.setBrush(emphasized ? withOpacity(primary, 0.14) : withOpacity(onSurface, 0.06));
                painter.drawRoundedRect(chip, 6, 6);
                painter.setFont(linkCardFont(_tokens, 12, QFont::Medium));
                painter.setPen(emphasized ? primary : variant);
                painter.drawText(chip, Qt::AlignCenter, chipTexts[i]);
                x += w + 6;
            }
            y += small.height() + 6;
        }
        if (!preview.avatars.isEmpty()) {
            y += 8;
            const int shown = std::min<int>(4, preview.avatars.size());
            for (int i = 0; i < shown; ++i) {
                const QRectF circle(kLinkCardInset + 14 * i, y, kLinkCardAvatar, kLinkCardAvatar);
                painter.setPen(QPen(_tokens.color(ColorRole::Surface), 1.5));
                painter.setBrush(withOpacity(primary, 0.25));
                painter.drawEllipse(circle);
                painter.setFont(linkCardFont(_tokens, 9, QFont::DemiBold));
                painter.setPen(onSurface);
                painter.drawText(circle, Qt::AlignCenter, linkCardInitials(preview.avatars[i].name));
            }
        }
        if (!_joinRect.isEmpty()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(primary);
            painter.drawRoundedRect(_joinRect, 8, 8);
            painter.setFont(linkCardFont(_tokens, 13, QFont::DemiBold));
            painter.setPen(_tokens.color(ColorRole::OnAccent));
            painter.drawText(_joinRect, Qt::AlignCenter, QStringLiteral("Join"));
        }
        break;
    }
    }
    painter.restore();
}

ContentPointerResult InternalLinkCard::mouseMove(QPoint local)
{
    const bool inside = QRect(QPoint(), _size).contains(local);
    return {inside, inside && isTappable() ? Qt::PointingHandCursor : Qt::ArrowCursor};
}

ContentPointerResult InternalLinkCard::mousePress(QPoint local, Qt::MouseButton button)
{
    _pressed = button == Qt::LeftButton && isTappable() && QRect(QPoint(), _size).contains(local);
    return {_pressed, _pressed ? Qt::PointingHandCursor : Qt::ArrowCursor};
}

ContentPointerResult InternalLinkCard::mouseRelease(QPoint local, Qt::MouseButton button)
{
    const bool tap = std::exchange(_pressed, false) && button == Qt::LeftButton && isTappable() &&
                     QRect(QPoint(), _size).contains(local);
    if (tap)
        _open();
    return {tap, tap ? Qt::PointingHandCursor : Qt::ArrowCursor};
}

QString InternalLinkCard::accessibleText() const
{
    QStringList parts{eyebrow()};
    switch (body()) {
    case Body::skeleton: parts << QStringLiteral("Loading"); break;
    case Body::fallback:
        parts << QStringLiteral("Open in Tolvik");
        if (const std::optional<QString> host = hostOf(_target.id))
            parts << *host;
        break;
    case Body::locked:
        parts << (_target.kind == InternalLinkKind::Task ? QStringLiteral("Task") : QStringLiteral("Document")) +
                     QStringLiteral(" · you can't open this yet");
        break;
    case Body::loaded: {
        const InternalLinkPreview& preview = *_state.preview;
        parts << (preview.title.isEmpty() ? QStringLiteral("Open in Tolvik") : preview.title);
        if (preview.subtitle && !preview.subtitle->isEmpty())
            parts << *preview.subtitle;
        parts << chips();
        for (int i = 0; i < std::min<int>(4, preview.avatars.size()); ++i)
            parts << preview.avatars[i].name;
        if (preview.joinable)
            parts << QStringLiteral("Join");
        break;
    }
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace tolvik
