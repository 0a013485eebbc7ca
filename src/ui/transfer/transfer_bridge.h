#pragma once
// Runs one whole transfer of the remote link on the link's transfer thread
// (RemoteLink::Start) and hands its reports to the GUI thread (HandOver) as signals. The transfer
// engine calls its observer on the worker thread and its spans are valid only during the call, so
// every report is copied into the signal's arguments. Once stop() was called (or a new transfer
// started), nothing more of the old transfer arrives.

#include <QByteArray>
#include <QObject>
#include <atomic>
#include <memory>

namespace rct::editor {
class RemoteLink;
class RunningTransfer;
}  // namespace rct::editor

namespace rct::ui {

class HandOver;

class TransferBridge : public QObject {
  Q_OBJECT
 public:
  explicit TransferBridge(QObject* parent = nullptr);
  ~TransferBridge() override;

  // Starts writing `image` (write) or reading the remote's image; a transfer
  // still running is stopped first. `link` must outlive the transfer.
  void start(editor::RemoteLink& link, bool write, const QByteArray& image);
  // Asks the running transfer to stop and waits for its thread.
  void stop();
  bool running() const;

 Q_SIGNALS:
  // Empty `reply`: the last packet was accepted. Otherwise the bytes of a
  // wrong reply to show.
  void status(const QByteArray& reply);
  void progress(int barAMax, int barAPosition, int barBMax, int barBPosition);
  // `byteCount` 0: the transfer failed. Read: `data` holds the bytes read.
  void finished(bool write, int byteCount, const QByteArray& data, int readDataOffset);

 private:
  class Observer;
  HandOver* handOver_;  // child: the reports' way to the GUI thread
  std::unique_ptr<editor::RunningTransfer> transfer_;
  std::shared_ptr<std::atomic<unsigned>> generation_;
};

}  // namespace rct::ui
