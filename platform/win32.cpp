/*
 * Provides Win32-style calls on top of SDL and POSIX: events, threads, timers, a small registry,
 * message boxes, key states and the cursor, plus a 60 Hz tick count and a lock around audio
 * start-up. Events and threads share one handle type, and waiting and closing branch on which of
 * the two it is. Timers live in a fixed table under a spin lock, and each arming carries a
 * generation number so that a late SDL timer cannot act for a slot that has since been reused. The
 * registry is three numbers loaded from a file when a key opens and written back whole at every
 * set. Key queries read one array indexed by scancode, either SDL's live one or one the caller has
 * put in its place.
 */
#include "platform/win32.h"

#include "platform/clock.h"
#include "platform/demo_window.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "platform/presenter.h"
#include "platform/xt_keys.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <algorithm>
#include <iterator>

// ---------------------------------------------------------------------------------------------
// File system and system queries

Win32Handle* win32_create_file(const char*, uint32_t, uint32_t, void*, uint32_t, uint32_t, void*) {
    // Every open fails with the sentinel that the wait and close functions below refuse.
    return WIN32_INVALID_HANDLE;
}

// Fails for every request, and clears the byte count so that a caller who reads it finds 0.
int win32_device_io_control(Win32Handle*, uint32_t, void*, uint32_t, void*, uint32_t,
                            uint32_t* returned, void*) {
    if (returned) *returned = 0;
    return 0;
}

void sdl_set_error_text(const char* text) {
    // Passed as an argument and not as the format, so a percent sign in the text stays literal.
    SDL_SetError("%s", text ? text : "");
}

const char* sdl_error_text() {
    return SDL_GetError();
}

uint64_t win32_get_current_thread_id() {
    return uint64_t(SDL_ThreadID());
}

int win32_query_performance_counter(uint64_t* out) {
    if (out) *out = SDL_GetPerformanceCounter();
    return 1;
}

uint32_t win32_get_tick_count() {
    return clock_now_ms();
}

void win32_sleep(uint32_t ms) {
    clock_sleep_until(clock_now_ms() + ms);
}

void win32_output_debug_string(const char* text) {
    if (text) std::fputs(text, stderr);
    std::fflush(stderr);
}

// Draws nothing and reports success.
int win32_text_out(void*, int, int, const char*, int) {
    return 1;
}

// Null is enough here, as win32_set_thread_priority does not look at its handle.
Win32Handle* win32_get_current_thread() {
    return nullptr;
}

// Acts on the calling thread, and asks for high priority whatever handle and level are passed.
int win32_set_thread_priority(Win32Handle*, int) {
    return SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH) == 0 ? 1 : 0;
}

// Copies the whole string or nothing: "abcd" needs a size of at least 5 for its terminator, and
// with 4 the destination stays as it was.
int copy_string_if_fits(const char* source, char* destination, size_t size) {
    if (!source || !destination || size == 0) return 0;
    size_t length = std::strlen(source);
    if (length >= size) return 0;
    std::memcpy(destination, source, length + 1);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Critical sections

void win32_init_critical_section(Win32LockSlot* slot) {
    // An SDL mutex can be locked again by the thread that holds it, as a critical section can;
    // each enter needs its own leave.
    if (slot) *slot = SDL_CreateMutex();
}

void win32_delete_critical_section(Win32LockSlot* slot) {
    if (!slot) return;
    // The slot is nulled afterwards, so deleting it a second time does nothing.
    if (*slot) SDL_DestroyMutex(*slot);
    *slot = nullptr;
}

int win32_enter_critical_section(Win32LockSlot* slot) {
    return slot ? SDL_LockMutex(*slot) : -1;
}

int win32_leave_critical_section(Win32LockSlot* slot) {
    return slot ? SDL_UnlockMutex(*slot) : -1;
}

// ---------------------------------------------------------------------------------------------
// Events and threads

struct Win32Handle {
    // Chooses which fields count. An event uses the mutex, the condition and the two flags for
    // reset and signal; a thread uses the rest and leaves the mutex and condition null.
    int32_t is_thread;
    SDL_mutex* mutex;
    SDL_cond* condition;
    SDL_Thread* thread;
    Win32ThreadStart start;
    void* argument;
    uintptr_t thread_result;
    SDL_sem* started; // posted once the thread knows its own id
    SDL_threadID thread_id;
    int32_t manual_reset;
    // Read and changed under the mutex once the event has been created.
    int32_t signalled;
    int32_t joined;
};

// Rejects both null and the sentinel, which is not null but must not be dereferenced.
static int IsUsableHandle(Win32Handle* handle) {
    return handle && handle != WIN32_INVALID_HANDLE;
}

Win32Handle* win32_create_event(void*, int manual_reset, int initial_state, const char*) {
    auto* handle = static_cast<Win32Handle*>(std::calloc(1, sizeof(Win32Handle)));
    if (!handle) return nullptr;
    handle->mutex = SDL_CreateMutex();
    handle->condition = SDL_CreateCond();
    // Either creation may fail alone, so whichever one succeeded is destroyed before giving up.
    if (!handle->mutex || !handle->condition) {
        if (handle->condition) SDL_DestroyCond(handle->condition);
        if (handle->mutex) SDL_DestroyMutex(handle->mutex);
        std::free(handle);
        return nullptr;
    }
    handle->manual_reset = manual_reset ? 1 : 0;
    handle->signalled = initial_state ? 1 : 0;
    return handle;
}

static int ThreadTrampoline(void* data) {
    auto* handle = static_cast<Win32Handle*>(data);
    // Stored before the post, so the creator, which waits on the semaphore, reads a finished id.
    handle->thread_id = SDL_ThreadID();
    SDL_SemPost(handle->started);
    handle->thread_result = handle->start(handle->argument);
    return 0;
}

// The stack size and the creation flags are ignored: the thread starts running at once.
Win32Handle* win32_create_thread(void*, size_t, Win32ThreadStart start, void* argument, uint32_t,
                                 uint32_t* id_out) {
    Win32Handle* handle = win32_create_named_thread("sr1", start, argument);
    if (handle && id_out) *id_out = uint32_t(handle->thread_id);
    return handle;
}

Win32Handle* win32_create_named_thread(const char* name, Win32ThreadStart start, void* argument) {
    if (!start) return nullptr;
    auto* handle = static_cast<Win32Handle*>(std::calloc(1, sizeof(Win32Handle)));
    if (!handle) return nullptr;
    handle->is_thread = 1;
    handle->start = start;
    handle->argument = argument;
    // SDL learns a new thread's id only once it runs, so the id is taken from the thread itself.
    handle->started = SDL_CreateSemaphore(0);
    if (!handle->started) {
        std::free(handle);
        return nullptr;
    }
    // The handle is the thread's own argument, so it has to stay allocated until the thread ends;
    // win32_close_handle joins before freeing for that reason.
    handle->thread = SDL_CreateThread(ThreadTrampoline, name && name[0] ? name : "sr1", handle);
    if (!handle->thread) {
        SDL_DestroySemaphore(handle->started);
        std::free(handle);
        return nullptr;
    }
    // Blocks until the new thread has stored its id, which win32_create_thread reads as soon as
    // this function returns. The semaphore has no use after that.
    SDL_SemWait(handle->started);
    SDL_DestroySemaphore(handle->started);
    handle->started = nullptr;
    return handle;
}

// Setting and resetting apply to events only; a thread handle has no mutex to lock and is refused
// with 0.
static int SetSignalled(Win32Handle* handle, int32_t signalled) {
    if (!IsUsableHandle(handle) || handle->is_thread) return 0;
    SDL_LockMutex(handle->mutex);
    handle->signalled = signalled;
    // Wakes every waiter. For an auto-reset event the first to regain the mutex clears the flag,
    // and the others find it clear and go back to waiting.
    if (signalled) SDL_CondBroadcast(handle->condition);
    SDL_UnlockMutex(handle->mutex);
    return 1;
}

int win32_set_event(Win32Handle* handle) {
    return SetSignalled(handle, 1);
}

int win32_reset_event(Win32Handle* handle) {
    return SetSignalled(handle, 0);
}

static void JoinThread(Win32Handle* handle) {
    // SDL_WaitThread frees the SDL thread, so it may run only once per handle. The flag lets a
    // wait be followed by another wait or by a close.
    if (handle->joined) return;
    SDL_WaitThread(handle->thread, nullptr);
    handle->thread = nullptr;
    handle->joined = 1;
}

// A thread handle blocks until the thread ends, whatever time is given. An event returns at once
// if it is signalled, and otherwise waits up to `ms`. An unusable handle reads as a timeout.
uint32_t win32_wait_for_single_object(Win32Handle* handle, uint32_t ms) {
    if (!IsUsableHandle(handle)) return WIN32_WAIT_TIMEOUT;
    if (handle->is_thread) {
        JoinThread(handle);
        return WIN32_WAIT_OBJECT_0;
    }
    SDL_LockMutex(handle->mutex);
    // A timed wait ends at its deadline, however often a wake-up finds the event unsignalled.
    const uint64_t deadline = SDL_GetTicks64() + ms;
    while (!handle->signalled) {
        int status;
        // The infinite value is tested first, so the deadline computed from it is never used.
        if (ms == WIN32_INFINITE) {
            status = SDL_CondWait(handle->condition, handle->mutex);
        } else {
            uint64_t now = SDL_GetTicks64();
            // With 0 ms the deadline has already come, so an unsignalled event is only polled.
            if (now >= deadline) break;
            status =
                SDL_CondWaitTimeout(handle->condition, handle->mutex, uint32_t(deadline - now));
        }
        // Only an error is negative. A timeout comes back positive and goes round the loop, where
        // the flag is looked at once more before the deadline ends the wait.
        if (status < 0) break;
    }
    if (!handle->signalled) {
        SDL_UnlockMutex(handle->mutex);
        return WIN32_WAIT_TIMEOUT;
    }
    // An auto-reset event is used up by the waiter that sees it. Clearing it before the mutex is
    // released keeps a second waiter from passing on the same signal.
    if (!handle->manual_reset) handle->signalled = 0;
    SDL_UnlockMutex(handle->mutex);
    return WIN32_WAIT_OBJECT_0;
}

// Closing a thread handle waits for the thread to finish, because the thread still uses the memory
// freed here.
int win32_close_handle(Win32Handle* handle) {
    if (!IsUsableHandle(handle)) return 0;
    if (handle->is_thread) JoinThread(handle);
    if (handle->condition) SDL_DestroyCond(handle->condition);
    if (handle->mutex) SDL_DestroyMutex(handle->mutex);
    std::free(handle);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Multimedia timers

namespace {

// One armed timer. The callback doubles as the mark that the slot is taken, so it is set and
// cleared under the lock together with the other fields.
struct TimerSlot {
    SDL_TimerID timer_id;
    Win32TimerCallback callback; // null: the slot is free
    uintptr_t user;
    uint32_t delay_ms;
    uint32_t flags;
    uint32_t id;         // 1..16
    uint32_t generation; // of the current arming; part of the SDL timer's parameter
};

TimerSlot s_timer_slots[WIN32_TIMER_SLOTS];
// Guards the slots and is held only for short copies, never while a callback or a clock call runs.
SDL_SpinLock s_timer_lock = 0;
// The slot armed last, which the trampoline falls back on when its parameter is null.
std::atomic<TimerSlot*> s_current_timer_slot{nullptr};
uint32_t s_timer_generation = 0; // under the lock

// The SDL timer's parameter names the slot and the arming: index + 1 in the low byte, the
// generation above it.
void* TimerToken(int index, uint32_t generation) {
    // Index 2 at generation 5 gives 0x503. The low byte is never 0, so a token cannot be mistaken
    // for the null parameter, and a generation of at most 24 bits keeps the whole within a 32-bit
    // pointer.
    return reinterpret_cast<void*>((uintptr_t(generation) << 8) | uintptr_t(index + 1));
}

// Frees a slot; both callers hold the lock. The id survives the wipe.
void ClearTimerSlot(TimerSlot* slot) {
    // The exchange overwrites its first argument when it does not match, so it gets a copy. The
    // current slot is dropped only if it is this one; a later arming of another slot stays
    // current.
    TimerSlot* expected = slot;
    s_current_timer_slot.compare_exchange_strong(expected, nullptr);
    uint32_t id = slot->id;
    *slot = TimerSlot{};
    slot->id = id;
}

Uint32 TimerTrampoline(Uint32, void* param) {
    const uintptr_t token = reinterpret_cast<uintptr_t>(param);
    Win32TimerCallback callback = nullptr;
    uint32_t id = 0, delay_ms = 0, flags = 0;
    uintptr_t user = 0;
    SDL_AtomicLock(&s_timer_lock);
    TimerSlot* slot = nullptr;
    uint32_t generation = 0;
    // A null parameter stands for the slot armed last and takes that slot's own generation, so the
    // check below passes as long as the slot is armed.
    if (token == 0) {
        slot = s_current_timer_slot.load();
        if (slot) generation = slot->generation;
    } else if ((token & 0xFF) >= 1 && (token & 0xFF) <= uintptr_t(WIN32_TIMER_SLOTS)) {
        // Undoes TimerToken: 0x503 leads to slot index 2 and generation 5.
        slot = &s_timer_slots[(token & 0xFF) - 1];
        generation = uint32_t(token >> 8);
    }
    // A timer left from an earlier arming carries an older generation and finds no match, even
    // when its slot is in use again.
    if (slot && slot->callback && slot->generation == generation) {
        callback = slot->callback;
        id = slot->id;
        user = slot->user;
        delay_ms = slot->delay_ms;
        flags = slot->flags;
    }
    // Everything needed has been copied, so the callback runs without the lock and may itself arm
    // or kill timers, which take the same lock.
    SDL_AtomicUnlock(&s_timer_lock);
    if (!callback) return 0; // killed, re-armed or never armed: this SDL timer stops
    callback(id, 0, user, 0, 0);
    // SDL takes the returned value as the next interval, and 0 ends the timer.
    return (flags & WIN32_TIME_PERIODIC) ? delay_ms : 0;
}

} // namespace

uint32_t win32_time_set_event(uint32_t delay_ms, uint32_t, Win32TimerCallback callback,
                              uintptr_t user, uint32_t flags) {
    if (!callback) return 0;
    SDL_AtomicLock(&s_timer_lock);
    int index = 0;
    while (index < WIN32_TIMER_SLOTS && s_timer_slots[index].callback)
        ++index;
    // All slots are taken: 0 is the failure value, which no timer id uses.
    if (index == WIN32_TIMER_SLOTS) {
        SDL_AtomicUnlock(&s_timer_lock);
        return 0;
    }
    TimerSlot* slot = &s_timer_slots[index];
    // Goes from 0xFFFFFF back to 1, skipping the 0 that a cleared slot holds.
    if (++s_timer_generation > 0xFFFFFFu) s_timer_generation = 1; // fits the token on any ABI
    const uint32_t generation = s_timer_generation;
    slot->timer_id = 0;
    slot->callback = callback;
    slot->user = user;
    slot->delay_ms = delay_ms;
    slot->flags = flags;
    slot->id = uint32_t(index + 1);
    slot->generation = generation;
    // The slot is complete before the SDL timer exists, since its first call can come before
    // clock_add_timer returns.
    s_current_timer_slot.store(slot);
    SDL_AtomicUnlock(&s_timer_lock);

    SDL_TimerID timer_id =
        clock_add_timer(delay_ms, TimerTrampoline, TimerToken(index, generation));
    SDL_AtomicLock(&s_timer_lock);
    // While the lock was open the timer may have been killed, and the slot even armed again by
    // another thread. Only if the generation is still this one may the SDL id be stored or the
    // slot be cleared; otherwise the slot belongs to someone else.
    const int still_ours = slot->callback && slot->generation == generation;
    if (still_ours && timer_id != 0) slot->timer_id = timer_id;
    if (still_ours && timer_id == 0) ClearTimerSlot(slot);
    SDL_AtomicUnlock(&s_timer_lock);
    return timer_id != 0 ? uint32_t(index + 1) : 0;
}

// Returns 0 when a timer was killed, and 1 when the id is out of range or its slot is free.
uint32_t win32_time_kill_event(uint32_t id) {
    if (id < 1 || id > uint32_t(WIN32_TIMER_SLOTS)) return 1;
    TimerSlot* slot = &s_timer_slots[id - 1];
    SDL_AtomicLock(&s_timer_lock);
    if (!slot->callback) {
        SDL_AtomicUnlock(&s_timer_lock);
        return 1;
    }
    // Read before the slot is wiped. It is still 0 if the arming thread has not stored it yet;
    // that SDL timer then stops by itself at its next call, as the trampoline no longer finds its
    // generation.
    SDL_TimerID timer_id = slot->timer_id;
    ClearTimerSlot(slot);
    SDL_AtomicUnlock(&s_timer_lock);
    if (timer_id != 0) clock_remove_timer(timer_id);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Registry emulation over the preferences file

struct PrefsKey {
    // An open key holds its own copy of the three values. Queries read this copy and not the file,
    // so a change saved through another key is not seen until the key is opened again.
    uint32_t music_volume, sfx_volume, cheater;
    // Tells a value of 0 from one that is missing; a missing one makes the query report not found.
    int32_t music_volume_set, sfx_volume_set, cheater_set;
    // Allocated when the key is opened and freed by win32_reg_close_key.
    char* path;
};

namespace {

// The order here is the index used by PrefsValue and PrefsSetFlag and also the order of the lines
// in the file, so all of them have to change together.
const char* const kPrefsNames[3] = {"MusicVolume", "SFXVolume", "Cheater"};

uint32_t* PrefsValue(PrefsKey* key, int index) {
    uint32_t* values[3] = {&key->music_volume, &key->sfx_volume, &key->cheater};
    return values[index];
}

int32_t* PrefsSetFlag(PrefsKey* key, int index) {
    int32_t* flags[3] = {&key->music_volume_set, &key->sfx_volume_set, &key->cheater_set};
    return flags[index];
}

// The match is exact, including case; -1 stands for null or an unknown name.
int PrefsIndex(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < 3; ++i)
        if (std::strcmp(name, kPrefsNames[i]) == 0) return i;
    return -1;
}

int IsSpace(char c) {
    // The range from tab to carriage return also covers newline, vertical tab and form feed,
    // independent of the locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads the text as "MusicVolume=%u\nSFXVolume=%u\nCheater=%u" would be scanned (a newline
// matches any run of white space, a number may follow white space), but bounded by the text's
// length and refusing signs and numbers beyond 32 bits. Anything after the third number is
// ignored.
int ParsePrefsText(const char* text, size_t length, uint32_t values[3]) {
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        // White space is skipped only before the second and third names, so a text that begins
        // with a blank is refused.
        if (i > 0)
            while (at < length && IsSpace(text[at]))
                ++at;
        const size_t name_length = std::strlen(kPrefsNames[i]);
        // The length is tested first so that the comparison stays inside the text: "MusicVolume="
        // needs 12 characters to be left. `at` never passes `length`, so the subtraction cannot
        // wrap.
        if (length - at < name_length + 1 ||
            std::memcmp(text + at, kPrefsNames[i], name_length) != 0 ||
            text[at + name_length] != '=')
            return 0;
        at += name_length + 1;
        while (at < length && IsSpace(text[at]))
            ++at;
        // At least one digit is required; a sign or the end of the text fails here.
        if (at >= length || text[at] < '0' || text[at] > '9') return 0;
        uint64_t value = 0;
        while (at < length && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + uint64_t(text[at] - '0');
            // Tested after each digit, so the 64-bit value cannot overflow itself: 4294967295
            // passes, and 4294967296 is refused.
            if (value > 0xFFFFFFFFull) return 0;
            ++at;
        }
        // A later failure leaves the earlier entries filled in, so the array counts only when 1 is
        // returned.
        values[i] = uint32_t(value);
    }
    return 1;
}

// Far more than the three values ever take; a longer file is not ours.
constexpr size_t kPrefsFileLimitBytes = 4096;

// Only a regular file is read: a folder or device at the path, a file that cannot be read or
// one of an unlikely size reads as unset, as a malformed one does.
void LoadPrefsFile(PrefsKey* key) {
    FILE* file = OpenFileForReading(key->path, kPrefsFileLimitBytes);
    // The key came zeroed from calloc, so returning here leaves all three values unset.
    if (!file) return;
    char text[kPrefsFileLimitBytes];
    // The buffer gets no terminator; the parser relies on the length alone.
    const size_t length = std::fread(text, 1, sizeof text, file);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    uint32_t values[3];
    // The values are taken all together or not at all, so a damaged file cannot leave a mix.
    if (ok && ParsePrefsText(text, length, values)) {
        for (int i = 0; i < 3; ++i) {
            *PrefsValue(key, i) = values[i];
            *PrefsSetFlag(key, i) = 1;
        }
    }
}

// A write may accept only part of the text, so the loop goes on from where it stopped, and one
// interrupted by a signal is tried again.
int WriteAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        text += n;
        length -= size_t(n);
    }
    return 1;
}

void (*s_prefs_written)(const char* path) = nullptr;

// Replaces the file whole: a temporary file beside it, flushed to the disk, then renamed over
// it, so a crash leaves either the old or the new three values.
int SavePrefsFile(const PrefsKey* key) {
    char text[96];
    int length = std::snprintf(text, sizeof text, "MusicVolume=%u\nSFXVolume=%u\nCheater=%u\n",
                               unsigned(key->music_volume), unsigned(key->sfx_volume),
                               unsigned(key->cheater));
    // Ten digits for each number make 63 characters and a terminator, well inside the buffer;
    // cut-off text would be refused and not saved.
    if (length < 0 || size_t(length) >= sizeof text) return 0;
    static std::atomic<unsigned> s_writes{0};
    // The process id and the counter give each save its own temporary name, so two processes or
    // threads saving at once do not write into the same one. It lies in the same folder because a
    // rename cannot cross file systems.
    std::string temporary = std::string(key->path) + "." + std::to_string(long(getpid())) + "-" +
                            std::to_string(s_writes.fetch_add(1)) + ".tmp";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "Cannot save the preferences to %s: %s\n", key->path,
                     std::strerror(errno));
        return 0;
    }
    // Flushed before the rename; otherwise the new name could reach the disk ahead of its
    // contents.
    int ok = WriteAll(fd, text, size_t(length)) && fsync(fd) == 0;
    // Closing can report a write error that came late, so it counts as a failed save too.
    if (close(fd) != 0) ok = 0;
    if (ok && std::rename(temporary.c_str(), key->path) != 0) ok = 0;
    if (!ok) {
        // Kept before the removal, which may change errno.
        const int error = errno;
        std::remove(temporary.c_str());
        std::fprintf(stderr, "Cannot save the preferences to %s: %s\n", key->path,
                     std::strerror(error));
    }
    if (ok && s_prefs_written) s_prefs_written(key->path);
    return ok;
}

} // namespace

// The root, the subkey and the access arguments are ignored, as there is only one key. A missing
// or malformed file still opens successfully, with its values unset.
long win32_reg_open_key(void*, const char*, uint32_t, uint32_t, PrefsKey** key_out) {
    if (key_out) *key_out = nullptr;
    auto* key = static_cast<PrefsKey*>(std::calloc(1, sizeof(PrefsKey)));
    if (!key) return WIN32_ERROR_FILE_NOT_FOUND;
    // SDL creates the folder if needed and ends the path with a separator, so the file name is
    // simply appended. The string is SDL's and goes back through SDL_free.
    char* folder = SDL_GetPrefPath(PREFS_ORGANISATION, PREFS_APPLICATION);
    if (!folder) {
        std::free(key);
        return WIN32_ERROR_FILE_NOT_FOUND;
    }
    size_t size = std::strlen(folder) + std::strlen(PREFS_FILE_NAME) + 1;
    key->path = static_cast<char*>(std::malloc(size));
    if (key->path) std::snprintf(key->path, size, "%s%s", folder, PREFS_FILE_NAME);
    SDL_free(folder);
    if (!key->path) {
        std::free(key);
        return WIN32_ERROR_FILE_NOT_FOUND;
    }
    LoadPrefsFile(key);
    if (key_out)
        *key_out = key;
    else
        win32_reg_close_key(key);
    return WIN32_ERROR_SUCCESS;
}

// Gives a value only if it is set and the buffer holds at least 4 bytes. Asking for the size
// alone, with null data, is answered with not found.
long win32_reg_query_value(PrefsKey* key, const char* name, uint32_t*, uint32_t* type_out,
                           void* data, uint32_t* size) {
    int index = PrefsIndex(name);
    if (!key || index < 0 || !*PrefsSetFlag(key, index) || !data || !size || *size < 4)
        return WIN32_ERROR_FILE_NOT_FOUND;
    uint32_t value = *PrefsValue(key, index);
    // Copied as bytes, because the caller's buffer need not be aligned for a 32-bit number.
    std::memcpy(data, &value, sizeof value);
    *size = 4;
    if (type_out) *type_out = WIN32_REG_DWORD;
    return WIN32_ERROR_SUCCESS;
}

// Only the 32-bit type is accepted. A null key or unknown name is caught by win32_reg_set_values,
// which does the storing.
long win32_reg_set_value(PrefsKey* key, const char* name, uint32_t, uint32_t type, const void* data,
                         uint32_t size) {
    if (type != WIN32_REG_DWORD || !data || size < 4) return WIN32_ERROR_FILE_NOT_FOUND;
    uint32_t value;
    std::memcpy(&value, data, sizeof value);
    return win32_reg_set_values(key, 1, &name, &value);
}

long win32_reg_set_values(PrefsKey* key, int count, const char* const* names,
                          const uint32_t* values) {
    if (!key || count < 1 || !names || !values) return WIN32_ERROR_FILE_NOT_FOUND;
    // Every name is checked before anything changes, so one unknown name leaves the key and the
    // file untouched.
    for (int i = 0; i < count; ++i)
        if (PrefsIndex(names[i]) < 0) return WIN32_ERROR_FILE_NOT_FOUND;
    for (int i = 0; i < count; ++i) {
        const int index = PrefsIndex(names[i]);
        *PrefsValue(key, index) = values[i];
        *PrefsSetFlag(key, index) = 1;
    }
    // One save covers the whole batch. If it fails, the key still holds the new values while the
    // file keeps the old ones.
    return SavePrefsFile(key) ? WIN32_ERROR_SUCCESS : WIN32_ERROR_FILE_NOT_FOUND;
}

void win32_set_prefs_written_hook_for_test(void (*written)(const char* path)) {
    s_prefs_written = written;
}

long win32_reg_close_key(PrefsKey* key) {
    if (key) {
        std::free(key->path);
        std::free(key);
    }
    return WIN32_ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Message box

int sdl_video_is_headless() {
    // Asked only when video runs: otherwise SDL records an error for the asking thread.
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    // Before video starts, the environment is the only sign of which driver is wanted.
    if (!driver) driver = SDL_getenv("SDL_VIDEODRIVER");
    if (!driver) return 0;
    return SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0;
}

// No box can reach a person: a headless driver, or no display to open one on.
static int MessageBoxCannotShow() {
    if (sdl_video_is_headless()) return 1;
#if defined(__linux__) || defined(__unix__)
    const char* x11 = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    // One of the two displays is enough; a variable set to an empty string counts as unset.
    if ((!x11 || !*x11) && (!wayland || !*wayland)) return 1;
#endif
    return 0;
}

int win32_message_box(SDL_Window* parent, const char* text, const char* caption, uint32_t flags) {
    if (!text) text = "";
    if (!caption) caption = "";
    // Written to stderr before any box is tried, so the message is kept even where none can
    // appear.
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    if (MessageBoxCannotShow()) return WIN32_IDOK;
    Uint32 kind = (flags & WIN32_MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    SDL_ShowSimpleMessageBox(kind, caption, text, parent);
    // The answer is OK whichever buttons the flags asked for, as the box has just one.
    return WIN32_IDOK;
}

// ---------------------------------------------------------------------------------------------
// Keyboard state

KeypadState keypadState = {};
// Stands in for SDL's keyboard while it is not null. It is borrowed, so it must stay valid until
// it is replaced, and it must reach every scancode read below.
static const uint8_t* s_key_state_array = nullptr;

void win32_set_key_state_array(const uint8_t* state) {
    s_key_state_array = state;
}

static const uint8_t* KeyStateSource() {
    if (s_key_state_array) return s_key_state_array;
    // SDL's array changes only as events are pumped; without this a caller polling in a loop would
    // keep seeing the same state.
    SDL_PumpEvents();
    return SDL_GetKeyboardState(nullptr);
}

static int AnyHeld(const uint8_t* keys, std::initializer_list<SDL_Scancode> codes) {
    for (SDL_Scancode code : codes)
        if (keys[code]) return 1;
    return 0;
}

// Gives WIN32_KEY_HELD or 0, and 0 for a key it does not map. Scancodes name physical keys, so a
// keypad key counts as its navigation twin whatever Num Lock says.
int16_t win32_get_async_key_state(int virtual_key) {
    const uint8_t* keys = KeyStateSource();
    if (!keys) return 0;
    int held = 0;
    switch (virtual_key) {
    case VK_CLEAR:
        held = keys[SDL_SCANCODE_KP_5];
        break;
    case VK_SHIFT:
        held = AnyHeld(keys, {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT});
        break;
    case VK_CONTROL:
        // Keypad digits and the navigation keys carry Control on some keyboards; with one of them
        // held Control does not count.
        held = AnyHeld(keys, {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL}) &&
               !AnyHeld(keys,
                        {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN,
                         SDL_SCANCODE_HOME, SDL_SCANCODE_PAGEUP, SDL_SCANCODE_END,
                         SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2,
                         SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_7,
                         SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9});
        break;
    case VK_PRIOR:
        held = AnyHeld(keys, {SDL_SCANCODE_PAGEUP, SDL_SCANCODE_KP_9});
        break;
    case VK_NEXT:
        held = AnyHeld(keys, {SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_KP_3});
        break;
    case VK_END:
        held = AnyHeld(keys, {SDL_SCANCODE_END, SDL_SCANCODE_KP_1});
        break;
    case VK_HOME:
        held = AnyHeld(keys, {SDL_SCANCODE_HOME, SDL_SCANCODE_KP_7});
        break;
    case VK_LEFT:
        held = AnyHeld(keys, {SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_4});
        break;
    case VK_UP:
        held = AnyHeld(keys, {SDL_SCANCODE_UP, SDL_SCANCODE_KP_8});
        break;
    case VK_RIGHT:
        held = AnyHeld(keys, {SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_6});
        break;
    case VK_DOWN:
        held = AnyHeld(keys, {SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_2});
        break;
    case VK_INSERT:
        held = AnyHeld(keys, {SDL_SCANCODE_INSERT, SDL_SCANCODE_KP_0});
        break;
    case VK_DELETE:
        held = AnyHeld(keys, {SDL_SCANCODE_DELETE, SDL_SCANCODE_KP_PERIOD});
        break;
    case VK_OEM_COMMA:
        held = keys[SDL_SCANCODE_COMMA];
        break;
    case VK_OEM_PERIOD:
        held = keys[SDL_SCANCODE_PERIOD];
        break;
    default:
        break;
    }
    return held ? WIN32_KEY_HELD : int16_t(0);
}

int IsShiftDown() {
    return win32_get_async_key_state(VK_SHIFT) != 0;
}

// Returns 0 or 1 to override the Control key, or -1 to leave it to the keyboard.
static int (*s_recorded_ctrl)() = nullptr;

void win32_set_ctrl_key_hook(int (*recorded_state)()) {
    s_recorded_ctrl = recorded_state;
}

int IsCtrlDown() {
    // A recorded state comes before the keyboard, so the rule about navigation keys in
    // win32_get_async_key_state does not apply to it.
    const int recorded = s_recorded_ctrl ? s_recorded_ctrl() : -1;
    if (recorded != -1) return recorded != 0;
    return win32_get_async_key_state(VK_CONTROL) != 0;
}

int GetAltKey() {
    return nAltKey;
}

// Refreshes every field of keypadState, then returns a single XT code, the first match in the
// order below, or 0 when nothing is held.
int ReadKeypadKeys() {
    KeypadState& k = keypadState;
    auto held = [](int vk) { return uint8_t(win32_get_async_key_state(vk) != 0); };
    k.home = held(VK_HOME);
    k.up = held(VK_UP);
    k.page_up = held(VK_PRIOR);
    k.left = held(VK_LEFT);
    k.right = held(VK_RIGHT);
    k.end = held(VK_END);
    k.down = held(VK_DOWN);
    k.page_down = held(VK_NEXT);
    k.clear = held(VK_CLEAR);
    k.period = held(VK_OEM_PERIOD);
    k.comma = held(VK_OEM_COMMA);
    k.insert = held(VK_INSERT);
    k.del = held(VK_DELETE);
    if (k.home) return XT_HOME;
    if (k.page_up) return XT_PAGE_UP;
    if (k.end) return XT_END;
    if (k.page_down) return XT_PAGE_DOWN;
    // Comma and period share their codes with Insert and Delete.
    if (k.comma || k.insert) return XT_INSERT;
    if (k.del || k.period) return XT_DELETE;
    if (k.clear) return XT_KEYPAD_5;
    // Two arrows make a diagonal, named by the keypad corner: Up with Left is Home, Up with Right
    // is Page Up. Left wins if both sides are held, and Up wins over Down.
    if (k.up) return k.left ? XT_HOME : k.right ? XT_PAGE_UP : XT_UP;
    if (k.down) return k.left ? XT_END : k.right ? XT_PAGE_DOWN : XT_DOWN;
    if (k.left) return XT_LEFT;
    if (k.right) return XT_RIGHT;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Cursor

int win32_set_cursor_pos(int x, int y) {
    SDL_Window* window = SDL_GetKeyboardFocus();
    if (!window) window = SDL_GetMouseFocus();
    // The demo centres the pointer in its window whenever it takes the input, focus or not (a
    // headless window never gets focus): the motion the warp reports is where the demo's
    // steering reads the pointer back.
    if (!window && demo_window_renderer()) window = SDL_RenderGetWindow(demo_window_renderer());
    if (!window) return 0;
    int wx = 0, wy = 0;
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    int logical_w = 0, logical_h = 0;
    if (renderer) SDL_RenderGetLogicalSize(renderer, &logical_w, &logical_h);
    // A renderer with a logical size does its own scaling and borders, so SDL converts the point.
    // Any other window goes through display_frame_to_window, and the pointer stays put if that
    // fails.
    if (renderer && logical_w > 0 && logical_h > 0) {
        SDL_RenderLogicalToWindow(renderer, float(x), float(y), &wx, &wy);
    } else if (!display_frame_to_window(window, x, y, &wx, &wy)) {
        return 0;
    }
    SDL_WarpMouseInWindow(window, wx, wy);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Tick clock and debug output

static uint32_t s_tick_clock_start_ms = 0;

void StartTickClock() {
    // The start lies ahead of the clock by a masked random amount, so the count from GetGameTicks
    // need not begin at 0.
    s_tick_clock_start_ms = clock_now_ms() + uint32_t(std::rand() & 0x36EE80);
}

uint32_t GameTicksFrom(uint32_t start_ms, uint32_t now_ms) {
    // Sixty ticks a second, rounded down: 16 ms give 0 and 17 ms give 1. The unsigned difference
    // holds when the millisecond clock wraps: from 0xFFFFFF00 to 0xF4 is 500 ms, or 30 ticks.
    return ((now_ms - start_ms) * 60u) / 1000u;
}

uint32_t GetGameTicks() {
    return GameTicksFrom(s_tick_clock_start_ms, clock_now_ms());
}

void DebugPrint(const char* text) {
    win32_output_debug_string(text);
}

// ---------------------------------------------------------------------------------------------
// Audio start-up lock

static std::mutex s_audio_startup_mutex;

void audio_startup_lock() {
    // Taken at once when free. Only a thread that has to wait measures the time and logs it.
    if (s_audio_startup_mutex.try_lock()) return;
    const uint64_t start_ms = SDL_GetTicks64();
    s_audio_startup_mutex.lock();
    std::fprintf(stderr, "audio: thread %lu waited %llu ms for another device's start-up\n",
                 static_cast<unsigned long>(SDL_ThreadID()),
                 static_cast<unsigned long long>(SDL_GetTicks64() - start_ms));
}

void audio_startup_unlock() {
    // Must run on the thread that took the lock. The mutex is not recursive, so that thread may
    // not take it a second time before this.
    s_audio_startup_mutex.unlock();
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void win32_reset_state() {
    // Kills the timers first, while the slots still hold the SDL ids needed to remove them; the
    // wipe that follows would lose them.
    for (const TimerSlot& slot : s_timer_slots)
        if (slot.callback) win32_time_kill_event(slot.id);
    std::fill(std::begin(s_timer_slots), std::end(s_timer_slots), TimerSlot{});
    // Written directly and not through an unlock, so no other thread may be using the timers
    // during a reset.
    s_timer_lock = 0;
    s_current_timer_slot = nullptr;
    s_timer_generation = 0;
    keypadState = {};
    s_key_state_array = nullptr;
    s_tick_clock_start_ms = 0;
}
