#pragma once

#include <string>

// Who and where the mail comes from, as the system knows it.
namespace rudevudid::delivery::platform {

// The user's full name from the password database (the first field of GECOS), or, when that is
// empty, the user's login name; empty when neither is known.
std::string MailDisplayName();

// The computer's host name, for HELO and EHLO.
std::string LocalHostName();

// Milliseconds since the system started.
unsigned long long TickCount();

}  // namespace rudevudid::delivery::platform
