#pragma once
// The string table: texts addressed by resource id. A command's entry holds
// its status-bar text and, after "\n", its tool tip.
#include <string>
#include <string_view>

namespace vox {

// The entry of a string id, or an empty view when the table has none.
std::string_view resourceString(int id);

// First line of a command's entry: the text the status bar shows while the
// command's menu item or button is under the mouse.
std::string commandStatusText(int id);

// Second line of a command's entry: the button's tool tip ("" when none).
std::string commandToolTip(int id);

} // namespace vox
