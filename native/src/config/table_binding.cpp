// Compiled into each asset library: binds the context to the table that the
// library's generated source defines, so the executable and the tests call
// the same build_context() over different tables.
#include "config/asset_table.h"
#include "config/context.h"

namespace tolvek::config {

std::span<const InjectedScript> injected_scripts() {
  return detail::generated_asset_table().injected;
}

Result<AppContext> build_context() { return build_context(detail::generated_asset_table()); }

}  // namespace tolvek::config
