#pragma once
// A temporary application folder holding the default data set (copied from
// the staged build/app/data), a started AppContext over it, the editor, and
// the simulated remote behind a RemoteLink.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "context/app_context.h"
#include "device/simulated_remote.h"
#include "editor/program_run.h"
#include "editor/remote_editor.h"
#include "editor/remote_link.h"
#include "protocol/library.h"
#include "protocol/tree.h"
#include "support/recorded_signal.h"
#include "support/temp_dir.h"

namespace rct::editor::test {

inline const std::filesystem::path kStagedData = std::filesystem::path(RCT_APP_DIR) / "data";

inline app::StartupOptions ReadOnlyStart() {
  app::StartupOptions options;
  options.takeInstanceGuard = false;
  options.writeRegistryNote = false;
  return options;
}

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kStagedData / "sys02.lib"))
        << "the data set is missing in " << kStagedData.string()
        << " (build the target rct_stage_data)";
    std::filesystem::create_directories(home_ / "data");
    for (const auto& entry : std::filesystem::directory_iterator(kStagedData)) {
      if (entry.is_regular_file())
        std::filesystem::copy_file(entry.path(), home_ / "data" / entry.path().filename());
    }
    context_ = std::make_unique<context::AppContext>(app::AppPaths(home_.path()));
    const app::StartupResult started = context_->Start(ReadOnlyStart());
    ASSERT_TRUE(started.ok) << started.text;
    editor_ = std::make_unique<RemoteEditor>(*context_);
    ASSERT_TRUE(editor_->TemplateLoaded());
  }

  RemoteEditor& Editor() { return *editor_; }
  context::AppContext& Context() { return *context_; }

  // A new editor over the same folder, as a second run of the program.
  std::unique_ptr<RemoteEditor> SecondEditor() { return std::make_unique<RemoteEditor>(*context_); }

  // The simulated remote, its memory kept in a file of the folder so that
  // separate links share it.
  std::unique_ptr<RemoteLink> Link(std::vector<device::SimulatedSignal> learnScript = {}) {
    device::SimulatedRemoteOptions options;
    options.memoryFile = home_ / "sim-remote.bin";
    options.learnScript = std::move(learnScript);
    device::HidManagerOptions manager;
    manager.replyTimeoutMs = 50;
    auto link =
        std::make_unique<RemoteLink>(std::make_shared<device::SimulatedRemote>(options), manager);
    EXPECT_TRUE(link->Connected());
    return link;
  }

  // Reads the remote into `editor` as Identify does.
  void Identify(RemoteEditor& editor) {
    editor.BeginIdentify();
    EXPECT_EQ(editor.Lines(), (TitleLines{3, 1}));
    auto link = Link();
    const device::TransferOutcome read = link->Read(std::chrono::seconds(20));
    ASSERT_GT(read.byteCount, 0);
    const ActionResult r = editor.OnReadImage(read.data, read.readDataOffset);
    EXPECT_TRUE(r.notices.empty()) << "message " << r.notices.front().message;
    EXPECT_EQ(editor.Lines(), (TitleLines{kDeviceNameTitle, 0}));
  }

  // Program: the decision, the write, and what a confirmed write leaves.
  void ProgramAndWrite(RemoteEditor& editor) {
    ProgramRun run(editor);
    const ProgramDecision& decision = run.Decision();
    ASSERT_TRUE(decision.write) << (decision.notices.empty() ? -1
                                                             : decision.notices.front().message)
                                << " "
                                << (decision.notices.empty() ? "" : decision.notices.front().text);
    EXPECT_EQ(editor.Lines(), (TitleLines{4, 2}));
    auto link = Link();
    const ProgramRun::Outcome outcome = run.Write(*link, std::chrono::seconds(20));
    ASSERT_GT(outcome.written.byteCount, 0);
    EXPECT_TRUE(outcome.kept.done);
  }

  // The first model of the catalogue whose code number has key data with a coded key.
  int UsableModel(int skip = 0) {
    const auto& models = context_->Catalogue().models;
    for (std::size_t m = 0; m < models.size(); ++m) {
      RemoteEditor probe(*context_);
      probe.ResetSlots(4);
      if (probe.FillFromModel(static_cast<int>(m), 0) &&
          device::CountCodedKeysOfSlot(probe.Remote(), 0) > 0 && skip-- == 0) {
        return static_cast<int>(m);
      }
    }
    ADD_FAILURE() << "no catalogue model with coded keys";
    return -1;
  }

  // A signal as the remote learns it from protocol `name` with `values`
  // (runs of one sign merged, no final gap), in tenths of a microsecond.
  std::vector<std::int32_t> LearnedSignalOf(std::string_view name,
                                            const std::vector<std::int64_t>& values,
                                            std::uint8_t repetitions = 1) {
    const int index = protocol::FindProtocol(context_->Library(), name);
    EXPECT_GE(index, 0) << name;
    if (index < 0) return {};
    return ::rct::test::RecordedSignal(context_->Library()[static_cast<std::size_t>(index)].tree,
                                       values, repetitions);
  }

  ::rct::test::TempDir home_;
  std::unique_ptr<context::AppContext> context_;
  std::unique_ptr<RemoteEditor> editor_;
};

}  // namespace rct::editor::test
