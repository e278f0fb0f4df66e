// Containers of any bytes, read from memory and from a file through the game's loaders: every
// entry extracted, sized, loaded into a new block and into a small tagged block.
#include "engine/memory.h"
#include "engine/packet.h"
#include "tests/fuzz/fuzz_file.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const std::string& FuzzFile() {
    return FuzzInputPath("packet-fuzz", ".dat");
}

bool WriteInput(const uint8_t* data, size_t size) {
    return WriteFuzzInput(FuzzFile(), data, size);
}

} // namespace

FUZZ_TARGET(data, size) {
    const int entries = 6;
    // Starts at -1 so that a negative index is tried as well as indexes past the last entry of a
    // short container.
    for (int n = -1; n < entries; ++n) {
        uint8_t* out = nullptr;
        size_t out_size = 0;
        if (packet_extract_entry(data, size, n, &out, &out_size)) {
            if (!out || out_size == 0 || out_size > PACKET_ENTRY_LIMIT) std::abort();
            std::free(out);
        } else if (out || out_size) {
            // A refused entry must leave both outputs as they were set above, null and 0, so there
            // is nothing to free.
            std::abort();
        }
    }

    if (!WriteInput(data, size)) return 0;
    const char* name = FuzzFile().c_str();
    // Taken before the small block is allocated, so the comparison at the end covers that block
    // and each one PacketLoad returns.
    int32_t before = nGuardedCurrent;
    void* small = AllocMem(64, MEM_TAGGED);
    for (int n = 0; n < entries; ++n) {
        int32_t entry_size = PacketSize(name, n);
        void* block = PacketLoad(name, n, nullptr, 0);
        if (block) {
            if (entry_size < 0 || MemBytesAvailable(block) != entry_size) std::abort();
            if (!HasMemTag(block)) std::abort();
            FreeMem(block);
        }
        // The load runs for every entry, reusing one block; an entry of 65 bytes must be refused,
        // one of 64 may fit.
        if (PacketLoad(name, n, small, 0) && entry_size > 64) std::abort();
        PacketEntry entry;
        if (PacketOpen(name, n, &entry)) {
            uint8_t chunk[16];
            // A failed read has to end the loop, since nPosition might then never reach nLength.
            while (entry.nPosition < entry.nLength)
                if (!PacketStreamRead(&entry, chunk, sizeof chunk)) break;
            CloseFile(entry.hFile);
        }
    }
    FreeMem(small);
    if (nGuardedCurrent != before) std::abort();
    return 0;
}
