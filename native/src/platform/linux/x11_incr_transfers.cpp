#include "platform/linux/x11_incr_transfers.h"

#include <algorithm>

namespace tolvek::platform::x11 {
namespace {

// A large transfer whose reader stops taking pieces is given up after this.
constexpr std::chrono::milliseconds kStalledTransfer{5000};
// Data above this size goes in pieces, whatever the server accepts.
constexpr size_t kLargestProperty = 256 * 1024;

size_t largest_property(Display* display) {
  const long max_request =
      XExtendedMaxRequestSize(display) > 0 ? XExtendedMaxRequestSize(display) : XMaxRequestSize(display);
  return std::min(kLargestProperty, static_cast<size_t>(max_request) * 4 - 1024);
}

}  // namespace

IncrTransfers::IncrTransfers(Display* display, Atom incr)
    : display_(display), incr_(incr), largest_property_(largest_property(display)) {}

void IncrTransfers::start(Window requestor, Atom property, Served content, size_t item) {
  // Deletions of the reader's property drive the transfer.
  XSelectInput(display_, requestor, PropertyChangeMask);
  const long size = static_cast<long>((*content)[item].bytes.size());
  XChangeProperty(display_, requestor, property, incr_, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&size), 1);
  transfers_.push_back({requestor, property, std::move(content), item, 0, false, Clock::now()});
}

Served IncrTransfers::on_deleted(Window requestor, Atom property) {
  auto found = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& transfer) {
    return transfer.requestor == requestor && transfer.property == property;
  });
  if (found == transfers_.end()) return nullptr;
  Transfer& transfer = *found;
  const ServedItem& item = (*transfer.content)[transfer.item];
  const size_t unit = unit_size(item.format);
  const size_t total_units = item.bytes.size() / unit;
  if (transfer.finished_data) {
    // The reader took the empty closing piece.
    XSelectInput(display_, requestor, NoEventMask);
    Served content = std::move(transfer.content);
    transfers_.erase(found);
    return content;
  }
  const size_t count = std::min(largest_property_ / unit, total_units - transfer.next_unit);
  change_property(display_, requestor, property, item.type, item.format, item.bytes, transfer.next_unit, count);
  transfer.next_unit += count;
  // A piece of no data ends the transfer.
  transfer.finished_data = count == 0;
  transfer.last_progress = Clock::now();
  XFlush(display_);
  return nullptr;
}

void IncrTransfers::drop_stalled() {
  const auto now = Clock::now();
  std::erase_if(transfers_, [&](const Transfer& transfer) {
    if (now - transfer.last_progress < kStalledTransfer) return false;
    XSelectInput(display_, transfer.requestor, NoEventMask);
    return true;
  });
}

}  // namespace tolvek::platform::x11
