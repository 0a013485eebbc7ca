/*
 * Takes the program decision once, at construction, and sends that same image whichever way the
 * write is run. Write waits and calls Confirmed itself; after Start the caller has to call
 * Confirmed.
 */
#include "editor/program_run.h"

#include <utility>

namespace rct::editor {

ProgramRun::ProgramRun(RemoteEditor& editor) : editor_(editor), decision_(editor.Program()) {}

RunningTransfer ProgramRun::Start(RemoteLink& link,
                                  std::shared_ptr<device::TransferObserver> observer) const {
  if (!decision_.write) return {};
  return link.Start(device::TransferDirection::kWrite, decision_.image, std::move(observer));
}

ProgramRun::Outcome ProgramRun::Write(RemoteLink& link, TransferLimit limit,
                                      device::TransferObserver* observer, std::stop_token stop) {
  Outcome outcome;
  if (!decision_.write) return outcome;
  outcome.written = link.Write(decision_.image, limit, observer, std::move(stop));
  if (outcome.written.byteCount > 0) outcome.kept = Confirmed();
  return outcome;
}

ActionResult ProgramRun::Confirmed() {
  if (!decision_.write || confirmed_) return {};
  // Set before the editor is called, so a save that fails is not tried again by a second call.
  confirmed_ = true;
  return editor_.OnProgramWritten(decision_.image);
}

}  // namespace rct::editor
