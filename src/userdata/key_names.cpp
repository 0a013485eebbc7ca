/*
 * Finds the layout key that a button name from another tool stands for, by reducing the name to a
 * folded form and looking for an exact match. LayoutKeyName calls FoldKeyName, answers single
 * digits directly and searches a sorted copy of the alias table for the rest. The search works
 * only if each alias is spelled just as FoldKeyName would return it: an entry with a lower-case
 * letter or a blank could never match. A name that is not in the table gives no result, not a
 * nearest guess.
 */
#include "userdata/key_names.h"

#include <algorithm>
#include <array>
#include <utility>

namespace rct::userdata {
namespace {

// Both views point at string literals, so copying the table copies no text and a returned name
// stays valid for the whole run. Each folded form should occur once; with two equal ones the
// unstable sort would leave open which is found.
struct Alias {
  std::string_view folded;  // as FoldKeyName gives it
  std::string_view layout;  // the key layout's name
};

// Sorted by `folded` at first use.
constexpr std::array kAliases = {
    Alias{"POWER", "Power"},
    Alias{"PWR", "Power"},
    Alias{"ONOFF", "Power"},
    Alias{"ON/OFF", "Power"},
    Alias{"STANDBY", "Power"},
    Alias{"POWERTOGGLE", "Power"},
    Alias{"POWERONOFF", "Power"},
    Alias{"POWER2", "Power"},
    Alias{"MUTE", "Mute"},
    Alias{"MUTING", "Mute"},
    Alias{"AUDIOMUTE", "Mute"},
    Alias{"VOLUP", "Vol+"},
    Alias{"VOLUMEUP", "Vol+"},
    Alias{"VOL+", "Vol+"},
    Alias{"VOLUME+", "Vol+"},
    Alias{"VOLPLUS", "Vol+"},
    Alias{"V+", "Vol+"},
    Alias{"VOLDN", "Vol-"},
    Alias{"VOLDOWN", "Vol-"},
    Alias{"VOLUMEDOWN", "Vol-"},
    Alias{"VOL-", "Vol-"},
    Alias{"VOLUME-", "Vol-"},
    Alias{"VOLMINUS", "Vol-"},
    Alias{"V-", "Vol-"},
    Alias{"CHUP", "Ch+"},
    Alias{"CH+", "Ch+"},
    Alias{"CHANNELUP", "Ch+"},
    Alias{"CHANNEL+", "Ch+"},
    Alias{"CHNEXT", "Ch+"},
    Alias{"CHPLUS", "Ch+"},
    Alias{"PROG+", "Ch+"},
    Alias{"P+", "Ch+"},
    Alias{"PROGUP", "Ch+"},
    Alias{"CHDN", "Ch-"},
    Alias{"CHDOWN", "Ch-"},
    Alias{"CH-", "Ch-"},
    Alias{"CHANNELDOWN", "Ch-"},
    Alias{"CHANNEL-", "Ch-"},
    Alias{"CHPREV", "Ch-"},
    Alias{"CHMINUS", "Ch-"},
    Alias{"PROG-", "Ch-"},
    Alias{"P-", "Ch-"},
    Alias{"PROGDOWN", "Ch-"},
    Alias{"MENU", "Menu"},
    Alias{"SETUP", "Menu"},
    Alias{"UP", "Up"},
    Alias{"CURSORUP", "Up"},
    Alias{"ARROWUP", "Up"},
    Alias{"NAVUP", "Up"},
    Alias{"DPADUP", "Up"},
    Alias{"DOWN", "Down"},
    Alias{"CURSORDOWN", "Down"},
    Alias{"ARROWDOWN", "Down"},
    Alias{"NAVDOWN", "Down"},
    Alias{"DPADDOWN", "Down"},
    Alias{"LEFT", "Left"},
    Alias{"CURSORLEFT", "Left"},
    Alias{"ARROWLEFT", "Left"},
    Alias{"NAVLEFT", "Left"},
    Alias{"DPADLEFT", "Left"},
    Alias{"RIGHT", "Right"},
    Alias{"CURSORRIGHT", "Right"},
    Alias{"ARROWRIGHT", "Right"},
    Alias{"NAVRIGHT", "Right"},
    Alias{"DPADRIGHT", "Right"},
    Alias{"OK", "OK"},
    Alias{"ENTER", "OK"},
    Alias{"SELECT", "OK"},
    Alias{"CONFIRM", "OK"},
    Alias{"BACK", "Back"},
    Alias{"RETURN", "Back"},
    Alias{"RET", "Back"},
    Alias{"EXIT", "Exit"},
    Alias{"ESC", "Exit"},
    Alias{"CANCEL", "Exit"},
    Alias{"HOME", "Home"},
    Alias{"HOMEPAGE", "Home"},
    Alias{"GUIDE", "Guide"},
    Alias{"EPG", "Guide"},
    Alias{"TVGUIDE", "Guide"},
    Alias{"PROGRAM", "Guide"},
    Alias{"INFO", "Info"},
    Alias{"DISPLAY", "Info"},
    Alias{"INFORMATION", "Info"},
    Alias{"OSD", "Info"},
    Alias{"INPUT", "Input"},
    Alias{"SOURCE", "Input"},
    Alias{"SRC", "Input"},
    Alias{"AV", "Input"},
    Alias{"TV/AV", "Input"},
    Alias{"TVAV", "Input"},
    Alias{"SWITCHVIDEOMODE", "Input"},
    Alias{"RED", "Red"},
    Alias{"GREEN", "Green"},
    Alias{"YELLOW", "Yellow"},
    Alias{"BLUE", "Blue"},
    Alias{"PLAY", "Play"},
    Alias{"PLAYPAUSE", "Play"},
    Alias{"PLAY/PAUSE", "Play"},
    Alias{"PAUSE", "Pause"},
    Alias{"STOP", "Stop"},
    Alias{"STOPCD", "Stop"},
    Alias{"REWIND", "Rewind"},
    Alias{"REW", "Rewind"},
    Alias{"RW", "Rewind"},
    Alias{"<<", "Rewind"},
    Alias{"FASTFORWARD", "Fast fwd"},
    Alias{"FASTFWD", "Fast fwd"},
    Alias{"FWD", "Fast fwd"},
    Alias{"FF", "Fast fwd"},
    Alias{">>", "Fast fwd"},
    Alias{"FORWARD", "Fast fwd"},
    Alias{"RECORD", "Record"},
    Alias{"REC", "Record"},
    Alias{"PREV", "Prev"},
    Alias{"PREVIOUS", "Prev"},
    Alias{"PREVIOUSSONG", "Prev"},
    Alias{"PREVTRACK", "Prev"},
    Alias{"SKIPBACK", "Prev"},
    Alias{"|<<", "Prev"},
    Alias{"NEXT", "Next"},
    Alias{"NEXTSONG", "Next"},
    Alias{"NEXTTRACK", "Next"},
    Alias{"SKIP", "Next"},
    Alias{"SKIPFWD", "Next"},
    Alias{">>|", "Next"},
    Alias{"TEXT", "Text"},
    Alias{"TELETEXT", "Text"},
    Alias{"TTX", "Text"},
    Alias{"SUBTITLE", "Subtitle"},
    Alias{"SUBTITLES", "Subtitle"},
    Alias{"SUBT", "Subtitle"},
    Alias{"SUB", "Subtitle"},
    Alias{"SLEEP", "Sleep"},
    Alias{"TIMER", "Sleep"},
    Alias{"ZERO", "0"},
    Alias{"ONE", "1"},
    Alias{"TWO", "2"},
    Alias{"THREE", "3"},
    Alias{"FOUR", "4"},
    Alias{"FIVE", "5"},
    Alias{"SIX", "6"},
    Alias{"SEVEN", "7"},
    Alias{"EIGHT", "8"},
    Alias{"NINE", "9"},
    Alias{"+VOLUME", "Vol+"},
    Alias{"-VOLUME", "Vol-"},
    Alias{"FASTFO", "Fast fwd"},
    Alias{"FASTBA", "Rewind"},
    Alias{"SETTINGS", "Menu"},
    Alias{"TXT", "Text"},
    Alias{"SOURCES", "Input"},
};

const std::array<Alias, kAliases.size()>& SortedAliases() {
  // Built by the first call, which the language makes safe with several threads, and kept until
  // the program ends. The constant table cannot be sorted in place, hence the copy.
  static const auto sorted = [] {
    auto table = kAliases;
    // Must order by the same comparison that LayoutKeyName searches with. It goes by character
    // code, so "CH+" comes before "CH-" and both before "CHUP".
    std::sort(table.begin(), table.end(),
              [](const Alias& a, const Alias& b) { return a.folded < b.folded; });
    return table;
  }();
  return sorted;
}

// Asks for at least one character after the prefix, so a button called just "KEY" keeps its name
// and does not fold to nothing.
bool StartsWithThenMore(std::string_view text, std::string_view prefix) {
  return text.size() > prefix.size() && text.starts_with(prefix);
}

}  // namespace

std::string FoldKeyName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    if (c == ' ' || c == '_' || c == '.' || c == '\t') continue;
    // Changes only a to z, whatever the locale; digits, signs and bytes outside ASCII pass
    // through. "Vol_up" becomes "VOLUP".
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  for (const std::string_view prefix : {"KEY", "BTN"}) {
    if (StartsWithThenMore(out, prefix)) {
      out.erase(0, prefix.size());
      // At most one of the two prefixes is removed: "KEY_BTN_1" gives "BTN1".
      break;
    }
  }
  // Follows the prefix step because it needs "NUMERIC" in front: "KEY_NUMERIC_5" goes from
  // "KEYNUMERIC5" to "NUMERIC5" to "5".
  if (StartsWithThenMore(out, "NUMERIC")) out.erase(0, 7);
  // The length test leaves exactly one character after the prefix: "NUM5" becomes "5", but
  // "NUMBER" stays whole. In the next line "DIGIT7" becomes "7" and "DIGIT10" stays.
  if (StartsWithThenMore(out, "NUM") && out.size() == 4) out.erase(0, 3);
  if (StartsWithThenMore(out, "DIGIT") && out.size() == 6) out.erase(0, 5);
  return out;
}

std::optional<std::string_view> LayoutKeyName(std::string_view name) {
  // Static because the function returns views of these texts. A view of the local `folded` would
  // dangle after the return.
  static constexpr std::array<std::string_view, 10> kDigits = {"0", "1", "2", "3", "4",
                                                               "5", "6", "7", "8", "9"};
  const std::string folded = FoldKeyName(name);
  // Digits are settled here since the alias table lists them only as words, such as "FIVE".
  if (folded.size() == 1 && folded[0] >= '0' && folded[0] <= '9') {
    return kDigits[static_cast<std::size_t>(folded[0] - '0')];
  }
  const auto& table = SortedAliases();
  const auto it =
      std::lower_bound(table.begin(), table.end(), folded,
                       [](const Alias& a, const std::string& f) { return a.folded < f; });
  // lower_bound gives the first entry not less than the name, so equality still has to be tested:
  // "VOL" lands on "VOL+" and must give nothing. The end test comes first, as there is no entry to
  // read there.
  if (it != table.end() && it->folded == folded) return it->layout;
  return std::nullopt;
}

}  // namespace rct::userdata
