/*
 * Cuts the name to 15 bytes, as Linux refuses longer ones, then steps back over UTF-8 continuation
 * bytes so that no character is split.
 */
#include "common/thread_name.h"

#include <pthread.h>

#include <string>

namespace tolvek {
void set_current_thread_name(std::string_view full_name) {
  size_t len = full_name.size() < 15 ? full_name.size() : 15;
  while (len > 0 && len < full_name.size() && (static_cast<unsigned char>(full_name[len]) & 0xC0) == 0x80) --len;
  const std::string os_name(full_name.substr(0, len));
  pthread_setname_np(pthread_self(), os_name.c_str());
}
}  // namespace tolvek
