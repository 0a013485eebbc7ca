#pragma once
// What the remote editor hands back to whoever draws it: message boxes by
// number, questions that need an answer, the texts and colours of the slot
// labels and the rows of the key grid. Nothing here knows about windows.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rct::editor {

inline constexpr int kShownSlots = 4;
inline constexpr std::array<std::string_view, kShownSlots> kDeviceNames = {"TV", "VCR/DVD", "SAT",
                                                                           "AUX"};

// Message numbers of the language tables used by the editor.
namespace msg {
inline constexpr int kNoCodedKey = 14;
inline constexpr int kPleaseWait = 15;
inline constexpr int kImageTooLarge = 16;
inline constexpr int kReplaceLearnedCodes = 17;
inline constexpr int kNotFound = 18;
inline constexpr int kIdentifyError = 19;
inline constexpr int kNothingToSave = 20;
inline constexpr int kBadIrFile = 22;
inline constexpr int kNotOwnCodes = 23;
inline constexpr int kSavedWithId = 25;
inline constexpr int kOverwriteEntry = 26;
inline constexpr int kQuestionCaption = 44;
inline constexpr int kDeleteRemote = 57;
inline constexpr int kUnidentifiedLearnedKeys = 59;
inline constexpr int kDamagedRead = 60;
inline constexpr int kKeysNotRestored = 61;
inline constexpr int kNoDeviceType = 11;
inline constexpr int kNoBrand = 12;
inline constexpr int kNoModel = 13;
inline constexpr int kRemoteInfoCaption = 10;
}  // namespace msg

enum class NoticeKind : std::uint8_t { kInformation, kError, kQuestion };

// One message box. `message` >= 0 names a language-table text, shown with
// `argument` appended (or formatted into it, for texts that take one); a
// negative `message` means `text` is shown as it is, or, when `textKey` is
// set, the main window's language entry of that name (English `text` when a
// language has none), with `argument` in place of its "%1".
struct Notice {
  NoticeKind kind = NoticeKind::kInformation;
  int message = -1;
  std::string argument;
  std::string text;
  std::string textKey;
  int captionMessage = -1;          // caption by number, or
  std::string caption;              // a fixed caption ("Info", "Infomation")
  bool overProgressWindow = false;  // shown over the progress window

  friend bool operator==(const Notice&, const Notice&) = default;
};

// The outcome of one user action: what to show, and, when `question` is set,
// the action did nothing yet and waits for the answer (call it again with
// the answer).
struct [[nodiscard]] ActionResult {
  bool done = false;  // the action took effect
  std::vector<Notice> notices;
  std::optional<Notice> question;

  bool NeedsAnswer() const { return question.has_value(); }
  bool HasMessage(int number) const {
    for (const Notice& n : notices) {
      if (n.message == number) return true;
    }
    return false;
  }
};

// The answer to a question an action returned; nullopt: not asked yet.
using Answer = std::optional<bool>;

enum class LabelColour : std::uint8_t { kWindow, kGreen, kBlue, kRed };

// Where a slot's keys came from (the slot's origin kind, same numbers).
enum class SlotSource : std::uint8_t {
  kCatalogue = 0,  // a catalogue model or a code number, or empty
  kMyDatabase = 1,
  kLearned = 2,  // the user's own learned codes
  kIrTextFile = 3,
};
std::string_view SlotSourceName(SlotSource source);  // "catalogue", "own database", ...

// The slot controls of one slot as they are to be drawn, and what a window
// tells about the slot beside them.
struct SlotView {
  std::string brandLabel;
  std::string modelLabel;
  std::string codeText;
  LabelColour codeColour = LabelColour::kWindow;
  bool enabled = false;  // code field, slot button and popup item
  // Read from the remote record whenever the view is asked for.
  std::string deviceName;  // "TV", "VCR/DVD", "SAT", "AUX"
  std::string deviceType;  // the slot's device type ("TV", "DVD", ... or empty)
  SlotSource source = SlotSource::kCatalogue;
  int codedKeys = 0;    // keys with a protocol
  int learnedKeys = 0;  // keys holding learned timings

  friend bool operator==(const SlotView&, const SlotView&) = default;
};

// One row of the key grid (columns 1 to 5).
struct KeyRow {
  int number = 0;          // row number, from 1
  std::string keyName;     // from the template ("SHIFT " + name for shifted keys)
  std::string customName;  // the key record's name
  std::string state;       // "Coded", "Learned" or empty
  std::string result;      // "Successfull" after a learned signal, else empty
  // The key's protocol and its parameter values ("NEC1 4 8"), empty when not coded.
  std::string protocol;

  friend bool operator==(const KeyRow&, const KeyRow&) = default;
};

// Questions and notices of the editor's own (window texts of the main window,
// by entry name, and their English wording).
namespace text {
inline constexpr std::string_view kReplaceKeyKey = "ReplaceKeyQuestion";
inline constexpr std::string_view kReplaceKey =
    "Key %1 already holds a code. Replace it with the signal just learned?";
inline constexpr std::string_view kDeleteLearnedKeyKey = "DeleteLearnedKeyQuestion";
inline constexpr std::string_view kDeleteLearnedKey = "Key %1 holds a learned signal. Delete it?";
inline constexpr std::string_view kRestoreOverLearnedKey = "RestoreOverLearnedQuestion";
inline constexpr std::string_view kRestoreOverLearned =
    "The slots hold learned keys. Replace all slots with the history entry?";
inline constexpr std::string_view kPasteOverKeyKey = "PasteOverKeyQuestion";
inline constexpr std::string_view kPasteOverKey = "Key %1 holds a learned signal. Replace it?";
inline constexpr std::string_view kVerifiedKey = "VerifiedText";
inline constexpr std::string_view kVerified = "The remote holds exactly what was programmed.";
inline constexpr std::string_view kVerifyDiffersKey = "VerifyDiffersText";
inline constexpr std::string_view kVerifyDiffers =
    "The remote does not hold what was programmed: %1. Program it again.";
}  // namespace text

inline constexpr std::string_view kCodedText = "Coded";
inline constexpr std::string_view kLearnedText = "Learned";
inline constexpr std::string_view kSuccessText = "Successfull";
inline constexpr std::string_view kUnknownBrand = "UnkownBrand";
inline constexpr std::string_view kUnknownCodeBrand = "????";

// The title line and the hint line under it: message numbers; a title of
// kDeviceNameTitle shows the device name of the current slot.
inline constexpr int kDeviceNameTitle = -1;
struct TitleLines {
  int titleMessage = kDeviceNameTitle;
  int hintMessage = 0;
  friend bool operator==(const TitleLines&, const TitleLines&) = default;
};

// One item of the "History" submenu: "<i> <title>" with tag i, or a single
// disabled "None" when nothing was programmed yet.
struct HistoryMenuEntry {
  std::string caption;
  int tag = -1;
  bool enabled = true;
  friend bool operator==(const HistoryMenuEntry&, const HistoryMenuEntry&) = default;
};

// The parts of the catalogue panel whose focus sets the hint line.
enum class PanelPart : std::uint8_t {
  kBrandList,
  kModelGrid,
  kModelSearch,
  kBrandFilter,
  kTypeFilter
};

enum class EditorMode : std::uint8_t { kTools = 0, kCatalogue = 1, kLearning = 2 };

}  // namespace rct::editor
