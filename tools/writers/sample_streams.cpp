#include "tools/writers/sample_streams.h"

namespace {

constexpr const char* kNames[SAMPLE_STREAM_KINDS] = {"PREFLITE.STR", "POSFLITE.STR", "MISSION.STR"};
constexpr int kIntensities[SAMPLE_MISSION_INTENSITIES] = {0,  1,  2,  3,  4,  5, 12,
                                                          13, 14, 15, 16, 17, 18};
constexpr int kTriggers[SAMPLE_MISSION_TRIGGERS] = {6, 7, 8, 9, 10, 11, 27, 31, 32};
constexpr uint32_t kMissionPackets = SAMPLE_MISSION_FIRST_STING + SAMPLE_MISSION_TRIGGERS;
constexpr uint32_t kSectionPackets = 2 * SAMPLE_STREAM_SECTIONS;
constexpr int kGameOverSection = 3;
constexpr int kValueStep = 400;

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

uint32_t FirstIndex(int kind) {
    uint32_t index = 0;
    for (int k = 0; k < kind; ++k)
        index += sample_stream_packet_count(k);
    return index;
}

Bytes ConstantPcm(int16_t value) {
    Bytes pcm;
    pcm.reserve(SAMPLE_STREAM_PACKET_BYTES);
    for (uint32_t i = 0; i < 2 * SAMPLE_STREAM_PACKET_FRAMES; ++i)
        put_le16(pcm, uint16_t(value));
    return pcm;
}

StreamWriterSpec SectionedSpec(int kind) {
    StreamWriterSpec spec;
    spec.packets.resize(kSectionPackets);
    for (uint32_t p = 0; p < kSectionPackets; ++p) {
        StreamWriterPacket& packet = spec.packets[p];
        for (int c = 0; c < SAMPLE_STREAM_SECTIONS; ++c)
            packet.branches.push_back({uint8_t(c), uint32_t(2 * c)});
        // The two packets of a section lead to each other.
        packet.keys.push_back({0, p ^ 1u});
    }
    if (kind == SAMPLE_STREAM_PREFLIGHT)
        spec.packets[2 * kGameOverSection + 1].branches.push_back({'@', 0});
    return spec;
}

StreamWriterSpec MissionSpec() {
    StreamWriterSpec spec;
    spec.packets.resize(kMissionPackets);
    std::vector<StreamWriterBranch> triggers;
    for (int i = 0; i < SAMPLE_MISSION_TRIGGERS; ++i)
        triggers.push_back({uint8_t(kTriggers[i]), SAMPLE_MISSION_FIRST_STING + uint32_t(i)});
    std::vector<StreamWriterKey> by_intensity;
    for (int j = 0; j < SAMPLE_MISSION_INTENSITIES; ++j)
        by_intensity.push_back({uint8_t(kIntensities[j]), 1 + 2 * uint32_t(j)});

    spec.packets[0].branches = triggers;
    spec.packets[0].keys = by_intensity;
    for (uint32_t j = 0; j < SAMPLE_MISSION_INTENSITIES; ++j) {
        StreamWriterPacket& head = spec.packets[1 + 2 * j];
        StreamWriterPacket& tail = spec.packets[2 + 2 * j];
        head.branches = tail.branches = triggers;
        head.keys = {{uint8_t(kIntensities[j]), 2 + 2 * j}};
        tail.keys = by_intensity;
    }
    for (int i = 0; i < SAMPLE_MISSION_TRIGGERS; ++i) {
        StreamWriterPacket& sting = spec.packets[SAMPLE_MISSION_FIRST_STING + uint32_t(i)];
        if (kTriggers[i] == 31 || kTriggers[i] == 32) {
            sting.branches = {{'@', 0}};
            sting.keys = {{0, 0}};
        } else {
            sting.branches = {{'A', 0}};
        }
    }
    return spec;
}

} // namespace

std::string sample_stream_path(int kind) {
    if (kind < 0 || kind >= SAMPLE_STREAM_KINDS) return {};
    return std::string(SAMPLE_STREAMS_FOLDER) + "/" + kNames[kind];
}

uint32_t sample_stream_packet_count(int kind) {
    if (kind == SAMPLE_STREAM_PREFLIGHT || kind == SAMPLE_STREAM_POSTFLIGHT) return kSectionPackets;
    return kind == SAMPLE_STREAM_MISSION ? kMissionPackets : 0;
}

int16_t sample_stream_packet_value(int kind, uint32_t packet) {
    if (packet >= sample_stream_packet_count(kind)) return 0;
    return int16_t(kValueStep * int(1 + FirstIndex(kind) + packet));
}

bool sample_stream_find_value(int16_t value, int* kind, uint32_t* packet) {
    if (value <= 0 || value % kValueStep != 0) return false;
    uint32_t index = uint32_t(value / kValueStep - 1);
    for (int k = 0; k < SAMPLE_STREAM_KINDS; ++k) {
        const uint32_t count = sample_stream_packet_count(k);
        if (index < count) {
            if (kind) *kind = k;
            if (packet) *packet = index;
            return true;
        }
        index -= count;
    }
    return false;
}

int sample_mission_intensity(int index) {
    return index >= 0 && index < SAMPLE_MISSION_INTENSITIES ? kIntensities[index] : -1;
}

int sample_mission_trigger(int index) {
    return index >= 0 && index < SAMPLE_MISSION_TRIGGERS ? kTriggers[index] : -1;
}

int sample_mission_intensity_packet(int value) {
    for (int j = 0; j < SAMPLE_MISSION_INTENSITIES; ++j)
        if (kIntensities[j] == value) return 1 + 2 * j;
    return -1;
}

int sample_mission_trigger_packet(int character) {
    for (int i = 0; i < SAMPLE_MISSION_TRIGGERS; ++i)
        if (kTriggers[i] == character) return int(SAMPLE_MISSION_FIRST_STING) + i;
    return -1;
}

StreamWriterSpec sample_stream_spec(int kind) {
    StreamWriterSpec spec = kind == SAMPLE_STREAM_MISSION ? MissionSpec() : SectionedSpec(kind);
    spec.channels = 2;
    spec.bits = 16;
    spec.rate_hz = uint16_t(SAMPLE_STREAM_RATE_HZ);
    spec.ring_size_bytes = SAMPLE_STREAM_RING_BYTES;
    for (uint32_t p = 0; p < spec.packets.size(); ++p)
        spec.packets[p].pcm = ConstantPcm(sample_stream_packet_value(kind, p));
    return spec;
}

bool sample_add_streams(SampleData& set, std::string* error) {
    for (int kind = 0; kind < SAMPLE_STREAM_KINDS; ++kind) {
        const Bytes file = write_stream_file(sample_stream_spec(kind));
        if (file.empty()) return Fail(error, sample_stream_path(kind) + ": nothing written");
        if (!sample_put_file(set, sample_stream_path(kind), file, error)) return false;
    }
    return true;
}
