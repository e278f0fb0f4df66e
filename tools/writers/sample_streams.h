// The sample set's three music stream files in STREAMS: the pre-flight, post-flight and mission
// scores, 22050 Hz 16-bit stereo (both channels alike), in packets of 0.2 s. Each section of a
// file is a short loop in its own key: a held tone at the section's keynote (a whole number of
// its cycles in every packet, so each packet starts and ends at zero and a change of section
// never steps), a plucked melody two octaves over it on the key's pentatonic scale at the
// section's own tempo, and a soft low drum on the beats. A capture tells the sections apart by
// the pitch of the held tone, sample_stream_section_pitch_hz. Every file also carries two small
// sub-files, one cut into LZO-packed chunks and one stored, each chunk kept in two copies.
//
// PREFLITE.STR and POSFLITE.STR: eight sections, one per trigger character c = 0..7, each of two
// packets, 2c and 2c + 1, looping (each packet's one key leads to the other). Every packet has
// the branches 0..7 in that order, branch c leading to packet 2c, so a trigger or a jump of c
// starts section c at the next packet end. In PREFLITE.STR section 3 (game over) ends the music:
// packet 7's last branch is '@'.
//
// MISSION.STR: packet 0 is the start: its keys lead to the intensity sections. Each intensity
// value v of 0..5 and 12..18 (in that order, index j = 0..12) has a section of two packets,
// 1 + 2j and 2 + 2j; the second one's thirteen keys (values 0..5, 12..18) choose the next
// section by the intensity. The trigger characters 6..11, 27, 31 and 32 (index i = 0..8) each
// lead to one packet, 27 + i: all but 31 and 32 end with the return branch 'A', back to the
// packet that took the trigger; 31 ends the music ('@'; its key leads to packet 0). 32, the
// funeral's, is the first of SAMPLE_MISSION_FUNERAL_PACKETS at the end of the file, each keyed
// to the next, the last ending the music like 31's: one section, heard through the ceremony.
// Each of them branches on 32 back to the first, so a second request while it plays (the
// death's, then the funeral's) starts it again.
// Packet 0 and every section packet have the nine trigger branches, in the order above.
// Sections of the mission file: the start (packet 0), the intensities, then the stings, each
// named by its first packet.
#pragma once

#include "tools/writers/sample_data.h"
#include "tools/writers/stream_writer.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int SAMPLE_STREAM_PREFLIGHT = 0;
constexpr int SAMPLE_STREAM_POSTFLIGHT = 1;
constexpr int SAMPLE_STREAM_MISSION = 2;
constexpr int SAMPLE_STREAM_KINDS = 3;
constexpr uint32_t SAMPLE_STREAM_RATE_HZ = 22050;
constexpr uint32_t SAMPLE_STREAM_PACKET_FRAMES = 4410;                           // 0.2 s
constexpr uint32_t SAMPLE_STREAM_PACKET_BYTES = SAMPLE_STREAM_PACKET_FRAMES * 4; // 16-bit stereo
constexpr uint32_t SAMPLE_STREAM_RING_BYTES = 4 * SAMPLE_STREAM_PACKET_BYTES;
constexpr int SAMPLE_STREAM_SECTIONS = 8;      // of the pre- and post-flight files
constexpr int SAMPLE_MISSION_INTENSITIES = 13; // 0..5 and 12..18
constexpr int SAMPLE_MISSION_TRIGGERS = 9;     // 6..11, 27, 31, 32
constexpr uint32_t SAMPLE_MISSION_FIRST_STING = 1 + 2 * SAMPLE_MISSION_INTENSITIES;
constexpr uint32_t SAMPLE_MISSION_FUNERAL_PACKETS = 100; // 20 s: the eulogy and the ceremony

// "STREAMS/PREFLITE.STR" and so on: the path under SR1 of a kind's file.
std::string sample_stream_path(int kind);
uint32_t sample_stream_packet_count(int kind);
// The first packet of the section that packet `packet` belongs to; -1 for a packet the file
// does not have.
int sample_stream_section_of(int kind, uint32_t packet);
// The first packets of the file's sections, in packet order.
std::vector<uint32_t> sample_stream_sections(int kind);
// The keynote of the section of `packet`, held through all of it; 0 for no such packet.
double sample_stream_section_pitch_hz(int kind, uint32_t packet);
// The 16-bit samples of one channel of the packet (both channels are alike).
std::vector<int16_t> sample_stream_packet_samples(int kind, uint32_t packet);
// The names of the sub-files every file carries: the packed one, then the stored one.
constexpr const char* SAMPLE_STREAM_PACKED_SUBFILE = "CUESHEET.TXT";
constexpr const char* SAMPLE_STREAM_STORED_SUBFILE = "TEMPO.DAT";
// The mission file's intensity key values and trigger characters, in table order.
int sample_mission_intensity(int index);
int sample_mission_trigger(int index);
// The first packet of the mission section of an intensity key value, or of the packet a trigger
// character leads to; -1 for a value or character the file has no section for.
int sample_mission_intensity_packet(int value);
int sample_mission_trigger_packet(int character);

StreamWriterSpec sample_stream_spec(int kind);
// The step: the three files.
bool sample_add_streams(SampleData& set, std::string* error);
