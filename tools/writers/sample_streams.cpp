#include "tools/writers/sample_streams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kNames[SAMPLE_STREAM_KINDS] = {"PREFLITE.STR", "POSFLITE.STR", "MISSION.STR"};
constexpr int kIntensities[SAMPLE_MISSION_INTENSITIES] = {0,  1,  2,  3,  4,  5, 12,
                                                          13, 14, 15, 16, 17, 18};
constexpr int kTriggers[SAMPLE_MISSION_TRIGGERS] = {6, 7, 8, 9, 10, 11, 27, 31, 32};
constexpr uint32_t kFuneralFirst = SAMPLE_MISSION_FIRST_STING + SAMPLE_MISSION_TRIGGERS - 1;
constexpr uint32_t kMissionPackets = kFuneralFirst + SAMPLE_MISSION_FUNERAL_PACKETS;
constexpr uint32_t kSectionPackets = 2 * SAMPLE_STREAM_SECTIONS;
constexpr int kGameOverSection = 3;
constexpr double kPi = 3.14159265358979323846;
constexpr double kPacketSeconds = double(SAMPLE_STREAM_PACKET_FRAMES) / SAMPLE_STREAM_RATE_HZ;
// The lowest keynote; the sections climb from it by semitones, each a whole number of cycles
// per packet.
constexpr double kLowestKeynoteHz = 330.0;
constexpr double kKeynoteLevel = 0.18, kMelodyLevel = 0.12, kDrumLevel = 0.1;

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// The place of a section among its file's sections, and how many there are.
int SectionIndex(int kind, uint32_t first_packet, int* count) {
    const std::vector<uint32_t> sections = sample_stream_sections(kind);
    *count = int(sections.size());
    for (size_t i = 0; i < sections.size(); ++i)
        if (sections[i] == first_packet) return int(i);
    return -1;
}

struct Lcg {
    uint32_t state;
    int next(int n) {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) % uint32_t(n));
    }
};

// One packet of music: the section's keynote held, its melody, its drum.
std::vector<double> PacketMusic(int kind, uint32_t packet) {
    const int frames = int(SAMPLE_STREAM_PACKET_FRAMES);
    std::vector<double> out(size_t(frames), 0.0);
    const int first = sample_stream_section_of(kind, packet);
    if (first < 0) return out;
    int count = 0;
    const int section = SectionIndex(kind, uint32_t(first), &count);
    const double keynote = sample_stream_section_pitch_hz(kind, packet);
    const double rate = SAMPLE_STREAM_RATE_HZ;

    for (int i = 0; i < frames; ++i)
        out[size_t(i)] = kKeynoteLevel * std::sin(2 * kPi * keynote * i / rate);

    // The melody on the major pentatonic, at the section's own tempo; the notes of
    // the section's second packet answer those of its first.
    static const double kScale[5] = {1.0, 9.0 / 8, 5.0 / 4, 3.0 / 2, 5.0 / 3};
    static const int kNotesPerPacket[4] = {2, 3, 4, 1};
    const int notes = kNotesPerPacket[section % 4];
    const int note_frames = frames / notes;
    Lcg pick{uint32_t(1000 * kind + 37 * section + (packet - uint32_t(first)) * 11 + 5)};
    for (int n = 0; n < notes; ++n) {
        const int degree = pick.next(5);
        if (pick.next(6) == 0) continue; // a rest now and then
        // Two octaves up: above every keynote of the file, so the melody never sounds like
        // another section's key.
        const double pitch = keynote * 4 * kScale[degree];
        const int start = n * note_frames;
        for (int k = 0; k < note_frames; ++k) {
            const double t = double(k) / rate;
            double envelope = std::exp(-t * 9.0);
            envelope *= std::min(1.0, k / 66.0);                      // 3 ms attack
            envelope *= std::min(1.0, (note_frames - 1 - k) / 110.0); // 5 ms release
            const double phase = 2 * kPi * pitch * t;
            out[size_t(start + k)] += kMelodyLevel * envelope * std::sin(phase);
        }
    }

    // A soft low drum on the packet's beat, gone before the next.
    const int drum_frames = int(0.08 * rate);
    for (int beat = 0; beat < 1; ++beat) {
        const int start = 0;
        double phase = 0;
        for (int k = 0; k < drum_frames; ++k) {
            const double u = double(k) / drum_frames;
            phase += 2 * kPi * (110.0 - 60.0 * u) / rate;
            const double envelope = std::min(1.0, k / 22.0) * (1.0 - u) * (1.0 - u);
            out[size_t(start + k)] += kDrumLevel * envelope * std::sin(phase);
        }
    }
    (void)count;
    return out;
}

Bytes MusicPcm(int kind, uint32_t packet) {
    const std::vector<int16_t> mono = sample_stream_packet_samples(kind, packet);
    Bytes pcm;
    pcm.reserve(SAMPLE_STREAM_PACKET_BYTES);
    for (int16_t v : mono) {
        put_le16(pcm, uint16_t(v));
        put_le16(pcm, uint16_t(v));
    }
    return pcm;
}

// The sub-files: a cue sheet of the sections (text, which packs well) and a table of tempo
// words (no runs to pack), each chunk of both kept twice.
std::vector<StreamWriterSubFile> SubFiles(int kind) {
    std::string text = "Skyreach Prism sample score: " + sample_stream_path(kind) + "\n";
    for (uint32_t first : sample_stream_sections(kind)) {
        char line[96];
        std::snprintf(line, sizeof line, "section at packet %3u: keynote %7.2f Hz\n",
                      unsigned(first), sample_stream_section_pitch_hz(kind, first));
        text += line;
    }
    StreamWriterSubFile cues;
    cues.name = SAMPLE_STREAM_PACKED_SUBFILE;
    cues.data.assign(text.begin(), text.end());
    cues.chunk_bytes = 256;
    cues.packed = true;
    StreamWriterSubFile tempo;
    tempo.name = SAMPLE_STREAM_STORED_SUBFILE;
    Lcg noise{uint32_t(77 + kind)};
    for (int i = 0; i < 700; ++i)
        tempo.data.push_back(uint8_t(noise.next(256)));
    tempo.chunk_bytes = 256;
    tempo.packed = false;
    return {cues, tempo};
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
        if (kTriggers[i] == 31) {
            sting.branches = {{'@', 0}};
            sting.keys = {{0, 0}};
        } else if (kTriggers[i] != 32) {
            sting.branches = {{'A', 0}};
        }
    }
    // The funeral's music (32) plays through the eulogy and the ceremony, whose casket waits for
    // its end. The death
    // asks for it first; the funeral's own request, coming while it plays, starts it again.
    for (uint32_t p = kFuneralFirst; p < kMissionPackets; ++p) {
        spec.packets[p].branches = {{32, kFuneralFirst}};
        spec.packets[p].keys = {{0, p + 1 < kMissionPackets ? p + 1 : 0}};
    }
    spec.packets[kMissionPackets - 1].branches.push_back({'@', 0});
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

int sample_stream_section_of(int kind, uint32_t packet) {
    if (packet >= sample_stream_packet_count(kind)) return -1;
    if (kind != SAMPLE_STREAM_MISSION) return int(packet & ~1u);
    if (packet >= kFuneralFirst) return int(kFuneralFirst);
    if (packet == 0 || packet >= SAMPLE_MISSION_FIRST_STING) return int(packet);
    return int(1 + ((packet - 1) & ~1u));
}

std::vector<uint32_t> sample_stream_sections(int kind) {
    std::vector<uint32_t> sections;
    for (uint32_t p = 0; p < sample_stream_packet_count(kind); ++p)
        if (sample_stream_section_of(kind, p) == int(p)) sections.push_back(p);
    return sections;
}

double sample_stream_section_pitch_hz(int kind, uint32_t packet) {
    const int first = sample_stream_section_of(kind, packet);
    if (first < 0) return 0;
    int count = 0;
    const int section = SectionIndex(kind, uint32_t(first), &count);
    // Sections a fifth apart in turn, so neighbours in the file sound far apart; all distinct.
    const int semitone = (7 * section) % count;
    const double hz = kLowestKeynoteHz * std::pow(2.0, semitone / 12.0);
    // A whole number of cycles in a packet: every packet starts and ends at zero.
    return std::round(hz * kPacketSeconds) / kPacketSeconds;
}

std::vector<int16_t> sample_stream_packet_samples(int kind, uint32_t packet) {
    const std::vector<double> music = PacketMusic(kind, packet);
    std::vector<int16_t> out(music.size());
    for (size_t i = 0; i < music.size(); ++i)
        out[i] = int16_t(std::lround(std::clamp(music[i], -1.0, 1.0) * 32767.0));
    return out;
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
        spec.packets[p].pcm = MusicPcm(kind, p);
    spec.subfiles = SubFiles(kind);
    spec.copies = 2;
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
