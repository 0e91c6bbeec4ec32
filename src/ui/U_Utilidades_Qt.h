// Helpers of the windows that need Qt.
#pragma once

#include <QString>

// Lets the desktop open a file or an address with its default program. An
// address with a scheme (https:, mailto:) is opened as it stands; anything
// else is a local file. Returns false when nothing could open it.
bool OpenWithShell(const QString& fileOrAddress);
