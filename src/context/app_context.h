#pragma once
// The process-wide objects of one running program: the library list, the
// catalogue tables, the code-number list with its key-data work stream, the
// language tables and the set of ignored characters. main() creates one
// AppContext; tests create as many independent ones as they like.
//
// AppContext is also the start-up sequence's DataLoaders: it loads each data
// file into its own tables.

#include <string>

#include "app/app_paths.h"
#include "app/language.h"
#include "app/settings.h"
#include "app/startup.h"
#include "catalogue/key_data.h"
#include "catalogue/tables.h"
#include "protocol/library.h"

namespace rct::context {

class AppContext final : public app::DataLoaders {
 public:
  explicit AppContext(app::AppPaths paths);

  const app::AppPaths& Paths() const { return paths_; }
  const app::Settings& Settings() const { return settings_; }
  app::LanguageTables& Language() { return language_; }

  protocol::TMyClientGsList& Library() { return library_; }
  const protocol::TMyClientGsList& Library() const { return library_; }
  catalogue::TMDFYFile& Catalogue() { return catalogue_; }
  const catalogue::TMDFYFile& Catalogue() const { return catalogue_; }
  catalogue::TIRIntegerArr& CodeList() { return codeList_; }
  const catalogue::TIRIntegerArr& CodeList() const { return codeList_; }
  catalogue::KeyDataWorkStream& KeyData() { return keyData_; }
  const catalogue::KeyDataWorkStream& KeyData() const { return keyData_; }

  // Characters left out of the search keys. Empty while the data files load;
  // the editor sets it from the settings afterwards (SetIgnoredCharacters
  // rebuilds the keys).
  const std::string& IgnoredCharacters() const { return ignored_; }
  void SetIgnoredCharacters(std::string characters);

  // Runs the start-up sequence over this context's folder and tables.
  app::StartupResult Start(const app::StartupOptions& options = {});

  // DataLoaders
  int LoadProtocolLibrary(const std::filesystem::path& file) override;
  int LoadKeyData(const std::filesystem::path& file) override;
  int LoadRemoteIndex(const std::filesystem::path& file) override;
  int LoadCatalogue(const std::filesystem::path& file) override;

 private:
  app::AppPaths paths_;
  app::Settings settings_;
  app::LanguageTables language_;
  protocol::TMyClientGsList library_;
  catalogue::TMDFYFile catalogue_;
  catalogue::TIRIntegerArr codeList_;
  catalogue::KeyDataWorkStream keyData_;
  std::string ignored_;
};

}  // namespace rct::context
