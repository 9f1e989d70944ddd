#include "widgets/chat/transcript/message_text_part.h"

#include "widgets/chat/transcript/message_text_layouts.h"
#include "widgets/chat/transcript/message_text_part_layout.h"

#include "core/text/inline_links.h"
#include "core/text/link_recognition.h"
#include "models/chat/messages/event_note_people.h"
#include "widgets/display/web_link.h"

#include <QLinearGradient>
#include <QPainter>
#include <QUrl>

#include <algorithm>

namespace tolvik {

namespace {

bool textPartLaunch(const QString& address, const MessageContentActions& actions)
{
    if (!isSafeUrl(address))
        return false;
    return actions.openExternal ? actions.openExternal(address) : openExternalLink(address);
}

bool textPartRouteInApp(const QString& link, const MessageContentActions& actions)
{
    return actions.routeInApp && actions.routeInApp(link);
}

void textPartSay(const MessageContentActions& actions, const QString& text)
{
    if (actions.showSnackBar)
        actions.showSnackBar(text);
}

QColor textPartPrimary(const AppTokens& tokens)
{
    return tokens.color(ColorRole::Accent);
}

QColor textPartTextColour(const AppTokens& tokens)
{
    return tokens.color(ColorRole::TextPrimary);
}

qint64 textPartCharactersBuilt = 0;

} // namespace

void runMessageTap(const MessageSpanTap& tap, const MessageContentActions& actions, const QString& roomId)
{
    switch (tap.kind) {
    case MessageTapKind::none: return;
    case MessageTapKind::contactSheet:
        if (actions.showContactInfo)
            actions.showContactInfo(tap.value, roomId);
        return;
    case MessageTapKind::mentionTap:
        // A "@name" without a person id has nobody to open.
        return;
    case MessageTapKind::openTask:
        if (actions.openTask)
            actions.openTask(decodedLinkId(tap.value));
        return;
    case MessageTapKind::openDocument:
        if (actions.openDocument)
            actions.openDocument(decodedLinkId(tap.value));
        return;
    case MessageTapKind::webLink: {
        if (textPartRouteInApp(tap.value, actions))
            return;
        const QUrl url(tap.value, QUrl::StrictMode);
        if (url.isValid())
            textPartLaunch(url.toString(QUrl::FullyEncoded), actions);
        return;
    }
    case MessageTapKind::markdownWebLink: {
        if (textPartRouteInApp(tap.value, actions))
            return;
        const QUrl url(tap.value, QUrl::TolerantMode);
        if (url.isValid())
            textPartLaunch(url.toString(QUrl::FullyEncoded), actions);
        return;
    }
    case MessageTapKind::email: {
        QUrl url;
        url.setScheme(QStringLiteral("mailto"));
        url.setPath(tap.value);
        if (!textPartLaunch(url.toString(QUrl::FullyEncoded), actions))
            textPartSay(actions, QStringLiteral("Couldn't open ") + tap.value);
        return;
    }
    case MessageTapKind::bareDomain: {
        const QUrl url(bareDomainToUrl(tap.value), QUrl::TolerantMode);
        if (!url.isValid())
            return;
        if (!textPartLaunch(url.toString(QUrl::FullyEncoded), actions))
            textPartSay(actions, QStringLiteral("Couldn't open ") + tap.value);
        return;
    }
    case MessageTapKind::askAccess:
        if (actions.showLockedThing)
            actions.showLockedThing(tap.value, tap.resourceType);
        return;
    case MessageTapKind::agentLink: {
        const QString link = tap.value.trimmed();
        if (link.isEmpty() || textPartRouteInApp(link, actions))
            return;
        const QUrl url(link, QUrl::TolerantMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == u"http" || scheme == u"https"))
            textPartLaunch(url.toString(QUrl::FullyEncoded), actions);
        return;
    }
    }
}

MessageTextPart::MessageTextPart(Options options, AppTokens tokens)
    : _options(std::move(options)), _tokens(std::move(tokens)), _spacing(ChatTranscriptSpacing::atWidth(_options.viewportWidth))
{
    if (_options.look) {
        _spacing.bodyFontSize = _options.look->size;
        _spacing.bodyLineHeight = _options.look->lineHeight;
    }
    // Laid out at a pixel size of its own: the user's text size applies here as toFont's does.
    _spacing.bodyFontSize *= _tokens.textScale;
}

MessageTextPart::~MessageTextPart()
{
    cancelTimers();
}

MessageTextLook MessageTextPart::textLook() const
{
    MessageTextLook look;
    look.baseFont = _tokens.bodyFont;
    look.style = _options.look;
    look.fontSize = _spacing.bodyFontSize;
    look.lineHeight = _spacing.bodyLineHeight;
    look.paragraphGap = _spacing.paragraphGap;
    look.listGap = _spacing.listGap();
    look.centered = _options.centered;
    look.isOwn = _options.isOwn;
    look.markdownLinks = _options.markdownToggle;
    look.text = _options.look && _options.look->color.isValid() ? _options.look->color : textPartTextColour(_tokens);
    look.primary = textPartPrimary(_tokens);
    return look;
}

void MessageTextPart::buildLayout(int width) const
{
    for (const std::shared_ptr<const MessageTextPartLayout>& prepared : _options.prepared) {
        if (prepared && prepared->width() == width) {
            textPartCharactersBuilt += prepared->characterCount();
            _layout = prepared;
            return;
        }
    }
    const MessageTextLook look = textLook();
    const bool shared = _options.layouts && width > 0;
    if (shared) {
        if (std::shared_ptr<const MessageTextPartLayout> laidOut = _options.layouts->find(_options.spans, look, width)) {
            _layout = std::move(laidOut);
            return;
        }
    }
    std::shared_ptr<const MessageTextPartLayout> laidOut = MessageTextPartLayout::build(_options.spans, look, width);
    textPartCharactersBuilt += laidOut->characterCount();
    if (shared)
        _options.layouts->insert(_options.spans, look, width, laidOut);
    _layout = std::move(laidOut);
}

qint64 MessageTextPart::charactersBuilt()
{
    return textPartCharactersBuilt;
}

const MessageTextPartLayout& MessageTextPart::textLayout() const
{
    if (!_layout)
        buildLayout(_releasedWidth > 0 ? _releasedWidth : -1);
    return *_layout;
}

void MessageTextPart::releaseLayout()
{
    if (!_layout || _options.layouts)
        return;
    cancelTimers();
    _releasedWidth = _layout->width();
    _layout.reset();
    _options.prepared.clear();
}

QSize MessageTextPart::layout(int width)
{
    cancelTimers();
    width = std::max(width, 1);
    // Measured beforehand at this width and let go: its size without laying it out here.
    if (const std::optional<Options::Measured>& measured = _options.measured;
        measured && measured->width == width && !_layout && !_options.trailingTimestamp
        && _options.toggle == Toggle::none && !_options.maxLines && !_options.clipHeight) {
        _layoutFor = width;
        _releasedWidth = measured->layoutWidth;
        _fullHeight = _textHeight = measured->height;
        _clipped = _options.truncated;
        _toggleRect = {};
        _timestampRect = {};
        const int idealWidth = _options.centered ? width : std::min(width, measured->idealWidth);
        _size = QSize(idealWidth, measured->height);
        return _size;
    }
    // A laid-out text is never changed (rows may share it): another width is another layout.
    if (!_layout || _layoutFor != width) {
        buildLayout(width);
        // A right-to-left paragraph sits against the layout's right edge, past a part that hugs
        // its text: laid out again at its widest line (its lines break as before), before the
        // time is placed after it.
        const int hugging = std::min(width, qCeil(_layout->idealWidth()));
        if (_layout->hasRightToLeft() && !_options.centered && hugging > 0 && hugging != _layout->width())
            buildLayout(hugging);
    }
    _layoutFor = width;
    _fullHeight = qCeil(_layout->height());
    const int idealWidth = _options.centered ? width : std::min(width, qCeil(_layout->idealWidth()));
    _textHeight = _fullHeight;
    _clipped = false;
    if (_options.maxLines) {
        _textHeight = heightOfLines(*_options.maxLines);
    } else if (_options.clipHeight) {
        _textHeight = std::min(_fullHeight, *_options.clipHeight);
    }
    _clipped = _textHeight < _fullHeight || _options.truncated;

    int contentWidth = idealWidth;
    int height = _textHeight;
    _toggleRect = {};
    _timestampRect = {};
    QSize stamp;
    if (_options.trailingTimestamp)
        stamp = _options.trailingTimestamp->layout(width);

    const bool hasStamp = stamp.isValid() && !stamp.isEmpty();
    // Collapsed text keeps the time at the end of the "view more" row.
    const bool stampInToggleRow = hasStamp && _options.toggle == Toggle::viewMore;
    if (hasStamp && !stampInToggleRow) {
        // At the end of the last line when it fits there, else on a line of its own.
        double lineRight = 0;
        double lineTop = 0;
        double lineHeight = 0;
        if (_layout->lineCount() > 0) {
            const MessageTextPartLayout::Line line = _layout->lineAt(_layout->lineCount() - 1);
            lineRight = line.right;
            lineTop = line.top;
            lineHeight = line.height;
        }
        if (lineRight + 6 + stamp.width() <= width && !_options.spans.isEmpty()) {
            const int y = qRound(lineTop + (lineHeight - stamp.height()) / 2);
            _timestampRect = QRect(QPoint(qCeil(lineRight) + 6, std::max(0, y)), stamp);
            height = std::max(height, _timestampRect.bottom() + 1);
        } else {
            _timestampRect = QRect(QPoint(std::max(0, width - stamp.width()), height), stamp);
            height += stamp.height();
        }
        contentWidth = std::max(contentWidth, _timestampRect.right() + 1);
    }
    if (_options.toggle != Toggle::none) {
        const QFontMetrics metrics(toggleFont());
        const int gap = _options.toggle == Toggle::viewMore ? 4 : 2;
        const QSize toggleSize(metrics.horizontalAdvance(toggleText()) + 8, metrics.height() + 4);
        int rowHeight = toggleSize.height();
        _toggleRect = QRect(QPoint(0, height + gap), toggleSize);
        if (stampInToggleRow) {
            rowHeight = std::max(rowHeight, stamp.height());
            const int x = std::max(toggleSize.width() + 8, width - stamp.width());
            _timestampRect = QRect(QPoint(x, height + gap + rowHeight - stamp.height()), stamp);
            _toggleRect.moveTop(height + gap + rowHeight - toggleSize.height());
            contentWidth = std::max(contentWidth, x + stamp.width());
        }
        contentWidth = std::max(contentWidth, toggleSize.width());
        height += gap + rowHeight;
    }
    _size = QSize(std::min(contentWidth, width), height);
    return _size;
}

int MessageTextPart::lineCount() const
{
    return textLayout().lineCount();
}

int MessageTextPart::heightOfLines(int lines) const
{
    const MessageTextPartLayout& laidOut = textLayout();
    if (lines < 1 || lines > laidOut.lineCount())
        return _fullHeight;
    const MessageTextPartLayout::Line line = laidOut.lineAt(lines - 1);
    return std::min(_fullHeight, qCeil(line.top + line.height));
}

QString MessageTextPart::toggleText() const
{
    switch (_options.toggle) {
    case Toggle::viewMore: return QStringLiteral("view more");
    case Toggle::showLess: return QStringLiteral("show less");
    case Toggle::none: break;
    }
    return {};
}

QFont MessageTextPart::toggleFont() const
{
    QFont font = _tokens.bodyFont;
    const bool small = _options.markdownToggle || _options.toggle == Toggle::showLess;
    font.setPixelSize(std::max(1, qRound((small ? 12 : 13) * _tokens.textScale)));
    font.setWeight(small ? QFont::Medium : QFont::DemiBold);
    font.setUnderline(true);
    return font;
}

void MessageTextPart::paint(QPainter& painter, QPoint origin) const
{
    painter.save();
    painter.translate(origin);
    QRectF shown(0, 0, _size.width(), _textHeight);
    // Only the lines inside the painter's clip are drawn: a long text's row reaches far past the window.
    if (painter.hasClipping() && !_clipped)
        shown = shown.intersected(painter.clipBoundingRect());
    if (_clipped) {
        // Faded from 82 % of the shown height to nothing at its bottom.
        QImage image(QSize(std::max(1, _size.width()), std::max(1, _textHeight)) * painter.device()->devicePixelRatioF(),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(painter.device()->devicePixelRatioF());
        image.fill(Qt::transparent);
        {
            QPainter inner(&image);
            inner.setRenderHint(QPainter::Antialiasing);
            textLayout().draw(inner, shown);
            inner.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient fade(0, 0, 0, _textHeight);
            fade.setColorAt(0.0, QColor(0, 0, 0, 255));
            fade.setColorAt(0.82, QColor(0, 0, 0, 255));
            fade.setColorAt(1.0, QColor(0, 0, 0, 0));
            inner.fillRect(QRect(0, 0, _size.width(), _textHeight), fade);
        }
        painter.drawImage(QPoint(0, 0), image);
    } else if (shown.isEmpty()) {
        // Nothing of the text inside the clip.
    } else if (_selectionAnchor >= 0 && _selectionAnchor != _selectionCursor) {
        textLayout().draw(painter, shown, _selectionAnchor, _selectionCursor,
                          withOpacity(textPartPrimary(_tokens), 0.25));
    } else {
        textLayout().draw(painter, shown);
    }
    if (!_toggleRect.isEmpty()) {
        const QColor colour = _options.isOwn
                                  ? withOpacity(textPartTextColour(_tokens), _options.toggle == Toggle::showLess &&
                                                                                     !_options.markdownToggle
                                                                                 ? 0.9
                                                                                 : 0.95)
                                  : textPartPrimary(_tokens);
        painter.setPen(colour);
        painter.setFont(toggleFont());
        painter.drawText(_toggleRect, Qt::AlignCenter, toggleText());
    }
    if (_options.trailingTimestamp && !_timestampRect.isEmpty())
        _options.trailingTimestamp->paint(painter, _timestampRect.topLeft());
    painter.restore();
}

QString MessageTextPart::keyAt(QPoint local) const
{
    if (local.y() >= _textHeight || local.y() < 0)
        return {};
    return textLayout().anchorAt(local);
}

const MessageSpan* MessageTextPart::spanForKey(const QString& key) const
{
    for (const MessageSpan& span : _options.spans)
        if (span.key == key && (span.hasTap() || span.preview))
            return &span;
    return nullptr;
}

void MessageTextPart::cancelTimers()
{
    _hoverTimer.cancel();
    _pressTimer.cancel();
}

bool MessageTextPart::isSelectable() const
{
    return !_options.maxLines && !_options.clipHeight && !_options.markdownToggle && !_options.centered &&
           _options.viewportWidth >= 768;
}

QString MessageTextPart::selectedText() const
{
    if (_selectionAnchor < 0 || _selectionAnchor == _selectionCursor)
        return {};
    return textLayout().textBetween(std::min(_selectionAnchor, _selectionCursor),
                                    std::max(_selectionAnchor, _selectionCursor));
}

void MessageTextPart::selectAll()
{
    if (!isSelectable())
        return;
    _selecting = false;
    _selectionAnchor = 0;
    _selectionCursor = std::max(0, textLayout().characterCount() - 1);
    requestUpdate();
}

void MessageTextPart::clearSelection()
{
    _selecting = false;
    _selectionAnchor = _selectionCursor = -1;
    requestUpdate();
}

ContentPointerResult MessageTextPart::mouseMove(QPoint local)
{
    if (_selecting) {
        _selectionCursor = textLayout().hitTest(local);
        requestUpdate();
        return {true, Qt::IBeamCursor};
    }
    if (_toggleRect.contains(local))
        return {true, Qt::PointingHandCursor};
    const QString key = keyAt(local);
    if (key != _hoverKey) {
        _hoverTimer.cancel();
        const bool wasShown = _previewShown;
        if (_previewShown && _options.actions.hideItemPreview && !spanForKey(key))
            _options.actions.hideItemPreview();
        _previewShown = false;
        _hoverKey = key;
        const MessageSpan* span = spanForKey(key);
        if (span && span->preview && _options.actions.showItemPreview) {
            const InternalLinkTarget target = *span->preview;
            const MessageSpanTap tap = span->tap;
            const QRect rect(local - QPoint(4, 4), QSize(8, 8));
            auto show = [this, target, tap, rect] {
                _previewShown = true;
                const MessageContentActions actions = _options.actions;
                const QString room = _options.roomId;
                _options.actions.showItemPreview(target, rect, false,
                                                 [actions, tap, room] { runMessageTap(tap, actions, room); });
            };
            // A card already shown switches at once.
            if (wasShown)
                show();
            else
                _hoverTimer = Scheduler::instance().singleShot(kHoverDelayMs, show);
        }
    }
    if (const MessageSpan* span = spanForKey(key))
        return {true, span->hasTap() ? Qt::PointingHandCursor : Qt::ArrowCursor};
    return {false, Qt::IBeamCursor};
}

ContentPointerResult MessageTextPart::mousePress(QPoint local, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return {};
    if (_toggleRect.contains(local)) {
        _pressKey = QStringLiteral("\ntoggle");
        return {true, Qt::PointingHandCursor};
    }
    _pressKey = keyAt(local);
    _pressConsumed = false;
    const MessageSpan* span = spanForKey(_pressKey);
    if (!span) {
        _selectionAnchor = _selectionCursor = -1;
        if (!isSelectable() || local.y() >= _textHeight)
            return {false, Qt::IBeamCursor};
        _selecting = true;
        _selectionAnchor = _selectionCursor = textLayout().hitTest(local);
        requestUpdate();
        return {true, Qt::IBeamCursor};
    }
    if (span->preview && _options.actions.showItemPreview) {
        const InternalLinkTarget target = *span->preview;
        const MessageSpanTap tap = span->tap;
        const QRect rect(local - QPoint(4, 4), QSize(8, 8));
        _pressTimer = Scheduler::instance().singleShot(kLongPressMs, [this, target, tap, rect] {
            _pressConsumed = true;
            _hoverTimer.cancel();
            const MessageContentActions actions = _options.actions;
            const QString room = _options.roomId;
            _options.actions.showItemPreview(target, rect, true,
                                             [actions, tap, room] { runMessageTap(tap, actions, room); });
        });
    }
    return {true, Qt::PointingHandCursor};
}

ContentPointerResult MessageTextPart::mouseRelease(QPoint local, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return {};
    _pressTimer.cancel();
    if (std::exchange(_selecting, false)) {
        _pressKey.clear();
        _selectionCursor = textLayout().hitTest(local);
        requestUpdate();
        return {true, Qt::IBeamCursor};
    }
    const QString pressed = std::exchange(_pressKey, QString());
    if (pressed == QStringLiteral("\ntoggle")) {
        // The holder may replace this part while toggling: touch nothing after.
        if (_toggleRect.contains(local))
            notifyToggleTapped();
        return {true, Qt::PointingHandCursor};
    }
    if (pressed.isEmpty() || _pressConsumed || keyAt(local) != pressed)
        return {!pressed.isEmpty(), Qt::ArrowCursor};
    if (const MessageSpan* span = spanForKey(pressed)) {
        const MessageSpanTap tap = span->tap;
        const MessageContentActions actions = _options.actions;
        const QString room = _options.roomId;
        if (_previewShown && actions.hideItemPreview)
            actions.hideItemPreview();
        _previewShown = false;
        runMessageTap(tap, actions, room);
        return {true, Qt::PointingHandCursor};
    }
    return {};
}

void MessageTextPart::mouseLeave()
{
    cancelTimers();
    _hoverKey.clear();
    _pressKey.clear();
    if (_previewShown && _options.actions.hideItemPreview)
        _options.actions.hideItemPreview();
    _previewShown = false;
}

int MessageTextPart::idealWidth() const
{
    return qCeil(textLayout().idealWidth());
}

QString messageSpansAccessibleText(const MessageSpans& spans)
{
    QString text;
    for (const MessageSpan& span : spans) {
        if (span.kind == MessageSpanKind::lockIcon)
            continue;
        if (span.kind == MessageSpanKind::gap || span.kind == MessageSpanKind::listGap)
            text += QStringLiteral("\n\n");
        else
            text += span.semanticsLabel.isEmpty() ? span.text : span.semanticsLabel;
    }
    return text;
}

QString MessageTextPart::accessibleText() const
{
    QString text = messageSpansAccessibleText(_options.spans);
    if (_options.toggle != Toggle::none)
        text += QLatin1Char('\n') + toggleText();
    return text;
}

} // namespace tolvik

namespace tolvik {

std::unique_ptr<MessageTextPart> makeEventNoteText(const ChatMessage& message, const QList<ChatParticipant>& participants,
                                                   AppTokens tokens, MessageContentActions actions, int viewportWidth,
                                                   std::optional<TextStyle> look)
{
    MessageTextPart::Options options;
    options.spans = eventNoteSpans(eventNoteRuns(message.content, eventNotePeople(message, participants)));
    options.centered = true;
    options.viewportWidth = viewportWidth;
    options.roomId = message.roomId.value_or(QString());
    options.actions = std::move(actions);
    options.look = std::move(look);
    return std::make_unique<MessageTextPart>(std::move(options), std::move(tokens));
}

} // namespace tolvik
