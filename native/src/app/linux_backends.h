#pragma once
// The composition root: the one place that creates the Linux backends. It
// makes each once, owns it until the process ends, and hands the modules
// what they need as the interfaces of platform/ (ModuleBackends). Part
// modules never name a Linux implementation; the linker enforces it, since
// only the executable and the tests of a real system facility link
// tolvek_platform_linux.
//
// Every backend factory of platform/linux/backends.h follows one
// convention:
//   std::unique_ptr<Interface> make_<implementation>_<facility>(…)
//       when making it cannot fail; nothing is connected before first use;
//   Result<std::unique_ptr<Interface>> make_<implementation>_<facility>(…)
//       when making it opens something that may be missing (a display, the
//       session bus), with the French reason when it is.
// The caller owns what a factory returns. A backend of the second kind is
// made when a module first needs it, so this root hands that module a
// factory (or a source that opens once) rather than an object.

#include <memory>
#include <optional>
#include <string>

#include "app/module_backends.h"
#include "platform/accessibility.h"
#include "platform/clipboard.h"
#include "platform/virtual_desktops.h"

namespace tolvek::app {

class LinuxBackends {
 public:
  // `user_heap_tunables`: the GLIBC_TUNABLES the user started the host with
  // (absent when unset), which the programs opened for the user get back.
  explicit LinuxBackends(std::optional<std::string> user_heap_tunables);
  LinuxBackends(const LinuxBackends&) = delete;
  LinuxBackends& operator=(const LinuxBackends&) = delete;

  // What the spine hands each module; valid while this object lives.
  const ModuleBackends& modules() const { return modules_; }

 private:
  Result<platform::VirtualDesktops*> desktops();

  std::shared_ptr<platform::AudioBackend> audio_;
  std::shared_ptr<platform::LoopbackSource> system_sound_;
  std::unique_ptr<platform::HidHost> hid_;
  std::unique_ptr<platform::Clipboard> clipboard_;
  std::unique_ptr<platform::Accessibility> accessibility_;
  std::unique_ptr<platform::LoopbackNetwork> loopback_network_;
  std::unique_ptr<platform::SecretService> secrets_;
  std::shared_ptr<platform::UrlOpener> url_opener_;
  std::unique_ptr<platform::Files> files_;
  // Opened on the main thread when a window first needs it, then kept: a
  // pass may still be queued while the process exits.
  std::unique_ptr<platform::VirtualDesktops> desktops_;
  ModuleBackends modules_;
};

}  // namespace tolvek::app
