// The window's icons, built in as Qt resources: the application icon and the
// twelve list icons (drawn for 16 by 16 pixels). UI thread only.
#pragma once

#include <QIcon>

namespace korvan::window {

QIcon app_icon();

// The list icon with image index `image` (ListImage); the "other" icon for an
// index out of range. Each call builds a new icon: callers that draw many
// items keep their own copies.
QIcon list_icon(int image);

}  // namespace korvan::window
