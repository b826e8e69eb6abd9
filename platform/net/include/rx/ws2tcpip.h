// getaddrinfo, freeaddrinfo and the IPv6 records: all of them come with
// rx/winsock2.h.
#pragma once
#include "rx/winsock2.h"
