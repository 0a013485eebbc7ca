// The readers of other tools' IR files, in codes per second, against the
// .ir reader in the same run (BM_ReadIrBaseline: the same number of parsed
// signals). Each file holds kCodes codes; the counter "codes/s" is the rate.
//
//   BM_KeyNameHits   how many button names of a folder of .ir files meet a
//                    key of the layout: by the layout's own names only
//                    ("before") and through the alias table ("after"). The
//                    folder is $RCT_IR_SAMPLES (skipped when unset).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "app/ini_file.h"
#include "userdata/code_list_csv.h"
#include "userdata/girr_file.h"
#include "userdata/ir_formats.h"
#include "userdata/key_names.h"
#include "userdata/keymap_file.h"
#include "userdata/lircd_conf.h"
#include "userdata/user_file.h"

namespace {

using namespace rct::userdata;

constexpr int kCodes = 10'000;

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string IrText() {
  std::string t = "Filetype: IR signals file\nVersion: 1\n";
  char line[160];
  for (int i = 0; i < kCodes; ++i) {
    std::snprintf(line, sizeof line,
                  "#\nname: K%d\ntype: parsed\nprotocol: NEC\naddress: %02X 00 00 00\n"
                  "command: %02X 00 00 00\n",
                  i, i & 0xFF, (i >> 8) & 0xFF);
    t += line;
  }
  return t;
}

std::string LircText() {
  std::string t =
      "begin remote\n name r\n bits 16\n flags SPACE_ENC|CONST_LENGTH\n header 9024 4512\n"
      " one 564 1692\n zero 564 564\n ptrail 564\n pre_data_bits 16\n pre_data 0x20DF\n"
      " gap 108000\n frequency 38000\n begin codes\n";
  for (int i = 0; i < kCodes; ++i)
    t += "  KEY_" + std::to_string(i) + " 0x" + std::to_string(i % 0xFFFF) + "\n";
  return t + " end codes\nend remote\n";
}

std::string CsvText() {
  std::string t = "functionname,protocol,device,subdevice,function\n";
  for (int i = 0; i < kCodes; ++i)
    t += "K" + std::to_string(i) + ",NEC1," + std::to_string(i % 256) + ",-1," +
         std::to_string(i / 256) + "\n";
  return t;
}

std::string KeymapText() {
  std::string t =
      "[[protocols]]\nname = \"r\"\nprotocol = \"nec\"\nvariant = \"nec\"\n"
      "[protocols.scancodes]\n";
  for (int i = 0; i < kCodes; ++i)
    t += std::to_string(i) + " = \"KEY_" + std::to_string(i) + "\"\n";
  return t;
}

std::string GirrText() {
  std::string t = "<?xml version=\"1.0\"?><remotes><remote name=\"r\"><commandSet name=\"c\">\n";
  for (int i = 0; i < kCodes; ++i)
    t += "<command name=\"K" + std::to_string(i) +
         "\"><parameters protocol=\"NEC1\"><parameter name=\"D\" value=\"" +
         std::to_string(i % 256) + "\"/><parameter name=\"F\" value=\"" + std::to_string(i / 256) +
         "\"/></parameters></command>\n";
  return t + "</commandSet></remote></remotes>\n";
}

void Read(benchmark::State& state, IrFormat format, const std::string& text) {
  std::size_t signals = 0;
  for (auto _ : state) {
    const IrReadResult r = ParseIrFormat(format, Bytes(text));
    signals = r.file.signals.size();
    benchmark::DoNotOptimize(signals);
  }
  if (signals != static_cast<std::size_t>(kCodes)) state.SkipWithError("not every code was read");
  state.counters["codes/s"] =
      benchmark::Counter(static_cast<double>(kCodes) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_ReadIrBaseline(benchmark::State& s) {
  Read(s, IrFormat::kIrSignals, IrText());
}
void BM_ReadLircd(benchmark::State& s) {
  Read(s, IrFormat::kLircd, LircText());
}
void BM_ReadCodeList(benchmark::State& s) {
  Read(s, IrFormat::kCodeList, CsvText());
}
void BM_ReadKeymap(benchmark::State& s) {
  Read(s, IrFormat::kKeymap, KeymapText());
}
void BM_ReadGirr(benchmark::State& s) {
  Read(s, IrFormat::kGirr, GirrText());
}

// The key names of the four-slot layout.
const std::set<std::string> kLayoutNames = {
    "Power",    "Mute",   "1",     "2",      "3",    "4",        "5",     "6",     "7",
    "8",        "9",      "0",     "Vol+",   "Vol-", "Ch+",      "Ch-",   "Menu",  "Up",
    "Down",     "Left",   "Right", "OK",     "Back", "Exit",     "Home",  "Guide", "Info",
    "Input",    "Red",    "Green", "Yellow", "Blue", "Play",     "Pause", "Stop",  "Rewind",
    "Fast fwd", "Record", "Prev",  "Next",   "Text", "Subtitle", "Sleep"};

bool Exact(const std::string& name) {
  for (const std::string& n : kLayoutNames) {
    if (rct::app::EqualsNoCase(n, name)) return true;
  }
  return false;
}

void BM_KeyNameHits(benchmark::State& state) {
  const char* folder = std::getenv("RCT_IR_SAMPLES");
  if (folder == nullptr || *folder == '\0') {
    state.SkipWithError("set RCT_IR_SAMPLES to a folder of .ir files");
    return;
  }
  std::size_t names = 0, before = 0, after = 0;
  for (auto _ : state) {
    names = before = after = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
      if (!e.is_regular_file() || e.path().extension() != ".ir") continue;
      std::error_code error;
      const auto bytes = ReadUserFile(e.path(), 4 << 20, error);
      if (!bytes) continue;
      for (const IrSignal& s : ParseIrSignalFile(*bytes).file.signals) {
        ++names;
        if (Exact(s.name)) {
          ++before;
          ++after;
        } else if (LayoutKeyName(s.name)) {
          ++after;
        }
      }
    }
  }
  state.counters["signals"] = static_cast<double>(names);
  state.counters["named_before"] = static_cast<double>(before);
  state.counters["named_after"] = static_cast<double>(after);
}

BENCHMARK(BM_ReadIrBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLircd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCodeList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadKeymap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGirr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyNameHits)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
