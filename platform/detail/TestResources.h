#pragma once
// Lets a test stand other bytes in for a resource, or hide one, until
// ResetTestResources.
#include "platform/WinTypes.h"

#include <QByteArray>

namespace platform::detail {

void SetTestResource(LPCWSTR type, int id, const QByteArray& bytes);
void HideTestResource(LPCWSTR type, int id);
void ResetTestResources();

} // namespace platform::detail
