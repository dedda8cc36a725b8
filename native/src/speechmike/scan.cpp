/*
 * Picks the dictaphone out of the system's HID interfaces and words the findings for people.
 * scan_interfaces walks the list once, has each Philips entry classed by product id and usage,
 * records it with its reason, and answers with the index of the one to open. The other functions
 * turn ids, paths and bytes into text for the status, the log and the diagnostics. Nothing here
 * opens a device or keeps state between calls.
 */
#include "speechmike/scan.h"

#include <fmt/format.h>

#include "common/hex.h"
#include "common/utf8.h"

namespace tolvek::speechmike {

// classify_interface uses an empty answer as its test for an unsupported product, so a model added
// here also becomes one that the listener may open.
std::optional<std::string> speechmike_model_name(uint16_t product_id) {
  switch (product_id) {
    case 0x0C1C: return "SpeechMike III / Premium (filaire)";
    case 0x0C1D: return "SpeechMike Premium Air";
    case 0x0C1E: return "SpeechOne / SpeechMike Ambient";
    case kBrowserModeProductId: return "SpeechMike (mode Navigateur/Gamepad)";
    default: return std::nullopt;
  }
}

InterfaceClass classify_interface(uint16_t product_id, uint16_t usage_page, uint16_t usage) {
  if (!speechmike_model_name(product_id)) return InterfaceClass::WrongMode;
  const bool vendor_collection = usage_page == kVendorUsagePage && usage == kVendorUsage;
  // Accepted as well, but scan_interfaces chooses such an interface only when no vendor collection
  // turns up.
  const bool undeclared_collection = usage_page == 0 && usage == 0;
  return vendor_collection || undeclared_collection ? InterfaceClass::Ok : InterfaceClass::SecondaryCollection;
}

std::string_view interface_reason(InterfaceClass cls) {
  switch (cls) {
    case InterfaceClass::Ok: return "Compatible (collection HID vendeur)";
    case InterfaceClass::SecondaryCollection: return "Collection HID secondaire (gamepad/pédale) — ignorée";
    case InterfaceClass::WrongMode: return "Philips en mode non géré (clavier ?) — passer en mode Event/HID";
  }
  return {};
}

ScanResult scan_interfaces(const std::vector<platform::HidDeviceInfo>& devices) {
  ScanResult result;
  std::optional<size_t> preferred;
  std::optional<size_t> fallback;
  for (size_t i = 0; i < devices.size(); ++i) {
    const auto& d = devices[i];
    if (d.vendor_id != kPhilipsVendorId) continue;
    const InterfaceClass cls = classify_interface(d.product_id, d.usage_page, d.usage);
    result.entries.push_back(SpeechMikeDeviceEntry{
        .reason = std::string(interface_reason(cls)),
        .product = d.product ? std::optional(lossy_utf8(*d.product)) : std::nullopt,
        .vendor_id = d.vendor_id,
        .product_id = d.product_id,
        .usage_page = d.usage_page,
        .usage = d.usage,
        .supported = cls == InterfaceClass::Ok,
    });
    if (cls != InterfaceClass::Ok) continue;
    // Both are indexes into `devices`, not into the entries, which leave out other vendors. With
    // an undeclared collection at 2 and a vendor one at 5, fallback is 2, preferred is 5, and 5 is
    // chosen.
    if (!fallback) fallback = i;
    if (!preferred && d.usage_page == kVendorUsagePage && d.usage == kVendorUsage) preferred = i;
  }
  result.chosen = preferred ? preferred : fallback;
  return result;
}

std::string report_hex(std::span<const uint8_t> bytes) {
  std::string out;
  // Two digits and a separator per byte, one character more than needed: 80 01 fills five of the
  // six reserved.
  out.reserve(bytes.size() * 3);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ' ';
    out += hex_digit(bytes[i] >> 4);
    out += hex_digit(bytes[i]);
  }
  return out;
}

// The page is in hex, padded to four digits, and the usage in decimal: page 1 with usage 10 gives
// 0x0001/10.
std::string report_source(uint16_t usage_page, uint16_t usage) {
  return fmt::format("0x{:04x}/{}", usage_page, usage);
}

HidInterfaceEntry interface_entry(const platform::HidDeviceInfo& info) {
  return HidInterfaceEntry{
      .path = lossy_utf8(info.path),
      .vendor_id = info.vendor_id,
      .product_id = info.product_id,
      .usage_page = info.usage_page,
      .usage = info.usage,
  };
}

}  // namespace tolvek::speechmike
