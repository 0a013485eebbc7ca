#include "app/container.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>

#include "app/byte_layout.h"

namespace rct::app {
namespace {

// Every size field of the payload formats is 32-bit and the real files are
// tens of megabytes; a stream inflating beyond this is hostile, not data.
constexpr std::size_t kMaxPayloadBytes = std::size_t{1} << 30;
// Deflate cannot expand its input more than about 1032 times, so a size hint
// beyond that is a lie and is not honoured.
constexpr std::uint64_t kMaxInflateRatio = 1032;

// Inflates one zlib stream fed in pieces, appending the output in chunks.
class Inflater {
 public:
  // `inputBytes`: the whole container's size, bounding what a hint may reserve.
  Inflater(std::uint64_t inputBytes, std::optional<PayloadSizeField> sizeField)
      : inputBytes_(inputBytes), sizeField_(sizeField) {
    ready_ = inflateInit(&zs_) == Z_OK;
  }
  ~Inflater() {
    if (ready_) inflateEnd(&zs_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Takes the next piece of the file; false once the stream is broken or
  // bytes arrive after its end.
  bool Feed(std::span<const std::uint8_t> input) {
    if (!ready_) return false;
    if (input.empty()) return true;
    if (ended_) return false;
    zs_.next_in = const_cast<Bytef*>(input.data());  // zlib never writes the input
    zs_.avail_in = static_cast<uInt>(input.size());
    while (zs_.avail_in > 0) {
      const int rc = Step();
      if (rc == Z_STREAM_END) {
        ended_ = true;
        return zs_.avail_in == 0;
      }
      if (rc != Z_OK) return false;
    }
    return true;
  }

  // Drains what zlib still holds after the last piece; false when the stream
  // did not reach its end (cut short).
  bool Finish() {
    if (!ready_) return false;
    zs_.next_in = nullptr;
    zs_.avail_in = 0;
    while (!ended_) {
      const int rc = Step();
      if (rc == Z_STREAM_END) {
        ended_ = true;
      } else if (rc != Z_OK) {
        return false;  // Z_BUF_ERROR here: no input left and no end seen
      }
    }
    return true;
  }

  std::vector<std::uint8_t> TakePayload() { return std::move(out_); }

 private:
  // One inflate call into a fresh output chunk at the end of the payload.
  int Step() {
    const std::size_t used = out_.size();
    if (used + kContainerChunkBytes > kMaxPayloadBytes) return Z_MEM_ERROR;
    out_.resize(used + kContainerChunkBytes);
    zs_.next_out = out_.data() + used;
    zs_.avail_out = static_cast<uInt>(kContainerChunkBytes);
    int rc = inflate(&zs_, Z_NO_FLUSH);
    out_.resize(used + kContainerChunkBytes - zs_.avail_out);
    if (rc == Z_NEED_DICT) rc = Z_DATA_ERROR;  // our containers never use a preset dictionary
    if (sizeField_ && out_.size() >= sizeField_->offset + 4) ReserveStatedSize();
    return rc;
  }

  // Sizes the buffer once for the whole payload, with room for the last
  // chunk-sized step, so that it never has to move.
  void ReserveStatedSize() {
    const std::uint64_t stated = LoadLe32(out_.data() + sizeField_->offset);
    sizeField_.reset();
    const std::uint64_t bound =
        std::min<std::uint64_t>(kMaxPayloadBytes, inputBytes_ * kMaxInflateRatio);
    if (stated <= bound) out_.reserve(static_cast<std::size_t>(stated) + kContainerChunkBytes);
  }

  std::uint64_t inputBytes_;
  std::optional<PayloadSizeField> sizeField_;
  z_stream zs_{};
  bool ready_ = false;
  bool ended_ = false;
  std::vector<std::uint8_t> out_;
};

struct ContainerFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> DecompressContainer(
    std::span<const std::uint8_t> container, std::optional<PayloadSizeField> sizeField) {
  Inflater inflater(container.size(), sizeField);
  for (std::size_t pos = 0; pos < container.size(); pos += kContainerChunkBytes) {
    if (!inflater.Feed(
            container.subspan(pos, std::min(kContainerChunkBytes, container.size() - pos))))
      return std::nullopt;
  }
  if (!inflater.Finish()) return std::nullopt;
  return inflater.TakePayload();
}

ContainerFile ReadContainerFile(const std::filesystem::path& file,
                                std::optional<PayloadSizeField> sizeField) {
  ContainerFile result;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    result.status = ContainerStatus::kMissing;
    return result;
  }
  result.status = ContainerStatus::kUnreadable;
  std::unique_ptr<std::FILE, ContainerFileCloser> in(std::fopen(file.c_str(), "rb"));
  if (!in) return result;

  const std::uint64_t fileBytes = std::filesystem::file_size(file, ec);
  Inflater inflater(ec ? 0 : fileBytes, sizeField);
  std::vector<std::uint8_t> chunk(kContainerChunkBytes);
  for (;;) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), in.get());
    if (got > 0 && !inflater.Feed(std::span(chunk.data(), got))) return result;
    if (got < chunk.size()) break;
  }
  if (std::ferror(in.get()) || !inflater.Finish()) return result;
  result.payload = inflater.TakePayload();
  result.status = ContainerStatus::kOk;
  return result;
}

std::vector<std::uint8_t> CompressContainer(std::span<const std::uint8_t> payload) {
  uLongf size = compressBound(static_cast<uLong>(payload.size()));
  std::vector<std::uint8_t> out(size);
  // compress2 writes a zlib stream with the default 32 KiB window; it fails
  // only when out of memory.
  if (compress2(out.data(), &size, payload.data(), static_cast<uLong>(payload.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

}  // namespace rct::app
