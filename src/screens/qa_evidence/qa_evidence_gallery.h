#pragma once

#include "models/chat/media/chat_media_index.h"
#include "models/documents/qa_evidence_screenshot.h"
#include "widgets/media_viewer/fullscreen_media_viewer.h"
#include "widgets/media_viewer/media_viewer_frame.h"

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tolvik {

class StateContainer;

// Where evidence pictures come from: the address and the width to decode to
// (0: the picture's own size). Fails when the picture cannot be had.
using QaEvidenceImageSource = std::function<QCoro::Task<QImage>(QString url, int decodeWidth)>;

// The default source: qaEvidenceNetworkImages (the evidence holder's web fetch).

// One evidence picture, drawn to cover (or fit in) its box with rounded
// corners. A failed picture leaves the plain box, or shows `errorBuilder`'s mark.
class QaEvidenceImage : public QWidget
{
    Q_OBJECT

public:
    enum class State { loading, loaded, failed };

    QaEvidenceImage(QString url, MediaImageFit fit, double radius, int decodeWidth, QaEvidenceImageSource source,
                    std::function<QWidget*(QWidget*)> errorBuilder = {}, QWidget* parent = nullptr);

    State state() const { return _state; }
    const QImage& image() const { return _image; }

Q_SIGNALS:
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> load(QaEvidenceImageSource source, int decodeWidth);

    QString _url;
    MediaImageFit _fit;
    double _radius;
    State _state = State::loading;
    QImage _image;
    std::function<QWidget*(QWidget*)> _errorBuilder;
    QWidget* _errorMark = nullptr;
};

// The screenshots saved with a browser test report ("Saved QA evidence"):
// placeholders while they load, then one strip of thumbnails, or with
// `groupByTest` one strip per run of a test when there are several. A tap
// opens the full-screen viewer over all of them with share and download (the
// screen answers downloadRequested, saving as its account).
// Nothing shows when the feature is off, the load failed or there are none.
class QaEvidenceGallery : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kThumbWidth = 160;
    static constexpr int kThumbHeight = 90;
    static constexpr int kGap = 8;

    // `images` none: fetched from the web. Given here, no picture is ever fetched
    // by another source first (the first render may already hold the list).
    QaEvidenceGallery(StateContainer& state, QString documentId, QMargins padding, bool groupByTest,
                      QWidget* parent = nullptr, QaEvidenceImageSource images = {});
    ~QaEvidenceGallery() override;

    // Tests and fixtures give their own pictures.
    void setImageSource(QaEvidenceImageSource source);

    // The viewer's items in list order, starting at `position`.
    static ChatMediaIndex viewerIndex(const QList<QaEvidenceScreenshot>& screenshots, int position);
    // The caption area's height: two lines of the caption style.
    static int captionHeight();

    // Thumbnails in list order; each knows its position (property "position").
    QList<QWidget*> thumbnails() const;
    // Opens the viewer at the screenshot of that position in the whole list.
    void openViewer(int position);
    FullscreenMediaViewer* viewer() const { return _viewer; }

Q_SIGNALS:
    // The viewer's download of a screenshot: its address, and the window to tell the outcome in.
    void downloadRequested(const QString& url, QWidget* over);
    // The viewer's share of a screenshot under its file name (empty: none).
    void shareRequested(const QString& url, const QString& fileName, QWidget* over);

private:
    void render();
    QWidget* strip(const QList<QaEvidenceScreenshot>& shots, int start, bool stepCaptions);
    QWidget* placeholders();

    StateContainer* _state;
    QString _documentId;
    bool _groupByTest;
    QaEvidenceImageSource _images;
    QList<QaEvidenceScreenshot> _shown;
    QVBoxLayout* _layout = nullptr;
    QWidget* _body = nullptr;
    QPointer<FullscreenMediaViewer> _viewer;
};

} // namespace tolvik
