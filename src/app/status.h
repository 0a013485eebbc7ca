#pragma once
// How an operation that can fail reports back, in every layer.
//
//   - It returns a [[nodiscard]] value with ok(). A failure carries a message
//     for the user ("file: reason"); success carries none.
//   - Plain operations return Status. An operation with a product (the bytes
//     it built, the ID it gave) returns a struct of its own that derives from
//     Status and adds the product, valid only when ok().
//   - Where callers must tell failures apart, the struct also holds a status
//     enumeration whose first enumerator is success, and ok() tests it; the
//     message still says the reason in words.
//   - Not found is not a failure: lookups return std::optional (or -1 for an
//     index, where the file format uses it).
//
// The one exception is the HID transport tier (device/hid_backend.h and the
// report calls of device/hid_manager.h): it returns byte counts or a negated
// errno, as the system calls under it do; the transfer above it turns them
// into a TransferOutcome of this form.

#include <string>
#include <utility>

namespace rct::app {

struct [[nodiscard]] Status {
  std::string message;  // empty exactly on success

  bool ok() const { return message.empty(); }

  static Status Ok() { return {}; }
  // A failure; an empty reason still counts as one.
  static Status Failed(std::string reason) {
    return {reason.empty() ? std::string("failed") : std::move(reason)};
  }
};

}  // namespace rct::app
