// The lobby's JSON, read by text search as the lobby sends it (compact, the first occurrence of
// a key being the one meant) and written in the exact forms the lobby expects. Every reader is
// bounded by its output's capacity and never reads past the text's terminator.
#pragma once

#include <cstddef>
#include <cstdint>

// The text after `"key":`, or nullptr.
const char* coopnet_json_find(const char* text, const char* key);
// A string value: copied up to its closing quote; a backslash copies the next character as it
// is. 1 when the key held a string.
int coopnet_json_string(const char* text, const char* key, char* out, size_t capacity);
int coopnet_json_int(const char* text, const char* key, int fallback);
// An object value copied whole (at most capacity - 1 characters); 1 when its braces balanced.
int coopnet_json_object(const char* text, const char* key, char* out, size_t capacity);
// A key value of exactly 64 hexadecimal digits; 1 when it was one.
int coopnet_json_key(const char* text, const char* key, uint8_t out[32]);
int coopnet_parse_hex_key(const char* hex, uint8_t out[32]);

// Only the characters 32..126: what the lobby or a peer says is logged and drawn through this.
void coopnet_printable(char* text);
// The player's name for the hello: 32..126 without '"', '\\', braces and brackets, at most 23;
// "Pilot" when nothing is left.
void coopnet_clean_name(const char* name, char out[24]);
// A mission text for the host and mission messages: printable without '"' and '\\', at most 63.
void coopnet_clean_mission(const char* mission, char out[64]);
// A join code: its letters upper-cased, at most 8; "any" without letters.
void coopnet_clean_code(const char* code, char out[9]);
