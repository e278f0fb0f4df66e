/*
 * Reads numbered entries out of container files, unpacks the LZW ones, and prompts for an install
 * disk when its marker file cannot be opened. The loaders that take a file index check the disk
 * first, then go through PacketLoad, which opens the container with PacketOpen, reads with
 * PacketStreamRead and closes the handle itself. The outcome travels in the shared nFileStatus:
 * the retry and error-report code decides by it, so nothing may overwrite it between a load and
 * that decision. Clean-up therefore saves and restores it. SetupDiskPromptWindow has to run before
 * the prompt can be drawn as a window; until then EnsureDiskPresent asks on the console.
 */
#include "engine/packet.h"

#include "engine/game_exit.h"
#include "engine/colors.h"
#include "engine/lzw.h"
#include "engine/memory.h"
#include "engine/raster.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "platform/byte_order.h"
#include "platform/console.h"
#include "platform/dib.h"
#include "platform/dos.h"
#include "platform/event_queue.h"
#include "platform/paths.h"
#include "platform/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <algorithm>
#include <iterator>

// Holds 0 for success, an errno value, or one of the FILE_STATUS_ codes. SeekFile leaves it alone
// when it succeeds, so there the return value tells the outcome, not this.
int16_t nFileStatus = 0;

namespace {

// Falls back to EIO when errno is 0, because a failure recorded as 0 would read as success in
// StatusEndsAttempts and ReportPacketError.
void SetStatusFromErrno() {
    nFileStatus = int16_t(errno ? errno : EIO);
}

// Closes a handle after a failure without touching the failure's status.
void CloseKeepingStatus(int handle) {
    int16_t status = nFileStatus;
    close(handle);
    nFileStatus = status;
}

// Returns a descriptor the caller must close, or -1 with the status set. A null path gives ENOENT,
// which is how a file index without a table record ends as an ordinary failed load.
int OpenResolved(const char* path, int mode, mode_t permissions = 0) {
    if (!path) {
        nFileStatus = ENOENT;
        return -1;
    }
    const std::string resolved = ResolveDataPath(path);
    if (mode == O_RDONLY) {
        // Never blocks on a FIFO or device standing in for a data file.
        FILE* file = OpenFileForReading(resolved.c_str(), 0);
        if (!file) {
            SetStatusFromErrno();
            return -1;
        }
        // fclose closes the stream's own descriptor, so a duplicate is taken first and outlives
        // it. The file position it inherits does not matter, since ReadUpTo seeks before it reads.
        const int handle = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
        std::fclose(file);
        if (handle < 0) {
            SetStatusFromErrno();
            return -1;
        }
        nFileStatus = 0;
        return handle;
    }
    int handle = open(resolved.c_str(), mode | O_CLOEXEC, permissions);
    if (handle < 0) {
        SetStatusFromErrno();
        return -1;
    }
    nFileStatus = 0;
    return handle;
}

// Reads up to `count` bytes at `offset`; the number read, or -1 with the status set.
int64_t ReadUpTo(int handle, int64_t offset, int64_t count, void* buffer) {
    if (count < 0 || offset < 0) {
        nFileStatus = EINVAL;
        return -1;
    }
    if (lseek(handle, off_t(offset), SEEK_SET) < 0) {
        SetStatusFromErrno();
        return -1;
    }
    uint8_t* to = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
        ssize_t n = read(handle, to + done, size_t(count - done));
        if (n < 0) {
            // A signal that arrives before any byte was read is no failure; the same read is
            // issued again.
            if (errno == EINTR) continue;
            SetStatusFromErrno();
            return -1;
        }
        // End of file is not an error at this level: the shorter count is returned with status 0,
        // and ReadExactly turns it into FILE_STATUS_TRUNCATED.
        if (n == 0) break;
        done += n;
    }
    nFileStatus = 0;
    return done;
}

// All `count` bytes or failure: a container cut short is an error, never zero-filled.
bool ReadExactly(int handle, int64_t offset, int64_t count, void* buffer) {
    int64_t n = ReadUpTo(handle, offset, count, buffer);
    if (n < 0) return false;
    if (n != count) {
        nFileStatus = FILE_STATUS_TRUNCATED;
        return false;
    }
    return true;
}

// Null for an index without a record. Callers pass that null on to PacketOpen, where OpenResolved
// refuses it.
const char* FileName(int file) {
    const FileTableEntry* record = FileTableRecord(file);
    return record ? record->szName : nullptr;
}

} // namespace

// ---- File calls ----

int FileOpen(const char* path) {
    return OpenResolved(path, O_RDWR);
}

int FileOpenRead(const char* path) {
    return OpenResolved(path, O_RDONLY);
}

// An existing file loses its contents at once. The owner-only permissions apply just when the file
// is created here.
int CreateFileForWrite(const char* path) {
    return OpenResolved(path, O_WRONLY | O_CREAT | O_TRUNC, S_IRUSR | S_IWUSR);
}

// Returns 0 only for an error. A read cut short by the end of the file still returns 1: asking for
// 100 bytes at offset 50 of a 120-byte file fills 70 and leaves the other 30 bytes of the buffer
// as they were.
int ReadFileAt(int handle, int32_t offset, int32_t count, void* buffer) {
    nFileStatus = 0;
    return ReadUpTo(handle, offset, count, buffer) < 0 ? 0 : 1;
}

// Continues after partial writes until all bytes are out. When a later write fails, the bytes
// already written stay in the file although the result is 0.
int WriteFileAt(int handle, int32_t offset, int32_t count, const void* data) {
    nFileStatus = 0;
    if (count < 0 || offset < 0) {
        nFileStatus = EINVAL;
        return 0;
    }
    if (lseek(handle, offset, SEEK_SET) < 0) {
        SetStatusFromErrno();
        return 0;
    }
    const uint8_t* from = static_cast<const uint8_t*>(data);
    int32_t done = 0;
    while (done < count) {
        ssize_t n = write(handle, from + done, size_t(count - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            SetStatusFromErrno();
            return 0;
        }
        done += int32_t(n);
    }
    return 1;
}

int32_t SeekFile(int handle, int32_t offset) {
    off_t position = lseek(handle, offset, SEEK_SET);
    if (position < 0) {
        SetStatusFromErrno();
        return -1;
    }
    return int32_t(position);
}

// Sets the status on success too, so failure paths use CloseKeepingStatus instead, or the reason
// for the failure would be lost.
int CloseFile(int handle) {
    nFileStatus = close(handle) == 0 ? 0 : FILE_STATUS_CLOSE_FAILED;
    return nFileStatus;
}

// ---- Containers ----

int PacketOpen(const char* name, int entry, PacketEntry* out) {
    // The container starts with its declared size in 4 bytes, followed by one 4-byte word per
    // entry: the low 24 bits are the entry's start, the high byte its kind.
    int handle = FileOpenRead(name);
    if (handle < 0) return 0;

    struct stat st;
    if (fstat(handle, &st) != 0) {
        SetStatusFromErrno();
        CloseKeepingStatus(handle);
        return 0;
    }
    int64_t file_size = st.st_size;

    uint8_t head[8];
    if (!ReadExactly(handle, 0, 8, head)) {
        CloseKeepingStatus(handle);
        return 0;
    }
    uint32_t declared_size = read_le32(head);
    uint32_t first = read_le32(head + 4);
    // The first entry's data begins where the table ends, so its start gives the number of
    // entries. A first word of 0x0100000C gives 0x00400002 after the division and subtraction, and
    // the cut to 16 bits drops what is left of the kind byte: 2 entries. A first word of 0 gives
    // -1, which refuses every entry number.
    int16_t count = int16_t(uint16_t(first / 4 - 1));
    if (entry < 0 || entry >= count) {
        nFileStatus = FILE_STATUS_NO_ENTRY;
        CloseKeepingStatus(handle);
        return 0;
    }

    uint8_t word[4];
    if (!ReadExactly(handle, 4 + 4 * int64_t(entry), 4, word)) {
        CloseKeepingStatus(handle);
        return 0;
    }
    uint32_t descriptor = read_le32(word);
    int64_t start = descriptor & 0xFFFFFF;
    int64_t end = declared_size;
    // No entry stores its length: it ends where the next one starts, and the last ends at the
    // declared size. With words 0x0000000C and 0x01000040, entry 0 runs from 12 to 64 and is 52
    // bytes long.
    if (entry != count - 1) {
        if (!ReadExactly(handle, 8 + 4 * int64_t(entry), 4, word)) {
            CloseKeepingStatus(handle);
            return 0;
        }
        end = read_le32(word) & 0xFFFFFF;
    }
    // An entry that ends before it starts or past the file cannot be read as declared.
    if (end < start || end > file_size) {
        nFileStatus = FILE_STATUS_TRUNCATED;
        CloseKeepingStatus(handle);
        return 0;
    }
    if (SeekFile(handle, int32_t(start)) < 0) {
        CloseKeepingStatus(handle);
        return 0;
    }
    // From here the handle belongs to the caller, who must close it through hFile. The failure
    // paths above have closed it already and leave the output record untouched.
    out->hFile = int16_t(handle);
    out->cKind = uint8_t(descriptor >> 24);
    out->nStart = int32_t(start);
    out->nLength = int32_t(end - start);
    out->nPosition = 0;
    nFileStatus = 0;
    return 1;
}

// Reads on from nPosition, which moves only when the read succeeds. A negative or too large count
// means "the rest": with length 10 and position 4, both -1 and 50 read 6 bytes and return 1. A
// caller that needs an exact count must therefore compare it with the length first.
int PacketStreamRead(PacketEntry* entry, void* buffer, int32_t count) {
    if (!entry || !buffer) return 0;
    int32_t remaining = entry->nLength - entry->nPosition;
    if (count < 0 || count > remaining) count = remaining;
    if (!ReadExactly(entry->hFile, int64_t(entry->nStart) + entry->nPosition, count, buffer))
        return 0;
    entry->nPosition += count;
    return 1;
}

namespace {

// The unpacked size word of an opened kind-1 entry; false with status 6 when it is missing,
// larger than its data could ever decode to, or past the loaders' limit.
bool ReadUnpackedSize(PacketEntry* entry, uint32_t* size) {
    uint8_t word[4];
    // The length is tested first because PacketStreamRead would shorten the request for a smaller
    // entry and still succeed, leaving part of the word unset.
    if (entry->nLength < 4 || !PacketStreamRead(entry, word, 4)) {
        nFileStatus = FILE_STATUS_BAD_PACKED;
        return false;
    }
    *size = read_le32(word);
    if (*size > PACKET_ENTRY_LIMIT || *size > lzw_max_decoded_size(uint64_t(entry->nLength) - 4)) {
        nFileStatus = FILE_STATUS_BAD_PACKED;
        return false;
    }
    return true;
}

// A destination must hold `size` bytes from where it points.
bool DestinationHolds(const void* destination, int64_t size) {
    // A pointer outside every live heap block gives -1 and so fails even for a size of 0.
    return MemBytesAvailable(destination) >= size;
}

} // namespace

// The number of bytes a load would deliver: the unpacked size for an LZW entry, the stored length
// for other kinds, 0 for an empty stored entry and -1 on failure. It replaces nFileStatus, so save
// the status first if it is still needed.
int32_t PacketSize(const char* name, int entry) {
    PacketEntry opened;
    if (!PacketOpen(name, entry, &opened)) return -1;
    int32_t size = opened.nLength;
    if (opened.cKind == PACKET_KIND_LZW) {
        uint32_t unpacked;
        size = ReadUnpackedSize(&opened, &unpacked) ? int32_t(unpacked) : -1;
    }
    CloseKeepingStatus(opened.hFile);
    return size;
}

// Without a destination the entry goes into a new tagged block that the caller owns and releases
// with FreeMem; with one, the same pointer comes back. Null means failure or an empty entry, and
// nFileStatus tells which. The flags matter only when a block is allocated.
void* PacketLoad(const char* name, int entry, void* destination, uint32_t flags) {
    PacketEntry opened;
    if (!PacketOpen(name, entry, &opened)) return nullptr;

    void* result = nullptr;
    if (opened.cKind != PACKET_KIND_LZW) {
        // Empty entries get a status of their own, because the callers neither retry nor report
        // them.
        if (opened.nLength == 0) {
            nFileStatus = FILE_STATUS_EMPTY;
        } else if (!destination) {
            // MEM_TAGGED is added whatever the caller passed, so the block is also on the mem-push
            // stack and can later serve as a destination that passes the IsPushed check below.
            void* block = AllocMem(uint32_t(opened.nLength), flags | MEM_TAGGED);
            if (!block) {
                nFileStatus = FILE_STATUS_NO_BLOCK;
            } else if (!PacketStreamRead(&opened, block, opened.nLength)) {
                FreeMem(block);
            } else {
                result = block;
            }
        } else {
            // The destination must be the address of a tagged block: IsPushed answers 1 only when
            // the oldest record of that address has a negative step. Whether the entry fits is a
            // separate question, answered next through a status instead of an exit.
            if (!IsPushed(destination)) ExitGame("qq PacketLoad with non-pushed dest");
            if (!DestinationHolds(destination, opened.nLength))
                nFileStatus = FILE_STATUS_NO_BLOCK;
            else if (PacketStreamRead(&opened, destination, opened.nLength))
                result = destination;
        }
    } else {
        uint32_t unpacked;
        if (ReadUnpackedSize(&opened, &unpacked)) {
            // ReadUnpackedSize has made sure of at least 4 bytes and consumed them, so this cannot
            // wrap below zero. An entry of 100 bytes leaves 96 packed ones.
            size_t packed_size = size_t(opened.nLength) - 4;
            // malloc(0) may return null, which would be mistaken for a shortage of memory, so at
            // least one byte is requested.
            uint8_t* packed = static_cast<uint8_t*>(std::malloc(packed_size ? packed_size : 1));
            if (!packed) {
                nFileStatus = FILE_STATUS_NO_PACKED_MEMORY;
            } else if (PacketStreamRead(&opened, packed, int32_t(packed_size))) {
                size_t decoded = 0;
                if (destination) {
                    if (!DestinationHolds(destination, unpacked))
                        nFileStatus = FILE_STATUS_NO_BLOCK;
                    else if (lzw_decode(packed, packed_size, static_cast<uint8_t*>(destination),
                                        unpacked, &decoded))
                        result = destination;
                    else
                        nFileStatus = FILE_STATUS_BAD_PACKED;
                } else {
                    // Tagged like a stored entry, so that a packed shape passes the tag check.
                    void* block = AllocMem(unpacked, flags | MEM_TAGGED);
                    if (!block) {
                        nFileStatus = FILE_STATUS_NO_BLOCK;
                    } else if (lzw_decode(packed, packed_size, static_cast<uint8_t*>(block),
                                          unpacked, &decoded)) {
                        result = block;
                    } else {
                        FreeMem(block);
                        nFileStatus = FILE_STATUS_BAD_PACKED;
                    }
                }
            }
            // Reached after a failed malloc as well; free accepts null.
            std::free(packed);
        }
    }
    // The origin is noted without its folder, so "data/CINEMA.PAK" is kept as "CINEMA.PAK".
    // Loading another entry into the same destination replaces the earlier note.
    if (result) {
        nFileStatus = 0;
        const char* slash = name ? std::strrchr(name, '/') : nullptr;
        mem_note_origin(result, slash ? slash + 1 : name, entry);
    }
    CloseKeepingStatus(opened.hFile);
    return result;
}

// Does the work of PacketOpen and PacketLoad on a container already in memory, without touching
// nFileStatus or the game's heap. The result comes from malloc, so the caller releases it with
// free and not FreeMem. On failure it returns 0 and, given both output pointers, leaves them at
// null and 0.
int packet_extract_entry(const uint8_t* data, size_t size, int entry, uint8_t** out,
                         size_t* out_size) {
    if (!out || !out_size) return 0;
    *out = nullptr;
    *out_size = 0;
    if (!data || size < 8) return 0;
    uint32_t declared_size = read_le32(data);
    uint32_t first = read_le32(data + 4);
    uint32_t table_end = first & 0xFFFFFF;
    if (declared_size > size || (first & 3) != 0) return 0;
    // The table starts at byte 4, so the smallest possible one, with a single entry, ends at byte
    // 8: 8 / 4 - 1 = 1.
    if (table_end < 8 || table_end > declared_size) return 0;
    int64_t count = table_end / 4 - 1;
    if (entry < 0 || entry >= count) return 0;

    uint32_t descriptor = read_le32(data + 4 + 4 * size_t(entry));
    uint32_t start = descriptor & 0xFFFFFF;
    uint32_t end =
        entry == count - 1 ? declared_size : read_le32(data + 8 + 4 * size_t(entry)) & 0xFFFFFF;
    // Stricter than PacketOpen: data may not overlap the table, and an entry of length 0 is
    // refused instead of being reported as empty.
    if (start < table_end || end <= start || end > declared_size) return 0;
    size_t length = end - start;

    if (uint8_t(descriptor >> 24) != PACKET_KIND_LZW) {
        if (length > PACKET_ENTRY_LIMIT) return 0;
        uint8_t* copy = static_cast<uint8_t*>(std::malloc(length));
        if (!copy) return 0;
        std::memcpy(copy, data + start, length);
        *out = copy;
        *out_size = length;
        return 1;
    }
    if (length < 4) return 0;
    uint32_t unpacked = read_le32(data + start);
    // An unpacked size of 0 is refused too, so the malloc below is never asked for zero bytes.
    if (unpacked < 1 || unpacked > PACKET_ENTRY_LIMIT) return 0;
    if (unpacked > lzw_max_decoded_size(length - 4)) return 0;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(unpacked));
    if (!block) return 0;
    size_t decoded = 0;
    if (!lzw_decode(data + start + 4, length - 4, block, unpacked, &decoded)) {
        std::free(block);
        return 0;
    }
    *out = block;
    *out_size = unpacked;
    return 1;
}

// ---- Loaders by file index ----

void FormatPacketError(char* text, size_t size, const char* activity, const char* file_name,
                       int entry, int status, int32_t entry_size, uint32_t flags, const char* tag) {
    // PS is the entry's size, or -1 when it could not be read. LB is the constant from
    // DosFreeMemory, not a measurement. Text that does not fit in the buffer is cut.
    std::snprintf(text, size,
                  "Sorry, an error has occured while %s.\nPlease note the following "
                  "information:\n%s #%d (ERR %d  PS%ld  LB%ld  FL%d) at %s\nCheck your "
                  "configuration.  If this problem persists, please\ncall Kestrel Systems' "
                  "service line.  We are sorry for the inconvenience.",
                  activity, file_name, entry, status, long(entry_size), long(DosFreeMemory(0)),
                  int(flags), tag);
}

// Returns quietly when there is nothing to report, otherwise cleans up and ends in FatalError. A
// null block with status 0 does count as a failure; a null block is excused only for an empty
// entry. The tag names the place that gave up.
void ReportPacketError(const void* block, int file, uint32_t flags, int entry, const char* tag) {
    if (block && (nFileStatus == 0 || nFileStatus == FILE_STATUS_EMPTY)) return;
    if (!block && nFileStatus == FILE_STATUS_EMPTY) return;

    // The PacketSize call below overwrites the status that is to be reported, so it is kept here
    // and used for the message.
    int16_t status = nFileStatus;
    const char* name = FileName(file);
    int32_t entry_size = PacketSize(name, entry);
    GameExitCleanup();
    nFileStatus = status;

    const char* activity = block ? "reading from disk" : "allocating memory";
    const char* shown_name = name ? name : "?";
    // Measures just the parts of variable length; the 512 extra bytes cover the fixed wording, the
    // numbers and the terminator.
    int needed = std::snprintf(nullptr, 0, "%s%s%s", activity, shown_name, tag ? tag : "") + 512;
    std::string text(size_t(needed), '\0');
    FormatPacketError(text.data(), text.size(), activity, shown_name, entry, status, entry_size,
                      flags, tag ? tag : "");
    // Passed as an argument and not as the format, so that a percent sign in a file name is
    // printed as it stands.
    FatalError("%s", text.c_str());
}

namespace {

// Only a shortage of memory can be cured by releasing the screen buffers; an empty entry or a
// container fault would only lose the pictures they hold (and leave their copies dangling).
bool MemoryWasShort() {
    return nFileStatus == FILE_STATUS_NO_BLOCK || nFileStatus == FILE_STATUS_NO_PACKED_MEMORY;
}

// An empty entry is as final as a success: another attempt would find the same length.
bool StatusEndsAttempts() {
    return nFileStatus == 0 || nFileStatus == FILE_STATUS_EMPTY;
}

// Loads while attempts remain and the status asks for another (at least once).
void* LoadWithAttempts(const char* name, int entry, uint32_t flags, int* attempts) {
    void* block = nullptr;
    do {
        block = PacketLoad(name, entry, nullptr, flags);
        // The count belongs to the caller and is shared by all rounds of one GetPacket call. If
        // the first round uses it up, each later round still makes one attempt and takes the count
        // below zero.
        --*attempts;
    } while (!block && *attempts > 0 && !StatusEndsAttempts());
    return block;
}

// Frees a screen buffer, tries the load again and re-creates the buffer filled with its colour.
void* RetryWithoutScreenBuffer(Viewport* viewport, int colour, const char* name, int file,
                               int entry, uint32_t flags, int* attempts, const char* tag) {
    // The order matters: the buffer's memory has to be free during the attempts, and the buffer
    // has to be back before returning, since its owner expects it to exist.
    free_viewport(viewport);
    void* block = LoadWithAttempts(name, entry, flags, attempts);
    // GetPacket judges the result by the load's status, so re-creating the buffer must not disturb
    // it.
    int16_t status = nFileStatus;
    if (!alloc_viewport(viewport, colour, 0)) {
        // The loaded block is given up when the buffer cannot be had again. Null goes to the
        // report because a block with status 0 would make it return silently.
        FreeMem(block);
        ReportPacketError(nullptr, file, flags, entry, tag);
    }
    nFileStatus = status;
    return block;
}

} // namespace

// Loads an entry into a new block and, when memory is short, gives up first the frame buffer and
// then the scene buffer to make room. Callers must expect null for an empty entry, or for any
// failure when PACKET_MAY_FAIL is set.
void* GetPacket(int file, int entry, uint32_t flags) {
    EnsureDiskPresent(file);
    const char* name = FileName(file);
    // DosFreeMemory always answers 4,096,000, so without flags an entry of 5,000,000 bytes is
    // reported before any attempt. A size of -1 passes this test, and the load then finds the
    // actual fault.
    if (flags == 0 && PacketSize(name, entry) > DosFreeMemory(0))
        ReportPacketError(nullptr, file, 0, entry, "LP1");

    int attempts = PACKET_LOAD_ATTEMPTS;
    void* block = LoadWithAttempts(name, entry, flags, &attempts);
    if (!block && MemoryWasShort() && frameViewport.pixels)
        block = RetryWithoutScreenBuffer(&frameViewport, acColorIndex[COLOR_SPACE_CLEAR], name,
                                         file, entry, flags, &attempts, "LP2");
    if (!block && MemoryWasShort() && sceneViewport.pixels)
        block = RetryWithoutScreenBuffer(&sceneViewport, cBackgroundColour, name, file, entry,
                                         flags, &attempts, "LP3");
    if (!block && !(flags & PACKET_MAY_FAIL) && !StatusEndsAttempts())
        ReportPacketError(nullptr, file, flags, entry, "LP4");
    ClearKeysKeepModifiers();
    return block;
}

// The destination must not be null: ReportPacketError takes a null block as a failed allocation,
// even after a good load.
void* ReadPacket(int file, int entry, void* destination) {
    EnsureDiskPresent(file);
    void* result = PacketLoad(FileName(file), entry, destination, 0);
    ReportPacketError(destination, file, 0, entry, "RP");
    return result;
}

// Allocates the block first and then loads into it, so for an empty entry it returns that block
// where GetPacket returns null.
void* LoadPacketPushed(int file, int entry) {
    EnsureDiskPresent(file);
    const char* name = FileName(file);
    int32_t size = PacketSize(name, entry);
    // A size that cannot be had is a failed load, not a request for 4 GiB.
    void* block = size >= 0 ? AllocMem(uint32_t(size), MEM_TAGGED) : nullptr;
    // PacketSize has just left the status at 0, so the shortage must be entered by hand for the
    // report to show it.
    if (size >= 0 && !block) nFileStatus = FILE_STATUS_NO_BLOCK;
    if (block) {
        // The same block is filled again on each attempt, and any fault except an empty entry
        // leads to another one.
        for (int attempt = 0; attempt < PACKET_LOAD_ATTEMPTS; ++attempt) {
            PacketLoad(name, entry, block, 0);
            if (StatusEndsAttempts()) break;
        }
    }
    ReportPacketError(block, file, 0, entry, "LPN");
    return block;
}

// ---- Install disks ----

int16_t bInstalledToDisk = 0;
// Set by SetupDiskPromptWindow; chooses between the drawn prompt and the console prompt.
int16_t bDiskPromptReady = 0;

namespace {

// Rewritten in place by IsDiskPresent, which puts the disk's number into the extension: disk 2
// gives DISK.002. MarkerOpens tries whatever name was set last.
char g_marker_name[] = "DISK.000";

// 0 for a file without a record, which EnsureDiskPresent takes as "no disk to ask for".
int DiskOf(int file) {
    const FileTableEntry* record = FileTableRecord(file);
    return record ? record->cDisk : 0;
}

bool MarkerOpens() {
    int handle = FileOpenRead(g_marker_name);
    if (handle < 0) return false;
    CloseFile(handle);
    return true;
}

} // namespace

// Changes nFileStatus through the marker's open and close, so call it before a load and not
// between a load and its report.
int IsDiskPresent(int file) {
    int disk = DiskOf(file);
    SetNumberedExtension(g_marker_name, disk, 3);
    if (MarkerOpens()) return 1;
    // Once this is set, a missing marker no longer matters and no prompt appears.
    if (bInstalledToDisk) return 1;
    // The retired floppy check: the current drive is never A, so after the drive reset the
    // marker is simply tried again.
    DosGetCurrentDrive();
    DosResetDrive();
    return MarkerOpens() ? 1 : 0;
}

int ConsolePrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vprintf(format, args);
    va_end(args);
    // The disk prompt has no newline at its end and could otherwise sit in the output buffer while
    // the program already waits for the key.
    std::fflush(stdout);
    return n;
}

// ---- The stream folder ----

namespace {

// FindStreamsPath returns a pointer to this buffer, so its text lasts only until the next
// successful call or ResetPacketState.
char g_streams_path[PATH_MAX + 32];

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

const char* FindStreamsPath() {
    // A disc's "\\sr1\\streams\\" would come first, but this system's drive services report
    // no CD-ROM drive, so the search starts at the data folder.
    // Tested with stat rather than by entering the folder: other threads open relative paths.
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return nullptr;
    std::string folder = std::string(cwd) + "/streams";
    // When the program runs inside the data folder, the streams lie beside it: /games/gamedat
    // leads to /games/gamedat/../streams.
    if (std::strstr(cwd, "gamedat") || std::strstr(cwd, "GAMEDAT"))
        folder = std::string(cwd) + "/../streams";
    std::string resolved = ResolveDataPath(folder.c_str());
    // The 2 leaves room for the closing slash and the terminator, so the path is never cut short.
    if (!IsFolder(resolved) || resolved.size() + 2 > sizeof g_streams_path) return nullptr;
    std::snprintf(g_streams_path, sizeof g_streams_path, "%s/", resolved.c_str());
    return g_streams_path;
}

TextWindow diskPromptWindow;
Viewport diskPromptBox;

namespace {

char g_prompt_text[128];

// Draws the prompt box once: filled, outlined, the three lines centred, then shown.
void DrawDiskPrompt(int disk) {
    Viewport* box = diskPromptWindow.viewport;
    FillViewport(box, acColorIndex[0]);
    SetTextPosition(box->left + 2, box->top + 2);
    DrawBox(box, box->left, box->top, box->right, box->bottom, DISK_PROMPT_OUTLINE_COLOUR);
    PrintBuffered("Please insert disk %d\ninto any drive\nPress any key when ready.", disk);
    PrintWrapped(diskPromptWindow.buffer_start);
    DIBmarkDirty();
    DIBslamReal();
}

// The save area under the box: frameViewport's or sceneViewport's pixels when they exist (their
// record with the box's clip), else a viewport of the box's own.
struct PromptSave {
    Viewport area{};
    Viewport* borrowed = nullptr; // the screen buffer lent, refilled afterwards
    int fill = 0;
    // True only when the area's pixels were allocated for the prompt, the one case in which they
    // must be freed afterwards.
    bool own = false;
};

PromptSave TakeSaveArea(const Viewport* box) {
    PromptSave save;
    if (frameViewport.pixels) {
        save.borrowed = &frameViewport;
        save.fill = acColorIndex[COLOR_SPACE_CLEAR];
    } else if (sceneViewport.pixels) {
        save.borrowed = &sceneViewport;
        save.fill = cBackgroundColour;
    }
    if (save.borrowed) {
        // Copies the record but shares the pixels. The box's clip is then set on the copy, and the
        // buffer's own record keeps its clip.
        save.area = *save.borrowed;
        SetViewportClip(&save.area, box->left, box->top, box->right, box->bottom);
        return save;
    }
    save.area = Viewport{};
    SetViewportClip(&save.area, box->left, box->top, box->right, box->bottom);
    save.own = alloc_viewport(&save.area, -1, 0) == 1;
    // Null pixels tell PromptWithWindow that nothing could be saved, and it then paints the box
    // with the background colour instead of restoring it.
    if (!save.own) save.area = Viewport{};
    return save;
}

// Outside the event manager the prompt's key wait answers at once when no key can come, so the
// prompt would repeat for ever: the run ends naming the disk instead. Inside it the wait sleeps
// until input (a joystick, say) or a quit signal.
void FailWhenNoKeyCanCome(int file, int disk) {
    if (bEventManagerRunning != 0 || ConsoleKeyCanCome()) return;
    const char* name = FileName(file);
    LogPrintf("Disk %d (DISK.%03d) is missing for %s, and no key can come to answer its "
              "prompt.\n",
              disk, disk % 1000, name ? name : "?");
    ExitProgram(EXIT_STATUS_FATAL);
}

void PromptWithWindow(int file, int disk) {
    TextWindow* remembered = pCurrentTextWindow;
    SetTextWindow(&diskPromptWindow);
    Viewport* box = diskPromptWindow.viewport;
    PromptSave save = TakeSaveArea(box);
    bool saved = save.area.pixels != nullptr;
    // Saved once, before the first drawing; a copy taken inside the loop could pick up the prompt
    // itself.
    if (saved) CopyViewport(box, &save.area);
    do {
        FailWhenNoKeyCanCome(file, disk);
        DrawDiskPrompt(disk);
        WaitForKey();
        if (saved)
            CopyViewport(&save.area, box);
        else
            FillViewport(box, cBackgroundColour);
    } while (!IsDiskPresent(file));
    // The borrowed buffer now holds a piece of the screen where its own picture was. That picture
    // cannot be recovered, so the buffer is refilled with its colour.
    if (save.borrowed)
        FillViewport(save.borrowed, save.fill);
    else if (save.own)
        free_viewport(&save.area);
    DIBmarkDirty();
    SetTextWindow(remembered);
}

} // namespace

// The window and the viewport are copies, so the clip, font and alignment set here leave the
// defaults alone. The defaults and the colour table must be ready before this runs, because later
// changes to them do not reach the copies.
void SetupDiskPromptWindow() {
    static const char kWidest[] = "Press any key when ready";
    TextWindow* remembered = pCurrentTextWindow;
    diskPromptWindow = defaultTextWindow;
    diskPromptBox = dibViewport;
    diskPromptWindow.viewport = &diskPromptBox;
    SetWindowBuffer(&diskPromptWindow, g_prompt_text, sizeof g_prompt_text);
    SetWindowFont(&diskPromptWindow, 1, 0, acColorIndex[0]);
    int width = MeasureTextWidth(kWidest) + 10;
    // Three text lines plus 3 pixels: a font 8 pixels high gives 27. Without a font just the 3
    // remain.
    int height = 3 * (diskPromptWindow.font ? GetFontHeight(diskPromptWindow.font) : 0) + 3;
    int left = (FRAME_WIDTH - width) / 2, top = (FRAME_HEIGHT - height) / 2;
    // The right and bottom edges are inclusive, hence the -1: a box 200 wide starting at 60 ends
    // at 259.
    SetViewportClip(&diskPromptBox, left, top, left + width - 1, top + height - 1);
    diskPromptWindow.justification = TEXT_CENTRED;
    if (remembered) SetTextWindow(remembered);
    bDiskPromptReady = 1;
}

// Returning does not prove that the marker was found, since a file that names no disk also returns
// at once. The load that follows still has to check its own result.
void EnsureDiskPresent(int file) {
    if (IsDiskPresent(file)) return;
    // A file without a record (or a placeholder record) names no disk that could be inserted:
    // the load that follows reports it instead of a prompt that can never end.
    int disk = DiskOf(file);
    if (disk == 0) return;
    if (bDiskPromptReady && diskPromptWindow.viewport) {
        PromptWithWindow(file, disk);
        return;
    }
    do {
        FailWhenNoKeyCanCome(file, disk);
        DosClearConsole();
        DosSetConsoleCursor(2, 10);
        ConsolePrintf("Please Insert Disk %d. Press any key to continue", disk);
        WaitForKey();
    } while (!IsDiskPresent(file));
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetPacketState() {
    nFileStatus = 0;
    bInstalledToDisk = 0;
    bDiskPromptReady = 0;
    std::snprintf(g_marker_name, sizeof g_marker_name, "DISK.000");
    std::fill(std::begin(g_streams_path), std::end(g_streams_path), char{});
    // Together with the cleared ready flag, this sends EnsureDiskPresent back to the console
    // prompt until SetupDiskPromptWindow runs again.
    diskPromptWindow = {};
    diskPromptBox = {};
    std::fill(std::begin(g_prompt_text), std::end(g_prompt_text), char{});
}
