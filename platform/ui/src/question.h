// A question that a person answers in a window of its own (message boxes,
// file dialogs): while it is asked the window exists, holds the focus and
// keeps its owner disabled, as the system's own boxes do; afterwards the
// focus goes back to where it was.
#pragma once

#include <string_view>
#include <vector>

#include "internal.h"

namespace rx::ui::detail {

class Question {
public:
    // icon: the picture left of the text (a message box's style), or none.
    Question(HWND owner, std::u16string_view caption, std::u16string_view text, const std::vector<int>& buttons,
             int defaultId, HICON icon = nullptr);
    ~Question();
    Question(const Question&) = delete;
    Question& operator=(const Question&) = delete;
    HWND Window() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
    HWND owner_ = nullptr;
    HWND previousFocus_ = nullptr;
    bool disabledOwner_ = false;
};

}  // namespace rx::ui::detail
