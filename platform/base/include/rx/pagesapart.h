// Read-only mappings read at a few scattered places: a face's file, a
// program's own code and data.
//
// The kernel maps the 64 KB around a page that a read faults in (its
// fault-around), bounded by the region of the mapping the page lies in: a
// mapping read at a few scattered places keeps many times the pages it
// reads. Keeping its pages apart gives every other page a mark of its own
// (MADV_DONTDUMP, which changes nothing for the pages of a file: core dumps
// leave them out anyway), so that no two neighbouring pages share a region
// and a read maps its own page alone. Nothing else about the mapping
// changes. The pages a process keeps apart are bounded (their regions
// count against the system's limit of regions a process has); past that,
// mappings stay as they are.
#pragma once

#include <cstddef>

#include "rx/wintypes.h"

namespace rx {

// Keeps the pages of [p, p + bytes) apart (p page-aligned; a read-only
// mapping of a file). Returns the pages counted (give them back with
// ForgetApartPages when the mapping goes), 0 when it was left as it is.
RXAPI size_t KeepPagesApart(void* p, size_t bytes);
RXAPI void ForgetApartPages(size_t pages);

// Keeps apart the read-only pages (code and constant data) of the running
// program and of the libraries loaded from its own folder: a program that
// runs a few of its functions keeps only their pages. Pages read before the
// call stay as they are.
RXAPI void KeepOwnImagesApart();

}  // namespace rx
