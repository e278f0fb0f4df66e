#include "platform/crash.h"

#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if PRISM_HAVE_LIBDW
#include <dwarf.h>
#include <elfutils/libdwfl.h>
#else
struct Dwfl;
#endif

// Everything reached from a signal handler below uses only async-signal-safe calls, with one
// exception: turning an address into a function, file and line (libdw, the demangler), which may
// allocate. The report therefore walks the stack and writes its headers first, and a guard alarm
// ends the process if that lookup ever blocks on a lock the crashed code held.

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kAltStackBytes = 64 << 10;   // the handler, up to the switch to the report stack
constexpr size_t kReportStackBytes = 1 << 20; // symbol lookup and demangling, under ASan too
constexpr unsigned kReportLimitS = 10;        // longest a report may take before the guard fires
constexpr int kSecondCrashWaitMs = 10000;     // a second crashing thread waits this long at most
constexpr int kWatchSignalOffset = 3;         // SIGRTMIN+3: unused by the C library, SDL and ASan

std::atomic<int32_t> s_crash_reported{0};
std::atomic<pid_t> s_reporting_thread{0};
char s_crash_log_path[PATH_MAX]; // empty when the program's path is unknown
long s_utc_offset_s = 0;
Dwfl* s_crash_symbols = nullptr;
bool s_installed = false;
int s_watch_signal = 0;

// One line of a report, formatted without the C library's formatter. Too long a line is cut
// but still ends with its newline.
struct LineBuffer {
    char text[2048];
    size_t length = 0;

    void Put(const char* s) {
        while (*s && length < sizeof text - 1)
            text[length++] = *s++;
    }
    void PutUnsigned(unsigned long long value, int min_digits = 1) {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = char('0' + value % 10);
            value /= 10;
        } while (value);
        while (n < min_digits && n < int(sizeof digits))
            digits[n++] = '0';
        while (n > 0 && length < sizeof text - 1)
            text[length++] = digits[--n];
    }
    void PutSigned(long long value) {
        if (value < 0) {
            Put("-");
            PutUnsigned(0ull - (unsigned long long)value);
        } else {
            PutUnsigned((unsigned long long)value);
        }
    }
    void PutHex(unsigned long long value) {
        char digits[16];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value & 15];
            value >>= 4;
        } while (value);
        Put("0x");
        while (n > 0 && length < sizeof text - 1)
            text[length++] = digits[--n];
    }
    void EndLine() { text[length++] = '\n'; }
};

void WriteAll(int fd, const char* data, size_t size) {
    while (fd >= 0 && size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= size_t(n);
    }
}

void WriteLine(int fd, const LineBuffer& line) {
    WriteAll(fd, line.text, line.length);
}

const char* SignalName(int sig) {
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "?";
    }
}

// The interrupted program counter, so a walk starts where the thread was and not in the handler.
uintptr_t ContextPc(const void* context) {
    if (!context) return 0;
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uintptr_t(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

// Walks the calling thread's stack from inside a signal handler. Returns the frame count.
int CaptureFrames(const void* context, uintptr_t* frames) {
    void* raw[CRASH_MAX_FRAMES + 32];
    int n = backtrace(raw, int(sizeof raw / sizeof raw[0]));
    uintptr_t pc = ContextPc(context);
    int start = 0;
    for (int i = 0; pc && i < n; ++i) {
        if (uintptr_t(raw[i]) == pc) {
            start = i;
            break;
        }
    }
    int count = 0;
    for (int i = start; i < n && count < CRASH_MAX_FRAMES && raw[i]; ++i)
        frames[count++] = uintptr_t(raw[i]);
    return count;
}

#if PRISM_HAVE_LIBDW
// Debug files only from this machine (by build id): a report never asks a debuginfod server.
const Dwfl_Callbacks kSymbolCallbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_build_id_find_debuginfo,
    nullptr,
    nullptr,
};
#endif

// A symbol session over the modules loaded now. Their files are read on the first lookup.
Dwfl* OpenSymbols() {
#if PRISM_HAVE_LIBDW
    Dwfl* dwfl = dwfl_begin(&kSymbolCallbacks);
    if (!dwfl) return nullptr;
    dwfl_report_begin(dwfl);
    if (dwfl_linux_proc_report(dwfl, getpid()) != 0 ||
        dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
        dwfl_end(dwfl);
        return nullptr;
    }
    return dwfl;
#else
    return nullptr;
#endif
}

// Adds the modules loaded since the session was made (drivers, the GL library).
void AddNewModules(Dwfl* dwfl) {
#if PRISM_HAVE_LIBDW
    if (!dwfl) return;
    dwfl_report_begin_add(dwfl);
    dwfl_linux_proc_report(dwfl, getpid());
    dwfl_report_end(dwfl, nullptr, nullptr);
#else
    (void)dwfl;
#endif
}

void CloseSymbols(Dwfl* dwfl) {
#if PRISM_HAVE_LIBDW
    if (dwfl) dwfl_end(dwfl);
#else
    (void)dwfl;
#endif
}

#if PRISM_HAVE_LIBDW
// An address in code inlined into the named function gets the line of the outermost inlined
// call, so the file and line belong to the function the frame names.
void FindCallSiteLine(Dwfl_Module* module, Dwarf_Addr address, const char** file, int* line) {
    Dwarf_Addr bias = 0;
    Dwarf_Die* unit = dwfl_module_addrdie(module, address, &bias);
    if (!unit) return;
    // The innermost scope, then its concrete parents out to the function itself.
    Dwarf_Die* innermost = nullptr;
    int found = dwarf_getscopes(unit, address - bias, &innermost);
    Dwarf_Die* scopes = nullptr;
    int scope_count = found > 0 ? dwarf_getscopes_die(&innermost[0], &scopes) : 0;
    std::free(innermost);
    Dwarf_Die* outermost_inline = nullptr;
    for (int i = 0; i < scope_count; ++i) {
        int tag = dwarf_tag(&scopes[i]);
        if (tag == DW_TAG_subprogram) break;
        if (tag == DW_TAG_inlined_subroutine) outermost_inline = &scopes[i];
    }
    Dwarf_Attribute attribute;
    Dwarf_Word file_index = 0, call_line = 0;
    Dwarf_Files* files = nullptr;
    size_t file_count = 0;
    if (outermost_inline &&
        dwarf_formudata(dwarf_attr(outermost_inline, DW_AT_call_file, &attribute), &file_index) ==
            0 &&
        dwarf_formudata(dwarf_attr(outermost_inline, DW_AT_call_line, &attribute), &call_line) ==
            0 &&
        call_line > 0 && dwarf_getsrcfiles(unit, &files, &file_count) == 0 &&
        file_index < file_count) {
        if (const char* name = dwarf_filesrc(files, file_index, nullptr, nullptr)) {
            *file = name;
            *line = int(call_line);
        }
    }
    std::free(scopes);
}
#endif

void PutSymbolName(LineBuffer& line, const char* name) {
    if (name[0] == '_' && name[1] == 'Z') {
        int status = -1;
        char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
        if (status == 0 && plain) {
            line.Put(plain);
            std::free(plain);
            return;
        }
        std::free(plain);
    }
    line.Put(name);
}

// One frame line. The first frame is the exact interrupted address; the others are return
// addresses, looked up one byte back so a call at a function's end names its caller's line.
void FormatFrame(LineBuffer& line, Dwfl* dwfl, uintptr_t address, bool exact) {
    uintptr_t lookup = exact ? address : address - 1;
    const char* name = nullptr;
    uintptr_t symbol_start = 0;
    const char* file = nullptr;
    int line_number = 0;
#if PRISM_HAVE_LIBDW
    if (Dwfl_Module* module = dwfl ? dwfl_addrmodule(dwfl, lookup) : nullptr) {
        GElf_Off offset = 0;
        GElf_Sym symbol;
        name = dwfl_module_addrinfo(module, lookup, &offset, &symbol, nullptr, nullptr, nullptr);
        if (name) symbol_start = lookup - offset;
        if (Dwfl_Line* source = dwfl_module_getsrc(module, lookup))
            file = dwfl_lineinfo(source, nullptr, &line_number, nullptr, nullptr, nullptr);
        if (file) FindCallSiteLine(module, lookup, &file, &line_number);
    }
#else
    (void)dwfl;
#endif
    if (!name) {
        // Modules loaded after the session was made, or a build without libdw.
        Dl_info info;
        if (dladdr(reinterpret_cast<void*>(lookup), &info) && info.dli_sname && info.dli_saddr) {
            name = info.dli_sname;
            symbol_start = uintptr_t(info.dli_saddr);
        }
    }
    line.Put("  ");
    if (name && file && line_number > 0) {
        PutSymbolName(line, name);
        line.Put(" (");
        line.Put(file);
        line.Put(":");
        line.PutUnsigned((unsigned long)line_number);
        line.Put(")");
    } else if (name) {
        PutSymbolName(line, name);
        line.Put("+");
        line.PutHex((unsigned long long)(address - symbol_start));
    } else {
        line.PutHex((unsigned long long)address);
    }
    line.EndLine();
}

// "--- thread" and the frames on standard error; the frames also to `log_fd` when open.
void PrintThreadFrames(Dwfl* dwfl, unsigned long thread_id, const uintptr_t* frames, int count,
                       int log_fd) {
    LineBuffer header;
    header.Put("--- thread ");
    header.PutUnsigned(thread_id);
    header.EndLine();
    WriteLine(STDERR_FILENO, header);
    for (int i = 0; i < count; ++i) {
        LineBuffer line;
        FormatFrame(line, dwfl, frames[i], i == 0);
        WriteLine(STDERR_FILENO, line);
        WriteLine(log_fd, line);
    }
}

// Local time from the offset taken at install time: localtime_r is not safe in a handler.
void PutLocalTimestamp(LineBuffer& line) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    long long local = (long long)now.tv_sec + s_utc_offset_s;
    long long days = local / 86400;
    long long second_of_day = local % 86400;
    if (second_of_day < 0) {
        second_of_day += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    long long z = days + 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long day_of_era = z - era * 146097;
    long long year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    long long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    long long mp = (5 * day_of_year + 2) / 153;
    unsigned day = unsigned(day_of_year - (153 * mp + 2) / 5 + 1);
    unsigned month = unsigned(mp < 10 ? mp + 3 : mp - 9);
    unsigned year = unsigned(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
    line.PutUnsigned(year, 4);
    line.Put("-");
    line.PutUnsigned(month, 2);
    line.Put("-");
    line.PutUnsigned(day, 2);
    line.Put(" ");
    line.PutUnsigned(unsigned(second_of_day / 3600), 2);
    line.Put(":");
    line.PutUnsigned(unsigned(second_of_day / 60 % 60), 2);
    line.Put(":");
    line.PutUnsigned(unsigned(second_of_day % 60), 2);
}

// Ends the process by SIGALRM should the symbol lookup hang.
void ArmReportGuard() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    sigset_t alarm_only;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);
    alarm(kReportLimitS);
}

// What the crashed thread hands to the report, which runs on its own stack.
struct ReportJob {
    const char* text;
    pid_t thread_id;
    int count;
    uintptr_t frames[CRASH_MAX_FRAMES];
};

ReportJob s_report_job;
void* s_report_stack = nullptr;
ucontext_t s_report_context;
ucontext_t s_crashed_context;

void WriteReport() {
    const ReportJob& job = s_report_job;
    LineBuffer header;
    header.Put("=== crash: ");
    header.Put(job.text);
    header.EndLine();
    WriteLine(STDERR_FILENO, header);

    int log_fd = -1;
    if (s_crash_log_path[0])
        log_fd = open(s_crash_log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (log_fd >= 0) {
        LineBuffer dated;
        dated.Put("=== ");
        PutLocalTimestamp(dated);
        dated.Put(" crash: ");
        dated.Put(job.text);
        dated.EndLine();
        WriteLine(log_fd, dated);
    }

    ArmReportGuard();
    AddNewModules(s_crash_symbols);
    PrintThreadFrames(s_crash_symbols, (unsigned long)job.thread_id, job.frames, job.count, log_fd);
    if (log_fd >= 0) close(log_fd);
    alarm(0);
}

// The common report. Returns false when an earlier crash already reported.
bool ReportStack(const char* text, const void* context) {
    if (s_crash_reported.exchange(1)) return false;
    s_report_job.thread_id = gettid();
    s_reporting_thread.store(s_report_job.thread_id);
    s_report_job.text = text;
    // The walk needs the crashed thread's own stack; the symbol lookup needs room, which a
    // thread's alternate signal stack (ASan's), a small audio thread stack or an overflowed
    // stack lacks. So the rest runs on the report stack made at install time.
    s_report_job.count = CaptureFrames(context, s_report_job.frames);
    if (s_report_stack && getcontext(&s_report_context) == 0) {
        s_report_context.uc_stack.ss_sp = s_report_stack;
        s_report_context.uc_stack.ss_size = kReportStackBytes;
        s_report_context.uc_stack.ss_flags = 0;
        s_report_context.uc_link = &s_crashed_context;
        makecontext(&s_report_context, WriteReport, 0);
        if (swapcontext(&s_crashed_context, &s_report_context) == 0) return true;
    }
    WriteReport();
    return true;
}

void SleepMs(long ms) {
    timespec delay{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
}

void CrashSignalHandler(int sig, siginfo_t*, void* context) {
    int saved_errno = errno;
    LineBuffer text;
    if (sig == SIGABRT) {
        text.Put("abort()");
    } else {
        text.Put("signal ");
        text.PutSigned(sig);
        text.Put(" (");
        text.Put(SignalName(sig));
        text.Put(")");
    }
    text.text[text.length] = 0;
    if (!ReportStack(text.text, context) && s_reporting_thread.load() != gettid()) {
        // Another thread is reporting and ends the process by its own signal when done.
        SleepMs(kSecondCrashWaitMs);
    }
    // Then the system's own handling: the default action, by the same signal. It is still
    // blocked here, so it arrives when the handler returns.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    raise(sig);
    errno = saved_errno;
}

// Watchdog. Each thread records its own stack in its handler of the watch signal: nothing is
// suspended while the watchdog symbolises, so a thread holding the heap lock cannot stop it.
enum WatchState : int { WATCH_IDLE, WATCH_ASKED, WATCH_WRITING, WATCH_DONE };

struct WatchRequest {
    std::atomic<pid_t> thread_id{0};
    std::atomic<int> state{WATCH_IDLE};
    int count = 0;
    uintptr_t frames[CRASH_MAX_FRAMES];
};

WatchRequest s_watch_requests[WATCHDOG_MAX_THREADS];

void WatchSignalHandler(int, siginfo_t*, void* context) {
    int saved_errno = errno;
    pid_t self = gettid();
    for (WatchRequest& request : s_watch_requests) {
        if (request.thread_id.load(std::memory_order_acquire) != self) continue;
        int asked = WATCH_ASKED;
        if (!request.state.compare_exchange_strong(asked, WATCH_WRITING)) continue;
        request.count = CaptureFrames(context, request.frames);
        request.state.store(WATCH_DONE, std::memory_order_release);
        break;
    }
    errno = saved_errno;
}

long long MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Asks thread `thread_id` to record its stack in request slot `slot`. Returns the frame count
// (the frames stay in the slot), 0 when the thread is gone or did not answer in time.
int WalkThreadStack(int slot, pid_t thread_id) {
    WatchRequest& request = s_watch_requests[slot];
    request.state.store(WATCH_ASKED, std::memory_order_relaxed);
    request.thread_id.store(thread_id, std::memory_order_release);
    if (tgkill(getpid(), thread_id, s_watch_signal) != 0) return 0;
    long long deadline_ms = MonotonicMs() + WATCHDOG_THREAD_WAIT_MS;
    while (request.state.load(std::memory_order_acquire) != WATCH_DONE) {
        if (MonotonicMs() >= deadline_ms) return 0; // a late answer lands in an unread slot
        SleepMs(1);
    }
    return request.count;
}

void* WatchdogThread(void* argument) {
    unsigned long delay_s = (unsigned long)(uintptr_t)argument;
    SleepMs(long(delay_s) * 1000);

    pid_t self = gettid();
    pid_t threads[WATCHDOG_MAX_THREADS];
    int thread_count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            pid_t id = pid_t(std::atoi(entry->d_name));
            if (id <= 0 || id == self) continue;
            if (thread_count == WATCHDOG_MAX_THREADS) break;
            threads[thread_count++] = id;
        }
        closedir(tasks);
    }
    // Every stack first, all from about the same moment; symbolising them takes far longer.
    int frame_counts[WATCHDOG_MAX_THREADS];
    for (int i = 0; i < thread_count; ++i)
        frame_counts[i] = WalkThreadStack(i, threads[i]);

    LineBuffer header;
    header.Put("=== watchdog: ");
    header.PutSigned(thread_count);
    header.Put(" threads after ");
    header.PutUnsigned(delay_s);
    header.Put(" s");
    header.EndLine();
    WriteLine(STDERR_FILENO, header);
    Dwfl* symbols = OpenSymbols();
    for (int i = 0; i < thread_count; ++i) {
        PrintThreadFrames(symbols, (unsigned long)threads[i], s_watch_requests[i].frames,
                          frame_counts[i], -1);
    }
    CloseSymbols(symbols);
    return nullptr;
}

void StartWatchdog() {
    const char* setting = std::getenv("SR1_PRISM_WATCHDOG_S");
    int delay_s = setting ? std::atoi(setting) : 0;
    if (delay_s <= 0) return;
    s_watch_signal = SIGRTMIN + kWatchSignalOffset;
    if (s_watch_signal > SIGRTMAX) return;
    struct sigaction action {};
    action.sa_sigaction = WatchSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    if (sigaction(s_watch_signal, &action, nullptr) != 0) return;

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    pthread_create(&thread, &attributes, WatchdogThread,
                   reinterpret_cast<void*>(uintptr_t(delay_s)));
    pthread_attr_destroy(&attributes);
}

// The crash log's path: the program's own path with its file name replaced.
void FindCrashLogPath() {
    s_crash_log_path[0] = 0;
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return;
    exe[n] = 0;
    char* slash = std::strrchr(exe, '/');
    if (!slash) return;
    size_t folder_length = size_t(slash - exe) + 1;
    if (folder_length + std::strlen(CRASH_LOG_NAME) >= sizeof s_crash_log_path) return;
    std::memcpy(s_crash_log_path, exe, folder_length);
    std::strcpy(s_crash_log_path + folder_length, CRASH_LOG_NAME);
}

void* MapStack(size_t size) {
    void* stack = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    return stack == MAP_FAILED ? nullptr : stack;
}

// Lets the first thread report a stack overflow.
void InstallAltStack() {
    void* stack = MapStack(kAltStackBytes);
    if (!stack) return;
    stack_t alt{};
    alt.ss_sp = stack;
    alt.ss_size = kAltStackBytes;
    if (sigaltstack(&alt, nullptr) != 0) munmap(stack, kAltStackBytes);
}

} // namespace

void InstallCrashHandlers() {
    if (s_installed) return;
    s_installed = true;

    FindCrashLogPath();
    time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local)) s_utc_offset_s = local.tm_gmtoff;

    // The first walk loads the unwinder; do it here rather than in a crash.
    void* warm_up[4];
    backtrace(warm_up, 4);
    s_crash_symbols = OpenSymbols();
    s_report_stack = MapStack(kReportStackBytes);
    InstallAltStack();

    struct sigaction action {};
    action.sa_sigaction = CrashSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A fault inside the report then ends the process at once instead of re-entering it, and no
    // watchdog request interrupts it.
    sigemptyset(&action.sa_mask);
    for (int sig : kFatalSignals)
        sigaddset(&action.sa_mask, sig);
    sigaddset(&action.sa_mask, SIGRTMIN + kWatchSignalOffset);
    for (int sig : kFatalSignals)
        sigaction(sig, &action, nullptr);

    StartWatchdog();
}
