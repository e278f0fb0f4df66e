/*
 * Keeps the saved games in one file of equally long slots and runs the dialogs around them. Saving
 * copies the live globals into a SaveSlot, packs that into little-endian bytes at fixed offsets
 * and writes the whole file anew. Loading reads one slot, checks its raw bytes and only then
 * copies the record over the globals. ReadSaveSlot leaves the reason for a refusal in
 * g_last_problem, which the next read overwrites. The bunks' labels come from the same slots, and
 * the save prompt takes its default name from them, so both are as recent as the last
 * RefreshSlotLabels.
 */
#include "campaign/saved_games.h"

#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/popup.h"
#include "engine/raster.h"
#include "engine/text.h"
#include "flight/space_scene.h"
#include "flight/text_entry.h"
#include "platform/byte_order.h"
#include "platform/console.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/paths.h"
#include "platform/startup.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

// Filled by RefreshSlotLabels: 1 for a slot that is occupied and passes the checks, 0 for an
// empty, damaged or unreadable one.
int32_t abSlotInUse[SAVE_SLOTS];
// An entry is null, pszSaveLabel or a block from malloc that this table owns. The first label of a
// slot may be its "Awaken" line; the second is the save placeholder.
const char* apszSlotLabel[SAVE_SLOTS][2];
// Recognised by its address, not its text: FreeSlotLabels and DefaultGameName compare pointers
// with it, so a copy of the string in the table would be taken for an allocated label.
const char* const pszSaveLabel = "Save this campaign  ";

namespace {

// The campaign file of each campaign module: entry 0 the backdrop sets, entry 1 the series.
constexpr int kCampaignFiles[SAVE_CAMPAIGN_SETS] = {58, 61, 74};

// Offsets within a stored pilot and a stored nav point.
constexpr int PILOT_AT_CALL_SIGN = 14;
// The two names take 14 bytes each, so the 16-bit fields begin at 28 and follow two bytes apart.
constexpr int PILOT_AT_RESERVED1 = 28;
constexpr int PILOT_AT_RANK = 30;
constexpr int PILOT_AT_SORTIES = 32;
constexpr int PILOT_AT_KILLS = 34;
constexpr int PILOT_AT_RESERVED2 = 36;
constexpr int NAV_AT_MAP_Y = 2;
constexpr int NAV_AT_SPARE = 4;
// The 16-bit kind starts at an odd offset because stored nav points have no padding. That is why
// the fields are written one by one and not copied as a struct; the three 32-bit coordinates take
// bytes 13 to 24.
constexpr int NAV_AT_KIND = 5;
constexpr int NAV_AT_REFERENCE = 7;
constexpr int NAV_AT_FLAGS = 8;
constexpr int NAV_AT_NAME = 9;
constexpr int NAV_AT_TEXT = 11;
constexpr int NAV_AT_POSITION = 13;

constexpr const char* kPrompt = "Game Name: ";

// Why the last slot read was refused, for the load's report.
const char* g_last_problem = nullptr;

// Keeps the low 16 bits, so a negative value survives the trip: -2 becomes 0xFFFE and is stored as
// FE FF. A value beyond 16 bits loses its upper part; 65537 would be stored as 1.
void WriteLe16s(uint8_t* p, int32_t value) {
    write_le16(p, uint16_t(value & 0xFFFF));
}

// The file's size in bytes, or -1 when it does not open.
long SaveFileSize() {
    FILE* file = OpenDataFile(SAVE_FILE_NAME, "rb");
    if (!file) return -1;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    std::fclose(file);
    return size;
}

// The file's bytes when it has exactly the file's length; else 0 (`bytes_read` says how much
// was there, -1 when it did not open).
int ReadSaveFile(uint8_t image[SAVE_FILE_BYTES], long* bytes_read) {
    *bytes_read = -1;
    FILE* file = OpenDataFile(SAVE_FILE_NAME, "rb");
    if (!file) return 0;
    uint8_t extra = 0;
    size_t n = std::fread(image, 1, SAVE_FILE_BYTES, file);
    // One byte more is tried after a full read. If it is there, the count ends one above
    // SAVE_FILE_BYTES and a file that is too long is refused just like a short one.
    if (n == size_t(SAVE_FILE_BYTES) && std::fread(&extra, 1, 1, file) == 1) ++n;
    std::fclose(file);
    *bytes_read = long(n);
    return n == size_t(SAVE_FILE_BYTES);
}

// A file of another length is never thrown away: it goes aside before a new one is built.
int KeepDamagedFile() {
    const std::string from = ResolveDataPath(SAVE_FILE_NAME);
    const std::string to = ResolveDataPath(SAVE_FILE_KEPT_NAME);
    // When the rename fails, 0 makes both callers stop before they write, so the odd file stays
    // where it is.
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        LogPrintf("%s has the wrong length and cannot be kept as %s: %s\n", SAVE_FILE_NAME,
                  SAVE_FILE_KEPT_NAME, std::strerror(errno));
        return 0;
    }
    LogPrintf("%s had the wrong length; kept as %s\n", SAVE_FILE_NAME, SAVE_FILE_KEPT_NAME);
    return 1;
}

int ReplaceSaveFile(const uint8_t image[SAVE_FILE_BYTES]) {
    if (ReplaceDataFile(SAVE_FILE_NAME, SAVE_FILE_TEMPORARY_NAME, image, SAVE_FILE_BYTES)) return 1;
    LogPrintf("Cannot write %s: %s\n", SAVE_FILE_NAME, std::strerror(errno));
    return 0;
}

bool ValidSlot(int slot) {
    return slot >= 0 && slot < SAVE_SLOTS;
}

// The name the save offers: the game's own from an "Awaken NAME." label, none for the
// placeholder.
void DefaultGameName(int slot, char name[SAVE_NAME_BYTES]) {
    // The name is emptied first, so each early return offers an empty one. From "Awaken BLUE." the
    // text after the first space is "BLUE.", and cutting at the dot leaves "BLUE".
    name[0] = '\0';
    const char* label = ValidSlot(slot) ? apszSlotLabel[slot][0] : nullptr;
    if (!label || label == pszSaveLabel) return;
    const char* space = std::strchr(label, ' ');
    if (!space) return;
    std::snprintf(name, SAVE_NAME_BYTES, "%s", space + 1);
    if (char* dot = std::strchr(name, '.')) *dot = '\0';
}

// The name entry's pop-up; 1 with the accepted name.
int PromptForText(int x, int y, const char* prompt, char* buffer, int max_length) {
    PopupWindow popup{};
    // The box is measured in the message font before it opens.
    TextWindow* previous = pCurrentTextWindow;
    // The measuring window lives only in this function, so the previous window is made current
    // again before it can go out of scope.
    TextWindow measure = defaultTextWindow;
    SetWindowFont(&measure, FONT_MESSAGE_BOX, 0, 0);
    // Room for the longest name in the wide letter M plus the prompt, widened by a fifteenth. With
    // 10 letters of 8 pixels and a prompt of 70, that is 150 * 16 / 15 = 160. Multiplying first
    // keeps the integer division from losing the margin.
    const int width = (max_length * GlyphWidth('M') + MeasureTextWidth(prompt)) * 16 / 15;
    SetTextWindow(previous);
    const ScreenRect rect{int16_t(x), int16_t(y), int16_t(x + width), int16_t(y + 20)};
    // A pop-up that does not open gives 0, which SaveGame treats the same as a cancelled entry.
    if (!OpenPopupWindow(&popup, FONT_MESSAGE_BOX, rect, acColorIndex[MESSAGE_BOX_TEXT_COLOUR],
                         acColorIndex[MESSAGE_BOX_BACKGROUND_COLOUR],
                         acColorIndex[MESSAGE_BOX_FRAME_COLOUR]))
        return 0;
    PopupPrintf(&popup, 3, 6, 0, "%s", prompt);
    // The buffer goes in with the default name and is edited in place, so it must hold a
    // terminated string before the call.
    const int accepted = EditTextLine(buffer, max_length, EDIT_TEXT_UPPER_CASE);
    ClosePopupWindow(&popup);
    DIBmarkDirty();
    DIBslamReal();
    return accepted;
}

// Entry `entry` of the module's campaign file in place of the block held.
void ReloadCampaignEntry(uint8_t** block, int file, int entry) {
    // A fresh block of the entry's own size: the modules' entries need not be the same size.
    FreeAndClear(block);
    *block = static_cast<uint8_t*>(LoadPacketPushed(file, entry));
}

// The Y/N answer of a question shown in the message box.
int AskYesNo() {
    // The box stays up until a key has come. Any key other than Y counts as no.
    const int key = GetKeyChar();
    CloseMessageBox();
    return key == 'Y' || key == 'y';
}

} // namespace

// ---- The stored form ----

void PackSaveSlot(const SaveSlot& slot, uint8_t out[SAVE_SLOT_BYTES]) {
    // Cleared first, so a byte that no field covers is always 0 in the file and not whatever was
    // in memory.
    std::memset(out, 0, SAVE_SLOT_BYTES);
    std::memcpy(out, slot.szName, SAVE_NAME_LENGTH);
    // The end of the name is forced, because CheckSaveSlot refuses a slot with anything but 0 in
    // this byte.
    out[SAVE_NAME_LENGTH] = 0;
    out[SAVE_AT_IN_USE] = slot.cInUse;
    for (int i = 0; i < ROSTER_PILOTS; ++i) {
        const PilotRecord& pilot = slot.aRoster[i];
        uint8_t* p = out + SAVE_AT_ROSTER + i * SAVE_PILOT_BYTES;
        std::memcpy(p, pilot.szSurname, PILOT_NAME_BYTES);
        std::memcpy(p + PILOT_AT_CALL_SIGN, pilot.szCallSign, PILOT_NAME_BYTES);
        WriteLe16s(p + PILOT_AT_RESERVED1, pilot.sReserved1);
        WriteLe16s(p + PILOT_AT_RANK, pilot.sRank);
        WriteLe16s(p + PILOT_AT_SORTIES, pilot.sSorties);
        WriteLe16s(p + PILOT_AT_KILLS, pilot.sKills);
        WriteLe16s(p + PILOT_AT_RESERVED2, pilot.sReserved2);
    }
    WriteLe16s(out + SAVE_AT_PLAYER_PILOT, slot.nPlayerPilotPlaceholder);
    WriteLe16s(out + SAVE_AT_SHIP_TYPE, slot.ePlayerShipType);
    std::memcpy(out + SAVE_AT_DECORATIONS, slot.acDecorations, DECORATION_COUNT);
    out[SAVE_AT_MISSION] = slot.cMissionNumber;
    // A negative series number is kept as its byte pattern: -1 is stored as 0xFF, and the int8_t
    // cast in UnpackSaveSlot makes it -1 again.
    out[SAVE_AT_SERIES] = uint8_t(slot.cSeriesNumber);
    out[SAVE_AT_HISTORY_COUNT] = slot.cSeriesHistoryCount;
    std::memcpy(out + SAVE_AT_HISTORY, slot.acSeriesHistory, SERIES_HISTORY_SIZE);
    for (int i = 0; i < SQUADRON_PILOTS; ++i)
        WriteLe16s(out + SAVE_AT_PILOT_DEATHS + 2 * i, slot.anPilotDeath[i]);
    std::memcpy(out + SAVE_AT_ACES, slot.acEnemyAceStatus, ENEMY_ACES);
    WriteLe16s(out + SAVE_AT_DATE, slot.asCampaignDate[0]);
    WriteLe16s(out + SAVE_AT_DATE + 2, slot.asCampaignDate[1]);
    out[SAVE_AT_TIME] = slot.acMissionTime[0];
    out[SAVE_AT_TIME + 1] = slot.acMissionTime[1];
    WriteLe16s(out + SAVE_AT_EJECTIONS, slot.nEjectionCount);
    WriteLe16s(out + SAVE_AT_PROMOTION, slot.nPromotionPoints);
    WriteLe16s(out + SAVE_AT_MISSION_SCORE, slot.nMissionScore);
    WriteLe16s(out + SAVE_AT_SERIES_SCORE, slot.nSeriesScore);
    WriteLe16s(out + SAVE_AT_CAMPAIGN_SET, slot.nCampaignSet);
    for (int i = 0; i < SAVE_NAV_POINTS; ++i) {
        const NavPoint& nav = slot.aNavPoint[i];
        uint8_t* p = out + SAVE_AT_NAV_POINTS + i * SAVE_NAV_POINT_BYTES;
        WriteLe16s(p, nav.map_x);
        WriteLe16s(p + NAV_AT_MAP_Y, nav.map_y);
        p[NAV_AT_SPARE] = nav.spare;
        WriteLe16s(p + NAV_AT_KIND, nav.kind);
        p[NAV_AT_REFERENCE] = uint8_t(nav.reference);
        p[NAV_AT_FLAGS] = nav.flags;
        // The name and text pointers are stored as 0: an address means nothing in a file.
        WriteLe16s(p + NAV_AT_NAME, 0);
        WriteLe16s(p + NAV_AT_TEXT, 0);
        // Positions keep all 32 bits, unlike the map coordinates; the unsigned cast changes no
        // bits, so negative values come back as they were.
        write_le32(p + NAV_AT_POSITION, uint32_t(nav.position.x));
        write_le32(p + NAV_AT_POSITION + 4, uint32_t(nav.position.y));
        write_le32(p + NAV_AT_POSITION + 8, uint32_t(nav.position.z));
    }
}

// The reverse of PackSaveSlot, field for field; a change to one needs the same change in the
// other. It judges nothing and takes damaged bytes too, but it ends every string, so the names can
// be printed even when the slot is refused.
void UnpackSaveSlot(const uint8_t in[SAVE_SLOT_BYTES], SaveSlot* slot) {
    *slot = SaveSlot{};
    std::memcpy(slot->szName, in, SAVE_NAME_BYTES);
    slot->szName[SAVE_NAME_LENGTH] = '\0';
    slot->cInUse = in[SAVE_AT_IN_USE];
    for (int i = 0; i < ROSTER_PILOTS; ++i) {
        PilotRecord& pilot = slot->aRoster[i];
        const uint8_t* p = in + SAVE_AT_ROSTER + i * SAVE_PILOT_BYTES;
        std::memcpy(pilot.szSurname, p, PILOT_NAME_BYTES);
        std::memcpy(pilot.szCallSign, p + PILOT_AT_CALL_SIGN, PILOT_NAME_BYTES);
        // Without a forced end, a damaged name would run on into the field behind it.
        pilot.szSurname[PILOT_NAME_BYTES - 1] = '\0';
        pilot.szCallSign[PILOT_NAME_BYTES - 1] = '\0';
        pilot.sReserved1 = read_le16s(p + PILOT_AT_RESERVED1);
        pilot.sRank = read_le16s(p + PILOT_AT_RANK);
        pilot.sSorties = read_le16s(p + PILOT_AT_SORTIES);
        pilot.sKills = read_le16s(p + PILOT_AT_KILLS);
        pilot.sReserved2 = read_le16s(p + PILOT_AT_RESERVED2);
    }
    slot->nPlayerPilotPlaceholder = read_le16s(in + SAVE_AT_PLAYER_PILOT);
    slot->ePlayerShipType = read_le16s(in + SAVE_AT_SHIP_TYPE);
    std::memcpy(slot->acDecorations, in + SAVE_AT_DECORATIONS, DECORATION_COUNT);
    slot->cMissionNumber = in[SAVE_AT_MISSION];
    slot->cSeriesNumber = int8_t(in[SAVE_AT_SERIES]);
    slot->cSeriesHistoryCount = in[SAVE_AT_HISTORY_COUNT];
    std::memcpy(slot->acSeriesHistory, in + SAVE_AT_HISTORY, SERIES_HISTORY_SIZE);
    for (int i = 0; i < SQUADRON_PILOTS; ++i)
        slot->anPilotDeath[i] = read_le16s(in + SAVE_AT_PILOT_DEATHS + 2 * i);
    std::memcpy(slot->acEnemyAceStatus, in + SAVE_AT_ACES, ENEMY_ACES);
    slot->asCampaignDate[0] = read_le16s(in + SAVE_AT_DATE);
    slot->asCampaignDate[1] = read_le16s(in + SAVE_AT_DATE + 2);
    slot->acMissionTime[0] = in[SAVE_AT_TIME];
    slot->acMissionTime[1] = in[SAVE_AT_TIME + 1];
    slot->nEjectionCount = read_le16s(in + SAVE_AT_EJECTIONS);
    slot->nPromotionPoints = read_le16s(in + SAVE_AT_PROMOTION);
    slot->nMissionScore = read_le16s(in + SAVE_AT_MISSION_SCORE);
    slot->nSeriesScore = read_le16s(in + SAVE_AT_SERIES_SCORE);
    slot->nCampaignSet = read_le16s(in + SAVE_AT_CAMPAIGN_SET);
    for (int i = 0; i < SAVE_NAV_POINTS; ++i) {
        NavPoint& nav = slot->aNavPoint[i];
        const uint8_t* p = in + SAVE_AT_NAV_POINTS + i * SAVE_NAV_POINT_BYTES;
        nav.map_x = read_le16s(p);
        nav.map_y = read_le16s(p + NAV_AT_MAP_Y);
        nav.spare = p[NAV_AT_SPARE];
        nav.kind = read_le16s(p + NAV_AT_KIND);
        nav.reference = int8_t(p[NAV_AT_REFERENCE]);
        nav.flags = p[NAV_AT_FLAGS];
        // The stored placeholders are no addresses; the next briefing names the point again.
        nav.name = "";
        nav.text = nullptr;
        nav.position.x = read_le32s(p + NAV_AT_POSITION);
        nav.position.y = read_le32s(p + NAV_AT_POSITION + 4);
        nav.position.z = read_le32s(p + NAV_AT_POSITION + 8);
    }
}

// Works on the stored bytes and not on an unpacked record, since unpacking has already put an end
// on the names and would hide a missing one. Null means usable. The text returned outlives the
// bytes in g_last_problem, so it must not point into them.
const char* CheckSaveSlot(const uint8_t in[SAVE_SLOT_BYTES]) {
    if (in[SAVE_NAME_LENGTH] != 0) return "a game name without its end";
    for (int i = 0; i < ROSTER_PILOTS; ++i) {
        const uint8_t* p = in + SAVE_AT_ROSTER + i * SAVE_PILOT_BYTES;
        if (const char* problem =
                CheckPilotFields(p, p + PILOT_AT_CALL_SIGN, read_le16s(p + PILOT_AT_RANK)))
            return problem;
    }
    // LoadGame uses the campaign set as an index into kCampaignFiles without a test of its own, so
    // its range has to be settled by this check.
    return CheckCampaignFields({read_le16s(in + SAVE_AT_CAMPAIGN_SET),
                                read_le16s(in + SAVE_AT_SHIP_TYPE), int8_t(in[SAVE_AT_SERIES]),
                                in[SAVE_AT_MISSION], in[SAVE_AT_HISTORY_COUNT]});
}

// Zeroed bytes leave every slot's in-use mark at 0, so the slots read as empty although they carry
// names.
void BuildEmptySaveFile(uint8_t out[SAVE_FILE_BYTES]) {
    std::memset(out, 0, SAVE_FILE_BYTES);
    for (int slot = 0; slot < SAVE_SLOTS; ++slot) {
        char name[SAVE_NAME_BYTES] = {};
        // Slots count from 0 in the code but from 1 in these names: slot 0 gets "game 1" at the
        // start of the file, slot 2 gets "game 3" at two slot lengths.
        std::snprintf(name, sizeof name, "game %d", slot + 1);
        std::memcpy(out + slot * SAVE_SLOT_BYTES, name, sizeof name);
    }
}

// ---- The live campaign ----

void CaptureSaveSlot(SaveSlot* slot) {
    // Takes the live state only. The name and the in-use mark are not touched; SaveGame sets them
    // afterwards.
    std::memcpy(slot->aRoster, aPilotRoster, sizeof slot->aRoster);
    // The pointer to the player's pilot is not saved. LinkPilotRoster sets it again after a load,
    // so the stored field can stay 0.
    slot->nPlayerPilotPlaceholder = 0;
    slot->ePlayerShipType = ePlayerShipType;
    std::memcpy(slot->acDecorations, acDecorations, sizeof slot->acDecorations);
    slot->cMissionNumber = cMissionNumber;
    slot->cSeriesNumber = cSeriesNumber;
    slot->cSeriesHistoryCount = cSeriesHistoryCount;
    std::memcpy(slot->acSeriesHistory, acSeriesHistory, sizeof slot->acSeriesHistory);
    std::copy(std::begin(anPilotDeath), std::end(anPilotDeath), slot->anPilotDeath);
    std::memcpy(slot->acEnemyAceStatus, acEnemyAceStatus, sizeof slot->acEnemyAceStatus);
    slot->asCampaignDate[0] = asCampaignDate[0];
    slot->asCampaignDate[1] = asCampaignDate[1];
    slot->acMissionTime[0] = acMissionTime[0];
    slot->acMissionTime[1] = acMissionTime[1];
    slot->nEjectionCount = nEjectionCount;
    slot->nPromotionPoints = nPromotionPoints;
    slot->nMissionScore = nMissionScore;
    slot->nSeriesScore = nSeriesScore;
    slot->nCampaignSet = nCampaignSet;
    // The slot has room for SAVE_NAV_POINTS points, so the copy is bounded by that count and not
    // by the live array.
    std::copy(aNavPoint, aNavPoint + SAVE_NAV_POINTS, slot->aNavPoint);
}

// Overwrites the running campaign without checking anything, so the record must have passed
// ReadSaveSlot. It sets no pointers and no module numbers; LoadGame does that next.
void RestoreSaveSlot(const SaveSlot& slot) {
    std::memcpy(aPilotRoster, slot.aRoster, sizeof aPilotRoster);
    ePlayerShipType = slot.ePlayerShipType;
    std::memcpy(acDecorations, slot.acDecorations, sizeof acDecorations);
    cMissionNumber = slot.cMissionNumber;
    cSeriesNumber = slot.cSeriesNumber;
    cSeriesHistoryCount = slot.cSeriesHistoryCount;
    std::memcpy(acSeriesHistory, slot.acSeriesHistory, sizeof acSeriesHistory);
    std::copy(std::begin(slot.anPilotDeath), std::end(slot.anPilotDeath), anPilotDeath);
    std::memcpy(acEnemyAceStatus, slot.acEnemyAceStatus, sizeof acEnemyAceStatus);
    asCampaignDate[0] = slot.asCampaignDate[0];
    asCampaignDate[1] = slot.asCampaignDate[1];
    acMissionTime[0] = slot.acMissionTime[0];
    acMissionTime[1] = slot.acMissionTime[1];
    nEjectionCount = slot.nEjectionCount;
    nPromotionPoints = slot.nPromotionPoints;
    nMissionScore = slot.nMissionScore;
    nSeriesScore = slot.nSeriesScore;
    nCampaignSet = slot.nCampaignSet;
    std::copy(slot.aNavPoint, slot.aNavPoint + SAVE_NAV_POINTS, aNavPoint);
}

// ---- The file ----

int EnsureSaveFile() {
    EnsureDiskPresent(SAVE_DISK_FILE);
    const long size = SaveFileSize();
    // Only the length is judged here. What the slots contain is checked when each one is read, so
    // one bad slot does not cost the others.
    if (size == SAVE_FILE_BYTES) return 1;
    // A size of 0 or more means that a file is there but has the wrong length, and it must be
    // moved aside first. At -1 there is nothing to keep and the empty file is built at once.
    if (size >= 0 && !KeepDamagedFile()) return 0;
    uint8_t image[SAVE_FILE_BYTES];
    BuildEmptySaveFile(image);
    return ReplaceSaveFile(image);
}

// Returns 1 only for an occupied slot that passes the checks. The record, which may be null, is
// filled in every case, so a caller can show the name of a refused slot; g_last_problem then says
// why it was refused.
int ReadSaveSlot(int slot, SaveSlot* record) {
    g_last_problem = nullptr;
    // Zeroed so that a missing file or a short read still unpacks into defined values, with an
    // empty name if nothing was read.
    uint8_t bytes[SAVE_SLOT_BYTES] = {};
    EnsureDiskPresent(SAVE_DISK_FILE);
    if (!ValidSlot(slot)) {
        if (record) UnpackSaveSlot(bytes, record);
        g_last_problem = "no such slot";
        return 0;
    }
    FILE* file = OpenDataFile(SAVE_FILE_NAME, "rb");
    size_t n = 0;
    if (file) {
        // The slot is found by its offset and the file's total length is not looked at, so whole
        // slots at the front of a shortened file can still be read.
        if (std::fseek(file, long(slot) * SAVE_SLOT_BYTES, SEEK_SET) == 0)
            n = std::fread(bytes, 1, sizeof bytes, file);
        std::fclose(file);
    }
    if (record) UnpackSaveSlot(bytes, record);
    if (!file) {
        g_last_problem = "no file";
        return 0;
    }
    if (n != sizeof bytes) {
        g_last_problem = "a slot cut short";
        return 0;
    }
    // Tested before the fields, so an unused slot is reported as empty and its contents are not
    // judged as if they were a game.
    if (bytes[SAVE_AT_IN_USE] == 0) {
        g_last_problem = "an empty slot";
        return 0;
    }
    g_last_problem = CheckSaveSlot(bytes);
    return g_last_problem == nullptr;
}

// Slots cannot be written singly: the whole file is read, one slot is replaced in the image and
// the image is written back. The other slots return byte for byte, even those that CheckSaveSlot
// would refuse.
int WriteSaveSlot(int slot, const SaveSlot& record) {
    EnsureDiskPresent(SAVE_DISK_FILE);
    if (!ValidSlot(slot)) return 0;
    uint8_t image[SAVE_FILE_BYTES];
    long read = -1;
    if (!ReadSaveFile(image, &read)) {
        if (read < 0) return 0; // as the game: no file, no save
        if (!KeepDamagedFile()) return 0;
        // Once the odd file has been moved aside, the new one starts with empty slots; the earlier
        // games remain in the file that was kept.
        BuildEmptySaveFile(image);
    }
    PackSaveSlot(record, image + slot * SAVE_SLOT_BYTES);
    return ReplaceSaveFile(image);
}

// Stops at the first usable slot and then logs nothing. Problems are reported only when no slot
// can be continued.
int AnySavedGame() {
    const char* problems[SAVE_SLOTS] = {};
    for (int slot = 0; slot < SAVE_SLOTS; ++slot) {
        SaveSlot record;
        if (ReadSaveSlot(slot, &record)) return 1;
        // Noted per slot because the next ReadSaveSlot clears g_last_problem.
        problems[slot] = g_last_problem;
    }
    // Nothing to continue: say why for every slot that held something unusable.
    const long size = SaveFileSize();
    for (int slot = 0; slot < SAVE_SLOTS; ++slot) {
        const char* problem = problems[slot];
        // These texts must match the ones ReadSaveSlot sets, letter for letter; with a different
        // wording an empty slot would be logged as having a bad field.
        if (!problem || std::strcmp(problem, "an empty slot") == 0 ||
            std::strcmp(problem, "no file") == 0)
            continue;
        if (std::strcmp(problem, "a slot cut short") == 0) {
            LogPrintf("%s: slot %d of %d and after are cut short (the file has %ld bytes, a "
                      "slot %d); no game to continue.\n",
                      SAVE_FILE_NAME, slot + 1, SAVE_SLOTS, size, SAVE_SLOT_BYTES);
            // Slots lie one behind the other, so the first one cut short means that those after it
            // are missing too. In a file of two and a half slots, slot 3 is reported and the rest
            // would only repeat it.
            break;
        }
        LogPrintf("%s: slot %d of %d has a bad field (%s); no game to continue from it.\n",
                  SAVE_FILE_NAME, slot + 1, SAVE_SLOTS, problem);
    }
    return 0;
}

// ---- The barracks' dialogs ----

int LoadGameFirst() {
    HideMouse();
    ShowMessageBox(FONT_MESSAGE_BOX, "Load a game first.");
    // Events from before the box are dropped so that an old press cannot dismiss it unread. The
    // second flush keeps the key that closes it from acting in the room.
    FlushEvents();
    const int key = WaitForKey();
    FlushEvents();
    CloseMessageBox();
    ShowMouse();
    return key;
}

int SaveGame(int slot) {
    if (!bCampaignActive) {
        LoadGameFirst();
        return 0;
    }
    if (!ValidSlot(slot)) return 0;
    char name[SAVE_NAME_BYTES];
    DefaultGameName(slot, name);
    // A cancelled prompt returns 0 like a failed save, but without an error message and before
    // anything is captured or written.
    if (!PromptForText(40, 24, kPrompt, name, SAVE_NAME_LENGTH)) return 0;
    SaveSlot record{};
    CaptureSaveSlot(&record);
    std::snprintf(record.szName, sizeof record.szName, "%s", name);
    // Without this mark ReadSaveSlot would take the saved game for an empty slot.
    record.cInUse = 1;
    if (!WriteSaveSlot(slot, record)) {
        ReportError("Error: Game %s not saved.", name);
        return 0;
    }
    return 1;
}

// Returns 1 only when a game was restored. If the message box does not open, nothing is read and
// the running campaign goes on.
int LoadGame(int slot) {
    HideMouse();
    int loaded = 0;
    if (ShowMessageBox(FONT_MESSAGE_BOX, "Loading Game...")) {
        SaveSlot record;
        if (!ReadSaveSlot(slot, &record)) {
            CloseMessageBox();
            LogPrintf("%s: game %d not loaded: %s\n", SAVE_FILE_NAME, slot,
                      g_last_problem ? g_last_problem : "unreadable");
            ReportError("Error: Game %d not loaded.", slot);
        } else {
            // The live globals change only from here on, after the slot has passed its checks, so
            // a refused slot leaves the current campaign as it was.
            RestoreSaveSlot(record);
            nCampaignModule = record.nCampaignSet;
            nPendingCampaignModule = record.nCampaignSet;
            // The set picks the file: set 1 gives file 61, whose entries 0 and 1 replace the
            // backdrops and series table of the campaign before.
            const int file = kCampaignFiles[record.nCampaignSet];
            ReloadCampaignEntry(&pBackdropSets, file, 0);
            ReloadCampaignEntry(&pSeriesTable, file, 1);
            // Must come before the call sign is changed below, which writes through pPlayerPilot;
            // that pointer is null until the roster has been linked.
            LinkPilotRoster();
            bCampaignActive = 1;
            CloseMessageBox();
            // The developer switches mark the pilot; the slot keeps the old call sign.
            if (nCheatMode)
                std::snprintf(pPlayerPilot->szCallSign, sizeof pPlayerPilot->szCallSign, "%s",
                              "CHEATER");
            loaded = 1;
        }
    }
    ShowMouse();
    return loaded;
}

// A refused slot brings an error report but the question is still asked, with whatever name could
// be read. A yes loads nothing by itself, and LoadGame checks the slot again.
int ConfirmAwaken(int slot) {
    SaveSlot record;
    if (!ReadSaveSlot(slot, &record)) ReportError("Error: data may be bad.");
    ShowMessageBox(FONT_MESSAGE_BOX, "Awaken %s? (Y/N)", record.szName);
    return AskYesNo();
}

int ConfirmReplace(int slot) {
    if (!bCampaignActive) {
        LoadGameFirst();
        return 0;
    }
    SaveSlot record;
    // ReadSaveSlot also returns 0 for an empty slot, so that one is shown under the same
    // substitute name as a damaged one.
    const char* name = ReadSaveSlot(slot, &record) ? record.szName : "FAULTY DATA";
    ShowMessageBox(FONT_MESSAGE_BOX, "Replace %s? (Y/N)", name);
    return AskYesNo();
}

// ---- The bunks' labels ----

void RefreshSlotLabels(int32_t* in_use) {
    // The old labels go first; once their pointers are overwritten below, the blocks could no
    // longer be freed.
    FreeSlotLabels();
    for (int slot = 0; slot < SAVE_SLOTS; ++slot) {
        SaveSlot record;
        const int used = ReadSaveSlot(slot, &record);
        abSlotInUse[slot] = used;
        if (in_use) in_use[slot] = used;
        // Both labels start as the placeholder, so an unused slot, or one whose label cannot be
        // allocated, still has text to show.
        apszSlotLabel[slot][0] = pszSaveLabel;
        apszSlotLabel[slot][1] = pszSaveLabel;
        if (!used) continue;
        // The sizeof counts the 8 characters around the name and the closing zero, 9 in all. For
        // "BLUE" that makes 13 bytes: 12 for "Awaken BLUE." and one for its end.
        const size_t size = sizeof "Awaken ." + std::strlen(record.szName);
        char* label = static_cast<char*>(std::malloc(size));
        if (!label) continue;
        std::snprintf(label, size, "Awaken %s.", record.szName);
        apszSlotLabel[slot][0] = label;
    }
}

// Entries are set to null after the free, so a second call does nothing. The in-use marks in
// abSlotInUse stay as they are.
void FreeSlotLabels() {
    for (auto& labels : apszSlotLabel)
        for (const char*& label : labels) {
            if (label && label != pszSaveLabel) std::free(const_cast<char*>(label));
            label = nullptr;
        }
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetSavedGamesState() {
    // The labels are released and not merely set to null, since the table is the one owner of the
    // allocated ones.
    FreeSlotLabels();
    std::fill(std::begin(abSlotInUse), std::end(abSlotInUse), 0);
    g_last_problem = nullptr;
}
