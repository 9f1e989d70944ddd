#pragma once

#include <exception>

namespace tolvik {

// The backend will not analyse this video again.
class VideoAnalysisRetriesExhausted : public std::exception
{
public:
    const char* what() const noexcept override { return "VideoAnalysisRetriesExhausted"; }
};

} // namespace tolvik
