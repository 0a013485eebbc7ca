/*
 * Reads and writes template files, and puts a template's slots and keys into the current remote.
 * Parsing works on bytes in memory: the header is decoded and checked first, and the entries
 * follow only when it holds up, so the file functions just fetch bytes and pass them on. Saving
 * goes the other way, with all checks made before a byte is laid out. The functions on
 * TCurrCodeInfo build on this: a layout is applied first, because the test codes and key names are
 * then derived from the template keys and half size it stored. The counters at the end only read
 * the slot records.
 */
#include "device/key_layout.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>

#include "app/atomic_file.h"
#include "app/byte_layout.h"
#include "device/current_remote.h"

namespace rct::device {
namespace {

// Offsets within the template header and a key entry.
constexpr std::size_t kTitle = 0;
constexpr std::size_t kKeyCount = 33;
// The stamp lies between the second and third text (102 + 65 = 167, 167 + 8 = 175), so the four
// offsets have no common step and are listed one by one.
constexpr std::array<std::size_t, 4> kTexts = {37, 102, 175, 240};
constexpr std::size_t kStamp = 167;
constexpr std::size_t kSlotCount = 305;
constexpr std::size_t kSlotNames = 306;
// One length byte plus 32 characters gives 33 bytes per slot name, so slot name 2 starts at 306 +
// 66 = 372.
constexpr std::size_t kSlotNameSize = 1 + kTemplateSlotNameChars;
constexpr std::size_t kEntryKeyNumber = 0;
constexpr std::size_t kEntryPosition = 1;
constexpr std::size_t kEntryListed = 2;
constexpr std::size_t kEntryName = 10;

// 306 + 10 x 33 + 17 = 653: the slot names and the unused tail must fill the header exactly, or
// the entries would be looked for at the wrong place.
static_assert(kSlotNames + kMaxSlots * kSlotNameSize + 17 == kTemplateHeaderSize);
static_assert(kEntryName + 1 + kTemplateKeyNameChars <= kTemplateEntrySize);

constexpr std::size_t kRemoteSlotNameChars = 16;  // the remote header's slot name field
constexpr std::size_t kKeyNameChars = 12;         // the key record's key name field
// These six characters come out of the 12 a key name may have, which leaves six for the name of a
// shifted key.
constexpr std::string_view kShiftPrefix = "Shift ";

// string[N] at `p`: the counted characters.
template <std::size_t N>
std::string LoadString(const std::uint8_t* p) {
  return app::ShortString<N>::Load(p).Str();
}

// `text` (checked to fit beforehand) as string[N] at `p`.
template <std::size_t N>
void StoreString(std::uint8_t* p, std::string_view text) {
  app::ShortString<N>(text).Store(p);
}

// `p` must point at a complete entry, since nothing is checked here. Bytes 3..9 and 35..154 are
// dropped, so a template that is loaded and saved again has zeros there.
TNetKeyInfoItem ParseEntry(const std::uint8_t* p) {
  TNetKeyInfoItem entry;
  entry.keyNumber = p[kEntryKeyNumber];
  entry.position = p[kEntryPosition];
  entry.listed = p[kEntryListed];
  entry.name = LoadString<kTemplateKeyNameChars>(p + kEntryName);
  return entry;
}

// Up to `limit` leading bytes of `file`, or nothing when it cannot be opened.
std::optional<std::vector<std::uint8_t>> ReadFilePrefix(const std::filesystem::path& file,
                                                        std::size_t limit) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  char buffer[8192];
  // A short read sets the stream's end and fail flags, which ends the loop, but gcount still tells
  // how many bytes of that last block arrived, so they are kept.
  while (bytes.size() < limit && in) {
    const std::size_t want = std::min(sizeof buffer, limit - bytes.size());
    in.read(buffer, static_cast<std::streamsize>(want));
    const auto got = static_cast<std::size_t>(in.gcount());
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  // Reaching the end early is no error: a short file comes back as it is, and the parser's length
  // check judges it. Only a real read error gives nothing.
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The two letters are compared by hand so that ".rk", ".RK" and mixed forms match alike without
// depending on a locale.
bool HasTemplateExtension(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  return ext.size() == 3 && ext[0] == '.' && (ext[1] == 'r' || ext[1] == 'R') &&
         (ext[2] == 'k' || ext[2] == 'K');
}

// Folds ASCII letters only; other code-page bytes keep their value, so the order of names is the
// same under any locale.
char FoldCase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The order decides which template LoadKeyLayout picks, so it must be total. "a.rk" and "A.rk" are
// equal once folded, and the plain comparison then puts "A.rk" first because 'A' is the smaller
// byte.
bool LessNoCase(const std::string& a, const std::string& b) {
  const auto folded = [](char x, char y) { return FoldCase(x) < FoldCase(y); };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded)) return false;
  return a < b;  // names that differ only in letter case keep one fixed order
}

// The template entry behind key index `index`, or nothing.
const TNetKeyInfoItem* EntryOfIndex(std::span<const TNetKeyInfoItem> templateKeys, int index) {
  // Indexes 0..85 are accepted whatever the template's size; index 45 leads to entry 2, as index 2
  // does. The pointer refers into the caller's entries and lasts only as long as they do.
  if (index < 0 || index >= 2 * kKeysPerHalf) return nullptr;
  const auto entry = static_cast<std::size_t>(index % kKeysPerHalf);
  return entry < templateKeys.size() ? &templateKeys[entry] : nullptr;
}

}  // namespace

TemplateContent ParseTemplateHeader(std::span<const std::uint8_t> bytes) {
  TemplateContent content;
  // The result starts as damaged so that each early return below reports it; only the last step
  // turns it into kOk. The header may already be partly filled when a count is refused.
  content.result = TemplateRead::kDamaged;
  if (bytes.size() < kTemplateHeaderSize) return content;
  const std::uint8_t* b = bytes.data();
  TKeyTitle& header = content.header;
  header.title = LoadString<kTemplateTitleChars>(b + kTitle);
  header.keyCount = app::LoadLe<std::int32_t>(b + kKeyCount);
  for (std::size_t i = 0; i < kTexts.size(); ++i) {
    header.texts[i] = LoadString<kTemplateTextChars>(b + kTexts[i]);
  }
  std::copy_n(b + kStamp, header.stamp.size(), header.stamp.begin());
  header.slotCount = b[kSlotCount];
  // Both counts are checked before use. An eleventh name would start at 636 and run past the 653
  // bytes checked above, and a negative key count would become huge when ParseTemplate casts it to
  // an unsigned size.
  if (header.keyCount < 0 || header.slotCount > kMaxSlots) return content;
  for (std::size_t i = 0; i < header.slotCount; ++i) {
    header.slotNames.push_back(
        LoadString<kTemplateSlotNameChars>(b + kSlotNames + i * kSlotNameSize));
  }
  content.result = TemplateRead::kOk;
  return content;
}

TemplateContent ParseTemplate(std::span<const std::uint8_t> bytes) {
  TemplateContent content = ParseTemplateHeader(bytes);
  if (content.result != TemplateRead::kOk) return content;
  // The cast is sound because the header parser has refused negative counts. It has also made sure
  // of 653 bytes, so the subtraction below cannot wrap, and dividing avoids a product that could
  // overflow. For 43 entries 7318 bytes are needed; with 7317, 6664 / 155 gives 42 and the file is
  // damaged.
  const auto count = static_cast<std::size_t>(content.header.keyCount);
  // Checked before anything is allocated: the count must fit the bytes given.
  if ((bytes.size() - kTemplateHeaderSize) / kTemplateEntrySize < count) {
    content.result = TemplateRead::kDamaged;
    return content;
  }
  content.entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    content.entries.push_back(
        ParseEntry(bytes.data() + kTemplateHeaderSize + i * kTemplateEntrySize));
  }
  return content;
}

TKeyTitleList ListTemplates(const std::filesystem::path& folder) {
  TKeyTitleList list;
  std::error_code ec;
  // The error_code form keeps a missing or unreadable folder from throwing; it simply yields an
  // empty list.
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return list;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    // A failure part way ends the walk, but the templates found so far are still sorted and
    // returned.
    if (ec) break;
    const std::filesystem::path& file = it->path();
    std::error_code typeError;
    // The file type is asked for only when the extension matches, and its error goes to a separate
    // variable, so one odd file is skipped without ending the walk.
    if (!HasTemplateExtension(file) || !it->is_regular_file(typeError)) continue;
    // Only the header is read, so a file cut off among its entries is still listed; the damage
    // shows when LoadTemplateKeys reads it whole.
    const auto bytes = ReadFilePrefix(file, kTemplateHeaderSize);
    if (!bytes) continue;
    TemplateContent content = ParseTemplateHeader(*bytes);
    if (content.result != TemplateRead::kOk) continue;
    content.header.fileName = file.filename().string();
    list.push_back(std::move(content.header));
  }
  std::sort(list.begin(), list.end(), [](const TKeyTitle& a, const TKeyTitle& b) {
    return LessNoCase(a.fileName, b.fileName);
  });
  return list;
}

TemplateContent LoadTemplateKeys(const std::filesystem::path& file) {
  std::error_code ec;
  const auto bytes = app::ReadFileBytes(file, ec);
  // A default TemplateContent already carries kUnreadable, which sets this case apart from a file
  // that was read but is damaged.
  if (!bytes) return {};
  TemplateContent content = ParseTemplate(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  content.header.fileName = file.filename().string();
  return content;
}

TemplateBuild BuildTemplate(const TKeyTitle& header, std::span<const TNetKeyInfoItem> entries) {
  // The checks form one chain, so the first problem found sets the message and the later ones are
  // not looked at. The bytes stay empty whenever a message is set.
  TemplateBuild build;
  if (header.title.size() > kTemplateTitleChars) {
    build.message = "template title longer than 32 characters";
  } else if (std::any_of(header.texts.begin(), header.texts.end(),
                         [](const std::string& t) { return t.size() > kTemplateTextChars; })) {
    build.message = "template text longer than 64 characters";
  } else if (header.slotNames.size() > kMaxSlots) {
    build.message = "more than 10 slot names";
  } else if (std::any_of(header.slotNames.begin(), header.slotNames.end(),
                         [](const std::string& n) { return n.size() > kTemplateSlotNameChars; })) {
    // The bound keeps the entry count inside the signed 32-bit field, so that ParseTemplateHeader
    // does not read it back as negative.
    build.message = "slot name longer than 32 characters";
  } else if (entries.size() > static_cast<std::size_t>(INT32_MAX / kTemplateEntrySize)) {
    build.message = "too many key entries";
  } else {
    for (const TNetKeyInfoItem& entry : entries) {
      if (entry.name.size() > kTemplateKeyNameChars) {
        build.message = "key name longer than 24 characters: " + entry.name;
        break;
      }
    }
  }
  if (!build.ok()) return build;

  // Filling with zeros first gives the uninterpreted and unused bytes their value; the steps below
  // write only the known fields.
  build.bytes.assign(kTemplateHeaderSize + entries.size() * kTemplateEntrySize, 0);
  std::uint8_t* b = build.bytes.data();
  StoreString<kTemplateTitleChars>(b + kTitle, header.title);
  app::StoreLe32(b + kKeyCount, static_cast<std::uint32_t>(entries.size()));
  for (std::size_t i = 0; i < kTexts.size(); ++i)
    StoreString<kTemplateTextChars>(b + kTexts[i], header.texts[i]);
  std::copy(header.stamp.begin(), header.stamp.end(), b + kStamp);
  b[kSlotCount] = static_cast<std::uint8_t>(header.slotNames.size());
  for (std::size_t i = 0; i < header.slotNames.size(); ++i) {
    StoreString<kTemplateSlotNameChars>(b + kSlotNames + i * kSlotNameSize, header.slotNames[i]);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::uint8_t* p = b + kTemplateHeaderSize + i * kTemplateEntrySize;
    p[kEntryKeyNumber] = entries[i].keyNumber;
    p[kEntryPosition] = entries[i].position;
    p[kEntryListed] = entries[i].listed;
    StoreString<kTemplateKeyNameChars>(p + kEntryName, entries[i].name);
  }
  return build;
}

app::Status SaveTemplate(const std::filesystem::path& file, const TKeyTitle& header,
                         std::span<const TNetKeyInfoItem> entries) {
  TemplateBuild build = BuildTemplate(header, entries);
  // A refused build is handed back as the status, message included, before the file is touched.
  if (!build.ok()) return build;
  const std::error_code ec = app::AtomicWriteFile(file, build.bytes);
  if (ec) return app::Status::Failed("cannot write " + file.string() + ": " + ec.message());
  return app::Status::Ok();
}

int CountListedKeys(std::span<const TNetKeyInfoItem> entries) {
  return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                        [](const TNetKeyInfoItem& e) { return e.listed != 0; }));
}

int KeyNumber(std::span<const TNetKeyInfoItem> templateKeys, int index) {
  const TNetKeyInfoItem* entry = EntryOfIndex(templateKeys, index);
  if (entry == nullptr) return kNoKeyNumber;
  if (index < kKeysPerHalf) return entry->keyNumber;
  // A plain number of 198 still gives 198 + 56 = 254. From 199 on the sum reaches 255, which is
  // taken by the "no key number" mark, so such keys have no shifted number.
  const int shifted = entry->keyNumber + kShiftKeyOffset;
  // The key records and the image hold key numbers in one byte.
  return shifted < kNoKeyNumber ? shifted : kNoKeyNumber;
}

int KeyIndexOfKeyNumber(std::span<const TNetKeyInfoItem> templateKeys, int keyNumber) {
  // This matches the entries' list position, not their key number, so it is not the inverse of
  // KeyNumber. Number 42 means plain position 43, and 43 means shifted position 1. With number 45
  // the position is 3; if entry 7 holds it, the result is 7 + 43 = 50. When two entries share a
  // position, the first one wins.
  const bool plain = keyNumber < kKeysPerHalf;
  const int position = plain ? keyNumber + 1 : keyNumber - (kKeysPerHalf - 1);
  for (std::size_t e = 0; e < templateKeys.size(); ++e) {
    if (templateKeys[e].position == position)
      return static_cast<int>(e) + (plain ? 0 : kKeysPerHalf);
  }
  return -1;
}

KeyLayoutLoad ApplyKeyLayout(TCurrCodeInfo& remote, const TKeyTitle& header,
                             std::vector<TNetKeyInfoItem> entries) {
  // Refusing here, before the first write, is what keeps `remote` unchanged on failure. It also
  // makes the narrowing casts below fit, since the counts are at most 43 and 10.
  if (entries.size() != static_cast<std::size_t>(kKeysPerHalf) ||
      header.slotNames.size() > kMaxSlots) {
    return KeyLayoutLoad::kUnsupportedLayout;
  }
  TRemoteHeader& h = remote.header;
  h.templateLoaded = 1;
  h.keysPerHalf = static_cast<std::uint8_t>(entries.size());
  h.listedKeys = static_cast<std::uint8_t>(CountListedKeys(entries));
  h.slotCount = static_cast<std::uint8_t>(header.slotNames.size());
  // The loop runs over all ten slots, not just the template's, so that names and counts of a
  // previously applied layout do not linger.
  for (std::size_t i = 0; i < kMaxSlots; ++i) {
    h.slots[i].keyCount = 0;
    h.slots[i].name = i < header.slotNames.size()
                          ? std::string_view(header.slotNames[i]).substr(0, kRemoteSlotNameChars)
                          : std::string_view();
  }
  // The move comes last because the size and the listed count above are still taken from
  // `entries`.
  remote.templateKeys = std::move(entries);
  return KeyLayoutLoad::kLoaded;
}

KeyLayoutLoad LoadKeyLayout(TCurrCodeInfo& remote, const std::filesystem::path& dataFolder) {
  const TKeyTitleList templates = ListTemplates(dataFolder);
  // An empty list also results when the folder cannot be opened or when no matching file has a
  // readable header.
  if (templates.empty()) return KeyLayoutLoad::kNoTemplate;
  // Only the first template is tried; if its entries turn out damaged, the next one is not used
  // instead. The file is opened anew here, so it can be unreadable even though it was just listed.
  TemplateContent content = LoadTemplateKeys(dataFolder / templates.front().fileName);
  switch (content.result) {
    case TemplateRead::kOk:
      return ApplyKeyLayout(remote, content.header, std::move(content.entries));
    case TemplateRead::kUnreadable:
      return KeyLayoutLoad::kUnreadable;
    case TemplateRead::kDamaged:
      break;
  }
  return KeyLayoutLoad::kDamaged;
}

bool FillTestSlot(TCurrCodeInfo& remote, int slot, std::string_view label, int testProtocolIndex) {
  // Both refusals come before any write, so a false result leaves the slot as it was.
  if (slot < 0 || slot >= static_cast<int>(kMaxSlots) || testProtocolIndex < 0) return false;
  const auto s = static_cast<std::size_t>(slot);
  TSlotInfo& info = remote.header.slots[s];
  info.label = label;
  info.brand = "";
  info.model = "";
  info.deviceType = "";
  info.modelIndex = kNoModelIndex;
  info.codeIndex = kNoCodeIndex;

  // The test codes: parameters 0, 255 and the key index make every key of the
  // slot send a distinct, recognisable code.
  const int count = 2 * remote.header.keysPerHalf;
  // The records are collected in a local list and replace the slot's old ones at the end. Their
  // number follows keysPerHalf, so a layout has to be applied beforehand: 43 gives 86 records, 0
  // gives none.
  TSrcKeyInfoItems keys;
  keys.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    TSrcKeyInfoItem key;
    key.protocolIndex = testProtocolIndex;
    key.protocolName = kTestProtocolName;
    // KeyNumber stays within 0..255, so the cast loses nothing; 255 marks a key the template has
    // no number for.
    key.keyNumber = static_cast<std::uint8_t>(KeyNumber(remote.templateKeys, i));
    key.paramCount = 3;
    key.params[0] = 0;
    key.params[1] = 255;
    // The third parameter is what tells the keys apart: key index 45 sends 0, 255, 45. With 43
    // keys per half it reaches at most 85 and fits the 8 digits set below.
    key.params[2] = i;
    std::fill_n(key.paramDigits.begin(), 3, std::uint8_t{8});
    if (const TNetKeyInfoItem* entry = EntryOfIndex(remote.templateKeys, i)) {
      // The text is held in a local because the view cut from it must not outlive it. "Shift " +
      // "Volume Up" is cut to "Shift Volume".
      const std::string name =
          i < kKeysPerHalf ? entry->name : std::string(kShiftPrefix) + entry->name;
      key.keyName = std::string_view(name).substr(0, kKeyNameChars);
    }
    keys.push_back(std::move(key));
  }
  remote.slotKeys[s] = std::move(keys);
  remote.historyPosition = -1;
  return true;
}

int CountCodedKeysOfSlot(const TCurrCodeInfo& remote, int slot) {
  if (slot < 0 || slot >= static_cast<int>(kMaxSlots)) return 0;
  const TSrcKeyInfoItems& keys = remote.slotKeys[static_cast<std::size_t>(slot)];
  return static_cast<int>(std::count_if(keys.begin(), keys.end(),
                                        [](const TSrcKeyInfoItem& k) { return k.IsCoded(); }));
}

int CountCodedOrLearnedKeysOfSlot(const TCurrCodeInfo& remote, int slot) {
  if (slot < 0 || slot >= static_cast<int>(kMaxSlots)) return 0;
  const TSrcKeyInfoItems& keys = remote.slotKeys[static_cast<std::size_t>(slot)];
  // A key that is both coded and learned counts once, so this can be less than the sum of the two
  // kinds.
  return static_cast<int>(std::count_if(keys.begin(), keys.end(), [](const TSrcKeyInfoItem& k) {
    return k.IsCoded() || k.IsLearned();
  }));
}

int CountCodedKeys(const TCurrCodeInfo& remote) {
  int count = 0;
  // Slots beyond SlotsInUse may still hold records, but they do not add to this total.
  for (int s = 0; s < remote.SlotsInUse(); ++s) count += CountCodedKeysOfSlot(remote, s);
  return count;
}

bool HasUnidentifiedLearnedKeys(const TCurrCodeInfo& remote) {
  for (int s = 0; s < remote.SlotsInUse(); ++s) {
    // The slot number is used as an index without a check, so SlotsInUse must not exceed the size
    // of slotKeys.
    for (const TSrcKeyInfoItem& key : remote.slotKeys[static_cast<std::size_t>(s)]) {
      // A learned key that also has a protocol does not count here; the search stops at the first
      // one with timings alone.
      if (!key.IsCoded() && key.IsLearned()) return true;
    }
  }
  return false;
}

}  // namespace rct::device
