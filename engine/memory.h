// The game's memory: the guarded heap and its counters, tagged blocks and the mem-push stack.
//
// Every block the game allocates for its resources comes from AllocMem and goes back through
// FreeMem or FreeAndClear. A guarded block sits between two 1024-byte bands of 0xAB that are
// checked when it is freed. A tagged block (flag MEM_TAGGED) starts with a 16-byte header: a
// pointer slot for the shape code's converted form, then the tag "vorn" and four zero bytes;
// the caller gets the address behind the header. Shapes check the tag through HasMemTag.
//
// Built with PRISM_PLAIN_MALLOC, AllocMem gives plain blocks of the exact size from malloc, so
// the sanitizers see every overrun at once; the counters, tags and the mem-push stack work the
// same, and GuardedAlloc still gives guarded blocks.
//
// Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t MEM_TAGGED = 0x40;    // AllocMem flag: tagged and pushed block
constexpr size_t MEM_GUARD_BYTES = 1024; // each guard band
constexpr uint8_t MEM_GUARD_FILL = 0xAB;
constexpr int MEM_GUARD_WORDS = 256; // 32-bit words checked per band
constexpr size_t MEM_TAG_HEADER_BYTES = 16;
constexpr uint32_t MEM_TAG_WORD = 0x6E726F76u; // "vorn" as a little-endian word
constexpr int MEM_PUSH_LIMIT = 4096;           // records on the mem-push stack
constexpr int32_t DOS_FREE_MEMORY_BYTES = 4096000;

#if defined(PRISM_PLAIN_MALLOC) && PRISM_PLAIN_MALLOC
constexpr bool MEM_PLAIN_MALLOC = true;
#else
constexpr bool MEM_PLAIN_MALLOC = false;
#endif

// Byte counts of the callers' blocks, without bands or headers' bookkeeping.
extern int32_t nGuardedCurrent; // bytes now allocated
extern int32_t nGuardedMax;     // the most ever allocated at once
extern int32_t nGuardedTotal;   // bytes allocated over the run

// A zero-filled block of `size` bytes, or null when the system has no memory (nothing is then
// recorded). MEM_TAGGED makes it a tagged block; no other flag bit changes anything.
void* AllocMem(uint32_t size, uint32_t flags);
// Releases a block given the address AllocMem returned. Null or unknown pointers do nothing.
// The free hook hears of it first (the flight clears its ship-art cache), and a block held in a
// tagged block's pointer slot (a shape's converted form) is released with it.
void FreeMem(void* block);
// The flight registers its ship-art cache's clean-up at start-up; null: nobody is told.
void mem_set_free_hook(void (*freeing)(const void* block));
// Told of every freed block with its size, so that copies of the shapes in it are dropped (the
// OpenGL presenter's sprite atlas); registered at start-up, null: nobody is told.
void mem_set_block_free_hook(void (*freeing)(const void* block, int64_t size_bytes));
// Where a block's bytes came from ("CINEMA.PAK entry 2"), so that a fault found in them later
// (a shape drawn long after its load) names the file and entry. Kept until the block is freed
// or noted again; null when none was noted.
void mem_note_origin(const void* block, const char* file_name, int entry);
const char* mem_origin(const void* block);
// Frees the block a variable holds and sets the variable to null.
template <class T> inline void FreeAndClear(T** variable) {
    if (variable && *variable) {
        FreeMem(const_cast<void*>(static_cast<const void*>(*variable)));
        *variable = nullptr;
    }
}

// Returns pointer + |step| and records that address with the step; step 0 records nothing.
// With SR1_PRISM_HEAP_TRACE set, each push is traced to standard output.
void* MemPush(void* pointer, int32_t step);
// 1 when the oldest record of this address has a negative step (a tagged block), else 0.
int IsPushed(const void* pointer);
// The address the pointer was pushed from, removing the records passed on the way.
void* MemPop(void* pointer);
// Records on the mem-push stack now.
int MemPushCount();

// The guarded heap under AllocMem and FreeMem. GuardedFree checks both bands (the lower one
// first) and ends the program with the corruption report when one is damaged.
void* GuardedAlloc(uint32_t size);
void GuardedFree(void* pointer);

// The grade of a damaged band: "NAUGHTY" (1..64 words), "BAD", "SEVERE", "EXTREME" (193 up).
const char* MemCorruptionGrade(int damaged_words);
// "Memory at %p %swritten. Corruption : (%i/%i) %s" into `text`.
void FormatMemoryCorruption(char* text, size_t size, const void* pointer, int damaged_words,
                            const char* side);
// Shows the corruption text in a "NOTICE" box and ends the program as a failure.
[[noreturn]] void ReportMemoryCorruption(const void* pointer, int damaged_words, const char* side);

// The memory mode the game's initialisation measures; the flight's loaders read it.
constexpr int32_t VGA_MEMORY_BUDGET_BYTES = 258000;
constexpr uint32_t NEAR_MEMORY_BYTES = 32768; // the near heap the DOS run-time reported
extern uint8_t bShowMemoryStats;              // the developer memory display is drawn
extern int16_t bExpandedMemory;               // selects the resident-art preload
extern int32_t nMemoryMode;                   // 2 after initialize
extern int32_t nInitialFreeMemory;            // the free-memory figure initialize takes
extern int32_t nMemoryLeft;                   // that less the VGA budget
// The developer memory display on screenTextWindow; 0.
int DrawMemoryStats();

// The retired DOS free-memory queries: always DOS_FREE_MEMORY_BYTES.
int32_t DosFreeMemory(int kind);
int32_t DosFreeMemoryOfType(int kind);

// Tagged blocks, for the shape code: 1 when `block` is the address of a live tagged block whose
// header still holds the tag. Never reads memory outside a live block.
int HasMemTag(const void* block);
// The header's pointer slot of a tagged block (null for any other pointer).
void* GetMemTagSlot(const void* block);
// Sets it; does nothing unless HasMemTag(block).
void SetMemTagSlot(void* block, void* value);

// Bytes from `pointer` to the end of the live heap block it lies in (a pointer just past the
// end gives 0), or -1 when it lies in none. The loaders check destinations with it.
int64_t MemBytesAvailable(const void* pointer);

// Every global of this module back to its start value (for tests that run one after another).
void ResetMemoryState();
