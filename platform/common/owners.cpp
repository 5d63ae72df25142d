// Move and release of the owner types whose close function each backend
// supplies.
#include <utility>

#include "platform/backend.h"

namespace platform {

// Frees the library held so far, then takes over the other's handle and leaves that one empty.
// Without the self check, a self-move would free the very library it should keep.
UniqueLibrary& UniqueLibrary::operator=(UniqueLibrary&& other) noexcept {
    if (this != &other) {
        reset();
        library_ = other.release();
    }
    return *this;
}

LibraryHandle UniqueLibrary::release() noexcept {
    const LibraryHandle library = library_;
    library_ = LibraryHandle::None;
    return library;
}

void UniqueLibrary::reset() noexcept {
    if (library_ != LibraryHandle::None) {
        // release() empties the member before the free, so a second reset finds nothing to do.
        freeLibrary(release());
    }
}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
    if (this != &other) {
        close();
        key_ = std::exchange(other.key_, KeyHandle::None);
    }
    return *this;
}

void RegistryKey::close() noexcept {
    if (key_ != KeyHandle::None) {
        closeRegistryKey(std::exchange(key_, KeyHandle::None));
    }
}

FineTimerResolution& FineTimerResolution::operator=(FineTimerResolution&& other) noexcept {
    if (this != &other) {
        reset();
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

void FineTimerResolution::reset() noexcept {
    // Clears the flag as it reads it, so one hold is lowered once, however often reset runs.
    if (std::exchange(held_, false)) {
        lowerTimerResolution();
    }
}

}  // namespace platform
