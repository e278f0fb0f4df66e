// The sample set's three music stream files in STREAMS: the pre-flight, post-flight and mission
// scores. Their music is a constant PCM value per packet (22050 Hz, 16-bit stereo, both
// channels alike), each value used by one packet of one file only, so a capture of the mix tells
// which packet played when: packet p of file kind k holds sample_stream_packet_value(k, p),
// which is 400 x (1 + the packet's place counting through the three files in kind order):
// PREFLITE.STR packets 0..15 hold 400..6400, POSFLITE.STR 0..15 hold 6800..12800, MISSION.STR
// 0..35 hold 13200..27200. Heard through DSP stream 0 at volume v the value s comes out as
// (s x (v x 32767 / 65535)) >> 16 (at full volume 400 is heard as 199).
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
// packet that took the trigger; 31 and 32 end the music ('@'; their key leads to packet 0).
// Packet 0 and every section packet have the nine trigger branches, in the order above.
#pragma once

#include "tools/writers/sample_data.h"
#include "tools/writers/stream_writer.h"

#include <cstdint>
#include <string>

constexpr int SAMPLE_STREAM_PREFLIGHT = 0;
constexpr int SAMPLE_STREAM_POSTFLIGHT = 1;
constexpr int SAMPLE_STREAM_MISSION = 2;
constexpr int SAMPLE_STREAM_KINDS = 3;
constexpr uint32_t SAMPLE_STREAM_RATE_HZ = 22050;
constexpr uint32_t SAMPLE_STREAM_PACKET_FRAMES = 2205;                           // 0.1 s
constexpr uint32_t SAMPLE_STREAM_PACKET_BYTES = SAMPLE_STREAM_PACKET_FRAMES * 4; // 16-bit stereo
constexpr uint32_t SAMPLE_STREAM_RING_BYTES = 4 * SAMPLE_STREAM_PACKET_BYTES;
constexpr int SAMPLE_STREAM_SECTIONS = 8;      // of the pre- and post-flight files
constexpr int SAMPLE_MISSION_INTENSITIES = 13; // 0..5 and 12..18
constexpr int SAMPLE_MISSION_TRIGGERS = 9;     // 6..11, 27, 31, 32
constexpr uint32_t SAMPLE_MISSION_FIRST_STING = 1 + 2 * SAMPLE_MISSION_INTENSITIES;

// "STREAMS/PREFLITE.STR" and so on: the path under SR1 of a kind's file.
std::string sample_stream_path(int kind);
uint32_t sample_stream_packet_count(int kind);
// The PCM value of every sample of the packet; 0 for a packet the file does not have.
int16_t sample_stream_packet_value(int kind, uint32_t packet);
// The file kind and packet that hold a value; false for a value no packet holds.
bool sample_stream_find_value(int16_t value, int* kind, uint32_t* packet);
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
