/*
 * Checks how HID interfaces are sorted into usable and unusable ones, which of them is picked, and
 * how they are turned into text. The inputs are built with iface() and handed straight to the
 * functions under test, so no listener, channel or fake clock takes part. The classification and
 * selection tests are tables whose trace messages identify the failing row.
 */
#include <gtest/gtest.h>

#include "rig.h"

namespace tolvek::speechmike::testing {
namespace {

// Page and usage count as a pair: 0xFFA0/1 and 0/0 are accepted, while 0xFFA0/2 and 0/1 are
// secondary. The product id is decisive as well, since 0x0C1F on 0xFFA0/1 and product 0 on 0/0
// both get the wrong-mode reason despite an accepted pair. Each row scans a single interface, so
// something must be chosen exactly when that interface is supported.
TEST(SpeechMikeClassification, EachPhilipsInterfaceGetsItsReason) {
  struct Case {
    uint16_t product_id, usage_page, usage;
    bool supported;
    std::string reason;
  };
  const std::string ok = "Compatible (collection HID vendeur)";
  const std::string secondary = "Collection HID secondaire (gamepad/pédale) — ignorée";
  const std::string wrong = "Philips en mode non géré (clavier ?) — passer en mode Event/HID";
  const std::vector<Case> cases = {
      {0x0C1C, 0xFFA0, 1, true, ok},
      {0x0C1D, 0, 0, true, ok},
      {0x0C1E, 0xFFA0, 1, true, ok},
      {0x0FA0, 0xFFA0, 1, true, ok},
      {0x0C1C, 0xFFA0, 2, false, secondary},  // vendor page, other usage
      {0x0C1C, 0x0000, 1, false, secondary},  // half of 0/0
      {0x0C1C, 0x0001, 5, false, secondary},  // gamepad
      {0x0C1C, 0x000C, 1, false, secondary},  // consumer control (pedal)
      {0x0C1F, 0xFFA0, 1, false, wrong},      // keyboard-mode product id
      {0x0000, 0, 0, false, wrong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.product_id << " " << c.usage_page << "/" << c.usage);
    const auto scan = scan_interfaces({iface(c.product_id, c.usage_page, c.usage, "/dev/hidraw0")});
    // Fatal on purpose: the lines below index entries[0], which must exist.
    ASSERT_EQ(scan.entries.size(), 1u);
    EXPECT_EQ(scan.entries[0].reason, c.reason);
    EXPECT_EQ(scan.entries[0].supported, c.supported);
    EXPECT_EQ(scan.chosen.has_value(), c.supported);
  }
}

TEST(SpeechMikeClassification, OtherVendorsAreNotListed) {
  const auto scan = scan_interfaces({iface(0x0C1C, 0xFFA0, 1, "/dev/hidraw0", 0x046D),
                                     iface(0x0C1C, 0, 0, "/dev/hidraw1")});
  ASSERT_EQ(scan.entries.size(), 1u);
  EXPECT_EQ(scan.entries[0].vendor_id, 0x0911);
  // The index refers to the list passed in, not to entries: the other vendor's interface is
  // dropped from entries, yet the Philips one keeps its input position 1.
  EXPECT_EQ(scan.chosen, 1u);
}

// A supported 0xFFA0/1 interface wins wherever it stands; without one, the first supported 0/0
// interface is taken. In the "only 0/0 ones" row, index 0 is a secondary collection, so the answer
// is 1 rather than 0 or 2. Product 0x1234 shows that the preferred page does not rescue an
// unsupported product id.
TEST(SpeechMikeMainInterface, VendorCollectionFirstThenFirstCompatible) {
  struct Case {
    std::string name;
    std::vector<platform::HidDeviceInfo> devices;
    std::optional<size_t> chosen;
  };
  const std::vector<Case> cases = {
      {"0/0 before 0xFFA0/1", {iface(0x0C1C, 0, 0, "a"), iface(0x0C1C, 0xFFA0, 1, "b")}, 1},
      {"0xFFA0/1 before 0/0", {iface(0x0C1C, 0xFFA0, 1, "a"), iface(0x0C1C, 0, 0, "b")}, 0},
      {"only 0/0 ones: the first", {iface(0x0C1C, 1, 5, "a"), iface(0x0C1D, 0, 0, "b"), iface(0x0C1C, 0, 0, "c")}, 1},
      {"first vendor collection of two", {iface(0x0C1D, 0xFFA0, 1, "a"), iface(0x0C1C, 0xFFA0, 1, "b")}, 0},
      {"a wrong-mode vendor collection is no candidate", {iface(0x1234, 0xFFA0, 1, "a"), iface(0x0C1C, 0, 0, "b")}, 1},
      {"only secondary collections", {iface(0x0C1C, 1, 5, "a"), iface(0x0C1C, 0x0C, 1, "b")}, std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scan_interfaces(c.devices).chosen, c.chosen);
  }
}

TEST(SpeechMikeModelNames, KnownProductsOnly) {
  EXPECT_EQ(speechmike_model_name(0x0C1C), "SpeechMike III / Premium (filaire)");
  EXPECT_EQ(speechmike_model_name(0x0C1D), "SpeechMike Premium Air");
  EXPECT_EQ(speechmike_model_name(0x0C1E), "SpeechOne / SpeechMike Ambient");
  EXPECT_EQ(speechmike_model_name(0x0FA0), "SpeechMike (mode Navigateur/Gamepad)");
  EXPECT_EQ(speechmike_model_name(0x0C1F), std::nullopt);
}

// Report bytes are two lower-case hex digits separated by single spaces, with no trailing space,
// and an empty report gives empty text. In the source, the page is padded to four hex digits while
// the usage stays decimal, hence 65535.
TEST(SpeechMikeReportText, HexAndSource) {
  EXPECT_EQ(report_hex(Bytes{0x0d, 0x00, 0x41}), "0d 00 41");
  EXPECT_EQ(report_hex(Bytes{0xff}), "ff");
  EXPECT_EQ(report_hex(Bytes{}), "");
  EXPECT_EQ(report_source(0xFFA0, 1), "0xffa0/1");
  EXPECT_EQ(report_source(0x000C, 1), "0x000c/1");
  EXPECT_EQ(report_source(0, 65535), "0x0000/65535");
}

TEST(SpeechMikeInterfaceText, PathAndProductBecomeValidText) {
  // hidraw paths are bytes and product strings come from the device: both
  // end up in the diagnostics JSON, which only takes valid UTF-8.
  auto info = iface(0x0C1C, 0xFFA0, 1, "/dev/hid\xFFraw1");
  // 0xC3 opens a two-byte UTF-8 sequence, but M cannot continue it. Only the stray byte becomes
  // U+FFFD (EF BF BD) and the M survives.
  info.product = "Speech\xC3Mike";
  EXPECT_EQ(interface_entry(info).path, "/dev/hid\xEF\xBF\xBDraw1");
  const auto scan = scan_interfaces({info});
  EXPECT_EQ(scan.entries.at(0).product, "Speech\xEF\xBF\xBDMike");
  SpeechMikeDiagnostics d;
  d.devices = scan.entries;
  d.opened = interface_entry(info);
  EXPECT_NO_THROW((void)to_json(d).dump());
}

}  // namespace
}  // namespace tolvek::speechmike::testing
