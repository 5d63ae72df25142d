// The system's cryptographic random source.
#define _CRT_RAND_S  // declares rand_s; must precede the first <stdlib.h>
#include <stdlib.h>

#include "platform/random.h"

namespace platform {

bool secureRandom(std::uint32_t& value) {
    unsigned int drawn = 0;
    if (rand_s(&drawn) != 0) {
        return false;
    }
    value = drawn;
    return true;
}

}  // namespace platform
