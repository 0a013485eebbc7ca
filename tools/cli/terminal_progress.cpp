#include "terminal_progress.h"

#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>

namespace rct::cli {

namespace {
constexpr int kProgressBarWidth = 40;
}  // namespace

void TerminalProgress::OnTransferStatus(std::span<const std::uint8_t> reply, int shownBytes) {
  if (reply.empty()) return;
  std::lock_guard lock(mutex_);
  std::ostringstream text;
  text << "Error Code:";
  for (int i = 0; i < shownBytes && static_cast<std::size_t>(i) < reply.size(); ++i) {
    text << std::uppercase << std::hex << std::setw(2) << std::setfill('0')
         << int(reply[static_cast<std::size_t>(i)]) << ' ';
  }
  io_.out << (lineOpen_ ? "\n" : "") << text.str() << "\n" << std::flush;
  lineOpen_ = false;
  lastPercent_ = -1;
}

void TerminalProgress::OnProgress(const device::ProgressBars& bars) {
  const int max = bars.barAMax + bars.barBMax;
  const int percent = max > 0 ? (bars.barAPosition + bars.barBPosition) * 100 / max : 0;
  const int filled = percent * kProgressBarWidth / 100;
  std::lock_guard lock(mutex_);
  // Drawn again when the bar grows, not at every packet.
  if (filled == lastPercent_) return;
  lastPercent_ = filled;
  io_.out << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
          << std::string(static_cast<std::size_t>(kProgressBarWidth - filled), '.') << "] "
          << std::setw(3) << percent << "%" << std::flush;
  lineOpen_ = true;
}

void TerminalProgress::OnTransferDone(const device::TransferDone&) {
  Finish();
}

void TerminalProgress::Finish() {
  std::lock_guard lock(mutex_);
  if (lineOpen_) io_.out << "\n";
  lineOpen_ = false;
}

}  // namespace rct::cli
