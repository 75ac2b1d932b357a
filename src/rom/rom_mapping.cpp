// Mapped ROM files and the guard that turns a page lost to a shortened file into zeros.
#include "rom/rom_mapping.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#if !defined(_WIN32)
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vemmo {

#if defined(_WIN32)

std::shared_ptr<const RomFile> mapRomFile(const std::string& path, std::string& error) {
    return readRomFile(path, error);
}

std::int64_t mappedPagesLost() {
    return 0;
}

#else

namespace {

// The address ranges of the mappings alive, read by the fault handler. A slot is taken with
// `taken`; `begin` is set last and cleared first, so that the handler never sees a range half
// made or half gone.
struct GuardedRange {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
};
constexpr std::size_t guardedRangeCount = 64;
GuardedRange guardedRanges[guardedRangeCount];

std::atomic<std::int64_t> lostPages{0};
std::uintptr_t pageSize = 4096;
struct sigaction previousBusAction {};
std::once_flag guardInstalled;

static_assert(std::atomic<std::uintptr_t>::is_always_lock_free &&
                  std::atomic<std::int64_t>::is_always_lock_free,
              "the fault handler reads these without a lock");

bool insideGuardedRange(std::uintptr_t address) {
    for (const GuardedRange& range : guardedRanges) {
        const std::uintptr_t begin = range.begin.load(std::memory_order_acquire);
        if (begin != 0 && begin <= address && address < range.end.load(std::memory_order_acquire)) {
            return true;
        }
    }
    return false;
}

// Only what a signal handler may do: atomics, mmap, sigaction, raise.
void onBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (info->si_code > 0 && insideGuardedRange(address)) {
        // A zero page in place of the lost one; the faulting read then runs again and reads 0.
        void* page = reinterpret_cast<void*>(address & ~(pageSize - 1));
        if (::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
            MAP_FAILED) {
            lostPages.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    // Not ours: as the process would have handled it without this guard.
    ::sigaction(SIGBUS, &previousBusAction, nullptr);
    if (info->si_code <= 0) {
        // Sent, not caused by a read: it would not come again by itself.
        ::raise(signal);
        return;
    }
    // A fault repeats when the read runs again, under the previous action.
    (void)context;
}

void installGuard() {
    const long size = ::sysconf(_SC_PAGESIZE);
    if (size > 0) {
        pageSize = static_cast<std::uintptr_t>(size);
    }
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previousBusAction);
}

// A guarded slot for [begin, end); false when every slot is taken.
GuardedRange* guard(std::uintptr_t begin, std::uintptr_t end) {
    for (GuardedRange& range : guardedRanges) {
        bool expected = false;
        if (range.taken.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
            range.end.store(end, std::memory_order_release);
            range.begin.store(begin, std::memory_order_release);
            return &range;
        }
    }
    return nullptr;
}

struct Unmap {
    std::size_t length = 0;
    GuardedRange* range = nullptr;
    void operator()(const std::uint8_t* start) const {
        range->begin.store(0, std::memory_order_release);
        range->end.store(0, std::memory_order_release);
        ::munmap(const_cast<std::uint8_t*>(start), length);
        range->taken.store(false, std::memory_order_release);
    }
};

} // namespace

std::shared_ptr<const RomFile> mapRomFile(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    const bool mappable =
        ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
    void* start = mappable ? ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ,
                                    MAP_PRIVATE, fd, 0)
                           : MAP_FAILED;
    ::close(fd);
    if (start == MAP_FAILED) {
        return readRomFile(path, error);
    }
    const auto length = static_cast<std::size_t>(status.st_size);
    std::call_once(guardInstalled, installGuard);
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    GuardedRange* range = guard(begin, begin + length);
    if (range == nullptr) {
        // More mappings at once than the guard holds: this one is read instead.
        ::munmap(start, length);
        return readRomFile(path, error);
    }
    auto file = std::make_shared<RomFile>();
    file->path = path;
    file->size = length;
    file->mapped = std::shared_ptr<const std::uint8_t>(static_cast<const std::uint8_t*>(start),
                                                       Unmap{length, range});
    return file;
}

std::int64_t mappedPagesLost() {
    return lostPages.load(std::memory_order_relaxed);
}

#endif

} // namespace vemmo
