#include "injector/command_table.h"

namespace tolvek::injector {

commands::CommandTable command_table(CommandFunctions functions) {
  using commands::Answer;
  using commands::Invocation;
  return {
      {"inject_text",
       [inject_text = std::move(functions.inject_text)](const Invocation& in) -> Answer {
         auto text = in.args.string("text");
         if (!text) return make_error(text.error());
         return inject_text(*text);
       },
       commands::lane::kKeys},
  };
}

}  // namespace tolvek::injector
