#pragma once
// rctools-cli: a verb table. Each verb family lives in its own cmd_<family>.cpp
// and is listed once in main.cpp.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "common/verb_table.h"

namespace rct::cli {

struct Io {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

using Args = tools::Args;
using Verb = tools::VerbOf<Io>;

// Small helpers shared by the verbs.
bool HasFlag(Args& args, std::string_view flag);                         // removes it when present
bool TakeOption(Args& args, std::string_view name, std::string& value);  // "--name v" or "--name=v"
// Whether progress may be drawn as a bar redrawn in place: only when the error
// stream is the process's standard error and that is a terminal. Otherwise
// (a pipe, a log file) progress is one line per stage.
bool DrawsProgressBars(const Io& io);

// Verb families (cmd_*.cpp).
int RunInfo(const Args& args, Io& io);
int RunDevice(const Args& args, Io& io);
int RunRender(const Args& args, Io& io);
int RunIdentify(const Args& args, Io& io);
int RunLearn(const Args& args, Io& io);
int RunUpdate(const Args& args, Io& io);
int RunMessages(const Args& args, Io& io);
int RunUpload(const Args& args, Io& io);
int RunImage(const Args& args, Io& io);
int RunMyDb(const Args& args, Io& io);
int RunHistory(const Args& args, Io& io);
int RunIrFile(const Args& args, Io& io);
int RunSlots(const Args& args, Io& io);
int RunProgram(const Args& args, Io& io);
int RunCatalogue(const Args& args, Io& io);
int RunProtocols(const Args& args, Io& io);

// Between verb families (cmd_editor.cpp).
int RunHistoryRestore(const Args& args, Io& io);  // history restore <k>
// TV, VCR/DVD, SAT, AUX (any letter case), VCR or DVD, or 1..4; -1 otherwise.
int ParseSlotName(std::string_view text);
// The own-format text of a slot for the upload, after the editor's checks
// (printed when they refuse it); nothing then.
std::optional<std::string> SlotUploadText(int slot, Io& io);

}  // namespace rct::cli
