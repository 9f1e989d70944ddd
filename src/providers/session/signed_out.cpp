#include "providers/session/signed_out.h"

#include "services/auth_http/send_withheld_exception.h"

namespace tolvik {

void throwNotSignedIn()
{
    throw NotSignedInException();
}

} // namespace tolvik
