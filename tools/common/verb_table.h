#pragma once
// The verb table of the command-line tools: each verb has a name, a one-line
// usage shown by "help" and the function that runs it on the arguments that
// follow the verb. `Io` is the tool's own set of streams.

#include <string>
#include <string_view>
#include <vector>

namespace rct::tools {

using Args = std::vector<std::string>;

// A verb returns the process exit code: 0 success, 1 failure, 2 usage error.
template <class Io>
struct VerbOf {
  using Fn = int (*)(const Args& args, Io& io);

  std::string_view name;
  std::string_view usage;  // one line, shown by "help"
  Fn run;
};

}  // namespace rct::tools
