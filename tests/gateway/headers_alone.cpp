// argument_refusal.h with nothing before it: it and argument_check.h carry
// what they use (a build of this file is the test).
#include "gateway/argument_refusal.h"

namespace {
const char* const names[] = {"only"};
[[maybe_unused]] const quenmir::ArgumentCheck check =
    quenmir::detail::refuse(names, 0, quenmir::badTypeIdentifier, "must be %s", "a test");
[[maybe_unused]] const quenmir::InputDescription described = quenmir::describeRealDoubles(nullptr, 0);
}  // namespace
