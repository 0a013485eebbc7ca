/*
 * Turns transfer events into text, under one mutex for the state they share. Wrong replies go to
 * io_.out; progress goes to io_.err, as a bar redrawn in place or as one line per quarter. The bar
 * leaves its line open, so a wrong reply and the end of the transfer both close it through
 * EndBarLine before anything else is written.
 */
#include "terminal_progress.h"

#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>

namespace rct::cli {

namespace {
constexpr int kProgressBarWidth = 40;
constexpr int kStages = 4;  // lines without a terminal: 25 %, 50 %, 75 %, 100 %
}  // namespace

void TerminalProgress::EndBarLine() {
  if (lineOpen_) io_.err << "\n" << std::flush;
  lineOpen_ = false;
}

void TerminalProgress::OnTransferStatus(std::span<const std::uint8_t> reply, int shownBytes) {
  if (reply.empty()) return;
  std::lock_guard lock(mutex_);
  std::ostringstream text;
  text << "Error Code:";
  for (int i = 0; i < shownBytes && static_cast<std::size_t>(i) < reply.size(); ++i) {
    text << std::uppercase << std::hex << std::setw(2) << std::setfill('0')
         << int(reply[static_cast<std::size_t>(i)]) << ' ';
  }
  EndBarLine();
  io_.out << text.str() << "\n" << std::flush;
  // No bar length equals -1, so the next progress event draws the bar afresh below the reply, even
  // if its length has not changed.
  lastFilled_ = -1;
}

void TerminalProgress::OnProgress(const device::ProgressBars& bars) {
  const int max = bars.barAMax + bars.barBMax;
  const int percent = max > 0 ? (bars.barAPosition + bars.barBPosition) * 100 / max : 0;
  std::lock_guard lock(mutex_);
  if (!bar_) {
    // The credit may fall back after a wrong reply: a stage is told once.
    const int stage = percent * kStages / 100;
    // 60 % gives stage 60 * 4 / 100 = 2, told as 50 %. Stage 0 is not told, as lastStage_ starts
    // at 0.
    if (stage <= lastStage_) return;
    lastStage_ = stage;
    io_.err << "transfer: " << stage * 100 / kStages << "%\n" << std::flush;
    return;
  }
  const int filled = percent * kProgressBarWidth / 100;
  // Drawn again when the bar grows, not at every packet.
  if (filled == lastFilled_) return;
  lastFilled_ = filled;
  io_.err << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
          << std::string(static_cast<std::size_t>(kProgressBarWidth - filled), '.') << "] "
          << std::setw(3) << percent << "%" << std::flush;
  lineOpen_ = true;
}

void TerminalProgress::OnTransferDone(const device::TransferDone&) {
  Finish();
}

void TerminalProgress::Finish() {
  std::lock_guard lock(mutex_);
  EndBarLine();
}

}  // namespace rct::cli
