#include "ui/transfer/transfer_bridge.h"

#include "ui/editor_api.h"
#include "ui/hand_over.h"

namespace rct::ui {

// Lives on the worker thread; posts copies to the bridge on the GUI thread.
class TransferBridge::Observer : public device::TransferObserver {
 public:
  Observer(TransferBridge* bridge, HandOver* handOver,
           std::shared_ptr<std::atomic<unsigned>> generation, unsigned mine)
      : bridge_(bridge), handOver_(handOver), generation_(std::move(generation)), mine_(mine) {}

  void OnTransferStatus(std::span<const std::uint8_t> reply, int shownBytes) override {
    QByteArray shown;
    if (!reply.empty()) {
      const std::size_t n =
          std::min<std::size_t>(reply.size(), static_cast<std::size_t>(std::max(shownBytes, 0)));
      shown = QByteArray(reinterpret_cast<const char*>(reply.data()), static_cast<qsizetype>(n));
    }
    Post([shown](TransferBridge* b) { Q_EMIT b->status(shown); });
  }

  void OnProgress(const device::ProgressBars& bars) override {
    Post([bars](TransferBridge* b) {
      Q_EMIT b->progress(bars.barAMax, bars.barAPosition, bars.barBMax, bars.barBPosition);
    });
  }

  void OnTransferDone(const device::TransferDone& done) override {
    const QByteArray data(reinterpret_cast<const char*>(done.data.data()),
                          static_cast<qsizetype>(done.data.size()));
    const bool write = done.direction == device::TransferDirection::kWrite;
    const int count = done.byteCount;
    const int offset = done.readDataOffset;
    Post([=](TransferBridge* b) { Q_EMIT b->finished(write, count, data, offset); });
  }

 private:
  template <class F>
  void Post(F f) {
    if (generation_->load() != mine_) return;
    // The hand-over is the bridge's child: a report still queued when the
    // bridge goes is dropped with it.
    handOver_->post([bridge = bridge_, generation = generation_, mine = mine_, f] {
      // Reports of a stopped or replaced transfer are dropped.
      if (generation->load() == mine) f(bridge);
    });
  }

  TransferBridge* bridge_;
  HandOver* handOver_;
  std::shared_ptr<std::atomic<unsigned>> generation_;
  unsigned mine_;
};

TransferBridge::TransferBridge(QObject* parent)
    : QObject(parent),
      handOver_(new HandOver(this)),
      generation_(std::make_shared<std::atomic<unsigned>>(0)) {}

TransferBridge::~TransferBridge() {
  stop();
}

void TransferBridge::start(editor::RemoteLink& link, bool write, const QByteArray& image) {
  stop();
  const unsigned mine = generation_->fetch_add(1) + 1;
  // The window waits for the remote as long as it stays open: no time limit;
  // the stop comes from the window. The outcome reaches the window through
  // the observer's done event.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.constData());
  transfer_ = std::make_unique<editor::RunningTransfer>(
      link.Start(write ? device::TransferDirection::kWrite : device::TransferDirection::kRead,
                 std::span(bytes, static_cast<std::size_t>(image.size())),
                 std::make_shared<Observer>(this, handOver_, generation_, mine)));
}

void TransferBridge::stop() {
  generation_->fetch_add(1);
  // Stops the transfer and waits for its thread.
  transfer_.reset();
}

bool TransferBridge::running() const {
  return transfer_ != nullptr;
}

}  // namespace rct::ui
