/*
 * Turns the coded keys of a remote's slots into one byte image. Keys are first gathered into one
 * group per protocol, each group is compiled to a program plus key bytes, and the layout step then
 * writes tables, programs, key entries, text and checks front to back through a bounded writer.
 * Compilation must come before layout, which reads the compiled bytes out of the groups. Header
 * and tables are reserved first and filled in once the positions and counts they record are known,
 * and the closing sum comes last because it covers everything before it.
 */
#include "waveform/image_builder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string_view>

#include "app/byte_layout.h"
#include "device/key_layout.h"
#include "protocol/conversions.h"
#include "waveform/ir_decoding.h"

namespace rct::waveform {

namespace {

using device::TCurrCodeInfo;
using device::TSrcKeyInfoItem;
using device::layout::kImageAddress;
using device::layout::kNoCodeNumber;
constexpr int kShiftedKeyOffset = device::kShiftKeyOffset;
constexpr char kTextSeparator = 13;  // CR between brand and model

// Blanks around the label and its letter case are ignored, so " test " matches. Only the label
// side is upper-cased, which relies on kTestLabel being in capitals.
bool IsTestLabel(std::string_view label) {
  const std::string_view t = protocol::TrimBlanks(label);
  return t.size() == kTestLabel.size() &&
         std::equal(t.begin(), t.end(), kTestLabel.begin(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) == b;
         });
}

// The label's decimal value for the header; 0xFFFF when the label is no
// number or does not fit below 0xFFFF (which means "none").
std::uint16_t CodeNumberOfLabel(std::string_view label) {
  const std::string_view t = protocol::TrimBlanks(label);
  // Five digits keep v at or below 99999, so the 32-bit arithmetic cannot wrap. Leading zeros
  // count towards the five: "00012" gives 12, "000012" gives kNoCodeNumber.
  if (t.empty() || t.size() > 5) return kNoCodeNumber;
  std::uint32_t v = 0;
  for (const char c : t) {
    if (c < '0' || c > '9') return kNoCodeNumber;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return v < kNoCodeNumber ? static_cast<std::uint16_t>(v) : kNoCodeNumber;
}

std::uint8_t OriginClass(device::SlotOrigin origin) {
  switch (origin) {
    case device::SlotOrigin::kCatalogue:
      return 0;
    case device::SlotOrigin::kMyDatabase:
      return 1;
    default:
      return 2;
  }
}

// Wide enough for a full image area (10240 x 255 = 2611200); callers cut the result down to the 8
// or 16 bits they store.
std::uint32_t SumBytes(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  for (const std::uint8_t b : bytes) sum += b;
  return sum;
}

// Writes into the image area, refusing anything beyond it.
class ImageWriter {
 public:
  // The whole area is allocated and zeroed up front, so skipped bytes read as 0 and the layout can
  // patch earlier offsets directly while later parts are still being written.
  explicit ImageWriter(std::vector<std::uint8_t>& image) : image_(image) {
    image_.assign(kImageArea, 0);
  }
  std::size_t Position() const { return pos_; }
  bool Skip(std::size_t n) {
    // pos_ never passes kImageArea, so this subtraction cannot wrap, whereas pos_ + n could. A
    // refusal leaves pos_ where it was and clears fits_ for good; a smaller write may still
    // succeed afterwards, so Fits() is what tells whether everything went in.
    if (n > kImageArea - pos_) return fits_ = false;
    pos_ += n;
    return true;
  }
  bool Put(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kImageArea - pos_) return fits_ = false;
    std::copy(bytes.begin(), bytes.end(), image_.begin() + static_cast<std::ptrdiff_t>(pos_));
    pos_ += bytes.size();
    return true;
  }
  bool PutByte(std::uint8_t b) { return Put(std::span<const std::uint8_t>(&b, 1)); }
  bool PutLe16(std::uint16_t v) {
    std::array<std::uint8_t, 2> b{};
    app::StoreLe16(b.data(), v);
    return Put(b);
  }
  bool Fits() const { return fits_; }

 private:
  std::vector<std::uint8_t>& image_;
  std::size_t pos_ = 0;
  bool fits_ = true;
};

std::int32_t Refuse(ImageBuildResult* refusal, ImageBuildStatus status, std::string message) {
  if (refusal != nullptr) {
    refusal->status = status;
    refusal->message = std::move(message);
    refusal->length = 0;
  }
  return -1;
}

}  // namespace

bool InitGroup(TAnlsysStru& group, const protocol::TMyClientGsList& library,
               std::int32_t protocolIndex) {
  // The reset leaves the name empty for an index outside the library, while a failure in
  // GetTrueParams comes after the name is set. CollectGroups uses that difference to decide
  // whether to take the name from the key record.
  group = TAnlsysStru{};
  group.protocolIndex = protocolIndex;
  if (protocolIndex < 0 || static_cast<std::size_t>(protocolIndex) >= library.size()) return false;
  const protocol::TMyTeeView& tree = library[static_cast<std::size_t>(protocolIndex)].tree;
  group.protocolName = std::string(tree.Protocol().name.View().substr(0, 8));
  const auto params = protocol::GetTrueParams(tree, false);
  if (!params) return false;
  group.paramCount = static_cast<std::uint8_t>(std::min(params->size(), kGroupParams));
  for (std::size_t i = 0; i < group.paramCount; ++i) group.paramDigits[i] = (*params)[i].digits;
  return true;
}

// For two keys with values (4, 10) and (4, 11) the flags become -1, 0. If both were (4, 10), all
// would be constant and the last step turns -1, -1 into 0, -1. With no keys, all_of is true
// without calling front(), so an empty group is harmless here.
void MarkConstantParameters(TAnlsysStru& group) {
  group.paramConstant.fill(0);
  bool allConstant = true;
  for (std::size_t j = 0; j < group.paramCount && j < kGroupParams; ++j) {
    const bool same = std::all_of(group.keys.begin(), group.keys.end(), [&](const TGSKeyValue& k) {
      return k.values[j] == group.keys.front().values[j];
    });
    group.paramConstant[j] = same ? -1 : 0;
    allConstant = allConstant && same;
  }
  if (allConstant) group.paramConstant[0] = 0;
}

// The first pass fixes the group order, the second fills in the keys: protocols met as 7, 3, 7
// give group 0 for 7 and group 1 for 3. That position is the group index later written into each
// key entry.
TAnlsyDataLists CollectGroups(const TCurrCodeInfo& remote,
                              const protocol::TMyClientGsList& library) {
  TAnlsyDataLists groups;
  const int n = std::min<int>(remote.SlotsInUse(), static_cast<int>(kImageSlots));
  for (int s = 0; s < n; ++s) {
    for (const TSrcKeyInfoItem& key : remote.slotKeys[static_cast<std::size_t>(s)]) {
      if (!key.IsCoded()) continue;
      const bool known = std::any_of(groups.begin(), groups.end(), [&](const TAnlsysStru& g) {
        return g.protocolIndex == key.protocolIndex;
      });
      if (known) continue;
      TAnlsysStru& group = groups.emplace_back();
      if (!InitGroup(group, library, key.protocolIndex) && group.protocolName.empty()) {
        group.protocolName = key.protocolName.Str();
      }
    }
  }
  for (TAnlsysStru& group : groups) {
    for (int s = 0; s < n; ++s) {
      for (const TSrcKeyInfoItem& key : remote.slotKeys[static_cast<std::size_t>(s)]) {
        if (key.protocolIndex != group.protocolIndex) continue;
        TGSKeyValue& value = group.keys.emplace_back();
        value.slot = s;
        value.keyNumber = key.keyNumber;
        value.values = key.params;
      }
    }
    // Count and constancy depend on the complete key list, so they follow the loop over all slots.
    group.keyCount = static_cast<std::int32_t>(group.keys.size());
    MarkConstantParameters(group);
  }
  return groups;
}

ImageBuildResult BuildProgrammingImage(TCurrCodeInfo& remote,
                                       const protocol::TMyClientGsList& library,
                                       TIRDecoding& synthesiser) {
  ImageBuildResult result;
  if (remote.SlotsInUse() > static_cast<int>(kImageSlots)) {
    result.status = ImageBuildStatus::kTooManySlots;
    result.message = "the image holds at most 4 slots";
    return result;
  }
  TAnlsyDataLists groups = CollectGroups(remote, library);
  if (groups.empty()) {
    result.status = ImageBuildStatus::kNoData;
    result.message = std::string(kNoDataMessage);
    return result;
  }
  // Compiling stops at the first group that fails; its name goes into the message and the
  // compiler's reason into detail.
  for (TAnlsysStru& group : groups) {
    const CompileResult compiled = CompileGroup(group, library, synthesiser);
    if (!compiled.ok()) {
      result.status = ImageBuildStatus::kCompileFailed;
      result.message = group.protocolName + std::string(kCompileErrorSuffix);
      result.detail = compiled.reason;
      return result;
    }
  }
  // Built in a local vector and moved into the remote only on success, which keeps the previous
  // image intact after a refusal. LayoutImage has by then put status and message into result
  // itself.
  std::vector<std::uint8_t> image;
  const std::int32_t length = LayoutImage(groups, remote, image, &result);
  if (length <= 0) return result;
  remote.image = std::move(image);
  result.length = length;
  return result;
}

std::int32_t LayoutImage(const TAnlsyDataLists& groups, const TCurrCodeInfo& remote,
                         std::vector<std::uint8_t>& image, ImageBuildResult* refusal) {
  const int n = remote.SlotsInUse();
  if (n > static_cast<int>(kImageSlots)) {
    return Refuse(refusal, ImageBuildStatus::kTooManySlots, "the image holds at most 4 slots");
  }
  // A group index takes one byte and kNoGroup is reserved, so the highest count accepted is
  // kNoGroup - 1.
  if (groups.size() >= kNoGroup) {
    return Refuse(refusal, ImageBuildStatus::kImageTooLarge,
                  "more protocols than the image can number");
  }
  const auto g = static_cast<std::uint8_t>(groups.size());

  // Key numbers of the template, plain and shifted, ascending.
  std::vector<int> sorted;
  for (const device::TNetKeyInfoItem& entry : remote.templateKeys) {
    sorted.push_back(entry.keyNumber);
    sorted.push_back(entry.keyNumber + kShiftedKeyOffset);
  }
  std::sort(sorted.begin(), sorted.end());
  // A plain number can equal another key's shifted number; without removing duplicates that key
  // would get two entries. Entries below are written only for numbers in this list.
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

  device::ImageHeader header;
  bool ownData = false;
  for (int s = 0; s < n; ++s) {
    const auto u = static_cast<std::size_t>(s);
    const device::TSlotInfo& slot = remote.header.slots[u];
    header.origins[u] = OriginClass(slot.origin);
    if (slot.origin != device::SlotOrigin::kCatalogue) ownData = true;
    if (slot.origin == device::SlotOrigin::kCatalogue && slot.codeIndex != device::kNoCodeIndex) {
      header.codeNumbers[u] = CodeNumberOfLabel(slot.label.View());
    }
  }

  // With n = 2 and one group, the slot table starts at 33, the group table at 39 and the first
  // program at 41, whose stored pointer is 41 + 16 = 57.
  ImageWriter w(image);
  w.Skip(kImageHeaderSize);
  w.PutByte(static_cast<std::uint8_t>(n));
  const std::size_t slotTable = w.Position();
  w.Skip(3 * static_cast<std::size_t>(n));
  const std::size_t groupTable = w.Position();
  w.Skip(2 * static_cast<std::size_t>(g));
  for (std::size_t i = 0; i < groups.size() && w.Fits(); ++i) {
    app::StoreLe16(image.data() + groupTable + 2 * i,
                   static_cast<std::uint16_t>(w.Position() + kImageAddress));
    w.Put(groups[i].program);
  }

  for (int s = 0; s < n && w.Fits(); ++s) {
    const auto& keys = remote.slotKeys[static_cast<std::size_t>(s)];
    // The compiled key of a key record: its group and the group's key value.
    auto compiled = [&](const TSrcKeyInfoItem& key) -> std::pair<std::uint8_t, const TGSKeyValue*> {
      for (std::size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].protocolIndex != key.protocolIndex) continue;
        for (const TGSKeyValue& v : groups[i].keys) {
          // The slot has to match as well, because different slots can use the same key number
          // with different values.
          if (v.slot == s && v.keyNumber == key.keyNumber)
            return {static_cast<std::uint8_t>(i), &v};
        }
        return {static_cast<std::uint8_t>(i), nullptr};
      }
      return {kNoGroup, nullptr};
    };
    int coded = 0;
    // -1 means no coded key, which gives entry size 0. A coded key without key bytes makes it 0
    // and still needs one byte for the group index; key bytes of 2 and 3 give entry size 4.
    int largest = -1;
    for (const TSrcKeyInfoItem& key : keys) {
      if (!key.IsCoded()) continue;
      ++coded;
      const TGSKeyValue* v = compiled(key).second;
      largest = std::max(largest, v != nullptr ? static_cast<int>(v->keyBytes.size()) : 0);
    }
    header.codedKeys[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(coded);
    if (largest + 1 > 255) {
      return Refuse(refusal, ImageBuildStatus::kImageTooLarge,
                    "a key entry of more than 255 bytes");
    }
    const std::size_t entrySize = largest >= 0 ? static_cast<std::size_t>(largest) + 1 : 0;
    const std::size_t row = slotTable + 3 * static_cast<std::size_t>(s);
    // Points past the bitmap to the first entry: at position 100 the stored value is 100 + 14 + 16
    // = 130.
    app::StoreLe16(image.data() + row,
                   static_cast<std::uint16_t>(w.Position() + kKeyBitmapBytes + kImageAddress));
    image[row + 2] = static_cast<std::uint8_t>(entrySize);
    if (entrySize == 0) continue;

    const std::size_t bitmap = w.Position();
    if (!w.Skip(kKeyBitmapBytes)) break;
    std::vector<std::uint8_t> entry(entrySize);
    for (const int k : sorted) {
      const auto it = std::find_if(keys.begin(), keys.end(),
                                   [&](const TSrcKeyInfoItem& key) { return key.keyNumber == k; });
      if (it == keys.end() || !it->IsCoded()) continue;
      if (k > kLastBitmapKey) {
        return Refuse(refusal, ImageBuildStatus::kKeyNumberTooHigh,
                      "key number " + std::to_string(k) + " is above 120, beyond the key bitmap");
      }
      const auto [groupIndex, value] = compiled(*it);
      // The buffer is reused, so without clearing it a short key would keep the tail of a longer
      // one before it.
      std::fill(entry.begin(), entry.end(), 0);
      entry[0] = groupIndex;
      if (value != nullptr)
        std::copy(value->keyBytes.begin(), value->keyBytes.end(), entry.begin() + 1);
      if (!w.Put(entry)) break;
      // Lower key numbers get an entry but no bit, and the test keeps the subtraction from going
      // negative. Key 20 is bit 11, that is bit 3 of byte 1; key 120 is bit 111, the last of the
      // 14 bytes.
      if (k >= kFirstBitmapKey) {
        const auto bit = static_cast<std::size_t>(k - kFirstBitmapKey);
        image[bitmap + bit / 8] =
            static_cast<std::uint8_t>(image[bitmap + bit / 8] | (1U << (bit % 8)));
      }
    }
  }

  const std::size_t dataEnd = w.Position();
  // One slot from outside the catalogue is enough to set the count, which in turn switches on the
  // data check and the trailing protocol numbers.
  if (ownData) header.groupCount = g;
  if (header.groupCount != 0 && w.Fits()) {
    // Covers the bytes after the header up to the end of the key entries, modulo 256. It has to
    // wait until tables and bitmaps are patched, and it leaves out the text.
    header.dataCheck =
        static_cast<std::uint8_t>(SumBytes(std::span<const std::uint8_t>(image).subspan(
            kImageHeaderSize, dataEnd - kImageHeaderSize)));
  }

  const bool testRemote = IsTestLabel(remote.header.slots[0].label.View());
  std::string text;
  if (!testRemote) {
    for (int s = 0; s < n; ++s) {
      const device::TSlotInfo& slot = remote.header.slots[static_cast<std::size_t>(s)];
      text += protocol::TrimBlanks(slot.brand.View());
      text += kTextSeparator;
      text += protocol::TrimBlanks(slot.model.View());
      text += kTextSeparator;
    }
  }
  // An offset within the image, without the kImageAddress added to the table pointers.
  header.textOffset = static_cast<std::uint16_t>(dataEnd);
  header.dataEnd = header.textOffset;
  header.textLength = static_cast<std::uint8_t>(text.size() & 0xFF);
  w.Put(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                      text.size()));
  if (header.groupCount != 0) {
    for (const TAnlsysStru& group : groups) {
      w.PutLe16(static_cast<std::uint16_t>(protocol::PidNumber(group.protocolName) & 0xFFFF));
    }
  }
  header.slotCount = static_cast<std::uint8_t>(n);
  device::ImageHeaderBytes headerBytes = device::StoreImageHeader(header);
  // Computed once the other header fields are stored; the header must then be in the image before
  // the closing sum is taken.
  headerBytes[kHdrCheck] = device::ImageHeaderCheck(headerBytes, testRemote);
  if (!w.Fits())
    return Refuse(refusal, ImageBuildStatus::kImageTooLarge, "the image would exceed 10240 bytes");
  std::copy(headerBytes.begin(), headerBytes.end(), image.begin());

  const std::size_t sumAt = w.Position();
  const auto sum = static_cast<std::uint16_t>(
      SumBytes(std::span<const std::uint8_t>(image).first(sumAt)) & 0xFFFF);
  w.PutLe16(sum);
  // ~ works on a promoted int, so the cast brings it back to 16 bits: sum 0x1234 is followed by
  // 0xEDCB.
  w.PutLe16(static_cast<std::uint16_t>(~sum));
  if (!w.Fits())
    return Refuse(refusal, ImageBuildStatus::kImageTooLarge, "the image would exceed 10240 bytes");
  // Cuts the fixed area down to the bytes used, so no patch by offset may follow.
  image.resize(w.Position());
  return static_cast<std::int32_t>(image.size());
}

// testRemote must be the value the image was built with, since it takes part in the check.
bool ImageHeaderCheckHolds(std::span<const std::uint8_t> image, bool testRemote) {
  if (image.size() < kImageHeaderSize) return false;
  return device::ImageHeaderCheck(image, testRemote) == image[kHdrCheck];
}

bool ImageSumHolds(std::span<const std::uint8_t> image) {
  // Also keeps size - 4 from wrapping on a short span.
  if (image.size() < kImageHeaderSize + 4) return false;
  const std::size_t at = image.size() - 4;
  const auto sum = static_cast<std::uint16_t>(SumBytes(image.first(at)) & 0xFFFF);
  // Testing the complement too rejects an all-zero image: its sum 0 matches, but the complement
  // would have to be 0xFFFF.
  return app::LoadLe16(image.data() + at) == sum &&
         app::LoadLe16(image.data() + at + 2) == static_cast<std::uint16_t>(~sum);
}

}  // namespace rct::waveform
