/*
 * Defines overloads that take only the app and do nothing.
 */
#include "all_desktops/all_desktops.h"

namespace tolvek::all_desktops {
void pin_to_all_desktops(shell::App&) {}
void spawn_all_desktops_keeper(shell::App&) {}
}  // namespace tolvek::all_desktops
