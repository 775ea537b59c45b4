// Included first in every C++ source of the fuzz build (-include). The C
// library declares exit() as never throwing, so an exception raised inside it
// would skip the destructors of its callers. Here every call of exit() in the
// program goes to keldra_fuzz_exit instead, declared as a function that may
// throw; see FuzzSupport.h for what it does.
#ifndef KELDRA_FUZZ_EXITHOOK_H
#define KELDRA_FUZZ_EXITHOOK_H

#include <cstdlib>

[[noreturn]] void keldra_fuzz_exit(int status);
namespace std {
using ::keldra_fuzz_exit;
}
#define exit keldra_fuzz_exit

#endif
