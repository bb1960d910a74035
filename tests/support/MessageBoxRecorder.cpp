/*
 * The observer set on construction writes into this object's boxes, so the destructor has to clear
 * it.
 */
#include "tests/support/MessageBoxRecorder.h"

MessageBoxRecorder::MessageBoxRecorder()
{
    platform::detail::SetMessageBoxObserver([this](const platform::detail::MessageBoxRecord& box) {
        boxes.push_back(box);
        return true;
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    platform::detail::SetMessageBoxObserver(nullptr);
}
