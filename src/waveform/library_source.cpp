/*
 * Fills a protocol list from a library file, from definition files or from entries in memory, and
 * turns a failure into a status message. The two definition loaders only collect entries and hand
 * them to LoadLibraryFromEntries, which builds a library image in memory and reads it back through
 * the payload loader.
 */
#include "waveform/library_source.h"

#include <vector>

#include "protocol/definition.h"

namespace rct::waveform {

app::Status LoadLibraryFile(const std::filesystem::path& file, protocol::TMyClientGsList& list) {
  switch (protocol::LoadProtocolLibrary(file, list)) {
    case protocol::kLibraryLoaded:
      return app::Status::Ok();
    case protocol::kLibraryMissing:
      return app::Status::Failed(file.string() + ": missing or unreadable");
    case protocol::kLibraryBadMagic:
      return app::Status::Failed(file.string() + ": not a protocol library");
    default:
      return app::Status::Failed(file.string() + ": damaged (size or check value disagree)");
  }
}

// `entries` must not be a view of `list` itself: the list is cleared before the entries are read.
app::Status LoadLibraryFromEntries(std::span<const protocol::TMyClientGs> entries,
                                   protocol::TMyClientGsList& list) {
  list.clear();
  const app::BuildResult built =
      protocol::BuildProtocolLibrary(entries, protocol::kCompiledLibraryTitle);
  if (!built.ok()) return built;
  // Reading back the bytes just built, instead of copying the entries, gives the list whatever the
  // loader filters or derives.
  if (protocol::LoadProtocolLibraryPayload(built.bytes, list) != protocol::kLibraryLoaded) {
    return app::Status::Failed("the definitions do not form a loadable library");
  }
  return app::Status::Ok();
}

app::Status LoadLibraryFromDefinitionFolder(const std::filesystem::path& folder,
                                            protocol::TMyClientGsList& list) {
  list.clear();
  protocol::DefinitionFolder read = protocol::ReadDefinitionFolder(folder);
  if (!read.ok()) return app::Status::Failed(read.errors.front().ToString());
  return LoadLibraryFromEntries(read.protocols, list);
}

app::Status LoadLibraryFromDefinitions(std::span<const std::filesystem::path> files,
                                       protocol::TMyClientGsList& list) {
  list.clear();
  std::vector<protocol::TMyClientGs> entries;
  // The first unreadable definition ends the load; `list` is still empty then, because entries are
  // gathered apart.
  for (const auto& file : files) {
    protocol::DefinitionResult r = protocol::ReadProtocolDefinition(file);
    if (!r.ok()) return app::Status::Failed(r.error->ToString());
    entries.push_back(std::move(r.protocol));
  }
  return LoadLibraryFromEntries(entries, list);
}

}  // namespace rct::waveform
