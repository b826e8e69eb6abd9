// Small text records kept beside the stores (the record of what went, the
// people's folders): lines of tab-separated fields, read without a lock and
// changed whole under one.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace rx::records {

using Line = std::vector<std::string>;

// The lines of the file; none when it is missing or unreadable.
std::vector<Line> Read(const std::string& file);

// Changes the file under its lock: `edit` gets its lines and returns
// whether it changed them; a change is written to a new file that then
// takes the old one's place. False, with errno set, when it cannot be
// written (the file stays as it was).
bool Update(const std::string& file, const std::function<bool(std::vector<Line>&)>& edit);

}  // namespace rx::records

namespace rx::detail {

// The losses a store found damaged took with it, noted in the step that set
// it aside as `aside`.
void NoteStoreLoss(const std::string& store, const std::string& aside);

}  // namespace rx::detail
