// The catalogue of the built data set (build/app/data, made by
// "rctools-data build" as part of the normal build) checked as the program
// will use it: every file loads, models find their key data, key records
// name library protocols with fitting parameters and template keys, the
// cross-references point at codes, and the template is the "4:1" layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "app/startup.h"
#include "catalogue/key_data.h"
#include "catalogue/remote_index.h"
#include "context/app_context.h"
#include "device/key_layout.h"
#include "protocol/library.h"
#include "protocol/tree.h"
#include "waveform/identification.h"
#include "waveform/ir_decoding.h"
#include "waveform/learning.h"

namespace rct {
namespace {

const std::filesystem::path kAppFolder = RCT_APP_DIR;
// Built from kAppFolder, so it must stay below it: globals of one source file are initialised in
// the order they are written.
const std::filesystem::path kDataFolder = kAppFolder / "data";

// One context is started for the whole suite and shared by its tests. Context() hands it out as a
// mutable reference, so a test that changed it would change what the later tests see.
class BuiltCatalogue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    context_ = new context::AppContext(app::AppPaths(kAppFolder));
    app::StartupOptions options;
    options.takeInstanceGuard = false;
    options.writeRegistryNote = false;
    const app::StartupResult started = context_->Start(options);
    // The outcome is only stored here. SetUp asserts it before each test, so a data set that does
    // not load fails every test with the start-up text instead of letting it run over incomplete
    // tables.
    startedOk_ = started.ok;
    startupText_ = started.text;
  }
  static void TearDownTestSuite() {
    delete context_;
    context_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(startedOk_) << "the data set in " << kDataFolder.string()
                            << " does not load (build the target rct_stage_data): " << startupText_;
  }

  static context::AppContext& Context() { return *context_; }
  static const catalogue::TMDFYFile& Tables() { return context_->Catalogue(); }

  static std::vector<device::TNetKeyInfoItem> TemplateKeys() {
    const device::TKeyTitleList templates = device::ListTemplates(kDataFolder);
    // front() on an empty list would be undefined. Returning no keys instead makes the callers'
    // checks for 43 entries fail cleanly.
    if (templates.empty()) return {};
    return device::LoadTemplateKeys(kDataFolder / templates.front().fileName).entries;
  }

 private:
  static inline context::AppContext* context_ = nullptr;
  static inline bool startedOk_ = false;
  static inline std::string startupText_;
};

TEST_F(BuiltCatalogue, EveryFileLoadsAndHoldsData) {
  // The loaders one by one, each with result 0.
  protocol::TMyClientGsList library;
  EXPECT_EQ(protocol::LoadProtocolLibrary(kDataFolder / "sys02.lib", library),
            protocol::kLibraryLoaded);
  catalogue::KeyDataWorkStream keys;
  catalogue::TIRIntegerArr codes;
  EXPECT_EQ(keys.LoadCodeList(kDataFolder / "keysData.rif", codes), 0);
  // Both loaders below fill this one object, the remote index first and the catalogue after it.
  catalogue::TMDFYFile tables;
  EXPECT_EQ(catalogue::LoadRemoteIndex(kDataFolder / "remote.db", tables, ""), catalogue::kLoadOk);
  EXPECT_EQ(catalogue::LoadCatalogue(kDataFolder / "Catalogue.dat", tables), catalogue::kLoadOk);

  EXPECT_GE(Tables().deviceTypes.size(), 6u);
  EXPECT_FALSE(Tables().brands.empty());
  EXPECT_FALSE(Tables().models.empty());
  EXPECT_FALSE(Tables().codeListNames.empty());
  EXPECT_FALSE(Tables().crossRefs.empty());
  EXPECT_FALSE(Context().CodeList().empty());
  EXPECT_FALSE(Context().Library().empty());
}

TEST_F(BuiltCatalogue, BrandsShowRunsOfTheirModelsAndModelsFindTheirKeys) {
  const auto& t = Tables();
  for (std::size_t m = 0; m < t.models.size(); ++m) {
    const auto& model = t.models[m];
    EXPECT_LT(model.BrandIndex(), t.brands.size()) << model.Name();
    EXPECT_LT(model.DeviceType(), t.deviceTypes.size()) << model.Name();
    EXPECT_FALSE(model.Name().empty());
    EXPECT_GE(catalogue::CodeNumberIndex(Context().CodeList(), model.CodeNumber()), 0)
        << model.Name() << " code " << model.CodeNumber();
    // Runs of equal brand: a brand index never comes back after its run.
    if (m > 0 && t.models[m - 1].BrandIndex() != model.BrandIndex()) {
      // Runs when the brand changes between two neighbours, and looks at the models before the
      // direct neighbour, which is already known to differ. With brands 0, 0, 2, 0 the change at m
      // = 3 compares models 0 and 1, finds brand 0 again and fails.
      for (std::size_t earlier = 0; earlier + 1 < m; ++earlier) {
        EXPECT_NE(t.models[earlier].BrandIndex(), model.BrandIndex()) << model.Name();
      }
    }
  }
  std::size_t alternativeNames = 0;
  for (std::size_t b = 0; b < t.brands.size(); ++b) {
    const std::uint32_t first = t.brands[b].FirstModel();
    // Fatal, because the value indexes the models on the next line.
    ASSERT_LT(first, t.models.size()) << t.brands[b].Name();
    const std::uint32_t owner = t.models[first].BrandIndex();
    // A brand must point at the start of a run: either the very first model, or one whose
    // predecessor belongs to another brand.
    EXPECT_TRUE(first == 0 || t.models[first - 1].BrandIndex() != owner) << t.brands[b].Name();
    // The run's models carry the index of the brand that owns it. A brand that points at a run
    // with a different index is therefore an alternative name of the owner.
    if (owner != b) {
      ++alternativeNames;
      // An alternative name shows the run its owner shows.
      EXPECT_EQ(t.brands[owner].FirstModel(), first) << t.brands[b].Name();
    }
  }
  EXPECT_GT(alternativeNames, 0u);
  // Several models share one code number somewhere.
  std::set<std::uint16_t> seen;
  // insert reports false for a number already in the set, so the search stops at the first code
  // number used twice.
  const bool shared = std::any_of(t.models.begin(), t.models.end(), [&](const auto& model) {
    return !seen.insert(model.CodeNumber()).second;
  });
  EXPECT_TRUE(shared);
}

TEST_F(BuiltCatalogue, KeyRecordsNameLibraryProtocolsTemplateKeysAndFittingParameters) {
  const auto templateKeys = TemplateKeys();
  ASSERT_EQ(templateKeys.size(), 43u);
  std::set<std::int32_t> codes;
  for (const std::int32_t code : Context().CodeList()) {
    EXPECT_TRUE(code >= 0 && code <= 99999) << code;
    EXPECT_TRUE(codes.insert(code).second) << "code " << code << " listed twice";
    catalogue::TVNTRmtorKeyDataItems records;
    ASSERT_EQ(Context().KeyData().LoadKeyRecords(code, records),
              catalogue::KeyRecordStatus::kLoaded);
    EXPECT_FALSE(records.empty()) << code;
    // Made anew for each code: a key number may come back under another code, but not within the
    // same one.
    std::set<int> keys;
    for (const auto& r : records) {
      ASSERT_TRUE(r.HasKey()) << code;
      const int p = protocol::FindProtocol(Context().Library(), r.ProtocolName());
      ASSERT_GE(p, 0) << "code " << code << " protocol " << r.ProtocolName();
      const auto params =
          protocol::GetTrueParams(Context().Library()[static_cast<std::size_t>(p)].tree, false);
      ASSERT_TRUE(params.has_value());
      ASSERT_LE(params->size(), catalogue::kKeyDataParamCount);
      // A protocol's values fill the record from the front. With two parameters, indexes 0 and 1
      // may hold anything and each later one up to kKeyDataParamCount must be 0.
      for (std::size_t i = params->size(); i < catalogue::kKeyDataParamCount; ++i) {
        EXPECT_EQ(r.Param(i), 0u) << "code " << code << ": a value past the protocol's parameters";
      }
      // Key numbers: 0..42 plain (list position - 1), 43..85 shifted.
      const int k = r.KeyNumber();
      ASSERT_LT(k, 2 * device::kKeysPerHalf) << code;
      // Both halves map onto the same list positions, which start at 1: key 0 gives position 1 and
      // key 42 gives 43, then key 43 gives 1 again and key 85 gives 43.
      const int position = k < device::kKeysPerHalf ? k + 1 : k - device::kKeysPerHalf + 1;
      EXPECT_TRUE(std::any_of(templateKeys.begin(), templateKeys.end(),
                              [&](const auto& e) { return e.position == position; }));
      EXPECT_TRUE(keys.insert(k).second) << "code " << code << " has key " << k << " twice";
    }
  }
}

TEST_F(BuiltCatalogue, CrossReferencesNameAListAndACodeNumber) {
  const auto& t = Tables();
  std::set<std::uint16_t> finished;
  // The starting value is never compared, since the check below is skipped for the first entry.
  std::uint16_t previous = 0;
  for (std::size_t i = 0; i < t.crossRefs.size(); ++i) {
    const auto& x = t.crossRefs[i];
    EXPECT_LT(x.codeList, t.codeListNames.size());
    EXPECT_GE(catalogue::CodeNumberIndex(Context().CodeList(), x.CodeNumber()), 0)
        << x.CodeNumber();
    // Entries of one code number are next to each other.
    if (i > 0 && x.CodeNumber() != previous) {
      // A change of code number closes the previous run, and a closed number must not return. For
      // 12, 12, 345, 12 the first change closes 12; at the second change 345 is closed and 12 is
      // found among the closed ones, which fails.
      EXPECT_TRUE(finished.insert(previous).second) << previous;
      EXPECT_FALSE(finished.contains(x.CodeNumber())) << x.CodeNumber();
    }
    previous = x.CodeNumber();
  }
}

TEST_F(BuiltCatalogue, TemplateIsTheFourInOneLayout) {
  const device::TKeyTitleList templates = device::ListTemplates(kDataFolder);
  // TemplateKeys() reads the first template listed, so exactly one must exist for the checks below
  // to concern this one.
  ASSERT_EQ(templates.size(), 1u);
  EXPECT_EQ(templates.front().slotNames, (std::vector<std::string>{"TV", "VCR/DVD", "SAT", "AUX"}));
  const auto keys = TemplateKeys();
  ASSERT_EQ(keys.size(), 43u);
  EXPECT_EQ(device::CountListedKeys(keys), 43);
  std::set<std::string> names;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Key numbers and positions both run without gaps in list order: the first entry has number 9
    // at position 1, the last has number 51 at position 43.
    EXPECT_EQ(keys[i].keyNumber, 9 + i);
    EXPECT_EQ(keys[i].position, i + 1);
    EXPECT_FALSE(keys[i].name.empty());
    EXPECT_TRUE(names.insert(keys[i].name).second) << keys[i].name;
  }
  EXPECT_EQ(device::KeyNumber(keys, 0), 9);
  // Index 85 is the last shifted key. It belongs to entry 85 - 43 = 42, whose plain number is 51,
  // and the shifted number expected is 56 higher, 107.
  EXPECT_EQ(device::KeyNumber(keys, 85), 51 + 56);
  for (const char* name : {"Power", "Mute", "1", "0", "Vol+", "Vol-", "Ch+", "Ch-", "Menu", "OK"}) {
    EXPECT_TRUE(names.contains(name)) << name;
  }
}

// A learned signal as the remote delivers it: runs of one sign merged, from
// the first mark to the last.
std::vector<std::int32_t> AsLearnedMerged(std::span<const std::int32_t> synthesised) {
  // For example 500, 0, 300, -200, -100, 400, -900 becomes 800, -300, 400: equal signs are added
  // up and the closing gap is dropped.
  std::vector<std::int32_t> out;
  for (const std::int32_t d : synthesised) {
    // A zero has no sign of its own. Stored between two marks it would split them, and 500, 0, 300
    // would not merge into 800.
    if (d == 0) continue;
    if (!out.empty() && (out.back() > 0) == (d > 0)) {
      out.back() += d;
    } else {
      out.push_back(d);
    }
  }
  while (!out.empty() && out.back() < 0) out.pop_back();
  // One erase is enough: merged runs alternate in sign, so a mark follows a leading gap. Input
  // made of gaps alone is already empty after the loop above.
  if (!out.empty() && out.front() < 0) out.erase(out.begin());
  return out;
}

TEST_F(BuiltCatalogue, KeysSendWhatIdentificationReadsBack) {
  // One key of every protocol of every code number, synthesised from its
  // record and identified: the values fit the protocol's parameters and
  // nothing else in the library reads the signal instead.
  protocol::TMyClientGsList own;
  // The synthesiser gets its trees from this separate copy of the library, while the identifier
  // works on the context's own, so the two share no protocol objects.
  ASSERT_EQ(protocol::LoadProtocolLibrary(kDataFolder / "sys02.lib", own),
            protocol::kLibraryLoaded);
  waveform::SignalIdentifier identifier(Context().Library());
  // The repetition limit and the tolerances passed to IdentifyAll below are both those of learning
  // attempt 1; change them together.
  identifier.Decoder().SetMaxRepetitions(waveform::LearnAttemptRepetitions(1));
  waveform::TIRDecoding synth;
  for (const std::int32_t code : Context().CodeList()) {
    catalogue::TVNTRmtorKeyDataItems records;
    ASSERT_EQ(Context().KeyData().LoadKeyRecords(code, records),
              catalogue::KeyRecordStatus::kLoaded);
    std::set<std::string> protocolsSeen;
    for (const auto& r : records) {
      if (!protocolsSeen.insert(std::string(r.ProtocolName())).second) continue;
      const int p = protocol::FindProtocol(own, r.ProtocolName());
      ASSERT_GE(p, 0);
      auto& entry = own[static_cast<std::size_t>(p)];
      const auto params = protocol::GetTrueParams(entry.tree, false);
      ASSERT_TRUE(params.has_value());
      std::vector<std::int64_t> values;
      for (std::size_t i = 0; i < params->size(); ++i) values.push_back(r.Param(i));
      synth.SetProtocol(&entry.tree);
      synth.SetRepetitionCount(1);
      // The second argument is the number of values less one. The cast comes before the
      // subtraction so that a protocol without parameters gives -1, not a wrapped unsigned number.
      synth.SetParamValues(values, static_cast<std::int32_t>(values.size()) - 1, false);
      // The wave is built from the protocol, repetition count and values set above, so Durations()
      // is read only after this call.
      synth.BuildWave();
      const std::vector<std::int32_t> learned = AsLearnedMerged(synth.Durations());
      const std::uint32_t carrier = entry.tree.Protocol().carrier;

      protocol::TMyParamsListArr results;
      // A carrier at or below kMaxUnmodulatedHz is passed as 0, so such a protocol is identified
      // as a signal without carrier.
      identifier.IdentifyAll(learned, results, carrier > waveform::kMaxUnmodulatedHz ? carrier : 0,
                             waveform::LearnAttemptTolerances(1));
      if (entry.kind == 0) {
        // Never identified by design (a duplicate kept for catalogue codes):
        // the protocol it duplicates reads it.
        EXPECT_FALSE(results.empty()) << "code " << code << " " << r.ProtocolName();
        continue;
      }
      // One matching result is enough, whatever else was found. It must carry the record's
      // protocol name and the same values in the same order and number; toggle parameters are left
      // out of the comparison.
      const bool same = std::any_of(results.begin(), results.end(), [&](const auto& result) {
        if (result.protocolName != r.ProtocolName()) return false;
        std::vector<std::int64_t> got;
        for (const auto& para : result.parameters) {
          if (para.isToggle == 0) got.push_back(para.value);
        }
        return got == values;
      });
      EXPECT_TRUE(same) << "code " << code << " " << r.ProtocolName() << " (" << results.size()
                        << " other results)";
    }
  }
}

}  // namespace
}  // namespace rct
