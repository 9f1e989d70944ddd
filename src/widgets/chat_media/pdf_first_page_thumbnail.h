#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

// Downloads the bytes at a remote address, signed under the media id when one is
// given; throws when the download fails.
using MediaBytesFetch = std::function<QCoro::Task<QByteArray>(QString address, std::optional<QString> mediaId)>;

// The first page of a PDF drawn across a card's header: rendered once per
// address and run (the PNG bytes stay in memory), the fallback view while it
// cannot be. An http(s) address is downloaded (signed first when a media id is
// given), a "file://" address or a plain path is read from this device.
class PdfFirstPageThumbnail : public QWidget
{
    Q_OBJECT

public:
    // Takes `fallback` as a child; it shows only once rendering failed. `fetch` downloads a
    // remote address under `mediaId` (none: a remote address is not read and the fallback shows).
    PdfFirstPageThumbnail(QString address, int height, std::optional<QString> mediaId, MediaBytesFetch fetch,
                          QWidget* fallback, QWidget* parent = nullptr);
    ~PdfFirstPageThumbnail() override;

    bool failed() const { return _failed; }
    bool hasPage() const { return !_pagePng.isEmpty(); }
    QByteArray pagePng() const { return _pagePng; }
    // Rounds the top corners (the card's header sits in a rounded card).
    void setTopCornerRadius(double radius);

    // The PNG bytes of an address already rendered in this run.
    static std::optional<QByteArray> cachedPage(const QString& address);
    // Renders page one of a PDF at twice its size in points on white, as PNG;
    // empty when the bytes are no PDF or the page cannot be rendered.
    static QByteArray renderFirstPage(const QByteArray& pdf);
    // False in a build without the PDF module: cards keep their coloured header.
    static bool renderingAvailable();
    static QByteArray renderFirstPageOfFile(const QString& path);

Q_SIGNALS:
    // Rendering ended: a page or the fallback is on show.
    void settled();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend struct PdfFirstPageRender;
    void land(const QByteArray& png, const QImage& page);

    QString _address;
    std::optional<QString> _mediaId;
    MediaBytesFetch _fetch;
    QPointer<QWidget> _fallback;
    QByteArray _pagePng;
    QImage _page;
    bool _failed = false;
    bool _started = false;
    double _topRadius = 0;
};

} // namespace tolvik
