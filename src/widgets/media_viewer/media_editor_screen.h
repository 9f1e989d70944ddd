#pragma once

#include "widgets/media_viewer/picture_result_screen.h"

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <optional>

class QPainter;
class QPushButton;
class QToolButton;

namespace tolvik {

class Spinner;

// The tool a picture editor opens with; crop is the openers' (the crop screen).
enum class EditorTool
{
    draw,
    text,
    sticker,
    crop,
};

// "EditorTool.draw", ...
QString editorToolText(EditorTool tool);

// The full-window picture editor: freehand pen, text labels and emoji
// stickers over one local picture, Undo, and Done writing the result as a new
// PNG ("edited_<ms>.png") among the temporary files. The source is never
// changed.
class MediaEditorScreen : public PictureResultScreen
{
public:
    struct Stroke
    {
        QList<QPointF> points;
        QColor color;
        double width = 5;
    };
    struct Overlay
    {
        QPointF position;
        QString text;
        bool isEmoji = false;
        QColor color;
        double scale = 1;
    };

    static constexpr double kStrokeWidth = 5;
    static constexpr double kOverlayFontSize = 28;
    static constexpr double kExportScale = 3;
    static const std::array<QColor, 7>& palette();
    static const QStringList& stickerEmojis();

    MediaEditorScreen(QString imagePath, EditorTool initialTool, QWidget* parent = nullptr);
    ~MediaEditorScreen() override;

    // Opens the editor over `window`: the new picture's path, none when
    // closed without saving.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> open(QWidget* window, QString imagePath,
                                                                   EditorTool initialTool);

    const QString& imagePath() const { return _imagePath; }
    const QList<Stroke>& strokes() const { return _strokes; }
    const QList<Overlay>& overlays() const { return _overlays; }
    bool isDrawing() const { return _drawing; }
    QColor penColor() const { return _penColor; }
    QWidget* canvas() const { return _canvas; }

    void setPenColor(const QColor& color);
    void toggleDrawing();
    // The text panel; a non-blank answer becomes a label.
    void addText();
    // The emoji sheet; a chosen emoji becomes a sticker.
    void pickEmoji();
    void addTextOverlay(const QString& text);
    void addEmojiOverlay(const QString& emoji);
    void undo();
    // Writes the picture and closes with its path; ignored while saving.
    void save();

    // The canvas as exported: the fitted picture, strokes and labels, three
    // pixels per point, transparent beside the picture.
    QImage renderCanvas() const;
    // The overlay under a canvas point, topmost first; -1 for none.
    int overlayAt(QPointF point) const;

    // Canvas input (the canvas widget forwards its pointer here).
    void canvasPressed(QPointF point);
    void canvasMoved(QPointF point);
    void canvasReleased();
    void paintCanvas(QPainter& painter, QSizeF size) const;

protected:
    void savingChanged() override;

private:
    [[nodiscard]] QCoro::Task<void> askText();
    [[nodiscard]] QCoro::Task<void> askEmoji();
    void refresh();
    QRectF overlayRect(const Overlay& overlay) const;

    QString _imagePath;
    QImage _picture;
    QList<Stroke> _strokes;
    QList<Overlay> _overlays;
    bool _drawing = false;
    QColor _penColor;
    int _draggedOverlay = -1;
    bool _stroking = false;
    QPointF _lastPoint;
    QWidget* _canvas = nullptr;
    QToolButton* _undo = nullptr;
    QPushButton* _done = nullptr;
    Spinner* _spinner = nullptr;
    QList<QToolButton*> _swatches;
    QToolButton* _drawButton = nullptr;
};

} // namespace tolvik
