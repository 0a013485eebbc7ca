#pragma once
// Program, as every front end runs it: the editor's decision with the image
// it compiled, the write of exactly that image over the remote link, and
// what a confirmed write leaves behind (the image to verify against, the
// learned codes, the history). The window runs the write behind its progress
// window and hears the end from it; the command line waits for it (Write).

#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>

#include "editor/remote_editor.h"
#include "editor/remote_link.h"

namespace rct::editor {

class ProgramRun {
 public:
  // Program pressed: the editor's checks, and the image when it may go ahead.
  explicit ProgramRun(RemoteEditor& editor);

  const ProgramDecision& Decision() const { return decision_; }
  bool Writes() const { return decision_.write; }
  // What is to be written: empty when the decision says no.
  std::span<const std::uint8_t> Image() const { return decision_.image; }

  // Starts writing the image on the link's transfer thread; nothing runs
  // (and the transfer is finished at once) when the decision says no.
  [[nodiscard]] RunningTransfer Start(
      RemoteLink& link, std::shared_ptr<device::TransferObserver> observer = {}) const;
  // The whole write waited for, stopped after `limit` or when `stop` is
  // requested; after a confirmed write, Confirmed() has been called and its
  // result is in `kept`.
  struct Outcome {
    device::TransferOutcome written;
    ActionResult kept;  // not done unless the write was confirmed and kept
  };
  Outcome Write(RemoteLink& link, TransferLimit limit, device::TransferObserver* observer = nullptr,
                std::stop_token stop = {});

  // The remote confirmed the write: what that leaves behind (see
  // RemoteEditor::OnProgramWritten). Once; later calls do nothing.
  ActionResult Confirmed();

 private:
  RemoteEditor& editor_;
  ProgramDecision decision_;
  bool confirmed_ = false;
};

}  // namespace rct::editor
