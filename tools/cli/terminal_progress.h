#pragma once
// A transfer's progress on a terminal: one bar that fills as the packets are
// confirmed, and an "Error Code:" line for each wrong reply of the remote,
// as the progress window shows them.

#include <mutex>

#include "cli.h"
#include "device/transfer.h"

namespace rct::cli {

class TerminalProgress : public device::TransferObserver {
 public:
  explicit TerminalProgress(Io& io) : io_(io) {}

  void OnTransferStatus(std::span<const std::uint8_t> reply, int shownBytes) override;
  void OnProgress(const device::ProgressBars& bars) override;
  void OnTransferDone(const device::TransferDone& done) override;

  // Ends the bar's line when the transfer stopped without its done event.
  void Finish();

 private:
  Io& io_;
  std::mutex mutex_;
  int lastPercent_ = -1;  // as bar characters filled
  bool lineOpen_ = false;
};

}  // namespace rct::cli
