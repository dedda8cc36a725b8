#pragma once
// What the listener decides from an enumeration and how it writes reports
// as text. No I/O here.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid.h"
#include "speechmike/state.h"

namespace tolvek::speechmike {

inline constexpr std::string_view kLogTarget = "velkaro_tolvek_lib::speechmike";

inline constexpr uint16_t kPhilipsVendorId = 0x0911;
inline constexpr uint16_t kBrowserModeProductId = 0x0FA0;
inline constexpr uint16_t kVendorUsagePage = 0xFFA0;
inline constexpr uint16_t kVendorUsage = 1;

// Report id 0, then the mode byte, then eight zeros: puts the device in
// event mode, where its buttons send input reports.
inline constexpr uint8_t kSetEventModeReport[10] = {0x00, 0x0D, 0, 0, 0, 0, 0, 0, 0, 0};

std::optional<std::string> speechmike_model_name(uint16_t product_id);

enum class InterfaceClass { Ok, SecondaryCollection, WrongMode };

// Only meaningful for interfaces of the Philips vendor id.
InterfaceClass classify_interface(uint16_t product_id, uint16_t usage_page, uint16_t usage);
std::string_view interface_reason(InterfaceClass cls);

struct ScanResult {
  std::vector<SpeechMikeDeviceEntry> entries;  // Philips interfaces, in enumeration order
  std::optional<size_t> chosen;                // index into the enumeration
};

// The vendor collection (0xFFA0/1) wins over the 0/0 one whatever their order.
ScanResult scan_interfaces(const std::vector<platform::HidDeviceInfo>& devices);

// Two lower-case hexadecimal digits per byte, separated by single spaces.
std::string report_hex(std::span<const uint8_t> bytes);
// Usage page in 0x-prefixed hex, a slash, the usage in decimal: "0xffa0/1".
std::string report_source(uint16_t usage_page, uint16_t usage);

// The path as text, invalid sequences replaced.
HidInterfaceEntry interface_entry(const platform::HidDeviceInfo& info);

}  // namespace tolvek::speechmike
