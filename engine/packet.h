// Packet files: the game's containers of numbered entries, stored or LZW-packed; the loaders
// that put an entry into a block of game memory; their fatal report; the install-disk check and
// its prompt; the low-level file calls that keep the last file status; the stream folder.
//
// Container (little-endian): word 0 is the declared size (the end of the last entry), then one
// 32-bit descriptor per entry (low 24 bits its start offset, top 8 bits its kind; kind 1 is
// LZW-packed), then the entries. The first descriptor's offset is the end of the table. A
// kind-1 entry holds its 32-bit unpacked size, then the LZW data.
//
// Every path goes through the data-path resolver. Game thread only.
#pragma once

#include "engine/file_table.h"
#include "engine/text.h"
#include "engine/viewport.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>

constexpr uint8_t PACKET_KIND_LZW = 1;

// GetPacket flags (the others are handed to AllocMem): 0 must load and fit in memory,
// 4 may fail.
constexpr uint32_t PACKET_MAY_FAIL = 4;
constexpr int PACKET_LOAD_ATTEMPTS = 5;
// Largest entry the loaders accept (16 MiB); a larger unpacked size is refused as bad data.
constexpr size_t PACKET_ENTRY_LIMIT = 16u * 1024 * 1024;

// nFileStatus values besides 0 and the standard library's error numbers.
constexpr int16_t FILE_STATUS_CLOSE_FAILED = -1;
constexpr int16_t FILE_STATUS_NO_PACKED_MEMORY = 1; // no memory for a kind-1 entry's data
constexpr int16_t FILE_STATUS_NO_ENTRY = 3;         // entry number not below the count
constexpr int16_t FILE_STATUS_NO_BLOCK = 4;         // no block, or the caller's is too small
constexpr int16_t FILE_STATUS_BAD_PACKED = 6;       // kind-1 entry short or not decoding
constexpr int16_t FILE_STATUS_EMPTY = 8;            // an empty stored entry: not an error
// The container is cut short: a table, entry or size word lies past the end of the file, or
// an entry ends before it starts. Reported as the read error it is.
constexpr int16_t FILE_STATUS_TRUNCATED = EIO;

// The last file status, process-wide.
extern int16_t nFileStatus;

// An opened entry.
struct PacketEntry {
    int16_t hFile;
    uint8_t cKind;
    int32_t nStart;    // from the start of the file
    int32_t nLength;   // stored bytes
    int32_t nPosition; // read position within the entry
};

// File calls. Offsets are absolute. Each sets nFileStatus (0 on success).
// FileOpen opens an existing file for reading and writing; FileOpenRead for reading only, as
// every data file the game only reads is opened (a disc copy is often read-only).
int FileOpen(const char* path);
int FileOpenRead(const char* path);
// Creates or truncates, write-only, owner read and write.
int CreateFileForWrite(const char* path);
// Returns 1, or 0 with the error number in nFileStatus. A short read at the end of the file
// is success.
int ReadFileAt(int handle, int32_t offset, int32_t count, void* buffer);
int WriteFileAt(int handle, int32_t offset, int32_t count, const void* data);
int32_t SeekFile(int handle, int32_t offset);
int CloseFile(int handle);

// Opens entry n of a container: 1, or 0 with the file closed and the status set.
int PacketOpen(const char* name, int entry, PacketEntry* out);
// `count` bytes (the rest of the entry for -1 or more than remains) from the read position.
int PacketStreamRead(PacketEntry* entry, void* buffer, int32_t count);
// The entry's size once loaded (a kind-1 entry's unpacked size), or -1.
int32_t PacketSize(const char* name, int entry);
// The entry in a new tagged block of game memory (null destination), or in `destination`,
// which must hold it (a stored entry only goes into a tagged block). Null with the status set
// on failure; never reports.
void* PacketLoad(const char* name, int entry, void* destination, uint32_t flags);
// A new block holding entry n of file index `file`. Null for an empty entry or, with
// PACKET_MAY_FAIL, a failed load; any other failure ends the program with the report. When
// memory is short the screen buffers are released for one more try and made again.
void* GetPacket(int file, int entry, uint32_t flags);
// The entry into a block the caller gives; a failure ends the program ("RP").
void* ReadPacket(int file, int entry, void* destination);
// The entry in a new tagged block of its exact size; a failure ends the program ("LPN").
void* LoadPacketPushed(int file, int entry);
// Ends the program with the packet error text unless the status shows success.
void ReportPacketError(const void* block, int file, uint32_t flags, int entry, const char* tag);
// The whole report text for the given values (ReportPacketError prints it).
void FormatPacketError(char* text, size_t size, const char* activity, const char* file_name,
                       int entry, int status, int32_t entry_size, uint32_t flags, const char* tag);

// Install disks: the marker "DISK.00n" in the data folder.
extern int16_t bInstalledToDisk; // set for DOS-edition data: every disk is present
// Returns once the file's disk is present, prompting after every key until it is. A file with
// no record or disk 0 names no disk to ask for: it returns and the load reports the file.
void EnsureDiskPresent(int file);
int IsDiskPresent(int file);
// The disk prompt: without its window, a line on the console per key; with it, a box on the
// screen. The game's initialisation clears bDiskPromptReady, then makes the window.
extern int16_t bDiskPromptReady;
extern TextWindow diskPromptWindow;
extern Viewport diskPromptBox; // the box: the screen viewport clipped to its rectangle
constexpr int DISK_PROMPT_OUTLINE_COLOUR = 80;
// Makes the prompt window: centred on the screen, as wide as "Press any key when ready" plus
// 10 pixels and three font heights plus 3 high, font 1, foreground 0 on acColorIndex[0],
// lines centred; sets bDiskPromptReady.
void SetupDiskPromptWindow();

// An entry of a container held in memory, checked strictly; the caller frees *out with free().
int packet_extract_entry(const uint8_t* data, size_t size, int entry, uint8_t** out,
                         size_t* out_size);

// The stream folder, ending in a separator, or null. One static buffer, overwritten by each call.
const char* FindStreamsPath();

// printf to the process console.
int ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Every global of this module back to its start value (for tests that run one after another).
void ResetPacketState();
