#pragma once
// One writer at a time: the verbs that write the application folder or talk
// to the remote hold the program's single-instance guard while they run, so
// that two commands started together never lose one of their changes. A
// second writer waits a few seconds for the first, then gives up with the
// program's "already running" message. Read-only verbs take no guard.

#include <chrono>
#include <memory>

#include "app/app_paths.h"
#include "app/instance_guard.h"
#include "app/startup.h"
#include "cli.h"

namespace rct::cli {

inline constexpr std::chrono::milliseconds kWriterWait = std::chrono::seconds(5);

// Start-up options of a command: no registry note; the guard (with the wait
// above) only for a writer.
app::StartupOptions CommandStartup(bool writer);

// The guard for a verb that starts no AppContext; nullptr, with message 58
// on io.err, when another writer kept it for longer than kWriterWait.
std::unique_ptr<app::InstanceGuard> TakeWriterGuard(const app::AppPaths& paths, Io& io);

}  // namespace rct::cli
