#pragma once

#include <exception>

namespace tolvik {

// A send that may not be made now: the permit refuses, or the signed-in
// account is not the one the request was written for.
class SendWithheldException : public std::exception
{
public:
    const char* what() const noexcept override { return "SendWithheldException: the message may not be sent now"; }
};

// There is no access token.
class NotSignedInException : public std::exception
{
public:
    const char* what() const noexcept override { return "NotSignedInException"; }
};

} // namespace tolvik
