// How received bytes look in the list: decoded as UTF-8, each byte that is
// not part of a valid sequence taken as Latin-1, and control characters
// written as escapes ("\r", "\n", "\x1B"), so line ends stay visible and one
// arrival stays one readable line.
#pragma once

#include <QString>

#include <string_view>

namespace nuvik::window {

QString DisplayText(std::string_view bytes);

}  // namespace nuvik::window
