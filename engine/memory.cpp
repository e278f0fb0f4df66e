/*
 * Keeps a record of each block it allocates in a map ordered by address, so that a pointer can be
 * checked, measured or traced back to its block. Guarded blocks lie between two filled bands that
 * are checked on release. Tagged blocks carry a header in front of the caller's address, and the
 * push list remembers the way back to the real start. FreeMem undoes this in order: owned copy,
 * hooks, origin, push record, then the heap block. Only the origin names are under a lock; the
 * heap map, counters and push list rely on calls not overlapping.
 */
#include "engine/memory.h"

#include "engine/colors.h"
#include "engine/game_exit.h"
#include "engine/text.h"
#include "platform/byte_order.h"
#include "platform/console.h"
#include "platform/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <new>
#include <algorithm>
#include <iterator>

// The three counters cover plain blocks as well as guarded ones. They add the sizes asked of
// HeapAlloc, tag headers included and guard bands left out; freeing lowers the current figure
// alone.
int32_t nGuardedCurrent = 0;
int32_t nGuardedMax = 0;
int32_t nGuardedTotal = 0;

uint8_t bShowMemoryStats = 0;
int16_t bExpandedMemory = 0;
int32_t nMemoryMode = 0;
int32_t nInitialFreeMemory = 0;
int32_t nMemoryLeft = 0;

// Told of every block FreeMem releases, before it goes (the flight's ship-art cache).
static void (*s_free_hook)(const void* block) = nullptr;

void mem_set_free_hook(void (*freeing)(const void* block)) {
    s_free_hook = freeing;
}

// Called after s_free_hook, with the number of bytes from the caller's address to the block's end.
static void (*s_block_free_hook)(const void* block, int64_t size_bytes) = nullptr;

void mem_set_block_free_hook(void (*freeing)(const void* block, int64_t size_bytes)) {
    s_block_free_hook = freeing;
}

namespace {

// One live block, keyed by the address its caller holds. A guarded block's allocation starts
// MEM_GUARD_BYTES before that address; a plain one starts at it.
struct HeapNode {
    // Without the guard bands, but with the tag header if there is one.
    uint32_t size;
    bool guarded;
};

// Never destroyed, so blocks freed while the process exits still find it.
std::map<uintptr_t, HeapNode>& Heap() {
    static auto* heap = new std::map<uintptr_t, HeapNode>;
    return *heap;
}

// The block the last search found: the text and shape code ask of the same font or shape for
// every glyph and frame. Only a pointer strictly inside it is answered from it (one at its end
// may be the start of the next block); freeing it forgets it.
const std::pair<const uintptr_t, HeapNode>* g_last_found = nullptr;

struct PushRecord {
    // The signed step as passed; `address` has already been moved by its magnitude.
    int32_t step;
    uint8_t* address;
};
PushRecord g_push[MEM_PUSH_LIMIT];
int g_push_count = 0;

bool HeapTraceOn() {
    const char* value = std::getenv("SR1_PRISM_HEAP_TRACE");
    return value && value[0] && std::strcmp(value, "0") != 0;
}

void CountAllocation(uint32_t size) {
    // The running total wraps after 4 GiB of allocations, as a 32-bit counter does.
    nGuardedTotal = int32_t(uint32_t(nGuardedTotal) + uint32_t(size));
    nGuardedCurrent = int32_t(uint32_t(nGuardedCurrent) + uint32_t(size));
    if (nGuardedCurrent > nGuardedMax) nGuardedMax = nGuardedCurrent;
}

void* HeapAlloc(uint32_t size, bool guarded) {
    // A plain block of 0 bytes still takes 1, so that malloc gives it an address of its own to
    // serve as the map key.
    size_t total = guarded ? size_t(size) + 2 * MEM_GUARD_BYTES : (size ? size_t(size) : 1);
    uint8_t* start = static_cast<uint8_t*>(std::malloc(total));
    if (!start) return nullptr;
    uint8_t* block = guarded ? start + MEM_GUARD_BYTES : start;
    try {
        Heap().emplace(reinterpret_cast<uintptr_t>(block), HeapNode{size, guarded});
    } catch (const std::bad_alloc&) {
        // A block missing from the map could never be released by HeapFree, so failing to record
        // it counts as a failed allocation.
        std::free(start);
        return nullptr;
    }
    if (guarded) {
        std::memset(start, MEM_GUARD_FILL, MEM_GUARD_BYTES);
        std::memset(block + size, MEM_GUARD_FILL, MEM_GUARD_BYTES);
    }
    std::memset(block, 0, size);
    CountAllocation(size);
    return block;
}

// Counts words, not bytes: one changed byte and four changed bytes in the same word both count as
// 1.
int DamagedWords(const uint8_t* band) {
    int damaged = 0;
    for (int w = 0; w < MEM_GUARD_WORDS; ++w) {
        const uint8_t* word = band + 4 * w;
        if (word[0] != MEM_GUARD_FILL || word[1] != MEM_GUARD_FILL || word[2] != MEM_GUARD_FILL ||
            word[3] != MEM_GUARD_FILL)
            ++damaged;
    }
    return damaged;
}

void HeapFree(void* pointer) {
    auto& heap = Heap();
    auto it = heap.find(reinterpret_cast<uintptr_t>(pointer));
    // An address that is not the start of a live block, null included, is ignored.
    if (it == heap.end()) return;
    uint8_t* block = static_cast<uint8_t*>(pointer);
    HeapNode node = it->second;
    if (node.guarded) {
        int under = DamagedWords(block - MEM_GUARD_BYTES);
        if (under) ReportMemoryCorruption(pointer, under, "under");
        int over = DamagedWords(block + node.size);
        if (over) ReportMemoryCorruption(pointer, over, "over");
    }
    nGuardedCurrent = int32_t(uint32_t(nGuardedCurrent) - uint32_t(node.size));
    // Map nodes stay in place while others come and go, so the remembered pointer holds until its
    // own node is erased. It has to be dropped before that.
    if (g_last_found == &*it) g_last_found = nullptr;
    heap.erase(it);
    std::free(node.guarded ? block - MEM_GUARD_BYTES : block);
}

// The live block whose bytes (or end) hold `pointer`.
const std::pair<const uintptr_t, HeapNode>* FindContaining(const void* pointer) {
    uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
    if (g_last_found && p >= g_last_found->first &&
        p - g_last_found->first < g_last_found->second.size)
        return g_last_found;
    auto& heap = Heap();
    // upper_bound finds the first block that starts after p, so the one before it is the sole
    // candidate. For a block at 1000 with 100 bytes, 1100 is accepted as its end and 1101 is
    // refused.
    auto it = heap.upper_bound(p);
    if (it == heap.begin()) return nullptr;
    --it;
    if (p - it->first > it->second.size) return nullptr;
    g_last_found = &*it;
    return g_last_found;
}

} // namespace

void* GuardedAlloc(uint32_t size) {
    return HeapAlloc(size, true);
}
// Unlike FreeMem, this calls no hook and pops no push record, so it takes exactly the address that
// GuardedAlloc gave.
void GuardedFree(void* pointer) {
    HeapFree(pointer);
}

void* AllocMem(uint32_t size, uint32_t flags) {
    if (!(flags & MEM_TAGGED)) return HeapAlloc(size, !MEM_PLAIN_MALLOC);
    // Adding the header to a larger size would wrap around 32 bits and allocate far too little.
    if (size > UINT32_MAX - MEM_TAG_HEADER_BYTES) return nullptr;
    uint8_t* block =
        static_cast<uint8_t*>(HeapAlloc(size + uint32_t(MEM_TAG_HEADER_BYTES), !MEM_PLAIN_MALLOC));
    if (!block) return nullptr;
    // The pointer slot is already zero; the tag is "vorn" and four zero bytes.
    write_le32(block + 8, MEM_TAG_WORD);
    write_le32(block + 12, 0);
    // MemPush moves forward by the step's magnitude, to the first byte after the header. The
    // negative sign is what makes IsPushed answer 1 for this block.
    return MemPush(block, -int32_t(MEM_TAG_HEADER_BYTES));
}

namespace {

// Never destroyed: blocks are still freed while the program's statics are torn down.
struct Origins {
    std::mutex lock;
    std::map<const void*, std::string> of;
};
Origins& BlockOrigins() {
    static Origins* origins = new Origins;
    return *origins;
}

void ForgetOrigin(const void* block) {
    Origins& origins = BlockOrigins();
    std::lock_guard<std::mutex> hold(origins.lock);
    origins.of.erase(block);
}

} // namespace

void FreeMem(void* block) {
    if (!block) return;
    // A tagged block owns what its header slot points at (a shape's converted copy).
    if (void* owned = GetMemTagSlot(block)) {
        // Cleared first, so a hook that reads the slot below gets null and not the address of the
        // freed copy.
        SetMemTagSlot(block, nullptr);
        FreeMem(owned);
    }
    if (s_free_hook) s_free_hook(block);
    // The size has to be taken while the block is still in the map. For a tagged block it leaves
    // out the header, as it is measured from the caller's address.
    if (s_block_free_hook) s_block_free_hook(block, MemBytesAvailable(block));
    // Otherwise a later block at the same address would inherit this one's name.
    ForgetOrigin(block);
    // The heap knows a tagged block by its header's address, which MemPop recovers while removing
    // the push record.
    HeapFree(MemPop(block));
}

void mem_note_origin(const void* block, const char* file_name, int entry) {
    if (!block) return;
    Origins& origins = BlockOrigins();
    std::lock_guard<std::mutex> hold(origins.lock);
    // Noting a block again replaces its earlier origin.
    origins.of[block] =
        std::string(file_name ? file_name : "?") + " entry " + std::to_string(entry);
}

const char* mem_origin(const void* block) {
    Origins& origins = BlockOrigins();
    std::lock_guard<std::mutex> hold(origins.lock);
    auto found = origins.of.find(block);
    // The text belongs to the map: it is valid until the block is freed, noted again or the module
    // is reset.
    return found == origins.of.end() ? nullptr : found->second.c_str();
}

void* MemPush(void* pointer, int32_t step) {
    if (step == 0) return pointer;
    if (HeapTraceOn()) std::printf("push %p by %d\n", pointer, int(step));
    // ExitGame does not return, so the store below stays inside the array.
    if (g_push_count >= MEM_PUSH_LIMIT) ExitGame("qq mem push overflow");
    // Steps of -16 and 16 both give pointer + 16; the sign is just kept in the record.
    uint8_t* address = static_cast<uint8_t*>(pointer) + (step < 0 ? -int64_t(step) : step);
    g_push[g_push_count++] = PushRecord{step, address};
    return address;
}

int IsPushed(const void* pointer) {
    for (int i = 0; i < g_push_count; ++i)
        if (g_push[i].address == pointer) return g_push[i].step < 0 ? 1 : 0;
    return 0;
}

// Undoes nested pushes until no record matches. With 1000 pushed by -16 to 1016 and then by 8 to
// 1024, popping 1024 goes back through 1016 to 1000. An address that was never pushed comes back
// unchanged.
void* MemPop(void* pointer) {
    uint8_t* p = static_cast<uint8_t*>(pointer);
    for (;;) {
        int found = -1;
        for (int i = 0; i < g_push_count; ++i) {
            if (g_push[i].address == p) {
                found = i;
                break;
            }
        }
        if (found < 0) return p;
        int32_t step = g_push[found].step;
        p -= (step < 0 ? -int64_t(step) : step);
        // The last record fills the gap, so the list does not keep the order of the pushes.
        g_push[found] = g_push[--g_push_count];
    }
}

int MemPushCount() {
    return g_push_count;
}

// Each limit belongs to the higher grade: 64 words are still NAUGHTY, 65 are BAD.
const char* MemCorruptionGrade(int damaged_words) {
    if (damaged_words >= 193) return "EXTREME";
    if (damaged_words >= 129) return "SEVERE";
    if (damaged_words >= 65) return "BAD";
    return "NAUGHTY";
}

void FormatMemoryCorruption(char* text, size_t size, const void* pointer, int damaged_words,
                            const char* side) {
    // `side` is the first half of a word: "under" prints as "underwritten".
    std::snprintf(text, size, "Memory at %p %swritten. Corruption : (%i/%i) %s", pointer, side,
                  damaged_words, MEM_GUARD_WORDS, MemCorruptionGrade(damaged_words));
}

void ReportMemoryCorruption(const void* pointer, int damaged_words, const char* side) {
    char text[160];
    FormatMemoryCorruption(text, sizeof text, pointer, damaged_words, side);
    // Also in the log, for runs where nobody sees the box.
    LogPrintf("%s\n", text);
    FatalNotice(text);
}

// A fixed figure: neither the argument nor what has been allocated changes it.
int32_t DosFreeMemory(int) {
    return DOS_FREE_MEMORY_BYTES;
}
int32_t DosFreeMemoryOfType(int) {
    return DOS_FREE_MEMORY_BYTES;
}

int HasMemTag(const void* block) {
    if (!block) return 0;
    const uint8_t* header = static_cast<const uint8_t*>(block) - MEM_TAG_HEADER_BYTES;
    const uintptr_t key = reinterpret_cast<uintptr_t>(header);
    const HeapNode* node = nullptr;
    // The header may be read only once its address is known to start a live block; for any other
    // pointer the bytes in front could lie outside the heap's blocks. The remembered block spares
    // the map search.
    if (g_last_found && g_last_found->first == key) {
        node = &g_last_found->second;
    } else {
        auto& heap = Heap();
        auto it = heap.find(key);
        if (it == heap.end()) return 0;
        node = &it->second;
    }
    if (node->size < MEM_TAG_HEADER_BYTES) return 0;
    return read_le32(header + 8) == MEM_TAG_WORD ? 1 : 0;
}

void* GetMemTagSlot(const void* block) {
    // Null can mean either no tag or an empty slot.
    if (!HasMemTag(block)) return nullptr;
    void* value;
    std::memcpy(&value, static_cast<const uint8_t*>(block) - MEM_TAG_HEADER_BYTES, sizeof value);
    return value;
}

void SetMemTagSlot(void* block, void* value) {
    if (!HasMemTag(block)) return;
    std::memcpy(static_cast<uint8_t*>(block) - MEM_TAG_HEADER_BYTES, &value, sizeof value);
}

int64_t MemBytesAvailable(const void* pointer) {
    if (!pointer) return -1;
    auto node = FindContaining(pointer);
    if (!node) return -1;
    // A pointer 30 bytes into a 100-byte block gives 70, and one at its end gives 0, which is
    // distinct from the -1 for an unknown address.
    return int64_t(node->first + node->second.size - reinterpret_cast<uintptr_t>(pointer));
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetMemoryState() {
    {
        Origins& origins = BlockOrigins();
        std::lock_guard<std::mutex> hold(origins.lock);
        origins.of.clear();
    }
    // Live blocks stay in the heap map, so free them before a reset: afterwards their bytes are no
    // longer counted, and a tagged block has no push record to lead back to its start.
    nGuardedCurrent = 0;
    nGuardedMax = 0;
    nGuardedTotal = 0;
    std::fill(std::begin(g_push), std::end(g_push), PushRecord{});
    g_push_count = 0;
    bShowMemoryStats = 0;
    bExpandedMemory = 0;
    nMemoryMode = 0;
    nInitialFreeMemory = 0;
    nMemoryLeft = 0;
}

int DrawMemoryStats() {
    if (!bShowMemoryStats) return 0;
    TextWindow* saved = pCurrentTextWindow;
    SetWindowFont(&screenTextWindow, 1, acColorIndex[0], 0);
    char initial[16], current[16];
    std::snprintf(initial, sizeof initial, "%ld", long(nInitialFreeMemory));
    std::snprintf(current, sizeof current, "%ld", long(DosFreeMemory(0)));
    PrintText("%X%YCurrent NMem %d.", 0, 176, int32_t(NEAR_MEMORY_BYTES));
    PrintText("%X%YCurrent FMem %s.", 0, 184, current);
    PrintText("%X%YInitial FMem %s.", 0, 0, initial);
    // Gives the caller back the text window that was current before these lines were printed.
    SetTextWindow(saved);
    return 0;
}
