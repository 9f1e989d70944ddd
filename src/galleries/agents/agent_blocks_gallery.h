#pragma once

#include <QWidget>

namespace tolvik {

// Every block of an agent reply with fixture data: the checklist live and
// folded, delegation lines in each status, the generating and stalled blocks,
// rendered blocks (chart, card, file, action, a block too large), the tool
// list, an image refused for its private host, a browser run, the usage chip,
// a plan preview and a draft change.
class AgentBlocksGallery : public QWidget
{
public:
    explicit AgentBlocksGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An agent reply's text interleaved with its runs: finished (one run opened, a step unfolded, an
// error) beside a live reply whose working run opened by itself.
class AgentTranscriptGallery : public QWidget
{
public:
    explicit AgentTranscriptGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A line, bar, area and pie chart side by side.
class LiveChartGallery : public QWidget
{
public:
    explicit LiveChartGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
