// Verbs "protocols" and "dump-library": protocol definitions <-> sys02.lib.

#include <filesystem>
#include <ostream>

#include "datac.h"
#include "protocol/definition.h"
#include "protocol/library.h"

namespace rct::datac {

// Converts between a folder of readable protocol definitions and one compiled library file, one
// function per direction. Each checks its argument count, reads the whole input into memory, and
// reaches its writer only when that read succeeded. Both return 2 for a wrong call, 1 for a failed
// read or write, and 0 on success.
int RunProtocols(const Args& args, Io& io) {
  if (args.size() != 2) {
    io.err << "usage: rctools-data protocols <folder> <sys02.lib>\n";
    return 2;
  }
  const std::filesystem::path folder = args[0];
  const std::filesystem::path library = args[1];
  if (!std::filesystem::is_directory(folder)) {
    io.err << "rctools-data: " << folder.string() << " is not a folder\n";
    return 1;
  }
  const protocol::DefinitionFolder definitions = protocol::ReadDefinitionFolder(folder);
  // The reader gathers its errors in a list, so one run can report several. Returning here, ahead
  // of the writer, leaves an existing library as it was.
  if (!definitions.ok()) {
    for (const auto& error : definitions.errors)
      io.err << "rctools-data: " << error.ToString() << "\n";
    io.err << "rctools-data: " << library.string() << " not written\n";
    return 1;
  }
  // The library replaces the old file only once it is complete.
  const std::string error = protocol::WriteProtocolLibrary(library, definitions.protocols,
                                                           protocol::kCompiledLibraryTitle)
                                .message;
  if (!error.empty()) {
    io.err << "rctools-data: " << error << "\n";
    return 1;
  }
  io.out << "compiled " << definitions.protocols.size() << " protocols into " << library.string()
         << "\n";
  return 0;
}

// Takes its arguments in the reverse order of RunProtocols: the library first, then the folder.
int RunDumpLibrary(const Args& args, Io& io) {
  if (args.size() != 2) {
    io.err << "usage: rctools-data dump-library <sys02.lib> <folder>\n";
    return 2;
  }
  const std::filesystem::path library = args[0];
  const std::filesystem::path folder = args[1];
  protocol::TMyClientGsList list;
  const int result = protocol::LoadProtocolLibrary(library, list);
  // Missing file and bad magic get their own wording; every other failure shares the last one, so
  // the number is printed to tell those apart.
  if (result != protocol::kLibraryLoaded) {
    const char* why = result == protocol::kLibraryMissing ? "missing or unreadable"
                      : result == protocol::kLibraryBadMagic
                          ? "not a protocol library"
                          : "damaged (size, check value or content)";
    io.err << "rctools-data: " << library.string() << ": " << why << " (result " << result << ")\n";
    return 1;
  }
  const std::string error = protocol::WriteDefinitionFolder(list, folder).message;
  if (!error.empty()) {
    io.err << "rctools-data: " << error << "\n";
    return 1;
  }
  io.out << "wrote " << list.size() << " definitions into " << folder.string() << "\n";
  return 0;
}

}  // namespace rct::datac
