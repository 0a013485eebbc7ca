#pragma once
// Key names of other IR ecosystems and the names of our key layout.
//
// Files of other tools name their buttons in their own ways: Linux input
// names ("KEY_VOLUMEUP", "KEY_NUMERIC_5"), remote configuration names
// ("VOL+", "CH-", "Power"), collection names ("Vol_up", "Ch_next"). One
// table maps all of them onto the layout's key names ("Vol+", "Ch+", "5").
// A name is compared after folding: ASCII letters upper-cased, blanks,
// underscores and dots removed, and a leading "KEY", "BTN" or "NUMERIC"
// (followed by more) left out, so "KEY_NUMERIC_5", "Key 5" and "5" meet.
// Every reader places signals through this table (ir_slot.cpp, Placement).

#include <optional>
#include <string>
#include <string_view>

namespace rct::userdata {

// The folded form of a key name (see above).
std::string FoldKeyName(std::string_view name);

// The layout key name a foreign key name stands for, or nothing when the
// table does not know it.
std::optional<std::string_view> LayoutKeyName(std::string_view name);

}  // namespace rct::userdata
