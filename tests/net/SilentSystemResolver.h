#pragma once

#include <string>

namespace testing_support
{

/** For one scope, the C library's resolver (getaddrinfo, as libcurl's own
    resolver thread calls it) never answers for the names that end in the
    given suffix, as with a DNS server that drops every query: each such
    lookup waits until giveUpMs has passed, or the scope ends, and then fails
    as the system does after its time-out (EAI_AGAIN). Every other name goes
    to the real resolver. One at a time. */
class SilentSystemResolver
{
public:
    SilentSystemResolver (std::string suffix, int giveUpMs);
    ~SilentSystemResolver();

    /** How many lookups of such a name reached the C library. [any thread] */
    int asked() const;
};

} // namespace testing_support
