#pragma once
// Whole-file replacement that never leaves a half-written file behind.
//
// The bytes go to a temporary file in the same folder, which is flushed to
// the disk and then renamed over the target. A reader sees either the old
// file or the new one, never a mix; after a crash at most a stray temporary
// file (".<name>.<pid>.<n>.tmp") is left beside the target.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace rct::app {

// Replaces (or creates) `file` with `bytes`. An existing file keeps its
// permission bits; when `file` is a symbolic link, the file it points to is
// replaced and the link stays. A missing folder of `file` is created first
// (a folder that cannot be created gives that error, such as "Permission
// denied", instead of "No such file or directory"). Returns an empty error
// code on success; on failure the
// target is untouched and the temporary file is removed. A full disk is
// reported as std::errc::no_space_on_device (see IsDiskFull).
std::error_code AtomicWriteFile(const std::filesystem::path& file,
                                std::span<const std::uint8_t> bytes);
std::error_code AtomicWriteFile(const std::filesystem::path& file, std::string_view bytes);
// The same for a file given as pieces written one after another, so that a
// large file made mostly of another file's bytes need not be assembled in
// memory first.
std::error_code AtomicWriteFile(const std::filesystem::path& file,
                                std::span<const std::span<const std::uint8_t>> pieces);

// The whole content of `file`, or std::nullopt with `error` set (for a
// missing file std::errc::no_such_file_or_directory).
std::optional<std::string> ReadFileBytes(const std::filesystem::path& file, std::error_code& error);

// Removes the temporary files (".<name>.<pid>.<n>.tmp") in `folder` that
// were left by writes of processes no longer running (killed midway); those
// of running processes stay. Returns how many were removed.
int RemoveStaleTempFiles(const std::filesystem::path& folder);

// True when `error` means the disk (or the user's quota) is full.
bool IsDiskFull(const std::error_code& error);

}  // namespace rct::app
