#pragma once
// Message boxes recorded instead of shown, while it lives: each box returns
// at once as if dismissed.
#include "platform/detail/WindowTesting.h"

#include <vector>

class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<platform::detail::MessageBoxRecord> boxes; // in the order they came
};
