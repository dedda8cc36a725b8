/*
 * Binds the names inject_text and injection_target to handlers that read the arguments, look up
 * the managed Injector and call the matching function of CommandFunctions. The first step that
 * fails returns its error, and the function is not called.
 */
#include "injector/command_table.h"

namespace tolvek::injector {

commands::CommandTable command_table(CommandFunctions functions) {
  using commands::Answer;
  using commands::Invocation;
  // Each handler owns its moved function, so the table does not depend on `functions` after the
  // return.
  return {
      {"inject_text",
       [inject_text = std::move(functions.inject_text)](const Invocation& in) -> Answer {
         auto text = in.args.string("text");
         if (!text) return make_error(text.error());
         // A success can still hold an empty optional, passed on as no target.
         auto target = in.args.optional_u64("target");
         if (!target) return make_error(target.error());
         auto injector = in.state<Injector>();
         if (!injector) return make_error(injector.error());
         return inject_text(**injector, *text, *target);
       },
       commands::lane::kKeys},
      {"injection_target",
       [injection_target = std::move(functions.injection_target)](const Invocation& in) -> Answer {
         auto injector = in.state<Injector>();
         if (!injector) return make_error(injector.error());
         return injection_target(**injector);
       },
       // It asks the X server which window has the focus: a round trip.
       commands::lane::kKeys},
  };
}

}  // namespace tolvek::injector
