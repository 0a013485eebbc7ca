// rctools-cli device: talks to the remote, real or simulated.
//
//   device status                         backend, connection, product string
//   device write <image-file>             programs an image (at most 4097 bytes)
//   device read [--out file]              reads the remote's image back
//   device learn [--count n]              prints learned signals as they arrive
//   device learn --simulate <press>...    the simulated remote learns these key
//                                         presses: "random" or "PID0001 4 8"
//
// write, read and learn take --timeout <seconds>. With the simulated remote
// (RCTOOLS_DEVICE=simulated or [Device] backend=simulated in config.ini) the
// remote's memory is kept in sim-remote.bin in the application folder, so a
// read in one run returns what a write in an earlier run stored; learn plays
// the key presses given with --simulate (a protocol and its values, or
// "random") and the signals given with --sim-signal <carrier>:<us>,<us>,...
// (marks positive, gaps negative, ending with a mark); it learns nothing else.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>

#include "app/app_paths.h"
#include "app/settings.h"
#include "cli.h"
#include "device/device_backend.h"
#include "device/hid_manager.h"
#include "device/transfer.h"
#include "device_options.h"
#include "terminal_progress.h"
#include "writer_guard.h"

namespace rct::cli {
namespace {

namespace dev = rct::device;

// Picks a handler by the first argument and lets it run a command against the remote. The handlers
// that transfer or learn follow one order: take the options out of the argument list, refuse
// leftovers, take the writer guard, open the device link, check the connection, then act and
// print. Bad usage returns 2, a failed operation 1, success 0. Write and Read share the transfer
// step, while Learn hands signals from the reading thread to the printing one through a locked
// list.
constexpr std::size_t kMaxImageBytes = dev::layout::kMaxSendableImage;
constexpr int kDefaultTransferTimeoutS = 120;
constexpr int kDefaultLearnTimeoutS = 30;

constexpr char kDeviceUsage[] =
    "usage: rctools-cli device status\n"
    "       rctools-cli device write <image-file> [--timeout s]\n"
    "       rctools-cli device read [--out file] [--timeout s]\n"
    "       rctools-cli device learn [--count n] [--timeout s] [--simulate random|\"PIDnnnn "
    "v...\"]...\n"
    "                               [--sim-signal carrier:us,us,...]...\n";

// Runs one transfer to its end or the timeout, its progress on the terminal.
std::optional<dev::TransferOutcome> Transfer(DeviceLink& device, dev::TransferDirection direction,
                                             std::span<const std::uint8_t> image,
                                             int timeoutSeconds, Io& io) {
  // Reports to the terminal while the link works; Finish comes before any message, so the timeout
  // text does not land in the middle of the progress output.
  TerminalProgress progress(io);
  const std::chrono::seconds timeout(timeoutSeconds);
  dev::TransferOutcome outcome = direction == dev::TransferDirection::kWrite
                                     ? device.link.Write(image, timeout, &progress)
                                     : device.link.Read(timeout, &progress);
  progress.Finish();
  // A timeout is reported here and becomes nullopt, so callers just return 1. A transfer that
  // ended by itself but failed still comes back as an outcome, with byteCount 0, and the caller
  // words that error.
  if (outcome.stopped) {
    io.err << "rctools-cli: transfer timed out after " << timeoutSeconds << " s\n";
    return std::nullopt;
  }
  return outcome;
}

int Status(Args& args, Io& io, const app::AppPaths& paths) {
  if (!args.empty()) {
    io.err << kDeviceUsage;
    return 2;
  }
  // Opened with an empty script and without the writer guard, which the other handlers take first.
  DeviceLink device(paths, {});
  const dev::DetectionReport detection = device.link.LastDetection();
  io.out << "backend:   " << dev::DeviceBackendName(device.kind) << "\n"
         << "connected: " << (device.link.Connected() ? "yes" : "no") << "\n";
  // Detection and connection are asked separately, so a device that was found but is not connected
  // still has its details printed before the command returns 1.
  if (detection.found) {
    // Two ids of four hex digits, the colon and the terminator need 10 bytes. An id of 0x12 is
    // padded to 0012.
    char usbId[16];
    std::snprintf(usbId, sizeof usbId, "%04x:%04x", detection.vendorId, detection.productId);
    io.out << "device:    " << detection.path << "\n"
           << "product:   \"" << detection.productString << "\"\n"
           << "usb id:    " << usbId << "\n";
  }
  if (device.link.Connected()) return 0;
  PrintNotConnected(device, io);
  return 1;
}

int Write(Args& args, Io& io, const app::AppPaths& paths) {
  int timeout = 0;
  // Runs before the argument count is checked, because what remains must be the image file name
  // alone.
  if (!TakeTimeout(args, kDefaultTransferTimeoutS, timeout, io)) return 2;
  if (args.size() != 1) {
    io.err << kDeviceUsage;
    return 2;
  }
  std::ifstream in(args[0], std::ios::binary);
  if (!in) {
    io.err << "rctools-cli: cannot read " << args[0] << "\n";
    return 1;
  }
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration. The file is read whole, so its size can be checked before the guard is taken or
  // the link opened.
  std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (image.size() > kMaxImageBytes) {
    io.err << "rctools-cli: the image has " << image.size() << " bytes; the remote takes at most "
           << kMaxImageBytes << "\n";
    return 1;
  }
  // Declared before the device link, so it is destroyed after it: the guard is still held while
  // the link closes.
  const auto guard = TakeWriterGuard(paths, io);
  if (!guard) return 1;
  DeviceLink device(paths, {});
  if (!device.link.Connected()) {
    PrintNotConnected(device, io);
    return 1;
  }
  const auto written = Transfer(device, dev::TransferDirection::kWrite, image, timeout, io);
  if (!written) return 1;
  if (written->byteCount == 0) {
    io.err << "rctools-cli: write failed (an image needs at least 5 bytes)\n";
    return 1;
  }
  // The image size comes from the file, the packet count from the transfer's byteCount at four per
  // packet: 64 gives 16.
  io.out << "wrote " << image.size() << " bytes (" << written->byteCount / 4
         << " packets confirmed)\n";
  return 0;
}

// Prints the byte count, then the header fields if the data can be split at readDataOffset. A
// failed header check does not hide the fields; it is stated beside them, and just the description
// text is withheld.
void PrintHeader(const std::vector<std::uint8_t>& data, std::int32_t readDataOffset, Io& io) {
  io.out << "read " << data.size() << " bytes";
  const auto parts = dev::SplitReadResult(data, readDataOffset);
  if (!parts) {
    io.out << "\n";
    return;
  }
  const bool sound = dev::ReadHeaderCheckHolds(data);
  io.out << "; image header " << (sound ? "checks" : "does not check (no image, or a test image)")
         << "; ReadDataOffset " << readDataOffset << "\n";
  const dev::ImageHeader h = parts->Fields();
  // The int casts here and below make the stream print numbers; a byte-sized field would otherwise
  // come out as a character.
  io.out << "slots:        " << int(h.slotCount) << "\n";
  // Goes through all the slots the layout has, whatever slotCount says, so an unused slot shows as
  // "none".
  for (std::size_t slot = 0; slot < dev::layout::kImageSlots; ++slot) {
    const std::uint16_t code = h.codeNumbers[slot];
    io.out << "slot " << slot + 1 << ":       code ";
    if (code == dev::layout::kNoCodeNumber) {
      io.out << "none";
    } else {
      io.out << code;
    }
    io.out << ", origin class " << int(h.origins[slot]) << ", coded keys " << int(h.codedKeys[slot])
           << "\n";
  }
  // The width applies to one output item and is set again for the second checksum, while hex and
  // the zero fill persist until reset at the end. A check byte of 10 prints as 0x0A.
  io.out << "text:         offset " << h.textOffset << ", length " << int(h.textLength) << "\n"
         << "groups:       " << int(h.groupCount) << "\n"
         << "checksums:    data 0x" << std::hex << std::uppercase << std::setw(2)
         << std::setfill('0') << int(h.dataCheck) << ", header 0x" << std::setw(2) << int(h.check)
         << std::dec << std::setfill(' ') << "\n";
  // The second address run starts with the description text: brand CR model CR per slot.
  if (sound && parts->name.size() == h.textLength) {
    std::string shown;
    // Carriage returns become bars and other control characters question marks, so "A\rB\r" shows
    // as A|B|. The unsigned cast keeps bytes from 0x80 up out of the control range where char is
    // signed; they pass unchanged.
    for (char c : parts->name)
      shown += (c == '\r') ? '|' : (static_cast<unsigned char>(c) < 0x20 ? '?' : c);
    io.out << "description:  \"" << shown << "\"\n";
  }
}

int Read(Args& args, Io& io, const app::AppPaths& paths) {
  int timeout = 0;
  if (!TakeTimeout(args, kDefaultTransferTimeoutS, timeout, io)) return 2;
  std::string outFile;
  const bool toFile = TakeOption(args, "--out", outFile);
  if (!args.empty()) {
    io.err << kDeviceUsage;
    return 2;
  }
  const auto guard = TakeWriterGuard(paths, io);
  if (!guard) return 1;
  DeviceLink device(paths, {});
  if (!device.link.Connected()) {
    PrintNotConnected(device, io);
    return 1;
  }
  // The image argument is empty because Transfer ignores it when reading.
  const auto read = Transfer(device, dev::TransferDirection::kRead, {}, timeout, io);
  if (!read) return 1;
  if (read->byteCount == 0) {
    io.err << "rctools-cli: read failed\n";
    return 1;
  }
  // Printed before the file is written, so the header is still shown when saving fails.
  PrintHeader(read->data, read->readDataOffset, io);
  if (toFile) {
    std::ofstream out(outFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(read->data.data()),
              static_cast<std::streamsize>(read->data.size()));
    // Covers a failed open as well as a failed write: a stream that did not open is already in the
    // fail state, and write then does nothing.
    if (!out) {
      io.err << "rctools-cli: cannot write " << outFile << "\n";
      return 1;
    }
    io.out << "saved to " << outFile << "\n";
  }
  return 0;
}

int Learn(Args& args, Io& io, const app::AppPaths& paths) {
  int timeout = 0;
  if (!TakeTimeout(args, kDefaultLearnTimeoutS, timeout, io)) return 2;
  int count = 1;
  std::string text;
  const bool countGiven = TakeOption(args, "--count", text);
  // The text is parsed just when the option was given; otherwise count keeps its 1 until the
  // script size replaces it below.
  if (countGiven && (!ParseInt(text, count) || count < 1)) {
    io.err << "rctools-cli: --count wants a positive number\n";
    return 2;
  }
  std::vector<dev::SimulatedSignal> script;
  if (!TakeSimulatedPresses(args, paths, script, io)) return 2;
  if (!TakeSimSignals(args, script, io)) return 2;
  if (!args.empty()) {
    io.err << kDeviceUsage;
    return 2;
  }
  // Settled from the settings before the guard is taken or the link opened, so options that do not
  // fit the backend are refused without touching the device.
  const bool simulated =
      dev::ChooseDeviceBackend(app::Settings(paths)) == dev::DeviceBackendKind::kSimulated;
  if (simulated && script.empty()) {
    io.err << "rctools-cli: the simulated remote learns only the key presses you give it: "
              "--simulate random, --simulate \"PID0001 4 8\" or --sim-signal ...\n";
    return 2;
  }
  if (!simulated && !script.empty()) {
    io.err << "rctools-cli: --simulate and --sim-signal need the simulated remote "
              "(RCTOOLS_DEVICE=simulated)\n";
    return 2;
  }
  // Every press given is waited for, unless --count says otherwise.
  if (!countGiven) count = static_cast<int>(script.size() > 0 ? script.size() : 1);

  const auto guard = TakeWriterGuard(paths, io);
  if (!guard) return 1;
  // The script is moved away here, so anything derived from it, such as the default count, must be
  // worked out above.
  DeviceLink device(paths, std::move(script));
  if (!device.link.Connected()) {
    PrintNotConnected(device, io);
    return 1;
  }
  dev::TMyHIDUSBMange& manager = device.link.Manager();

  // Signals arrive on the HID read thread; this thread prints them.
  std::mutex mutex;
  std::condition_variable arrived;
  // Shared with the callback and guarded by the mutex. It is append-only, so the number already
  // printed is also the index of the first signal still to print.
  std::vector<dev::LearnedSignal> signals;
  manager.SetOnLearnedSignal([&](const std::vector<std::int32_t>& durations, std::int32_t carrier) {
    std::lock_guard lock(mutex);
    signals.push_back({durations, carrier});
    arrived.notify_all();
  });
  // Listening starts after the callback is set, so that an early signal finds its receiver.
  manager.SetListening(true);
  io.out << "learning: point a remote at the device and press a key" << std::endl;

  // One deadline for the whole session, not per signal: with 30 s, a first signal at 29 s leaves 1
  // s for the next. The steady clock keeps it unaffected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
  std::size_t printed = 0;
  while (printed < static_cast<std::size_t>(count)) {
    // New signals are copied out under the lock and printed after its release, so slow output does
    // not hold up the reading thread.
    std::vector<dev::LearnedSignal> fresh;
    {
      std::unique_lock lock(mutex);
      // The predicate covers spurious wakeups and signals that came before the wait began. It
      // fails when the deadline passes with nothing new. With 2 printed and 5 stored, the copy
      // takes indexes 2 to 4.
      if (!arrived.wait_until(lock, deadline, [&] { return signals.size() > printed; })) break;
      fresh.assign(signals.begin() + static_cast<std::ptrdiff_t>(printed), signals.end());
    }
    for (const dev::LearnedSignal& signal : fresh) {
      // A batch can hold more than was asked for: with a count of 1 and three signals waiting, one
      // is printed.
      if (printed == static_cast<std::size_t>(count)) break;
      ++printed;
      io.out << "signal " << printed << ": carrier " << signal.carrierHz << " Hz, "
             << signal.durationsTenthsUs.size() << " durations (us):";
      // Durations are in tenths of a microsecond: 5600 prints as +560 and -5600 as -560, the minus
      // coming from the number itself.
      for (std::int32_t d : signal.durationsTenthsUs) {
        // Whole microseconds on delivery; shown with their sign.
        io.out << ' ' << (d > 0 ? "+" : "") << d / 10;
      }
      io.out << "\n";
    }
  }
  manager.SetListening(false);
  // Signals printed before the deadline stay on the output, but a shortfall still makes the
  // command return 1.
  if (printed < static_cast<std::size_t>(count)) {
    io.err << "rctools-cli: " << printed << " of " << count << " signals learned within " << timeout
           << " s\n";
    return 1;
  }
  return 0;
}

}  // namespace

int RunDevice(const Args& args, Io& io) {
  if (args.empty()) {
    io.err << kDeviceUsage;
    return 2;
  }
  // A copy without the verb, since the handlers remove options from their list and the caller's is
  // const.
  Args rest(args.begin() + 1, args.end());
  const app::AppPaths paths = app::AppPaths::FromEnvironment();
  const std::string& verb = args[0];
  if (verb == "status") return Status(rest, io, paths);
  if (verb == "write") return Write(rest, io, paths);
  if (verb == "read") return Read(rest, io, paths);
  if (verb == "learn") return Learn(rest, io, paths);
  io.err << kDeviceUsage;
  return 2;
}

}  // namespace rct::cli
