#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// The held-recording picker beside one still recording, the app tiles and the record pill.
std::unique_ptr<QWidget> createMeetingCapturePickerGallery();
// "Record a meeting" with a workspace question.
std::unique_ptr<QWidget> createRecordingChoiceGallery();
// The library's meeting rows: recordings on this device above the backend's meetings.
std::unique_ptr<QWidget> createLibraryMeetingRowsGallery();

} // namespace tolvik
