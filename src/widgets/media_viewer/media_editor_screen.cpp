#include "widgets/media_viewer/media_editor_screen.h"

#include "core/theme/apple_typography.h"
#include "utils/async/spawn.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/motion_mark.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace tolvik {

namespace {


QColor editorGreen()
{
    return QColor(0x34, 0xC7, 0x59);
}

// The drawing surface: forwards the pointer to the screen, paints its model.
class MediaEditorCanvas : public QWidget
{
public:
    explicit MediaEditorCanvas(MediaEditorScreen* screen) : QWidget(screen), _screen(screen)
    {
        setObjectName(QStringLiteral("mediaEditorCanvas"));
        setMouseTracking(false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        _screen->paintCanvas(painter, QSizeF(size()));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            _screen->canvasPressed(event->position());
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons() & Qt::LeftButton)
            _screen->canvasMoved(event->position());
    }
    void mouseReleaseEvent(QMouseEvent*) override { _screen->canvasReleased(); }

private:
    MediaEditorScreen* _screen;
};

QToolButton* editorBarButton(const QString& glyph, const QString& tip, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(glyph);
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 20px; border: none; padding: 8px; }"
                                         "QToolButton:disabled { color: rgba(255,255,255,80); }"));
    return button;
}

QPushButton* editorToolButton(const QString& label, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void styleEditorToolButton(QPushButton* button, bool active)
{
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-size: %2px; border: none; padding: 8px; }")
                              .arg(active ? editorGreen().name() : QStringLiteral("white"))
                              .arg(AppleTypography::role(AppleTypography::regular(), 14).toFont().pixelSize()));
}

QImage editorReadPicture(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

QString editorToolText(EditorTool tool)
{
    switch (tool) {
    case EditorTool::draw:
        return QStringLiteral("EditorTool.draw");
    case EditorTool::text:
        return QStringLiteral("EditorTool.text");
    case EditorTool::sticker:
        return QStringLiteral("EditorTool.sticker");
    case EditorTool::crop:
        break;
    }
    return QStringLiteral("EditorTool.crop");
}

const std::array<QColor, 7>& MediaEditorScreen::palette()
{
    static const std::array<QColor, 7> colours{QColor(0xFF, 0x3B, 0x30), QColor(0xFF, 0xCC, 0x00),
                                               QColor(0x34, 0xC7, 0x59), QColor(0x00, 0x7A, 0xFF),
                                               QColor(0xAF, 0x52, 0xDE), QColor(0xFF, 0xFF, 0xFF),
                                               QColor(0x00, 0x00, 0x00)};
    return colours;
}

const QStringList& MediaEditorScreen::stickerEmojis()
{
    static const QStringList emojis{
        QStringLiteral("😀"), QStringLiteral("😂"), QStringLiteral("😍"), QStringLiteral("👍"),
        QStringLiteral("🔥"), QStringLiteral("🎉"), QString::fromUtf8("\u2764\uFE0F"), QStringLiteral("😎"),
        QStringLiteral("🙏"), QStringLiteral("💯"), QStringLiteral("😭"), QStringLiteral("🥳"),
        QStringLiteral("👀"), QStringLiteral("✨"), QStringLiteral("💡"), QStringLiteral("✅")};
    return emojis;
}

MediaEditorScreen::MediaEditorScreen(QString imagePath, EditorTool initialTool, QWidget* parent)
    : PictureResultScreen(parent), _imagePath(std::move(imagePath)), _penColor(palette()[0])
{
    setObjectName(QStringLiteral("mediaEditorScreen"));
    _picture = editorReadPicture(_imagePath);
    _drawing = initialTool == EditorTool::draw;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QWidget(this);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(8, 6, 8, 6);
    QToolButton* close = editorBarButton(QStringLiteral("✕"), QStringLiteral("Close"),
                                         QStringLiteral("mediaEditorClose"), top);
    connect(close, &QToolButton::clicked, this, &MediaEditorScreen::cancel);
    topRow->addWidget(close);
    topRow->addStretch(1);
    _undo = editorBarButton(QStringLiteral("↶"), QStringLiteral("Undo"), QStringLiteral("mediaEditorUndo"), top);
    connect(_undo, &QToolButton::clicked, this, &MediaEditorScreen::undo);
    topRow->addWidget(_undo);
    _done = editorToolButton(QStringLiteral("Done"), QStringLiteral("mediaEditorDone"), top);
    _done->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-size: %2px; font-weight: bold; border: none;"
                                        " padding: 8px; }")
                             .arg(editorGreen().name())
                             .arg(AppleTypography::role(AppleTypography::regular(), 15).toFont().pixelSize()));
    connect(_done, &QPushButton::clicked, this, &MediaEditorScreen::save);
    topRow->addWidget(_done);
    _spinner = new Spinner(20, Qt::white, top);
    _spinner->setObjectName(QStringLiteral("mediaEditorSaving"));
    _spinner->setContentsMargins(12, 12, 12, 12);
    _spinner->hide();
    topRow->addWidget(_spinner);
    column->addWidget(top);

    _canvas = new MediaEditorCanvas(this);
    column->addWidget(_canvas, 1);

    auto* bottom = new QWidget(this);
    auto* bottomColumn = new QVBoxLayout(bottom);
    bottomColumn->setContentsMargins(0, 8, 0, 8);
    bottomColumn->setSpacing(8);
    auto* swatchRow = new QHBoxLayout;
    swatchRow->setSpacing(12);
    swatchRow->addStretch(1);
    for (const QColor& colour : palette()) {
        auto* swatch = new QToolButton(bottom);
        swatch->setObjectName(QStringLiteral("mediaEditorSwatch"));
        swatch->setFixedSize(30, 30);
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setProperty("swatchColor", colour);
        connect(swatch, &QToolButton::clicked, this, [this, colour] { setPenColor(colour); });
        _swatches.append(swatch);
        swatchRow->addWidget(swatch);
    }
    swatchRow->addStretch(1);
    bottomColumn->addLayout(swatchRow);
    auto* tools = new QHBoxLayout;
    _drawButton = nullptr;
    auto* draw = editorToolButton(QStringLiteral("✎ Draw"), QStringLiteral("mediaEditorDraw"), bottom);
    auto* text = editorToolButton(QStringLiteral("Aa Text"), QStringLiteral("mediaEditorText"), bottom);
    auto* emoji = editorToolButton(QStringLiteral("☺ Emoji"), QStringLiteral("mediaEditorEmoji"), bottom);
    styleEditorToolButton(text, false);
    styleEditorToolButton(emoji, false);
    connect(draw, &QPushButton::clicked, this, &MediaEditorScreen::toggleDrawing);
    connect(text, &QPushButton::clicked, this, &MediaEditorScreen::addText);
    connect(emoji, &QPushButton::clicked, this, &MediaEditorScreen::pickEmoji);
    for (QPushButton* button : {draw, text, emoji}) {
        tools->addStretch(1);
        tools->addWidget(button);
    }
    tools->addStretch(1);
    bottomColumn->addLayout(tools);
    column->addWidget(bottom);
    refresh();

    // After the first frame, the tool it was opened with asks its question.
    QPointer<MediaEditorScreen> self(this);
    if (initialTool == EditorTool::text || initialTool == EditorTool::sticker) {
        QTimer::singleShot(0, this, [self, initialTool] {
            if (!self || self->hasFinished())
                return;
            initialTool == EditorTool::text ? self->addText() : self->pickEmoji();
        });
    }
}

MediaEditorScreen::~MediaEditorScreen() = default;

void MediaEditorScreen::savingChanged()
{
    refresh();
}

QCoro::Task<std::optional<QString>> MediaEditorScreen::open(QWidget* window, QString imagePath,
                                                            EditorTool initialTool)
{
    co_return co_await present(window, new MediaEditorScreen(std::move(imagePath), initialTool));
}

void MediaEditorScreen::refresh()
{
    _undo->setEnabled(!_strokes.isEmpty() || !_overlays.isEmpty());
    _done->setVisible(!isSaving());
    _spinner->setVisible(isSaving());
    if (auto* draw = findChild<QPushButton*>(QStringLiteral("mediaEditorDraw")))
        styleEditorToolButton(draw, _drawing);
    for (QToolButton* swatch : std::as_const(_swatches)) {
        const QColor colour = swatch->property("swatchColor").value<QColor>();
        const bool chosen = colour == _penColor;
        swatch->setStyleSheet(
            QStringLiteral("QToolButton { background: %1; border-radius: 15px; border: %2px solid %3; }")
                .arg(colour.name(), chosen ? QStringLiteral("3") : QStringLiteral("1"),
                     chosen ? QStringLiteral("white") : QStringLiteral("rgba(255,255,255,61)")));
    }
    _canvas->update();
}

void MediaEditorScreen::setPenColor(const QColor& color)
{
    _penColor = color;
    refresh();
}

void MediaEditorScreen::toggleDrawing()
{
    _drawing = !_drawing;
    refresh();
}

void MediaEditorScreen::addText()
{
    spawn(askText(), "editor text");
}

void MediaEditorScreen::pickEmoji()
{
    spawn(askEmoji(), "editor emoji");
}

QCoro::Task<void> MediaEditorScreen::askText()
{
    QPointer<MediaEditorScreen> self(this);
    PanelBuilder builder = [](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> guard(&route);
        auto* field = new QLineEdit;
        field->setObjectName(QStringLiteral("mediaEditorTextField"));
        field->setPlaceholderText(QStringLiteral("Type something…"));
        QObject::connect(field, &QLineEdit::returnPressed, field, [guard, field] {
            if (guard)
                guard->close(field->text());
        });
        auto* cancel = new AppButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("mediaEditorTextCancel"));
        cancel->setVariant(AppButtonVariant::ghost);
        auto* add = new AppButton(QStringLiteral("Add"));
        add->setObjectName(QStringLiteral("mediaEditorTextAdd"));
        QObject::connect(cancel, &AppInteraction::tapped, cancel, [guard] {
            if (guard)
                guard->dismiss();
        });
        QObject::connect(add, &AppInteraction::tapped, add, [guard, field] {
            if (guard)
                guard->close(field->text());
        });
        QTimer::singleShot(0, field, [field] { field->setFocus(); });
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Add text")), field, {cancel, add}, 360, 0,
                                 false, true);
    };
    const std::optional<QString> answer = co_await showAdaptivePanel<QString>(this, std::move(builder));
    if (self && answer)
        self->addTextOverlay(*answer);
}

QCoro::Task<void> MediaEditorScreen::askEmoji()
{
    QPointer<MediaEditorScreen> self(this);
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("mediaEditorEmojiSheet"));
    sheet->setAttribute(Qt::WA_StyledBackground);
    sheet->setStyleSheet(QStringLiteral("#mediaEditorEmojiSheet { background: #1F1F22; }"));
    auto* grid = new QGridLayout(sheet);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(12);
    PanelRouteOptions options;
    options.presentation = PanelPresentation::bottomSheet;
    options.title = QStringLiteral("Emoji");
    const QStringList& emojis = stickerEmojis();
    QList<QToolButton*> cells;
    for (int i = 0; i < emojis.size(); ++i) {
        auto* cell = new QToolButton(sheet);
        cell->setObjectName(QStringLiteral("mediaEditorEmojiCell"));
        cell->setText(emojis[i]);
        cell->setCursor(Qt::PointingHandCursor);
        cell->setAutoRaise(true);
        cell->setStyleSheet(QStringLiteral("QToolButton { font-size: 28px; border: none; background: transparent; }"));
        grid->addWidget(cell, i / 8, i % 8);
        cells.append(cell);
    }
    PanelRoute* route = PanelRoute::open(this, sheet, options);
    QPointer<PanelRoute> guard(route);
    for (QToolButton* cell : cells) {
        const QString emoji = cell->text();
        connect(cell, &QToolButton::clicked, cell, [guard, emoji] {
            if (guard)
                guard->close(emoji);
        });
    }
    const std::optional<std::any> answer = co_await route->result();
    if (!self || !answer || !answer->has_value())
        co_return;
    if (const QString* emoji = std::any_cast<QString>(&*answer))
        self->addEmojiOverlay(*emoji);
}

void MediaEditorScreen::addTextOverlay(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    _drawing = false;
    _overlays.append(Overlay{QPointF(80, 160), trimmed, false, _penColor, 1});
    refresh();
}

void MediaEditorScreen::addEmojiOverlay(const QString& emoji)
{
    if (emoji.isEmpty())
        return;
    _drawing = false;
    _overlays.append(Overlay{QPointF(120, 200), emoji, true, Qt::white, 1.6});
    refresh();
}

void MediaEditorScreen::undo()
{
    // Labels go before strokes, whatever the order they were made in.
    if (!_overlays.isEmpty())
        _overlays.removeLast();
    else if (!_strokes.isEmpty())
        _strokes.removeLast();
    refresh();
}

QRectF MediaEditorScreen::overlayRect(const Overlay& overlay) const
{
    QFont font = this->font();
    font.setPixelSize(qRound(kOverlayFontSize * overlay.scale));
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    return QRectF(overlay.position, QSizeF(metrics.horizontalAdvance(overlay.text), metrics.height()));
}

int MediaEditorScreen::overlayAt(QPointF point) const
{
    for (int i = int(_overlays.size()) - 1; i >= 0; --i) {
        if (overlayRect(_overlays[i]).contains(point))
            return i;
    }
    return -1;
}

void MediaEditorScreen::canvasPressed(QPointF point)
{
    _lastPoint = point;
    // Labels lie above the drawing: a press on one moves it, in any mode.
    _draggedOverlay = overlayAt(point);
    if (_draggedOverlay >= 0 || !_drawing || isSaving())
        return;
    _stroking = true;
    _strokes.append(Stroke{{point}, _penColor, kStrokeWidth});
    refresh();
}

void MediaEditorScreen::canvasMoved(QPointF point)
{
    if (_draggedOverlay >= 0 && _draggedOverlay < _overlays.size()) {
        _overlays[_draggedOverlay].position += point - _lastPoint;
        _lastPoint = point;
        _canvas->update();
        return;
    }
    _lastPoint = point;
    if (!_stroking || _strokes.isEmpty())
        return;
    _strokes.last().points.append(point);
    _canvas->update();
}

void MediaEditorScreen::canvasReleased()
{
    _draggedOverlay = -1;
    _stroking = false;
}

void MediaEditorScreen::paintCanvas(QPainter& painter, QSizeF size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!_picture.isNull()) {
        QSizeF fitted = QSizeF(_picture.size()).scaled(size, Qt::KeepAspectRatio);
        const QRectF target((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2,
                            fitted.width(), fitted.height());
        painter.drawImage(target, _picture);
    }
    for (const Stroke& stroke : _strokes) {
        QPen pen(stroke.color, stroke.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        if (stroke.points.size() == 1) {
            painter.drawPoint(stroke.points.first());
            continue;
        }
        QPainterPath path(stroke.points.first());
        for (qsizetype i = 1; i < stroke.points.size(); ++i)
            path.lineTo(stroke.points[i]);
        painter.drawPath(path);
    }
    for (const Overlay& overlay : _overlays) {
        QFont font = this->font();
        font.setPixelSize(qRound(kOverlayFontSize * overlay.scale));
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        const QRectF box = overlayRect(overlay);
        if (!overlay.isEmoji) {
            // A soft dark halo keeps the label readable on light pictures.
            QColor shadow(0, 0, 0, 138);
            painter.setPen(shadow);
            for (const QPointF& offset : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
                painter.drawText(box.translated(offset), Qt::AlignLeft | Qt::AlignTop, overlay.text);
            painter.setPen(overlay.color);
        } else {
            painter.setPen(palette()[5]);
        }
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, overlay.text);
    }
    painter.restore();
}

QImage MediaEditorScreen::renderCanvas() const
{
    const QSize logical = _canvas->size();
    QImage image(logical * kExportScale, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(kExportScale, kExportScale);
    paintCanvas(painter, QSizeF(logical));
    painter.end();
    return image;
}

void MediaEditorScreen::save()
{
    if (isSaving() || hasFinished())
        return;
    saveResult(renderCanvas(), QStringLiteral("edited"), QStringLiteral("Could not save edit: "));
}

} // namespace tolvik
