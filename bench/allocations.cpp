// The program's own operator new: it counts, and on request traces call stacks. The trace
// lives in a fixed table filled from inside operator new, so recording never allocates.
#include "allocations.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace {

std::atomic<std::uint64_t> g_allocations{0};
std::atomic<std::uint64_t> g_bytes{0};

constexpr int kDepth = 24;         // frames kept of each stack
constexpr std::size_t kSlots = 1 << 14;  // distinct stacks the table holds
constexpr std::size_t kNameWidth = 150;  // characters of a function's name shown

struct Site {
    std::array<void*, kDepth> frames{};
    int depth = 0;
    std::uint64_t count = 0, bytes = 0;
    std::uint64_t pending = 0, pending_bytes = 0;  // since the stretch began
};

std::atomic<bool> g_tracing{false};
std::array<Site, kSlots>* g_sites = nullptr;  // made once, when tracing is first wanted
std::uint64_t g_lost = 0;                     // stacks that found the table full
std::mutex g_sites_lock;
thread_local bool t_inside = false;  // backtrace() may allocate the first time it runs

void record(std::size_t n) {
    if (t_inside) return;
    t_inside = true;
    void* frames[kDepth + 2];
    const int got = backtrace(frames, kDepth + 2);
    // Drops record() and operator new themselves.
    const int skip = std::min(got, 2), depth = std::min(got - skip, kDepth);
    std::uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < depth; ++i) h = (h ^ std::uint64_t(frames[skip + i])) * 1099511628211ull;
    {
        std::lock_guard<std::mutex> lock(g_sites_lock);
        for (std::size_t probe = 0; probe < kSlots; ++probe) {
            Site& s = (*g_sites)[(h + probe) & (kSlots - 1)];
            if (s.depth == 0) {
                s.depth = depth;
                std::copy(frames + skip, frames + skip + depth, s.frames.begin());
            } else if (s.depth != depth || !std::equal(frames + skip, frames + skip + depth, s.frames.begin())) {
                continue;
            }
            ++s.pending;
            s.pending_bytes += n;
            t_inside = false;
            return;
        }
        ++g_lost;
    }
    t_inside = false;
}

void count(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(n, std::memory_order_relaxed);
    if (g_tracing.load(std::memory_order_relaxed)) record(n);
}

// The program's own file: dladdr names it as it was started, perhaps relative.
std::string own_path() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
}

// "function" for each address, by addr2line over the binary's or library's symbols.
std::map<void*, std::string> symbolise(const std::vector<void*>& addresses) {
    std::map<std::string, std::vector<std::pair<void*, std::uintptr_t>>> by_file;
    for (void* a : addresses) {
        Dl_info info{};
        // One byte back: a return address may already lie in the next function.
        void* in = static_cast<char*>(a) - 1;
        if (dladdr(in, &info) && info.dli_fname)
            by_file[info.dli_fname].push_back({a, std::uintptr_t(in) - std::uintptr_t(info.dli_fbase)});
    }
    std::map<void*, std::string> names;
    for (const auto& [file, list] : by_file) {
        const std::string path = file.front() == '/' ? file : own_path();
        std::string cmd = "addr2line -C -f -e '" + path + "'";
        for (const auto& [a, offset] : list) cmd += fmt::format(" {:#x}", offset);
        FILE* out = popen(cmd.c_str(), "r");
        if (!out) continue;
        char line[4096];
        for (const auto& [a, offset] : list) {
            if (!std::fgets(line, sizeof line, out)) break;
            std::string fn = line;
            if (!fn.empty() && fn.back() == '\n') fn.pop_back();
            if (!std::fgets(line, sizeof line, out)) break;  // file:line, unknown without -g
            names[a] = fn == "??" ? fmt::format("{}+{:#x}", path, offset) : fn;
        }
        pclose(out);
    }
    return names;
}

}  // namespace

std::uint64_t heap_allocations() { return g_allocations.load(std::memory_order_relaxed); }
std::uint64_t heap_bytes() { return g_bytes.load(std::memory_order_relaxed); }

bool alloc_sites_wanted() {
    static const int wanted = [] {
        const char* v = std::getenv("QUILL_ALLOC_SITES");
        return v ? std::max(0, std::atoi(v)) : 0;
    }();
    return wanted > 0;
}

void trace_alloc_sites(bool on) {
    if (!alloc_sites_wanted()) return;
    if (!g_sites) {
        g_sites = new std::array<Site, kSlots>();
        void* warm[2];
        backtrace(warm, 2);  // loads the unwinder now, not inside a traced frame
    }
    g_tracing.store(on, std::memory_order_relaxed);
}

void clear_alloc_sites() {
    if (!g_sites) return;
    std::lock_guard<std::mutex> lock(g_sites_lock);
    g_sites->fill(Site{});
    g_lost = 0;
}

void end_alloc_sites_frame(bool keep) {
    if (!g_sites) return;
    std::lock_guard<std::mutex> lock(g_sites_lock);
    for (Site& s : *g_sites) {
        if (keep) {
            s.count += s.pending;
            s.bytes += s.pending_bytes;
        }
        s.pending = s.pending_bytes = 0;
    }
}

std::string alloc_sites_report() {
    if (!g_sites) return {};
    const bool was = g_tracing.exchange(false);
    std::vector<const Site*> sites;
    std::uint64_t total = 0;
    for (const Site& s : *g_sites)
        if (s.count) {
            sites.push_back(&s);
            total += s.count;
        }
    std::sort(sites.begin(), sites.end(), [](const Site* a, const Site* b) { return a->count > b->count; });
    const std::size_t shown = std::min<std::size_t>(sites.size(), std::size_t(std::atoi(std::getenv("QUILL_ALLOC_SITES"))));
    const std::size_t distinct = sites.size();
    sites.resize(shown);
    std::vector<void*> addresses;
    for (const Site* s : sites) addresses.insert(addresses.end(), s->frames.begin(), s->frames.begin() + s->depth);
    const std::map<void*, std::string> names = symbolise(addresses);
    std::string out = fmt::format("{} traced allocations, {} distinct stacks{}; the most frequent:\n", total,
                                  distinct, g_lost ? fmt::format(", {} lost to a full table", g_lost) : "");
    for (const Site* s : sites) {
        out += fmt::format("{:>9} allocations, {:>11} bytes:", s->count, s->bytes);
        // The callers from the allocation outwards, by name alone; the library's and the
        // systems' plumbing left out, and below the schedule every stack is the same frame loop.
        bool first = true;
        int named = 0;  // frames shown past the first that are not the library's
        std::string system;  // the last system's plumbing passed, which names its parameters
        for (int i = 0; i < s->depth; ++i) {
            const auto it = names.find(s->frames[i]);
            std::string name = it != names.end() ? it->second : fmt::format("{}", s->frames[i]);
            if (name.starts_with("eng::App::") || name.starts_with("eng::Schedule::")) {
                // A stack that reaches the loop with nothing named allocated in the loop itself,
                // or in a system whose body went into its plumbing: that is shown by its parameters.
                if (first) out += " " + name.substr(0, name.find('('));
                else if (named == 0 && !system.empty()) out += " < [system] " + system.substr(0, 2 * kNameWidth);
                break;
            }
            if (name.starts_with("eng::FunctionSystem") || name.starts_with("eng::Expected<void> eng::FunctionSystem")) {
                system = name;
                continue;
            }
            if (!first && (name.starts_with("std::") || name.starts_with("operator new"))) continue;
            if (!first) ++named;
            // The arguments go; "(anonymous namespace)" stays.
            for (std::size_t from = 0;;) {
                const std::size_t paren = name.find('(', from);
                if (paren == std::string::npos || paren == 0) break;
                if (name.compare(paren, 21, "(anonymous namespace)") == 0) {
                    from = paren + 21;
                    continue;
                }
                name.resize(paren);
                break;
            }
            if (name.size() > kNameWidth) name = name.substr(0, kNameWidth) + "...";
            out += fmt::format("{} {}", first ? "" : " <", name);
            first = false;
        }
        out += '\n';
    }
    g_tracing.store(was);
    return out;
}

// Counts every heap allocation of the benchmark program, for the frame figures.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    count(n);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The nothrow form too (std::stable_sort's buffer), or its memory would reach the free above.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    count(n);
    return std::malloc(n ? n : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
// And the over-aligned forms (the command queues' buffers), so no allocation goes uncounted.
void* operator new(std::size_t n, std::align_val_t al) {
    count(n);
    const std::size_t a = std::max(std::size_t(al), sizeof(void*));
    if (void* p = std::aligned_alloc(a, (std::max<std::size_t>(n, 1) + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
    count(n);
    const std::size_t a = std::max(std::size_t(al), sizeof(void*));
    return std::aligned_alloc(a, (std::max<std::size_t>(n, 1) + a - 1) / a * a);
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
