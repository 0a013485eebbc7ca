/*
 * Turns the command-line options of the remote verbs into values and opens the link to the remote
 * with them. The option takers remove what they used from the argument list and return false after
 * printing a reason, so a caller can stop at once. Signals given as raw durations or as key
 * presses are appended to one script, which must be complete before DeviceLink is built, because
 * it is moved into the simulated remote's options there. DeviceLink also keeps the backend kind,
 * which PrintNotConnected uses to choose its advice.
 */
#include "device_options.h"

#include <charconv>
#include <ostream>
#include <random>
#include <string>
#include <utility>

#include "app/settings.h"
#include "device/device_backend.h"
#include "device/report_codec.h"
#include "editor/device_session.h"
#include "editor/simulated_key_press.h"
#include "waveform/library_source.h"

namespace rct::cli {

namespace {
// Ten seconds. It also keeps the later conversion in range: 10,000,000 * 10 = 100,000,000 still
// fits a 32-bit int.
constexpr int kMaxSimDurationUs = 10'000'000;
}  // namespace

// std::from_chars accepts a minus sign but no plus sign or leading space, and reports overflow as
// an error. It stops at the first foreign character, so the end check rejects "12x"; value already
// holds 12 by then, so use it only after true.
bool ParseInt(std::string_view text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// "38000:9000,-4500" gives carrier 38000 and durations 90000 and -45000. Only the syntax and the
// range are checked: an empty list passes, and so does a wrong order of marks and gaps, which
// TakeSimSignals leaves to EncodeLearnedFrame.
bool ParseSimSignal(std::string_view text, device::SimulatedSignal& signal) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  if (!ParseInt(text.substr(0, colon), signal.carrierHz) || signal.carrierHz < 0) return false;
  signal.durationsTenthsUs.clear();
  std::string_view rest = text.substr(colon + 1);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    // ParseInt refuses a plus sign, so the one that may mark a mark's duration is dropped first.
    if (!item.empty() && item.front() == '+') item.remove_prefix(1);
    int us = 0;
    if (!ParseInt(item, us) || us == 0 || us > kMaxSimDurationUs || us < -kMaxSimDurationUs)
      return false;
    signal.durationsTenthsUs.push_back(us * 10);
    // A comma at the very end leaves rest empty and is accepted, while two commas in a row give an
    // empty item, which ParseInt refuses.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return true;
}

// The frame is encoded only to see whether it can be; the result is dropped and the script keeps
// the durations. After a failure, script still holds the signals accepted before it.
bool TakeSimSignals(Args& args, std::vector<device::SimulatedSignal>& script, Io& io) {
  std::string text;
  while (TakeOption(args, "--sim-signal", text)) {
    device::SimulatedSignal signal;
    if (!ParseSimSignal(text, signal) ||
        !device::EncodeLearnedFrame(signal.durationsTenthsUs, signal.carrierHz)) {
      io.err << "rctools-cli: --sim-signal wants <carrier>:<us>,<us>,...: mark, gap, ..., mark, at "
                "least\n"
                "three pairs, at most 16 different pairs, marks positive and gaps negative\n";
      return false;
    }
    script.push_back(std::move(signal));
  }
  return true;
}

bool TakeSimulatedPresses(Args& args, const app::AppPaths& paths,
                          std::vector<device::SimulatedSignal>& script, Io& io) {
  std::vector<std::string> presses;
  std::string text;
  while (TakeOption(args, "--simulate", text)) presses.push_back(text);
  // Without --simulate the protocol library is not loaded, so a missing library does not stop a
  // command that has no need of it.
  if (presses.empty()) return true;
  protocol::TMyClientGsList library;
  if (const std::string error =
          waveform::LoadLibraryFile(paths.Resolve("data\\sys02.lib"), library).message;
      !error.empty()) {
    io.err << "rctools-cli: " << error << "\n";
    return false;
  }
  std::random_device seeds;
  for (const std::string& press : presses) {
    std::string why;
    // Each press gets a fresh seed, so repeated "random" presses are not tied to one another; the
    // line printed below tells the user what was made.
    const auto made = editor::ParseKeyPress(library, press, seeds(), why);
    if (!made) {
      io.err << "rctools-cli: --simulate \"" << press << "\": " << why << "\n";
      return false;
    }
    io.out << "simulated key press: " << made->Describe() << "\n";
    script.push_back(made->signal);
  }
  return true;
}

bool TakeTimeout(Args& args, int defaultSeconds, int& seconds, Io& io) {
  // The default is set first and stays when the option is absent. After a refused value such as
  // "5x", seconds may already be overwritten, so it counts only when the result is true.
  seconds = defaultSeconds;
  std::string text;
  if (!TakeOption(args, "--timeout", text)) return true;
  if (ParseInt(text, seconds) && seconds > 0) return true;
  io.err << "rctools-cli: --timeout wants a number of seconds\n";
  return false;
}

device::SimulatedSignal DemoSignal(std::uint8_t address, std::uint8_t command) {
  return editor::DemoKeyPress(address, command);
}

device::SimulatedRemoteOptions SimulatedOptions(const app::AppPaths& paths,
                                                std::vector<device::SimulatedSignal> learnScript) {
  device::SimulatedRemoteOptions simulated;
  simulated.memoryFile = paths.Resolve(device::kSimulatedMemoryFileName);
  simulated.learnScript = std::move(learnScript);
  simulated.learnDelay = kSimulatedLearnDelay;
  simulated.faults = device::ReadSimulatedFaults(paths.Resolve("config.ini"));
  return simulated;
}

namespace {
device::DeviceBackendKind ChosenBackend(const app::AppPaths& paths) {
  return device::ChooseDeviceBackend(app::Settings(paths));
}
}  // namespace

// The backend choice is needed twice, as the stored kind and for the factory, so the settings are
// read twice. learnScript is moved in one argument only, so the order in which the arguments are
// evaluated does not matter.
DeviceLink::DeviceLink(const app::AppPaths& paths, std::vector<device::SimulatedSignal> learnScript)
    : DeviceLink(ChosenBackend(paths),
                 device::MakeDeviceBackend(ChosenBackend(paths),
                                           SimulatedOptions(paths, std::move(learnScript)))) {}

// The cast gives null for any other backend, so simulated must be tested before use. When set, it
// shares ownership of the same object the link was given.
DeviceLink::DeviceLink(device::DeviceBackendKind chosen,
                       const std::shared_ptr<device::HidBackend>& backend)
    : kind(chosen),
      link(backend),
      simulated(std::dynamic_pointer_cast<device::SimulatedRemote>(backend)) {}

void PrintNotConnected(const DeviceLink& device, Io& io) {
  io.err << "rctools-cli: remote not connected (backend " << device::DeviceBackendName(device.kind)
         << ")\n";
  // Advice on plugging in or permissions makes no sense for the simulated remote, so the message
  // ends here.
  if (device.kind == device::DeviceBackendKind::kSimulated) return;
  const device::DetectionReport detection = device.link.LastDetection();
  // An empty text means the detection found no permission problem to fix; the user is then told
  // how to run without a remote.
  if (const std::string fix = device::PermissionFixText(detection); !fix.empty()) {
    io.err << fix << "\n";
  } else {
    io.err << "No remote is plugged in. To try rctools without one, run it with "
              "RCTOOLS_DEVICE=simulated (or write [Device] backend=simulated into config.ini): "
              "the simulated remote stands in for the real one.\n";
  }
}

}  // namespace rct::cli
