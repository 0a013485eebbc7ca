#pragma once
// A transfer's progress: on a terminal one bar on standard error that fills
// as the packets are confirmed; into a pipe or a log file one line per stage
// (each quarter of the transfer) instead. An "Error Code:" line goes to the
// output for each wrong reply of the remote, as the progress window shows
// them.

#include <mutex>

#include "cli.h"
#include "device/transfer.h"

namespace rct::cli {

class TerminalProgress : public device::TransferObserver {
 public:
  explicit TerminalProgress(Io& io) : io_(io), bar_(DrawsProgressBars(io)) {}

  void OnTransferStatus(std::span<const std::uint8_t> reply, int shownBytes) override;
  void OnProgress(const device::ProgressBars& bars) override;
  void OnTransferDone(const device::TransferDone& done) override;

  // Ends the bar's line when the transfer stopped without its done event.
  void Finish();

 private:
  void EndBarLine();  // with mutex_ held

  Io& io_;
  const bool bar_;  // a bar redrawn in place, or lines per stage
  std::mutex mutex_;
  int lastFilled_ = -1;  // bar characters filled
  int lastStage_ = 0;    // quarters reported as lines
  bool lineOpen_ = false;
};

}  // namespace rct::cli
