#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// The "Transcript words" settings section over fixture words: "list" (words, one being added and
// the automatic words open), "empty", "failures" (a refused add and a refused removal) and
// "error" (the first read failed).
class TranscriptWordsGallery : public QWidget
{
public:
    explicit TranscriptWordsGallery(QString look, QWidget* parent = nullptr);
    ~TranscriptWordsGallery() override;

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
};

} // namespace tolvik
