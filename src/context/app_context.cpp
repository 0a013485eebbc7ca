/*
 * Ties the start-up sequence to one set of tables: Start passes this object as the loader, and the
 * Load overrides fill its members and return the loaders' results unchanged.
 */
#include "context/app_context.h"

#include <utility>

#include "catalogue/remote_index.h"

namespace rct::context {

// The settings and language objects are built from the member paths_, since the parameter has been
// moved from; this needs paths_ declared first.
AppContext::AppContext(app::AppPaths paths)
    : paths_(std::move(paths)), settings_(paths_), language_(paths_) {}

void AppContext::SetIgnoredCharacters(std::string characters) {
  ignored_ = std::move(characters);
  // The keys follow at once, from the models loaded so far.
  catalogue::BuildSearchKeys(ignored_, catalogue_);
}

app::StartupResult AppContext::Start(const app::StartupOptions& options) {
  // The first search keys are built without ignored characters.
  ignored_.clear();
  return app::RunStartup(paths_, language_, *this, options);
}

int AppContext::LoadProtocolLibrary(const std::filesystem::path& file) {
  return protocol::LoadProtocolLibrary(file, library_);
}

int AppContext::LoadKeyData(const std::filesystem::path& file) {
  return keyData_.LoadCodeList(file, codeList_);
}

int AppContext::LoadRemoteIndex(const std::filesystem::path& file) {
  return catalogue::LoadRemoteIndex(file, catalogue_, ignored_);
}

int AppContext::LoadCatalogue(const std::filesystem::path& file) {
  return catalogue::LoadCatalogue(file, catalogue_);
}

}  // namespace rct::context
