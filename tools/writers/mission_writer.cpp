#include "tools/writers/mission_writer.h"

namespace {

void PutText(Bytes& out, const std::string& text, size_t field) {
    for (size_t i = 0; i < field; ++i)
        out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

const MissionFileMission& AbsentMission() {
    static const MissionFileMission absent = [] {
        MissionFileMission mission;
        mission.header[2] = -1;
        return mission;
    }();
    return absent;
}

const MissionFileMission& SlotMission(const MissionFile& file, int m) {
    return file.missions[size_t(m)] ? *file.missions[size_t(m)] : AbsentMission();
}

bool TextFits(const std::string& text, size_t field, const std::string& what, std::string* error) {
    if (text.size() <= field) return true;
    if (error)
        *error = what + " \"" + text + "\" is longer than " + std::to_string(field) + " bytes";
    return false;
}

} // namespace

Bytes mission_nav_record(const MissionFileNavPoint& nav) {
    Bytes out;
    PutText(out, nav.name, 30);
    put_u8(out, nav.type);
    put_le32(out, uint32_t(nav.x));
    put_le32(out, uint32_t(nav.y));
    put_le32(out, uint32_t(nav.z));
    put_le16(out, uint16_t(nav.radius));
    for (const auto& pair : nav.triggers) {
        put_u8(out, pair[0]);
        put_u8(out, pair[1]);
    }
    for (int16_t type : nav.art_types)
        put_le16(out, uint16_t(type));
    for (int16_t ship : nav.ships)
        put_le16(out, uint16_t(ship));
    return out;
}

Bytes mission_objective_record(const MissionFileObjective& objective) {
    Bytes out;
    put_le16(out, uint16_t(objective.kind));
    put_le16(out, uint16_t(objective.reference));
    PutText(out, objective.text, 60);
    return out;
}

Bytes mission_ship_record(const MissionFileShip& ship) {
    Bytes out;
    put_le16(out, uint16_t(ship.type));
    put_le16(out, uint16_t(ship.side));
    put_u8(out, ship.byte4);
    put_u8(out, ship.byte5);
    put_le16(out, uint16_t(ship.goal));
    put_u8(out, ship.nav);
    put_le32(out, uint32_t(ship.x));
    put_le32(out, uint32_t(ship.y));
    put_le32(out, uint32_t(ship.z));
    put_le16(out, uint16_t(ship.yaw));
    put_le16(out, uint16_t(ship.pitch));
    put_le16(out, uint16_t(ship.roll));
    put_u8(out, ship.spot);
    put_le16(out, uint16_t(ship.speed));
    put_le16(out, uint16_t(ship.word30));
    put_le16(out, uint16_t(ship.pilot));
    put_le16(out, uint16_t(ship.word34));
    put_le16(out, uint16_t(ship.word36));
    put_u8(out, ship.state);
    put_u8(out, uint8_t(ship.leader));
    put_u8(out, uint8_t(ship.formation));
    put_u8(out, uint8_t(ship.goal_ship));
    return out;
}

Bytes mission_header_packet(const MissionFile& file) {
    Bytes out;
    for (int m = 0; m < MISSION_WRITER_SLOTS; ++m)
        for (int16_t word : SlotMission(file, m).header)
            put_le16(out, uint16_t(word));
    return out;
}

Bytes mission_nav_packet(const MissionFile& file) {
    Bytes out;
    for (int m = 0; m < MISSION_WRITER_SLOTS; ++m)
        for (const MissionFileNavPoint& nav : SlotMission(file, m).nav) {
            Bytes record = mission_nav_record(nav);
            out.insert(out.end(), record.begin(), record.end());
        }
    return out;
}

Bytes mission_objective_packet(const MissionFile& file) {
    Bytes out;
    for (int m = 0; m < MISSION_WRITER_SLOTS; ++m)
        for (const MissionFileObjective& objective : SlotMission(file, m).objectives) {
            Bytes record = mission_objective_record(objective);
            out.insert(out.end(), record.begin(), record.end());
        }
    return out;
}

Bytes mission_ship_packet(const MissionFile& file) {
    Bytes out;
    for (int m = 0; m < MISSION_WRITER_SLOTS; ++m)
        for (const MissionFileShip& ship : SlotMission(file, m).ships) {
            Bytes record = mission_ship_record(ship);
            out.insert(out.end(), record.begin(), record.end());
        }
    return out;
}

Bytes mission_sector_packet(const MissionFile& file) {
    Bytes out;
    for (int m = 0; m < MISSION_WRITER_SLOTS; ++m)
        PutText(out, SlotMission(file, m).sector, MISSION_WRITER_NAME_BYTES);
    return out;
}

Bytes mission_system_packet(const MissionFile& file) {
    Bytes out;
    for (const std::string& name : file.systems)
        PutText(out, name, MISSION_WRITER_NAME_BYTES);
    return out;
}

bool mission_file_packets(const MissionFile& file, PacketWriter* packet, std::string* error,
                          bool stored) {
    for (int m = 0; m < MISSION_WRITER_SLOTS; ++m) {
        const MissionFileMission& mission = SlotMission(file, m);
        std::string where = "mission " + std::to_string(m);
        if (!TextFits(mission.sector, MISSION_WRITER_NAME_BYTES, where + " sector", error))
            return false;
        for (const MissionFileNavPoint& nav : mission.nav)
            if (!TextFits(nav.name, 30, where + " nav point name", error)) return false;
        for (const MissionFileObjective& objective : mission.objectives)
            if (!TextFits(objective.text, 60, where + " objective text", error)) return false;
    }
    for (const std::string& name : file.systems)
        if (!TextFits(name, MISSION_WRITER_NAME_BYTES, "star-system name", error)) return false;
    const Bytes packets[] = {mission_header_packet(file),    mission_nav_packet(file),
                             mission_objective_packet(file), mission_ship_packet(file),
                             mission_sector_packet(file),    mission_system_packet(file)};
    for (const Bytes& bytes : packets) {
        if (stored)
            packet_add_stored(*packet, bytes);
        else
            packet_add_lzw(*packet, bytes);
    }
    return true;
}

Bytes mission_scene_block(const std::array<Bytes, 10>& parts) {
    Bytes out;
    uint32_t offset = 40;
    for (const Bytes& part : parts) {
        put_le32(out, offset);
        offset += uint32_t(part.size());
    }
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

bool pilot_speech_file(const PilotSpeechTexts& texts, Bytes* out, std::string* error,
                       bool allow_full) {
    out->clear();
    for (const auto& speaker : texts) {
        for (const std::string& text : speaker) {
            if (!TextFits(text, allow_full ? 80 : 79, "pilot speech", error)) return false;
            PutText(*out, text, 80);
        }
    }
    return true;
}
