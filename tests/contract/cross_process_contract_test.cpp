// What one process's kernel objects look like from another: only the real
// system has separate processes.
#include <gtest/gtest.h>

#include <string>

#include "platform/threads.h"
#include "probe.h"

namespace {

TEST(CrossProcessContract, NamedMutexIsSeenFromAnotherProcess) {
    const std::u16string name = u"D73PlatformContract_CrossProcess";
    EXPECT_FALSE(contract::mutexExistsInOtherProcess(name));
    const auto held = platform::createNamedMutex(name);
    ASSERT_TRUE(held.handle);
    EXPECT_TRUE(contract::mutexExistsInOtherProcess(name));
}

}  // namespace
